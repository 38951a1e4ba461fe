# SPDX-License-Identifier: Apache-2.0
# CPack: `cpack` in a build tree makes wordcrypt-<version>-Linux.tar.gz and a
# Debian package under packages/, holding what `cmake --install` installs.
# To put both library kinds into them, build the other kind in a second tree
# (e.g. the shared preset) and name it in WORDCRYPT_PACKAGE_ALSO: its install
# goes into the packages too.
set(WORDCRYPT_PACKAGE_ALSO "" CACHE PATH
    "Another wordcrypt build tree (the other library kind) whose install goes into the packages too")

set(CPACK_PACKAGE_NAME wordcrypt)
set(CPACK_PACKAGE_VENDOR "wordcrypt developers")
set(CPACK_PACKAGE_CONTACT "wordcrypt developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};wordcrypt;ALL;/")
if(WORDCRYPT_PACKAGE_ALSO)
    list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${WORDCRYPT_PACKAGE_ALSO};wordcrypt;ALL;/")
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
# The dependencies of the programs and the shared library, as dpkg-shlibdeps
# reads them (libc6, libstdc++6, libgcc-s1).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
include(CPack)

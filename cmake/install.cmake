# SPDX-License-Identifier: Apache-2.0
# Installs the library (static or shared, as built), its public headers (the
# file sets HEADERS, which wordcrypt_public_headers() fills, and
# generated_headers; private headers stay
# in the source tree), the CMake package (find_package(wordcrypt CONFIG) ->
# wordcrypt::wordcrypt), a pkg-config file, the programs when they are built,
# and the licence, changelog and README.
#
# Both kinds can be installed into one prefix (the packages hold both): each
# installs its own targets file, wordcrypt-static-targets.cmake or
# wordcrypt-shared-targets.cmake, and wordcryptConfig.cmake picks one.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(WORDCRYPT_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/wordcrypt)
if(wordcrypt_kind STREQUAL "SHARED_LIBRARY")
    set(WORDCRYPT_KIND shared)
else()
    set(WORDCRYPT_KIND static)
endif()

install(TARGETS wordcrypt EXPORT wordcryptTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    FILE_SET generated_headers DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
foreach(program IN ITEMS keywright blockbench)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(EXPORT wordcryptTargets NAMESPACE wordcrypt::
    FILE wordcrypt-${WORDCRYPT_KIND}-targets.cmake
    DESTINATION ${WORDCRYPT_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/wordcryptConfig.cmake.in
    ${PROJECT_BINARY_DIR}/wordcryptConfig.cmake
    INSTALL_DESTINATION ${WORDCRYPT_INSTALL_CMAKEDIR})
# 0.x: a minor version may change the interface (README, "Versions").
write_basic_package_version_file(${PROJECT_BINARY_DIR}/wordcryptConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/wordcryptConfig.cmake
              ${PROJECT_BINARY_DIR}/wordcryptConfigVersion.cmake
        DESTINATION ${WORDCRYPT_INSTALL_CMAKEDIR})

# pkg-config, the same file for both kinds: `pkg-config --static` adds what
# the static library needs besides (Libs.private). Relocatable: the prefix is
# found from where the file is installed.
file(RELATIVE_PATH WORDCRYPT_PC_UP /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wordcrypt.pc.in ${PROJECT_BINARY_DIR}/wordcrypt.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/wordcrypt.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

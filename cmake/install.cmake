# SPDX-License-Identifier: Apache-2.0
# Installs the libraries, public headers, programs, a CMake package
# (find_package(wordcrypt CONFIG) -> wordcrypt::aes, wordcrypt::rsa, ...) and a
# pkg-config file. Private headers (*_internal.hpp) stay in the source tree.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(WORDCRYPT_SUBSYSTEMS platform support bignum primes rsa aes hash hexdata cxx)
set(WORDCRYPT_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/wordcrypt)

set(wordcrypt_libraries "")
foreach(subsystem IN LISTS WORDCRYPT_SUBSYSTEMS)
    if(TARGET wordcrypt_${subsystem})
        set_target_properties(wordcrypt_${subsystem} PROPERTIES EXPORT_NAME ${subsystem})
        list(APPEND wordcrypt_libraries wordcrypt_${subsystem})
        install(DIRECTORY ${PROJECT_SOURCE_DIR}/wordcrypt/${subsystem}/
            DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/wordcrypt/${subsystem}
            FILES_MATCHING PATTERN "*.hpp" PATTERN "*_internal.hpp" EXCLUDE)
    endif()
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/wordcrypt/wordcrypt.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/wordcrypt)

install(TARGETS ${wordcrypt_libraries} EXPORT wordcryptTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
foreach(program IN ITEMS keywright blockbench)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()

install(EXPORT wordcryptTargets NAMESPACE wordcrypt:: DESTINATION ${WORDCRYPT_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/wordcryptConfig.cmake.in
    ${PROJECT_BINARY_DIR}/wordcryptConfig.cmake
    INSTALL_DESTINATION ${WORDCRYPT_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/wordcryptConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/wordcryptConfig.cmake
              ${PROJECT_BINARY_DIR}/wordcryptConfigVersion.cmake
        DESTINATION ${WORDCRYPT_INSTALL_CMAKEDIR})

# pkg-config: one package for the whole library, libraries in link order.
set(WORDCRYPT_PC_LIBS "")
foreach(subsystem IN ITEMS cxx rsa primes bignum support aes hash hexdata platform)
    if(TARGET wordcrypt_${subsystem})
        string(APPEND WORDCRYPT_PC_LIBS " -lwordcrypt_${subsystem}")
    endif()
endforeach()
file(RELATIVE_PATH WORDCRYPT_PC_UP /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wordcrypt.pc.in ${PROJECT_BINARY_DIR}/wordcrypt.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/wordcrypt.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

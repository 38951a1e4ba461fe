# SPDX-License-Identifier: Apache-2.0
# Adopter tests (tests/consumer/run.cmake says what each does):
#   Consumer.install       the static library installed from this build tree,
#                          every installed header compiled alone, a plugin,
#                          pkg-config;
#   Consumer.subdirectory  add_subdirectory, the library shared, strict
#                          warnings as errors, then installed;
#   Consumer.shared        that shared install: soname, exported names, the
#                          consumer against it.
# Skipped in sanitizer builds, whose libraries need the sanitizer runtime at
# link time, and in cross builds, whose consumer program could not run on the
# build host.
set(consumer_modes install subdirectory shared)
if(CMAKE_CROSSCOMPILING)
    foreach(mode IN LISTS consumer_modes)
        add_test(NAME Consumer.${mode} COMMAND sh -c
            "echo 'skipped: the consumer project is built and run natively only'; exit 77")
        set_tests_properties(Consumer.${mode} PROPERTIES SKIP_RETURN_CODE 77)
    endforeach()
elseif(NOT WORDCRYPT_SANITIZE)
    foreach(mode IN LISTS consumer_modes)
        add_test(NAME Consumer.${mode}
            COMMAND ${CMAKE_COMMAND} -DMODE=${mode} -DBUILD_DIR=${PROJECT_BINARY_DIR}
                    -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DCXX=${CMAKE_CXX_COMPILER}
                    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/consumer-${mode}
                    -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/consumer-subdirectory/prefix
                    -P ${CMAKE_CURRENT_LIST_DIR}/run.cmake)
        set_tests_properties(Consumer.${mode} PROPERTIES TIMEOUT 900)
    endforeach()
    set_tests_properties(Consumer.subdirectory PROPERTIES FIXTURES_SETUP ConsumerSharedInstall)
    set_tests_properties(Consumer.shared PROPERTIES FIXTURES_REQUIRED ConsumerSharedInstall)
endif()

# SPDX-License-Identifier: Apache-2.0
# Adopter tests: the consumer project against the installed package (and
# pkg-config) and against the source tree through add_subdirectory. Skipped in
# sanitizer builds, whose libraries need the sanitizer runtime at link time,
# and in cross builds, whose consumer program could not run on the build host.
if(CMAKE_CROSSCOMPILING)
    foreach(mode IN ITEMS install subdirectory)
        add_test(NAME Consumer.${mode} COMMAND sh -c
            "echo 'skipped: the consumer project is built and run natively only'; exit 77")
        set_tests_properties(Consumer.${mode} PROPERTIES SKIP_RETURN_CODE 77)
    endforeach()
elseif(NOT WORDCRYPT_SANITIZE)
    foreach(mode IN ITEMS install subdirectory)
        add_test(NAME Consumer.${mode}
            COMMAND ${CMAKE_COMMAND} -DMODE=${mode} -DBUILD_DIR=${PROJECT_BINARY_DIR}
                    -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DCXX=${CMAKE_CXX_COMPILER}
                    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/consumer-${mode}
                    -P ${CMAKE_CURRENT_LIST_DIR}/run.cmake)
        set_tests_properties(Consumer.${mode} PROPERTIES TIMEOUT 900)
    endforeach()
endif()

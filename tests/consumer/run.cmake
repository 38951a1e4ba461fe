# SPDX-License-Identifier: Apache-2.0
# Builds and runs the consumer project.
#   MODE=install:      installs BUILD_DIR into a fresh prefix, builds against the
#                      CMake package, then compiles once more with pkg-config.
#   MODE=subdirectory: builds against SOURCE_DIR through add_subdirectory.
cmake_minimum_required(VERSION 3.25)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "failed (${status}): ${ARGN}")
    endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
set(consumer ${SOURCE_DIR}/tests/consumer)
set(configure ${CMAKE_COMMAND} -S ${consumer} -B ${WORK}/build
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${CXX})

if(MODE STREQUAL "install")
    run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK}/prefix)
    run(${configure} -DCMAKE_PREFIX_PATH=${WORK}/prefix)
else()
    run(${configure} -DWORDCRYPT_SOURCE_DIR=${SOURCE_DIR})
endif()
run(${CMAKE_COMMAND} --build ${WORK}/build -j 2)
run(${WORK}/build/consumer)

if(MODE STREQUAL "install")
    find_program(PKG_CONFIG pkg-config)
    if(PKG_CONFIG)
        set(ENV{PKG_CONFIG_PATH} ${WORK}/prefix/lib/pkgconfig)
        execute_process(COMMAND ${PKG_CONFIG} --cflags --libs wordcrypt
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        separate_arguments(flags UNIX_COMMAND "${flags}")
        run(${CXX} ${consumer}/main.cpp -o ${WORK}/consumer-pc ${flags})
        run(${WORK}/consumer-pc)
    endif()
endif()

# SPDX-License-Identifier: Apache-2.0
# Builds and runs the consumer project (consumer, plugin host) in WORK.
#   MODE=install:      installs BUILD_DIR into WORK/prefix; builds against the
#                      CMake package, compiling every installed header alone;
#                      compiles once more with `pkg-config --static`.
#   MODE=subdirectory: builds against SOURCE_DIR through add_subdirectory as a
#                      parent with strict warnings as errors would, the
#                      library shared, then installs it (asked for) into
#                      WORK/prefix; and checks that by default a parent gets
#                      neither the programs nor the tests nor install rules.
#   MODE=shared:       checks the soname and the dynamic symbol table of the
#                      shared library installed in PREFIX, then builds
#                      against it with CMake and with pkg-config.
#   MODE=prefix:       builds against PREFIX holding both kinds (an unpacked
#                      package): static, shared and with pkg-config.
cmake_minimum_required(VERSION 3.25)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "failed (${status}): ${ARGN}")
    endif()
endfunction()

set(consumer ${SOURCE_DIR}/tests/consumer)

# consume(<build dir> <cmake arguments>...): configures, builds and runs.
function(consume build)
    run(${CMAKE_COMMAND} -S ${consumer} -B ${build} -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_CXX_COMPILER=${CXX} ${ARGN})
    run(${CMAKE_COMMAND} --build ${build} -j 4)
    run(${build}/consumer)
    run(${build}/consumer_host)
    # The plugin exports its entry point only, nothing of the library.
    execute_process(COMMAND nm -D -C --defined-only ${build}/libconsumer_plugin.so
        OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
    if(symbols MATCHES "wordcrypt::" OR NOT symbols MATCHES "consumer_plugin_run")
        message(FATAL_ERROR "the plugin's dynamic symbols:\n${symbols}")
    endif()
endfunction()

# pkgconfig(<prefix> <name> [--static]): compiles and runs main.cpp with the
# flags of the prefix's wordcrypt.pc.
function(pkgconfig prefix name)
    find_program(PKG_CONFIG pkg-config REQUIRED)
    file(GLOB_RECURSE pc ${prefix}/*/wordcrypt.pc)
    get_filename_component(pcdir "${pc}" DIRECTORY)
    set(ENV{PKG_CONFIG_PATH} ${pcdir})
    execute_process(COMMAND ${PKG_CONFIG} ${ARGN} --cflags --libs wordcrypt
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${PKG_CONFIG} --variable=libdir wordcrypt
        OUTPUT_VARIABLE libdir OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    run(${CXX} -I${consumer}/own ${consumer}/main.cpp -o ${WORK}/${name} ${flags} -Wl,-rpath,${libdir})
    run(${WORK}/${name})
endfunction()

if(MODE STREQUAL "install")
    file(REMOVE_RECURSE ${WORK})
    run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK}/prefix)
    consume(${WORK}/build -DCMAKE_PREFIX_PATH=${WORK}/prefix -DCONSUMER_CHECK_HEADERS=ON)
    pkgconfig(${WORK}/prefix consumer-pc --static)
elseif(MODE STREQUAL "subdirectory")
    file(REMOVE_RECURSE ${WORK})
    # By default a parent gets the library alone: no programs, tests,
    # benchmarks or fuzz targets, and no install rules.
    run(${CMAKE_COMMAND} -S ${consumer} -B ${WORK}/defaults -DCMAKE_CXX_COMPILER=${CXX}
        -DWORDCRYPT_SOURCE_DIR=${SOURCE_DIR})
    foreach(part IN ITEMS programs tests bench fuzz)
        if(EXISTS ${WORK}/defaults/wordcrypt/${part})
            message(FATAL_ERROR "add_subdirectory configured wordcrypt's ${part}")
        endif()
    endforeach()
    file(READ ${WORK}/defaults/wordcrypt/cmake_install.cmake rules)
    if(rules MATCHES "file\\(INSTALL")
        message(FATAL_ERROR "add_subdirectory installs wordcrypt unasked")
    endif()
    consume(${WORK}/build -DWORDCRYPT_SOURCE_DIR=${SOURCE_DIR} -DBUILD_SHARED_LIBS=ON -DWORDCRYPT_INSTALL=ON
        "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Werror")
    run(${CMAKE_COMMAND} --install ${WORK}/build --prefix ${WORK}/prefix)
elseif(MODE STREQUAL "shared")
    file(REMOVE_RECURSE ${WORK})
    file(GLOB_RECURSE library ${PREFIX}/*/libwordcrypt.so.0)
    if(NOT library)
        message(FATAL_ERROR "no libwordcrypt.so.0 in ${PREFIX}")
    endif()
    execute_process(COMMAND readelf -d ${library} OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
    if(NOT dynamic MATCHES "Library soname: \\[libwordcrypt\\.so\\.0\\]")
        message(FATAL_ERROR "${library}: no soname libwordcrypt.so.0:\n${dynamic}")
    endif()
    # The public interface is exported, none of the private namespaces.
    execute_process(COMMAND nm -D -C --defined-only ${library} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "[^\n]*(Kernels::|Impl::|Ifma::|Montgomery::|ConstTime::|ThreadSlot::|PathChoice::|wordcrypt::cxx::|anonymous namespace)[^\n]*"
        internal "${symbols}")
    if(internal)
        list(JOIN internal "\n" internal)
        message(FATAL_ERROR "internal names in the dynamic symbol table of ${library}:\n${internal}")
    endif()
    foreach(public IN ITEMS "wordcrypt::version()" "wordcrypt::BigNum::MakeBignum" "wordcrypt::AES::AESprocess")
        string(FIND "${symbols}" "${public}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${public} is not exported by ${library}")
        endif()
    endforeach()
    consume(${WORK}/build -DCMAKE_PREFIX_PATH=${PREFIX})
    pkgconfig(${PREFIX} consumer-pc)
elseif(MODE STREQUAL "prefix")
    file(REMOVE_RECURSE ${WORK})
    consume(${WORK}/static -DCMAKE_PREFIX_PATH=${PREFIX} -DWORDCRYPT_SHARED_LIBS=OFF)
    consume(${WORK}/shared -DCMAKE_PREFIX_PATH=${PREFIX} -DWORDCRYPT_SHARED_LIBS=ON)
    pkgconfig(${PREFIX} consumer-pc)
else()
    message(FATAL_ERROR "unknown MODE ${MODE}")
endif()

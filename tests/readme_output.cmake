# Runs PROGRAM (through EMULATOR, a command line, when it is not empty) and
# compares its standard output with the file EXPECTED; the test fails on a
# difference or a non-zero exit status.
cmake_minimum_required(VERSION 3.25)
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
execute_process(COMMAND ${emulator} ${PROGRAM} OUTPUT_VARIABLE output RESULT_VARIABLE status)
file(READ ${EXPECTED} expected)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ended with status ${status}; its output:\n${output}")
endif()
if(NOT output STREQUAL expected)
    message(FATAL_ERROR "${PROGRAM}: output differs\n--- expected\n${expected}--- printed\n${output}")
endif()

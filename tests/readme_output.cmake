# SPDX-License-Identifier: Apache-2.0
# Runs PROGRAM (through EMULATOR, a command line, when it is not empty) and
# compares its standard output with the file EXPECTED, in which "…" stands
# for any text within its line; the test fails on a difference or a non-zero
# exit status. (execute_process turns CR LF into LF.)
cmake_minimum_required(VERSION 3.25)
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
execute_process(COMMAND ${emulator} ${PROGRAM} OUTPUT_VARIABLE output RESULT_VARIABLE status)
file(READ ${EXPECTED} expected)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ended with status ${status}; its output:\n${output}")
endif()
# The expected text as a pattern: every character literal except "…".
string(REGEX REPLACE "([][.*+?^$()|\\\\])" "\\\\\\1" pattern "${expected}")
string(REPLACE "…" "[^\n]*" pattern "${pattern}")
if(NOT output MATCHES "^${pattern}$")
    message(FATAL_ERROR "${PROGRAM}: output differs\n--- expected\n${expected}--- printed\n${output}")
endif()

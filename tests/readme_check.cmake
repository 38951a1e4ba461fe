# Runs one README example (PROGRAM) and compares its standard output with the
# README's text of it (EXPECTED, see readme_examples.cmake); EMULATOR, when
# not empty, is the command (words separated by spaces) that runs it.
cmake_minimum_required(VERSION 3.25)

separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")

# Through a file, read twice: as text (CMake drops the CRs) for the
# comparison, and as bytes to see that every line ends in CR LF.
execute_process(COMMAND ${emulator} ${PROGRAM} OUTPUT_FILE ${EXPECTED}.out RESULT_VARIABLE status)
file(READ ${EXPECTED}.out out)
file(READ ${EXPECTED}.out bytes HEX)
file(READ ${EXPECTED} expected)

string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\1 " bytes "${bytes}")
string(REPLACE "0d 0a " "" bytes "${bytes}")

# The expected text as a pattern: every character literal except "…".
string(REGEX REPLACE "([][.*+?^$()|\\\\])" "\\\\\\1" pattern "${expected}")
string(REPLACE "…" "[^\n]*" pattern "${pattern}")

set(failure "")
if(NOT status EQUAL 0)
    set(failure "exit status ${status}")
elseif(bytes MATCHES "(^| )0[ad] ")
    set(failure "a line does not end in CR LF")
elseif(NOT out MATCHES "^${pattern}$")
    set(failure "output differs from the README")
endif()
if(failure)
    message(FATAL_ERROR "${failure}\n--- output:\n${out}\n--- README:\n${expected}")
endif()

# SPDX-License-Identifier: Apache-2.0
# Every ```cpp block of README.md becomes a program that is built and run as a
# test, so the examples cannot drift from the library. When a ```text block
# follows the example with only blank lines between, the program's standard
# output must equal that block (CR LF counting as a line end like LF; "…"
# stands for any text within its line, a random prime say); an example
# without one must print nothing.
set(readme ${PROJECT_SOURCE_DIR}/README.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readme})
file(READ ${readme} text)

# A cross build runs the examples through its emulator.
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)

set(opening "```cpp\n")
string(LENGTH "${opening}" opening_length)
set(example 0)
while(TRUE)
    string(FIND "${text}" "${opening}" start)
    if(start EQUAL -1)
        break()
    endif()
    math(EXPR start "${start} + ${opening_length}")
    string(SUBSTRING "${text}" ${start} -1 text)
    string(FIND "${text}" "```" stop)
    string(SUBSTRING "${text}" 0 ${stop} code)
    math(EXPR stop "${stop} + 3")
    string(SUBSTRING "${text}" ${stop} -1 text)

    math(EXPR example "${example} + 1")
    set(name readme_example_${example})
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "${code}" @ONLY)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE
        wordcrypt::cxx wordcrypt::aes wordcrypt::hexdata wordcrypt::rsa wordcrypt::bignum)

    set(expected "")
    string(REGEX MATCH "^\n[\n]*```text\n" output_opening "${text}")
    if(output_opening)
        string(LENGTH "${output_opening}" skip)
        string(SUBSTRING "${text}" ${skip} -1 text)
        string(FIND "${text}" "```" stop)
        string(SUBSTRING "${text}" 0 ${stop} expected)
        string(SUBSTRING "${text}" ${stop} -1 text)
    endif()
    set(expected_file ${CMAKE_CURRENT_BINARY_DIR}/${name}.expected)
    file(CONFIGURE OUTPUT ${expected_file} CONTENT "${expected}" @ONLY)
    add_test(NAME ReadmeExample.${example}
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${name}> "-DEMULATOR=${emulator}"
                -DEXPECTED=${expected_file}
                -P ${CMAKE_CURRENT_LIST_DIR}/readme_output.cmake)
endwhile()

# Every ```cpp block of README.md becomes a program that is built and run as a
# test, so the examples cannot drift from the library. The program must exit
# with status 0 and print exactly the ```text block that follows the example
# (before the next heading or example), line by line, each line ending in
# CR LF; an example without one must print nothing. In an expected line, "…"
# stands for any text within the line (a random prime, say).
# A cross build runs them through its emulator.
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " readme_emulator)
set(readme ${PROJECT_SOURCE_DIR}/README.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readme})
file(READ ${readme} text)

set(opening "```cpp\n")
set(output_opening "```text\n")
string(LENGTH "${opening}" opening_length)
string(LENGTH "${output_opening}" output_opening_length)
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

    # The expected output: the next ```text block, unless a heading or the
    # next example comes first.
    set(expected "")
    string(FIND "${text}" "${output_opening}" output_start)
    string(FIND "${text}" "\n#" next_heading)
    string(FIND "${text}" "${opening}" next_example)
    if(NOT output_start EQUAL -1
       AND (next_heading EQUAL -1 OR output_start LESS next_heading)
       AND (next_example EQUAL -1 OR output_start LESS next_example))
        math(EXPR output_start "${output_start} + ${output_opening_length}")
        string(SUBSTRING "${text}" ${output_start} -1 rest)
        string(FIND "${rest}" "```" output_stop)
        string(SUBSTRING "${rest}" 0 ${output_stop} expected)
    endif()

    math(EXPR example "${example} + 1")
    set(source ${CMAKE_CURRENT_BINARY_DIR}/readme_example_${example}.cpp)
    set(expected_file ${CMAKE_CURRENT_BINARY_DIR}/readme_example_${example}.expected)
    file(CONFIGURE OUTPUT ${source} CONTENT "${code}" @ONLY)
    file(CONFIGURE OUTPUT ${expected_file} CONTENT "${expected}" @ONLY)
    add_executable(readme_example_${example} ${source})
    target_link_libraries(readme_example_${example} PRIVATE
        wordcrypt::aes wordcrypt::hexdata wordcrypt::rsa wordcrypt::bignum)
    add_test(NAME ReadmeExample.${example}
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:readme_example_${example}>
                "-DEMULATOR=${readme_emulator}"
                -DEXPECTED=${expected_file} -P ${CMAKE_CURRENT_LIST_DIR}/readme_check.cmake)
endwhile()

# Every ```cpp block of README.md becomes a program that is built and run as a
# test, so the examples cannot drift from the library.
set(readme ${PROJECT_SOURCE_DIR}/README.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readme})
file(READ ${readme} text)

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
    string(SUBSTRING "${text}" ${stop} -1 text)

    math(EXPR example "${example} + 1")
    set(source ${CMAKE_CURRENT_BINARY_DIR}/readme_example_${example}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "${code}" @ONLY)
    add_executable(readme_example_${example} ${source})
    target_link_libraries(readme_example_${example} PRIVATE
        wordcrypt::aes wordcrypt::hexdata wordcrypt::rsa wordcrypt::bignum)
    add_test(NAME ReadmeExample.${example} COMMAND readme_example_${example})
endwhile()

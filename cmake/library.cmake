# SPDX-License-Identifier: Apache-2.0
# The library wordcrypt::wordcrypt, static or shared (BUILD_SHARED_LIBS), made
# of the objects of the modules named in WORDCRYPT_MODULES.
#
# A module is a folder wordcrypt/<name>/ whose CMakeLists.txt defines the
# static library wordcrypt_<name> (alias wordcrypt::<name>) from its sources
# and links the modules it imports. The tests, benchmarks, fuzz targets and
# programs link these module libraries, which reach the private headers and
# symbols too; adopters link wordcrypt::wordcrypt, whose objects are the same
# ones, compiled once: position-independent (so that the static library links
# into shared objects) and with hidden symbols unless a public header exports
# them.
#
# Adding a module: name it in WORDCRYPT_MODULES (CMakeLists.txt) after the
# modules it imports, and list its public headers in its CMakeLists.txt with
# wordcrypt_public_headers(<file>...).
#
# A public header (one that is installed):
#   - is listed by wordcrypt_public_headers() in its module's CMakeLists.txt;
#   - compiles on its own and includes only public headers, each as
#     "wordcrypt/<module>/<name>.hpp";
#   - includes "wordcrypt/export.hpp" after its other includes and puts all of
#     its declarations between the lines WORDCRYPT_PUBLIC_BEGIN and
#     WORDCRYPT_PUBLIC_END, which export them from the shared library;
#   - marks each friend function that is declared only inside a class
#     `friend WORDCRYPT_EXPORT ...` (the pragma behind WORDCRYPT_PUBLIC_BEGIN
#     reaches declarations at namespace scope only; class members follow
#     their class).
# A private header (only the module, the modules built on it and the tests
# include it) is listed nowhere, and ends in _internal.hpp or is named for its
# implementation.
include(GNUInstallDirs)
find_package(Threads REQUIRED)

# Generated public headers, under their own include root in the build tree.
set(WORDCRYPT_GENERATED_INCLUDE ${PROJECT_BINARY_DIR}/include)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.hpp.in
    ${WORDCRYPT_GENERATED_INCLUDE}/wordcrypt/version.hpp @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/export.hpp.in
    ${WORDCRYPT_GENERATED_INCLUDE}/wordcrypt/export.hpp @ONLY)

add_library(wordcrypt)
add_library(wordcrypt::wordcrypt ALIAS wordcrypt)
set_target_properties(wordcrypt PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    LINKER_LANGUAGE CXX)
target_compile_features(wordcrypt PUBLIC cxx_std_20)
target_link_libraries(wordcrypt PRIVATE Threads::Threads)
# Two file sets, since a build tree may lie inside the source tree.
target_sources(wordcrypt
    PUBLIC FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR}
        FILES ${PROJECT_SOURCE_DIR}/wordcrypt/wordcrypt.hpp
    PUBLIC FILE_SET generated_headers TYPE HEADERS BASE_DIRS ${WORDCRYPT_GENERATED_INCLUDE}
        FILES ${WORDCRYPT_GENERATED_INCLUDE}/wordcrypt/version.hpp
              ${WORDCRYPT_GENERATED_INCLUDE}/wordcrypt/export.hpp)
get_target_property(wordcrypt_kind wordcrypt TYPE)
if(wordcrypt_kind STREQUAL "SHARED_LIBRARY" AND NOT WORDCRYPT_SANITIZE)
    # Every symbol the objects use is defined in them or in a library named here.
    target_link_options(wordcrypt PRIVATE LINKER:--no-undefined)
endif()

# wordcrypt_public_headers(<file>...): installs these headers of the calling
# module's folder (relative to it) as wordcrypt/<module>/<file>.
function(wordcrypt_public_headers)
    list(TRANSFORM ARGN PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE files)
    target_sources(wordcrypt PUBLIC FILE_SET HEADERS FILES ${files})
endfunction()

# The module libraries only: what a parent project set stays as it was for
# the rest.
block(SCOPE_FOR VARIABLES)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    set(CMAKE_CXX_VISIBILITY_PRESET hidden)
    set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
    foreach(module IN LISTS WORDCRYPT_MODULES)
        add_subdirectory(${PROJECT_SOURCE_DIR}/wordcrypt/${module})
        target_sources(wordcrypt PRIVATE $<TARGET_OBJECTS:wordcrypt_${module}>)
    endforeach()
endblock()

# Every module links the platform module: the generated headers, and in a
# static build the definition that leaves every symbol hidden (export.hpp),
# reach them all through it.
target_include_directories(wordcrypt_platform PUBLIC $<BUILD_INTERFACE:${WORDCRYPT_GENERATED_INCLUDE}>)
if(NOT wordcrypt_kind STREQUAL "SHARED_LIBRARY")
    target_compile_definitions(wordcrypt_platform PUBLIC WORDCRYPT_STATIC_DEFINE)
    target_compile_definitions(wordcrypt INTERFACE WORDCRYPT_STATIC_DEFINE)
endif()

# Registers a GoogleTest executable with ctest as one test per test suite
# (PREFIX followed by the suite's name), each running its suite's tests in one
# start of the executable (--gtest_filter=SUITE.*). Each start of a sanitizer
# build costs about a tenth of a second of loading and leak checking, which
# would otherwise be paid once per test. The suites are read from the built
# executable after each build (--gtest_list_tests), as gtest_discover_tests
# does; a suite in which every test is skipped reports as skipped.
#
#   radio_slider_add_test_suites(TARGET PREFIX prefix [EXTRA_ARGS arg...] [PROPERTIES name value...])
#
# EXTRA_ARGS go to every run of the suites; PROPERTIES are set on every suite's test.
set(RADIO_SLIDER_LIST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ListSuites.cmake)

function(radio_slider_add_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX" "EXTRA_ARGS;PROPERTIES")
  if(NOT arg_PREFIX)
    message(FATAL_ERROR "radio_slider_add_test_suites(${target}): PREFIX is required")
  endif()
  string(MAKE_C_IDENTIFIER "${arg_PREFIX}" key)
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_${key}suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_${key}include.cmake")
  # The lists are passed to the script joined by a character no argument holds.
  string(ASCII 31 separator)
  string(REPLACE ";" "${separator}" extra_args "${arg_EXTRA_ARGS}")
  string(REPLACE ";" "${separator}" properties "${arg_PROPERTIES}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
      -D "EXECUTABLE=$<TARGET_FILE:${target}>"
      -D "PREFIX=${arg_PREFIX}"
      -D "EXTRA_ARGS=${extra_args}"
      -D "PROPERTIES=${properties}"
      -D "WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}"
      -D "OUTPUT=${suites_file}"
      -P ${RADIO_SLIDER_LIST_SUITES_SCRIPT}
    VERBATIM)
  # Before the first build there is no list yet: one test says so.
  file(WRITE "${include_file}"
    "if(EXISTS \"${suites_file}\")\n"
    "  include(\"${suites_file}\")\n"
    "else()\n"
    "  add_test(${arg_PREFIX}NOT_BUILT ${arg_PREFIX}NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

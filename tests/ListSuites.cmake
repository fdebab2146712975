# Run after each build of a test executable (SuiteTests.cmake): lists its
# test suites and writes OUTPUT, the ctest file with one test per suite.
# Given: EXECUTABLE, PREFIX, EXTRA_ARGS and PROPERTIES (lists joined by the
# character 31), WORKING_DIRECTORY, OUTPUT.
string(ASCII 31 separator)
string(REPLACE "${separator}" ";" extra_args "${EXTRA_ARGS}")
string(REPLACE "${separator}" ";" properties "${PROPERTIES}")

execute_process(COMMAND "${EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE errors TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}${errors}")
endif()

# A bracket argument that no name can end early.
function(quoted value out)
  set(${out} "[==[${value}]==]" PARENT_SCOPE)
endfunction()

quoted("${EXECUTABLE}" executable)
set(arguments "")
foreach(argument IN LISTS extra_args)
  quoted("${argument}" argument)
  string(APPEND arguments " ${argument}")
endforeach()
set(property_text "")
foreach(property IN LISTS properties)
  quoted("${property}" property)
  string(APPEND property_text " ${property}")
endforeach()
quoted("${WORKING_DIRECTORY}" directory)

# A suite's line is its name and a dot at the start of the line (then perhaps
# a comment, "  # TypeParam = ..."); its tests follow, indented.
# Only the suites' names are read, and they hold no list characters: the
# tests' comments (a parameter's printed value) lose theirs, so that the
# listing splits into its lines.
set(text "")
set(count 0)
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "[" "(" listing "${listing}")
string(REPLACE "]" ")" listing "${listing}")
string(REPLACE "\\" "/" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    quoted("${PREFIX}${suite}" name)
    quoted("--gtest_filter=${suite}.*" filter)
    string(APPEND text "add_test(${name} ${executable} ${filter}${arguments})\n"
      "set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${directory} SKIP_RETURN_CODE 77${property_text})\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} lists no test suite:\n${listing}")
endif()
file(WRITE "${OUTPUT}" "${text}")

cmake_minimum_required(VERSION 3.20)
# cmake -DCTEST=<ctest> -DWORK=<scratch folder> [-DGENERATOR=<generator>] -P check_timeouts_test.cmake
# Runs cmake/CheckTestTimeouts.cmake over tiny throwaway builds, one per case,
# and checks its exit status and the lines it prints.
set(check ${CMAKE_CURRENT_LIST_DIR}/../../cmake/CheckTestTimeouts.cmake)
if(NOT GENERATOR)
  set(GENERATOR "Unix Makefiles")
endif()
set(failures 0)

# check_case(<case> TESTS <test>... EXIT <status> LINES <regex>... [NO_LINE <regex>...])
# <test> is name=<seconds> (a TIMEOUT), name (none), or unbuilt:<program>: a
# test program registered with gtest_discover_tests (TIMEOUT 300) and never
# built, which leaves the placeholder <program>_NOT_BUILT.
# Every LINES regex must match a whole line of the output, no NO_LINE regex any.
function(check_case case)
  cmake_parse_arguments(ARG "" "EXIT" "TESTS;LINES;NO_LINE" ${ARGN})
  set(dir ${WORK}/${case})
  file(REMOVE_RECURSE ${dir})
  set(language NONE)
  set(body "")
  foreach(test ${ARG_TESTS})
    if(test MATCHES "^unbuilt:(.+)$")
      set(language C)
      string(APPEND body "add_executable(${CMAKE_MATCH_1} main.c)\n"
                         "gtest_discover_tests(${CMAKE_MATCH_1} PROPERTIES TIMEOUT 300)\n")
    elseif(test MATCHES "^(.+)=(.+)$")
      string(APPEND body "add_test(NAME ${CMAKE_MATCH_1} COMMAND \${CMAKE_COMMAND} -E true)\n"
                         "set_tests_properties(${CMAKE_MATCH_1} PROPERTIES TIMEOUT ${CMAKE_MATCH_2})\n")
    else()
      string(APPEND body "add_test(NAME ${test} COMMAND \${CMAKE_COMMAND} -E true)\n")
    endif()
  endforeach()
  file(WRITE ${dir}/src/main.c "int main(void) { return 0; }\n")
  file(WRITE ${dir}/src/CMakeLists.txt
       "cmake_minimum_required(VERSION 3.20)\nproject(x ${language})\nenable_testing()\n"
       "include(GoogleTest)\n${body}")
  execute_process(COMMAND ${CMAKE_COMMAND} -G ${GENERATOR} -S ${dir}/src -B ${dir}/build
                  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${case}: the throwaway build does not configure:\n${out}")
  endif()

  execute_process(COMMAND ${CMAKE_COMMAND} -DCTEST=${CTEST} -DBUILD=${dir}/build -P ${check}
                  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
  string(REPLACE ";" "\\;" lines "${out}")
  string(REPLACE "\n" ";" lines "${lines}")
  set(wrong)
  if(NOT rc EQUAL ARG_EXIT)
    list(APPEND wrong "exit status ${rc}, expected ${ARG_EXIT}")
  endif()
  foreach(regex ${ARG_LINES})
    set(found FALSE)
    foreach(line IN LISTS lines)
      if(line MATCHES "${regex}")
        set(found TRUE)
      endif()
    endforeach()
    if(NOT found)
      list(APPEND wrong "no line matches ${regex}")
    endif()
  endforeach()
  foreach(regex ${ARG_NO_LINE})
    foreach(line IN LISTS lines)
      if(line MATCHES "${regex}")
        list(APPEND wrong "unexpected line: ${line}")
      endif()
    endforeach()
  endforeach()
  if(wrong)
    list(JOIN wrong "\n  " wrong)
    message(STATUS "FAIL ${case}:\n  ${wrong}\noutput of the check:\n${out}")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
  else()
    message(STATUS "ok   ${case}")
  endif()
endfunction()

# Every test limited (1 s is a limit too).
check_case(all_limited TESTS a=300 b=1 EXIT 0
  LINES "^-- 2 tests, each with a time limit$"
  NO_LINE "Not built")
# A placeholder is named on its own line and not counted.
check_case(unbuilt_left_out TESTS a=300 b=1 unbuilt:prog EXIT 0
  LINES "^-- Not built, left out: prog_NOT_BUILT$" "^-- 2 tests, each with a time limit$")
# Every placeholder is named, on one line; only placeholders left: nothing checked.
check_case(only_unbuilt TESTS unbuilt:p unbuilt:q EXIT 0
  LINES "^-- Not built, left out: p_NOT_BUILT q_NOT_BUILT$" "^-- 0 tests, each with a time limit$")
# A real test without a limit still fails, named; the placeholder is not among them.
check_case(unlimited_next_to_unbuilt TESTS a=300 b unbuilt:prog EXIT 1
  LINES "^-- Not built, left out: prog_NOT_BUILT$" "^  1 of 2 tests have no time limit:$" "^    b$"
  NO_LINE "^    (a|prog_NOT_BUILT)$" "each with a time limit")
# TIMEOUT 0 is no limit.
check_case(zero_is_no_limit TESTS a=0 b=1 EXIT 1
  LINES "^  1 of 2 tests have no time limit:$" "^    a$"
  NO_LINE "^    b$")
# Only a name ending in _NOT_BUILT is a placeholder.
check_case(not_built_inside_a_name TESTS Suite_NOT_BUILT.Case NOT_BUILT_a a=1 EXIT 1
  LINES "^  2 of 3 tests have no time limit:$" "^    Suite_NOT_BUILT.Case$" "^    NOT_BUILT_a$"
  NO_LINE "Not built")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) of the time-limit check failed")
endif()

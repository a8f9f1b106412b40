# The suites of a test program run together in one process: all the cases
# of its suites that are not named as split run as one CTest test,
# "<program>:all", so that a fixture that leaves the engine otherwise than
# it found it fails the run as it fails a user who starts the program whole.
# A program whose suites take long together is cut into GROUPS tests of
# neighbouring suites, "<program>:part<K>of<N>", so that no one test holds a
# core long after the others ended. The suites named as split (those whose
# cases start, kill or crash processes and take long) get one test per case
# instead, "<program>:<suite>.<case>", so that their cases stay isolated and
# run side by side; a suite that runs a server on the ports of the local
# network's search (LAN_SWEEP) is a test of its own, "<program>:<suite>", that
# holds the "lan_sweep" lock.
#
# Starting an instrumented test program costs far more than most cases do,
# so a process per case would spend most of a run starting processes. The
# suites are read from the program's own --gtest_list_tests after each
# build (configure stays fast), and the list is included by CTest. A failing
# case is named by GoogleTest's "[ RUN ]"/"[  FAILED  ]" lines in the output.
#
# Used two ways: included by tests/CMakeLists.txt for tv_add_suite_tests(),
# and run as a script (cmake -P) after a build to write the list.

if(CMAKE_SCRIPT_MODE_FILE)
  # Script mode: list the suites of TEST_EXECUTABLE and write CTEST_FILE.
  cmake_policy(VERSION 3.25)
  execute_process(
      COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
      WORKING_DIRECTORY "${TEST_WORKING_DIR}"
      TIMEOUT 120
      RESULT_VARIABLE result
      OUTPUT_VARIABLE output
      ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${output}${errors}")
  endif()
  string(REPLACE ";" "\\;" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  string(REPLACE "," ";" split_suites "${TEST_SPLIT_SUITES}")
  string(REPLACE "," ";" sweep_suites "${TEST_LAN_SWEEP_SUITES}")
  set(script "")
  set(count 0)
  set(suite "")
  set(together "")
  # One test: NAME runs the cases of FILTER.
  macro(tv_suite_test name filter lock)
    string(APPEND script
        "add_test([=[${TEST_PREFIX}:${name}]=] [==[${TEST_EXECUTABLE}]==] [=[--gtest_filter=${filter}]=])\n"
        "set_tests_properties([=[${TEST_PREFIX}:${name}]=] PROPERTIES"
        " WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==] TIMEOUT ${TEST_TIMEOUT}"
        " LABELS [=[${TEST_PREFIX}]=]${lock})\n")
    math(EXPR count "${count} + 1")
  endmacro()
  foreach(line IN LISTS lines)
    # Suite lines start in the first column and end in '.', perhaps followed
    # by a comment naming the type or parameter; case lines are indented.
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      if(suite IN_LIST split_suites)
        continue()
      elseif(suite IN_LIST sweep_suites)
        # Suites that run a server on the ports of the local-network search
        # see each other's servers in their lists: they never run side by side.
        tv_suite_test("${suite}" "${suite}.*" " RESOURCE_LOCK lan_sweep")
      else()
        list(APPEND together "${suite}")
      endif()
    elseif(line MATCHES "^  ([^ #]+)" AND suite IN_LIST split_suites)
      set(lock "")
      if(suite IN_LIST sweep_suites)
        set(lock " RESOURCE_LOCK lan_sweep")
      endif()
      tv_suite_test("${suite}.${CMAKE_MATCH_1}" "${suite}.${CMAKE_MATCH_1}" "${lock}")
    endif()
  endforeach()
  # The suites run together, in the program's order, cut into TEST_GROUPS
  # runs of neighbours of as near the same count as may be.
  list(LENGTH together suites)
  if(suites GREATER 0)
    set(groups "${TEST_GROUPS}")
    if(NOT groups MATCHES "^[1-9][0-9]*$")
      set(groups 1)
    elseif(groups GREATER suites)
      set(groups ${suites})
    endif()
    set(first 0)
    foreach(k RANGE 1 ${groups})
      math(EXPR last "(${suites} * ${k}) / ${groups}")
      set(filter "")
      math(EXPR end "${last} - 1")
      foreach(i RANGE ${first} ${end})
        list(GET together ${i} name)
        if(filter STREQUAL "")
          set(filter "${name}.*")
        else()
          string(APPEND filter ":${name}.*")
        endif()
      endforeach()
      if(groups EQUAL 1)
        set(name "all")
      else()
        set(name "part${k}of${groups}")
      endif()
      tv_suite_test("${name}" "${filter}" "")
      set(first ${last})
    endforeach()
  endif()
  if(count EQUAL 0)
    message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test suites:\n${output}")
  endif()
  file(WRITE "${CTEST_FILE}" "${script}")
  return()
endif()

set(TV_SUITE_TESTS_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

# Registers the suites of test program `target` as CTest tests with the given
# time limit in seconds: its suites together in one test, or in GROUPS tests;
# the suites listed after SPLIT get a test per case, those listed after
# LAN_SWEEP a test each that holds the "lan_sweep" lock.
function(tv_add_suite_tests target timeout)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "GROUPS" "SPLIT;LAN_SWEEP")
  if(NOT arg_GROUPS)
    set(arg_GROUPS 1)
  endif()
  string(REPLACE ";" "," split "${arg_SPLIT}")
  string(REPLACE ";" "," sweep "${arg_LAN_SWEEP}")
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND}
          -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
          -D "TEST_PREFIX=${target}"
          -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
          -D "TEST_TIMEOUT=${timeout}"
          -D "TEST_SPLIT_SUITES=${split}"
          -D "TEST_LAN_SWEEP_SUITES=${sweep}"
          -D "TEST_GROUPS=${arg_GROUPS}"
          -D "CTEST_FILE=${ctest_file}"
          -P "${TV_SUITE_TESTS_SCRIPT}"
      BYPRODUCTS "${ctest_file}"
      VERBATIM)
  # Before the first build there is no list yet: say so instead of running nothing.
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(WRITE "${include_file}"
      "if(EXISTS [==[${ctest_file}]==])\n"
      "  include([==[${ctest_file}]==])\n"
      "else()\n"
      "  add_test([=[${target}_NOT_BUILT]=] [=[${target}_NOT_BUILT]=])\n"
      "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

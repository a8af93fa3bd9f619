# brevane_test(<program> LABELS <label>... SOURCES <file>... LINK <target>...
#              [TIMEOUT <seconds>] [SLOW <Suite.Test>...])
# A GoogleTest program and its tests, discovered after each build, labelled by program:
#   unit     needs nothing outside the test program
#   oracle   checks against an independent tool or its data (Python, qpdf, poppler-utils,
#            msgconvert, olefile, gsf, fontTools, FriBidi, openssl, npm modules), or
#            writes its fixtures with Perl's OLE::Storage_Lite
#   program  runs the brevane program
#   slow     takes more than a few seconds: the tests named after SLOW, which get the
#            longer timeout
# Timeouts are in seconds; the sanitizer build on two cores is the slowest place a test runs.
find_package(GTest REQUIRED)
include(GoogleTest)

function(brevane_test program)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "LABELS;SOURCES;LINK;SLOW")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  add_executable(${program} ${arg_SOURCES})
  target_link_libraries(${program} PRIVATE ${arg_LINK} brevane_test_support brevane_warnings GTest::gtest_main)
  gtest_discover_tests(${program} DISCOVERY_TIMEOUT 60 TEST_LIST ${program}_TESTS
    PROPERTIES ENVIRONMENT "BREVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  # ctest reads this after the list that discovery wrote: a label list cannot pass
  # through discovery's PROPERTIES, and the slow tests' names exist only by then.
  set(properties ${CMAKE_CURRENT_BINARY_DIR}/${program}_properties.cmake)
  file(WRITE ${properties} "if(${program}_TESTS)\n  set_tests_properties(\${${program}_TESTS} PROPERTIES "
    "LABELS \"${arg_LABELS}\" TIMEOUT ${arg_TIMEOUT})\nendif()\n")
  if(arg_SLOW)
    file(APPEND ${properties} "set_tests_properties(${arg_SLOW} PROPERTIES LABELS \"${arg_LABELS};slow\" TIMEOUT 900)\n")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties})
endfunction()

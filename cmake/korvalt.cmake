# korvalt_library(NAME DIR [DEPS ...] [PRIVATE_DEPS ...] [TEST_DEPS ...])
# Every .cpp in DIR that is not a test becomes part of library NAME; every *_test.cpp
# becomes part of the test program NAME_tests, run by CTest. New files need no edit here.
# DEPS are the libraries NAME's headers use (its users need them too); PRIVATE_DEPS
# the ones only its sources use. The tests beside the sources get both.
function(korvalt_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  file(GLOB tests CONFIGURE_DEPENDS "${dir}/*_test.cpp")
  file(GLOB test_support CONFIGURE_DEPENDS "${dir}/testing/*.cpp")
  list(REMOVE_ITEM srcs ${tests})
  # Test files that do not build for Windows yet (KORVALT_WINDOWS_LEFT_OUT_FILES, with reasons).
  foreach(entry IN LISTS KORVALT_WINDOWS_LEFT_OUT_FILES)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 file)
    list(REMOVE_ITEM tests "${CMAKE_SOURCE_DIR}/${file}")
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  endif()
  if(tests AND NOT KORVALT_FUZZ)
    add_executable(${name}_tests ${tests} ${test_support})
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_PRIVATE_DEPS} ${ARG_TEST_DEPS} korvalt_testing
                          korvalt_test_main GTest::gtest)
    target_compile_definitions(${name}_tests PRIVATE KORVALT_GOLDEN_DIR="${KORVALT_GOLDEN_DIR}")
    korvalt_add_tests(${name}_tests)
  endif()
endfunction()

# Registers the test program `target` with CTest. Natively each case is a test of
# its own; under wine (a cross build) each program is one test, since every start
# of a program there costs a start of wine, and the cases left out on Windows
# (KORVALT_WINDOWS_LEFT_OUT, each with its reason) are filtered out.
function(korvalt_add_tests target)
  cmake_parse_arguments(ARG "" "TEST_PREFIX" "" ${ARGN})
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    set(filter "")
    foreach(entry IN LISTS KORVALT_WINDOWS_LEFT_OUT)
      string(REPLACE "|" ";" parts "${entry}")
      list(GET parts 0 suite)
      list(GET parts 1 pattern)
      if(suite STREQUAL target)
        string(APPEND filter ":${pattern}")
      endif()
    endforeach()
    if(filter)
      string(SUBSTRING "${filter}" 1 -1 filter)
      set(filter "--gtest_filter=-${filter}")
    endif()
    add_test(NAME ${ARG_TEST_PREFIX}${target} COMMAND ${target} ${filter})
    set_tests_properties(${ARG_TEST_PREFIX}${target} PROPERTIES TIMEOUT 900)
  else()
    gtest_discover_tests(${target} TEST_PREFIX "${ARG_TEST_PREFIX}" DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# The cases that do not run on Windows: "program|gtest pattern|reason" each;
# the test files not built for it: "file|reason".
set(KORVALT_WINDOWS_LEFT_OUT "")
set(KORVALT_WINDOWS_LEFT_OUT_FILES "")
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows_left_out.cmake)
endif()

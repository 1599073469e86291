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
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()

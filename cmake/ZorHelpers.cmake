# zor_add_library(<name> [DEPS <targets...>])
# Static library of every .cpp in the calling folder; the folder is its public include directory.
function(zor_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    # A folder whose sources are still to come builds as an empty library.
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${empty} "")
    set(srcs ${empty})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# Time limit of every test, in seconds: a hung test ends and ctest names it.
set(ZOR_TEST_TIMEOUT 300)
# For the programs of long tests (the reading and power-cut sweeps).
set(ZOR_LONG_TEST_TIMEOUT 1800)

# zor_add_gtest(<name> [SOURCES <files...>] [LIBS <targets...>] [TIMEOUT <seconds>])
# GoogleTest program registered with CTest, one CTest entry per test case,
# each with the time limit TIMEOUT (default ZOR_TEST_TIMEOUT).
# Without SOURCES it takes every *_test.cpp of the calling folder.
function(zor_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${ZOR_TEST_TIMEOUT})
  endif()
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  endif()
  if(NOT ARG_SOURCES)
    return()  # tests still to come
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest GTest::gtest_main)
  # CTest names are the test programs' own names: a parameter's value can
  # hold pointers, whose bytes change at every link.
  gtest_discover_tests(${name}
    NO_PRETTY_VALUES
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "ZOR_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# Common compile settings for every target of the project.

set(BRELITH_WARNINGS -Wall -Wextra)
if(BRELITH_WERROR)
  list(APPEND BRELITH_WARNINGS -Werror)
endif()

if(BRELITH_SANITIZE)
  # The sanitizers' own advice: -O1 keeps their reports exact and costs a fifth of -O2's
  # compile time under UBSan; line tables (-g1) are all their stack traces need.
  add_compile_options(-O1 -g1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Our own targets get the warnings; third-party headers are system includes.
function(brelith_target target)
  target_compile_options(${target} PRIVATE ${BRELITH_WARNINGS})
endfunction()

# brelith_library(name SOURCES ... LIBS ...): a static library of one folder.
function(brelith_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  brelith_target(${name})
endfunction()

# Tests keep their temporary folders in memory when the machine has a memory file system: the
# station database commits with a full sync, and on a disk each sync costs milliseconds that
# add up to most of a database test's time. What the tests check is the same either way.
if(NOT DEFINED BRELITH_TEST_TMPDIR)
  if(IS_DIRECTORY /dev/shm)
    set(BRELITH_TEST_TMPDIR /dev/shm)
  else()
    set(BRELITH_TEST_TMPDIR "")
  endif()
endif()

# How many tests one ctest entry runs, at most. Starting a test program (a large binary with
# the sanitizers) costs more than most of its tests, so ctest runs each program in shards of a
# few tests (GoogleTest's own sharding), in parallel, rather than one process per test.
set(BRELITH_TESTS_PER_SHARD 5 CACHE STRING "Tests run by one ctest entry")

# brelith_test(name [GUI] [COST c] SOURCES ... LIBS ...): one GoogleTest executable,
# registered with ctest as <name>.<i>of<n>, shards that together run each of its tests once.
# A failing shard prints the names of its failing tests; `<program> --gtest_filter=...` runs
# one alone. COST puts a program with long tests at the head of ctest's queue, so that a
# parallel run does not end waiting for it (ctest only learns the costs after a first run).
function(brelith_test name)
  cmake_parse_arguments(ARG "GUI" "TIMEOUT;COST" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_GUI)
    set(_main brelith_testmain_gui)
  else()
    set(_main brelith_testmain)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${_main} brelith_testsupport GTest::gmock GTest::gtest Qt6::Test)
  brelith_target(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()

  # The number of tests, counted in the sources (a parameterised test counts once).
  set(_count 0)
  foreach(_source IN LISTS ARG_SOURCES)
    if(_source MATCHES "\\.cpp$")
      file(STRINGS "${CMAKE_CURRENT_SOURCE_DIR}/${_source}" _tests REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST)\\(")
      list(LENGTH _tests _n)
      math(EXPR _count "${_count} + ${_n}")
    endif()
  endforeach()
  math(EXPR _shards "(${_count} + ${BRELITH_TESTS_PER_SHARD} - 1) / ${BRELITH_TESTS_PER_SHARD}")
  if(_shards LESS 1)
    set(_shards 1)
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_SOURCES})

  set(_environment "QT_QPA_PLATFORM=offscreen" "GTEST_TOTAL_SHARDS=${_shards}")
  if(BRELITH_TEST_TMPDIR)
    list(APPEND _environment "TMPDIR=${BRELITH_TEST_TMPDIR}")
  endif()
  math(EXPR _last "${_shards} - 1")
  foreach(_i RANGE ${_last})
    math(EXPR _number "${_i} + 1")
    set(_test "${name}.${_number}of${_shards}")
    add_test(NAME ${_test} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${_test} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
                         ENVIRONMENT "${_environment};GTEST_SHARD_INDEX=${_i}")
    if(ARG_COST)
      set_tests_properties(${_test} PROPERTIES COST ${ARG_COST})
    endif()
  endforeach()
endfunction()

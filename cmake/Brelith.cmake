# Common compile settings for every target of the project.

set(BRELITH_WARNINGS -Wall -Wextra)
if(BRELITH_WERROR)
  list(APPEND BRELITH_WARNINGS -Werror)
endif()

# Every target is compiled as threaded code (most link the thread library anyway), so that the
# precompiled headers, made once, are valid for all of them.
add_compile_options(-pthread)

if(BRELITH_SANITIZE)
  # The sanitizers' own advice: -O1 keeps their reports exact and costs a fifth of -O2's
  # compile time under UBSan; line tables (-g1) are all their stack traces need.
  add_compile_options(-O1 -g1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Test and benchmark sources are compiled without optimisation in the sanitizer build, and
# without UBSan's checks: the code they exercise keeps -O1 and both sanitizers, while
# optimising the test bodies (expanded assertion macros, mostly) or checking them for undefined
# behaviour costs more compile time than all the rest (UBSan alone, a third of a test source's).
# AddressSanitizer stays on for them: a test's dangling reference is still caught.
function(brelith_unoptimised_under_sanitizers target)
  set_target_properties(${target} PROPERTIES BRELITH_TEST_FLAGS ON)
  if(BRELITH_SANITIZE)
    target_compile_options(${target} PRIVATE -O0 -fno-sanitize=undefined)
  endif()
endfunction()

# Only targets whose own sources declare Qt meta-objects get the moc step: running it (and
# compiling its empty output) for every other target costs about a second each.
function(brelith_moc_where_needed directory)
  get_property(_targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target IN LISTS _targets)
    get_target_property(_type ${_target} TYPE)
    if(_type STREQUAL "INTERFACE_LIBRARY" OR _type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(_automoc ${_target} AUTOMOC)
    if(NOT _automoc)
      continue()
    endif()
    get_target_property(_sources ${_target} SOURCES)
    get_target_property(_dir ${_target} SOURCE_DIR)
    set(_needs FALSE)
    foreach(_source IN LISTS _sources)
      if(NOT IS_ABSOLUTE "${_source}")
        set(_source "${_dir}/${_source}")
      endif()
      if(_source MATCHES "\\.(cpp|h)$" AND EXISTS "${_source}")
        file(STRINGS "${_source}" _hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|#include \".*moc\"")
        if(_hits)
          set(_needs TRUE)
          break()
        endif()
      endif()
    endforeach()
    if(NOT _needs)
      set_target_properties(${_target} PROPERTIES AUTOMOC OFF)
    endif()
  endforeach()
  get_property(_subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(_subdirectory IN LISTS _subdirectories)
    brelith_moc_where_needed("${_subdirectory}")
  endforeach()
endfunction()

# Whether a target reaches Qt's SQL headers (and so the Qt headers of the precompiled ones)
# through what it links, directly or not.
function(_brelith_uses_qt target result)
  get_property(_known GLOBAL PROPERTY BRELITH_USES_QT_${target} SET)
  if(_known)
    get_property(_value GLOBAL PROPERTY BRELITH_USES_QT_${target})
    set(${result} ${_value} PARENT_SCOPE)
    return()
  endif()
  set_property(GLOBAL PROPERTY BRELITH_USES_QT_${target} FALSE)
  set(_value FALSE)
  get_target_property(_type ${target} TYPE)
  set(_links "")
  if(NOT _type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(_direct ${target} LINK_LIBRARIES)
    if(_direct)
      list(APPEND _links ${_direct})
    endif()
  endif()
  get_target_property(_interface ${target} INTERFACE_LINK_LIBRARIES)
  if(_interface)
    list(APPEND _links ${_interface})
  endif()
  foreach(_link IN LISTS _links)
    if(_link STREQUAL "Qt6::Sql")
      set(_value TRUE)
      break()
    endif()
    if(TARGET ${_link} AND NOT _link MATCHES "::")
      _brelith_uses_qt(${_link} _sub)
      if(_sub)
        set(_value TRUE)
        break()
      endif()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY BRELITH_USES_QT_${target} ${_value})
  set(${result} ${_value} PARENT_SCOPE)
endfunction()

# Every target of ours that reaches QtSql reuses one of the two precompiled headers of cmake/pch, the
# one compiled with its flags: the test and benchmark programs theirs, the others the Qt one.
function(brelith_precompiled_headers directory)
  get_property(_targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target IN LISTS _targets)
    get_target_property(_type ${_target} TYPE)
    if(NOT (_type STREQUAL "STATIC_LIBRARY" OR _type STREQUAL "EXECUTABLE")
       OR _target MATCHES "^brelith_pch_")
      continue()
    endif()
    _brelith_uses_qt(${_target} _qt)
    get_target_property(_no_pch ${_target} BRELITH_NO_PCH)
    if(NOT _qt OR _no_pch)
      continue()
    endif()
    get_target_property(_tests ${_target} BRELITH_TEST_FLAGS)
    if(_tests)
      target_precompile_headers(${_target} REUSE_FROM brelith_pch_tests)
    else()
      target_precompile_headers(${_target} REUSE_FROM brelith_pch_qt)
    endif()
  endforeach()
  get_property(_subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(_subdirectory IN LISTS _subdirectories)
    brelith_precompiled_headers("${_subdirectory}")
  endforeach()
endfunction()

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

# What a test program returns when it ran no test because the run cannot be made here (the
# server engine without a server): ctest counts such an entry as skipped, apart from the passed
# ones, and not as failed.
set(BRELITH_TEST_SKIP_CODE 77)

# Each test program's sources are compiled together as one (a unity build), all of a program's
# by default: most of a test source's compile time is the headers and the assertion templates
# its neighbours share, and each compilation also pays a fixed few processor-seconds (loading
# the precompiled header and instantiating the templates it leaves pending), so fewer cost less.
# So that one source's helpers never meet another's (a redefinition, or worse an overload that
# quietly wins), each source of a program of several keeps its code in a namespace named after
# the file (ControleMesureTest.cpp: controle_mesure_test).
option(BRELITH_UNITY_TESTS "Compile each test program's sources together" ON)
set(BRELITH_UNITY_TESTS_BATCH 0 CACHE STRING "Test sources per unity compilation (0: all of a program's)")

# The whole-program runs on the real clock carry the label real_time, and brelith_real_time_tests
# builds them and the programs they run: scripts/test starts them as soon as they are built,
# beside the rest of the build (see there). The longest of them (REAL_TIME_FIRST, label
# real_time_first, target brelith_real_time_first) is built and started before the others are
# built, so that it runs while they compile.
if(NOT TARGET brelith_real_time_tests)
  add_custom_target(brelith_real_time_tests)
  add_custom_target(brelith_real_time_first)
endif()

# The real-time runs go in lanes: two runs of one lane never overlap, runs of different lanes
# may. Each run mostly waits (about a third of a core), on ports, folders, mailboxes and
# runtime folder of its own, so a few side by side keep their real-time steps; more would
# stretch them (a gripper program's end, about 3.5 s, against the station's 8 s limit).
# Each ctest entry takes the next lane in turn.
set(BRELITH_REAL_TIME_LANES 3 CACHE STRING "Real-time runs that may overlap")
set_property(GLOBAL PROPERTY BRELITH_NEXT_REAL_TIME_LANE 0)
function(brelith_real_time_lane out)
  get_property(_lane GLOBAL PROPERTY BRELITH_NEXT_REAL_TIME_LANE)
  math(EXPR _next "(${_lane} + 1) % ${BRELITH_REAL_TIME_LANES}")
  set_property(GLOBAL PROPERTY BRELITH_NEXT_REAL_TIME_LANE ${_next})
  set(${out} brelith_real_time_${_lane} PARENT_SCOPE)
endfunction()

# The libraries and programs are compiled the same way, all of a target's sources at once by
# default: most of a library source's compile time, too, is the headers its neighbours share
# and the fixed cost of a compilation. A name a source
# keeps to itself (anonymous namespace, static) is therefore unique in its folder; what
# several sources share is declared once in a header they include.
option(BRELITH_UNITY_LIBRARIES "Compile each library's and program's sources together" ON)
set(BRELITH_UNITY_LIBRARIES_BATCH 0 CACHE STRING "Library sources per unity compilation (0: all of a target's)")

# Turns the unity build on for the libraries and programs of a folder and those below it
# (not the test programs, which brelith_test handles, nor a target of a single source).
function(brelith_unity_libraries directory)
  get_property(_targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target IN LISTS _targets)
    get_target_property(_type ${_target} TYPE)
    if(NOT (_type STREQUAL "STATIC_LIBRARY" OR _type STREQUAL "EXECUTABLE"))
      continue()
    endif()
    get_target_property(_tests ${_target} BRELITH_TEST_FLAGS)
    if(_tests)
      continue()
    endif()
    get_target_property(_sources ${_target} SOURCES)
    list(FILTER _sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH _sources _count)
    if(_count LESS 2)
      continue()
    endif()
    set_target_properties(${_target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${BRELITH_UNITY_LIBRARIES_BATCH})
    # A class of a source's anonymous namespace held by a class of the source's own: GCC
    # warns about that only in an included file, which is what each source becomes here.
    target_compile_options(${_target} PRIVATE -Wno-subobject-linkage)
  endforeach()
  get_property(_subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(_subdirectory IN LISTS _subdirectories)
    brelith_unity_libraries("${_subdirectory}")
  endforeach()
endfunction()

# brelith_test(name [GUI] [REAL_TIME | REAL_TIME_FIRST] [COST c] [SHARDS n] SOURCES ... LIBS ...):
# one GoogleTest executable, registered with ctest as <name>.<i>of<n>, shards that together run
# each of its tests once (n from the count of tests in its sources, unless SHARDS gives it:
# a parameterised test counts once there).
# A failing shard prints the names of its failing tests; `<program> --gtest_filter=...` runs
# one alone. COST puts a program with long tests at the head of ctest's queue, so that a
# parallel run does not end waiting for it (ctest only learns the costs after a first run).
# REAL_TIME marks a run of whole programs (the station, the gripper program, the peers) on the
# real clock: each entry goes in a lane (above), so that only a few such runs overlap. Each
# uses about a third of a core, mostly waiting, so other tests still run beside them.
# REAL_TIME_FIRST is REAL_TIME for the longest of them: scripts/test builds it and starts its
# shards, side by side, before the other real-time programs are built.
# BOTH_ENGINES registers the shards a second time, as <name>.server.<i>of<n> with the label
# server: they run on the throwaway database server scripts/test starts, and are reported
# skipped without one.
function(brelith_test name)
  cmake_parse_arguments(ARG "GUI;REAL_TIME;REAL_TIME_FIRST;BOTH_ENGINES" "TIMEOUT;COST;SHARDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_GUI)
    set(_main brelith_testmain_gui)
  else()
    set(_main brelith_testmain)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${_main} brelith_testsupport GTest::gmock GTest::gtest Qt6::Test)
  brelith_target(${name})
  brelith_unoptimised_under_sanitizers(${name})
  if(BRELITH_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${BRELITH_UNITY_TESTS_BATCH})
    # A fixture of a source's anonymous namespace is the base of its tests' classes; GCC warns
    # about that only in an included file, which is what each source becomes here.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(_real_time_labels real_time)
  if(ARG_REAL_TIME_FIRST)
    set(ARG_REAL_TIME TRUE)
    list(APPEND _real_time_labels real_time_first)
    add_dependencies(brelith_real_time_first ${name})
  endif()
  if(ARG_REAL_TIME)
    add_dependencies(brelith_real_time_tests ${name})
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
  if(ARG_SHARDS)
    set(_shards ${ARG_SHARDS})
  endif()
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
    if(ARG_REAL_TIME)
      brelith_real_time_lane(_lane)
      set_tests_properties(${_test} PROPERTIES RESOURCE_LOCK ${_lane} LABELS "${_real_time_labels}")
    endif()
    if(ARG_BOTH_ENGINES)
      set(_server "${name}.server.${_number}of${_shards}")
      add_test(NAME ${_server} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${_server} PROPERTIES TIMEOUT ${ARG_TIMEOUT} SKIP_RETURN_CODE ${BRELITH_TEST_SKIP_CODE}
                           ENVIRONMENT "${_environment};GTEST_SHARD_INDEX=${_i};BRELITH_TEST_ENGINE=server")
      if(ARG_COST)
        set_tests_properties(${_server} PROPERTIES COST ${ARG_COST})
      endif()
      if(ARG_REAL_TIME)
        brelith_real_time_lane(_lane)
        set_tests_properties(${_server} PROPERTIES RESOURCE_LOCK ${_lane} LABELS "${_real_time_labels};server")
      else()
        set_tests_properties(${_server} PROPERTIES LABELS server)
      endif()
    endif()
  endforeach()
endfunction()

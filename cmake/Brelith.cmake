# Common compile settings for every target of the project.

set(BRELITH_WARNINGS -Wall -Wextra)
if(BRELITH_WERROR)
  list(APPEND BRELITH_WARNINGS -Werror)
endif()

if(BRELITH_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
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
# One value per test property: gtest_discover_tests cannot pass a list through.
set(BRELITH_TEST_TMPDIR_PROPERTY)
if(BRELITH_TEST_TMPDIR)
  set(BRELITH_TEST_TMPDIR_PROPERTY ENVIRONMENT_MODIFICATION "TMPDIR=set:${BRELITH_TEST_TMPDIR}")
endif()

# brelith_test(name [GUI] SOURCES ... LIBS ...): one GoogleTest executable, registered with ctest.
function(brelith_test name)
  cmake_parse_arguments(ARG "GUI" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_GUI)
    set(_main brelith_testmain_gui)
  else()
    set(_main brelith_testmain)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${_main} brelith_testsupport GTest::gmock GTest::gtest Qt6::Test)
  brelith_target(${name})
  include(GoogleTest)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${ARG_TIMEOUT}
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${BRELITH_TEST_TMPDIR_PROPERTY})
endfunction()

# A test program asked for the server engine without a server runs no test: it must return the
# code its server entries take for a skip (SKIP_RETURN_CODE), so that ctest counts them apart
# and never as passed. Called with -DPROGRAM=<test program> -DSKIP_CODE=<code>.
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env --unset=BRELITH_TEST_SERVER BRELITH_TEST_ENGINE=server "${PROGRAM}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
message("${output}")
if(NOT result STREQUAL "${SKIP_CODE}")
  message(FATAL_ERROR "without a server the program returned '${result}', not the skip code ${SKIP_CODE}")
endif()

# scripts/db-server removes only a folder it made: given one that holds something else (a
# mistyped home or checkout), stop and start refuse it with a non-zero exit and leave it whole.
# Called with -DSCRIPT=<scripts/db-server> -DFOLDER=<a folder for the test to make>.
file(REMOVE_RECURSE "${FOLDER}")
file(WRITE "${FOLDER}/kept.txt" "not the server's\n")

foreach(action stop start)
  execute_process(
    COMMAND "${SCRIPT}" ${action} "${FOLDER}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE error)
  if(result EQUAL 0)
    if(action STREQUAL "start" AND EXISTS "${FOLDER}/data")
      execute_process(COMMAND "${SCRIPT}" stop "${FOLDER}") # a server it should not have made
    endif()
    message(FATAL_ERROR "${action} on a folder it did not make exited 0: ${output}${error}")
  endif()
  if(NOT error MATCHES "was not made by")
    message(FATAL_ERROR "${action} refused without saying why: '${error}'")
  endif()
  file(GLOB left RELATIVE "${FOLDER}" "${FOLDER}/*" "${FOLDER}/.*")
  if(NOT EXISTS "${FOLDER}/kept.txt" OR NOT left STREQUAL "kept.txt")
    message(FATAL_ERROR "${action} changed the folder: it holds '${left}'")
  endif()
endforeach()
file(REMOVE_RECURSE "${FOLDER}")

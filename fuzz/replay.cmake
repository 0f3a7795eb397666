# Runs each replay executable on its corpus and regression folders.
# RUNS: comma-separated "exe|folder|folder…" entries.
string(REPLACE "," ";" runs "${RUNS}")
foreach(run IN LISTS runs)
  string(REPLACE "|" ";" args "${run}")
  execute_process(COMMAND ${args} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${run}: ${rc}")
  endif()
endforeach()

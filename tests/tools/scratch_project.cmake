# Shared by the tests that build a small project with the game's own build rules in the scratch folder
# WORK: failing (the folder removed first), configuring it with this build's GENERATOR and MAKE_PROGRAM,
# and building it.
function(fail text)
  file(REMOVE_RECURSE ${WORK})
  message(FATAL_ERROR "${text}")
endfunction()

function(configure_scratch source build)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${source} -B ${build} -G "${GENERATOR}"
                          -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    fail("configuring failed: ${out}")
  endif()
endfunction()

# Builds it; rc and out hold the build's status and output.
function(build_scratch build)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(rc ${rc} PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
endfunction()

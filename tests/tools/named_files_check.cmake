# Runs vnasm on a source that names files present and missing (one in an included file) and the build's
# check on the list vnasm writes: the check fails and names each missing use by source file and line.
# VNASM: the assembler; CHECK: the check script; SOURCE: the fixture; FOLDER: the folder that holds the
# files present; WORK: a scratch folder, removed afterwards.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${VNASM} --names ${WORK}/story.names ${SOURCE} ${WORK}/story.bin RESULT_VARIABLE rc
                ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  file(REMOVE_RECURSE ${WORK})
  message(FATAL_ERROR "vnasm failed: ${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -DNAMES=${WORK}/story.names -DFOLDERS=${FOLDER} -P ${CHECK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REMOVE_RECURSE ${WORK})
message("${out}")
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed although two named files are missing")
endif()
get_filename_component(folder ${SOURCE} DIRECTORY)
foreach(expected "${SOURCE}:3: error: no file image\\bg\\gone.png" "${folder}/part.vns:2: error: no file se\\gone.ogg")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not report: ${expected}")
  endif()
endforeach()
foreach(present "ui.as" "ch1.txt")
  string(FIND "${out}" "${present}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the check reported a file that is there: ${present}")
  endif()
endforeach()

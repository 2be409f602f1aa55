# Runs vnasm on a source that names files present and missing (one in an included file) and the build's
# check on the list vnasm writes: the check fails and names each missing use by source file and line,
# once.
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
# A source included by two codes is in both their lists: the list given twice over stands for that.
file(READ ${WORK}/story.names names)
file(APPEND ${WORK}/story.names "${names}")
execute_process(COMMAND ${CMAKE_COMMAND} -DNAMES=${WORK}/story.names -DFOLDERS=${FOLDER} -P ${CHECK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REMOVE_RECURSE ${WORK})
message("${out}")
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed although two named files are missing")
endif()
get_filename_component(folder ${SOURCE} DIRECTORY)
foreach(expected "${SOURCE}:3: error: no file image\\bg\\gone.png" "${folder}/part.vns:2: error: no file se\\gone.ogg")
  # How often it is there: the length that taking it out removes, in its own lengths.
  string(REPLACE "${expected}" "" rest "${out}")
  string(LENGTH "${out}" all)
  string(LENGTH "${rest}" left)
  string(LENGTH "${expected}" one)
  math(EXPR count "(${all} - ${left}) / ${one}")
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "the check reported ${count} times (not once): ${expected}")
  endif()
endforeach()
foreach(present "ui.as" "ch1.txt")
  string(FIND "${out}" "${present}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the check reported a file that is there: ${present}")
  endif()
endforeach()

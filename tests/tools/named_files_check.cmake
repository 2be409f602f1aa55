# Runs vnasm on a source that names files present and missing (one in an included file, one differing
# from an archive entry in case), packs the archive with arcpack and runs the build's check on the lists
# they write: the check fails and names each missing use by source file and line, once, and passes over
# the names the game finds (an archive entry as written, a loose file in any case).
# VNASM, ARCPACK: the tools; CHECK: the check script; SOURCE: the fixture; FOLDER: the archive's contents;
# WORK: a scratch folder, removed afterwards.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${VNASM} --names ${WORK}/story.names ${SOURCE} ${WORK}/story.bin RESULT_VARIABLE rc
                ERROR_VARIABLE out)
execute_process(COMMAND ${ARCPACK} --key k --out ${WORK}/data.arc --list ${WORK}/data.entries --dir ${FOLDER}
                RESULT_VARIABLE arc_rc ERROR_VARIABLE arc_out)
if(NOT rc EQUAL 0 OR NOT arc_rc EQUAL 0)
  file(REMOVE_RECURSE ${WORK})
  message(FATAL_ERROR "making the fixture failed: ${out}${arc_out}")
endif()
# A source included by two codes is in both their lists: the list given twice over stands for that.
file(READ ${WORK}/story.names names)
file(APPEND ${WORK}/story.names "${names}")
execute_process(COMMAND ${CMAKE_COMMAND} -DNAMES=${WORK}/story.names -DARCHIVES=${WORK}/data.entries
                        "-DLOOSE=bgm/rain.ogg;AS/Title.as" -P ${CHECK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REMOVE_RECURSE ${WORK})
message("${out}")
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed although three named files are missing")
endif()
get_filename_component(folder ${SOURCE} DIRECTORY)
foreach(expected "${SOURCE}:4: error: no file image\\bg\\gone.png" "${folder}/part.vns:2: error: no file se\\gone.ogg"
                 "${SOURCE}:7: error: no file SCENARIO\\ch1.txt in the game folder or its archive (the archive has scenario\\ch1.txt")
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
foreach(present "ui.as" "Rain.ogg")
  string(FIND "${out}" "${present}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the check reported a file that is there: ${present}")
  endif()
endforeach()

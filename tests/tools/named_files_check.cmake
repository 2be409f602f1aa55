# Runs vnasm on a source that names files present and missing (one in an included file, one differing
# from an archive entry in case), packs the archive with arcpack and runs the build's check on the lists
# they write, with a list as scriptcheck writes it beside them: the check fails and names each missing use
# by source file and line (and column, where the list gives one), once, calls out a name written with "/",
# and passes over the names the game finds (an archive entry as written, a loose file in any case). Every
# line it prints is in the one form editors jump to.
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
file(WRITE ${WORK}/scripts.names "demo/AS/Title.as:6:18\tui\\menus.png\ndemo/AS/Title.as:37:50\tAS\\Title.as\n"
                                 "demo/scenario/Scene.vns:40\tscenario/ch1.txt\n")
execute_process(COMMAND ${CMAKE_COMMAND} "-DNAMES=${WORK}/story.names;${WORK}/scripts.names"
                        -DARCHIVES=${WORK}/data.entries "-DLOOSE=bgm/rain.ogg;AS/Title.as" -DSTAMP=${WORK}/checked
                        -P ${CHECK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(NOT rc EQUAL 0 OR EXISTS ${WORK}/checked)
  file(REMOVE_RECURSE ${WORK})
  message(FATAL_ERROR "the check ran into an error (${rc}) or passed although named files are missing")
endif()
file(REMOVE_RECURSE ${WORK})
string(REGEX REPLACE "\n+$" "" lines "${out}")
string(REPLACE "\n" ";" lines "${lines}")
foreach(line ${lines})
  if(NOT line MATCHES "^[^: ]+:[0-9]+(:[0-9]+)?: error: ")
    message(FATAL_ERROR "not in the form <file>:<line>[:<column>]: error: ...: ${line}")
  endif()
endforeach()
get_filename_component(folder ${SOURCE} DIRECTORY)
foreach(expected "${SOURCE}:4: error: no file image\\bg\\gone.png" "${folder}/part.vns:2: error: no file se\\gone.ogg"
                 "${SOURCE}:7: error: no file SCENARIO\\ch1.txt in the game folder or its archive (the archive has scenario\\ch1.txt"
                 "demo/AS/Title.as:6:18: error: no file ui\\menus.png in the game folder or its archive"
                 "demo/scenario/Scene.vns:40: error: scenario/ch1.txt has a /: game file names use \\ between folders")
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

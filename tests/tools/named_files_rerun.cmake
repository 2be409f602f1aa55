# Builds a small project with the game's own rules for packing an archive and checking named files, then
# changes the archive's folder as an author would, without touching the code that names its files: after
# each change the build runs the check again and fails, naming the source line, or passes again.
# ARCPACK: the packer; MODULE: cmake/GameData.cmake; GENERATOR, MAKE_PROGRAM: those of this build; WORK: a
# scratch folder, removed afterwards.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
set(src ${WORK}/src)
file(WRITE ${src}/media/image/bg/street.png "picture")
file(WRITE ${src}/media/se/chime.ogg "sound")
file(WRITE ${src}/story.names "story.vns:3\timage\\bg\\street.png\nstory.vns:4\tse\\chime.ogg\n")
file(WRITE ${src}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(named_files_rerun NONE)
add_executable(arcpack IMPORTED)
set_target_properties(arcpack PROPERTIES IMPORTED_LOCATION ${ARCPACK})
include(${MODULE})
marlowe_arcpack(\${CMAKE_BINARY_DIR}/data.arc DIR \${CMAKE_SOURCE_DIR}/media LIST \${CMAKE_BINARY_DIR}/data.entries)
marlowe_check_named_files(\${CMAKE_BINARY_DIR}/checked NAMES \${CMAKE_SOURCE_DIR}/story.names
                          ARCHIVES \${CMAKE_BINARY_DIR}/data.entries)
add_custom_target(game ALL DEPENDS \${CMAKE_BINARY_DIR}/checked)
")

include(${CMAKE_CURRENT_LIST_DIR}/scratch_project.cmake)
configure_scratch(${src} ${WORK}/build)
# Each step: what the author does to the media folder, and the error the build then gives ("" passes).
set(steps "start" "rename se/chime.ogg se/chimes.ogg" "rename se/chimes.ogg se/chime.ogg"
          "rename image/bg image/BG" "rename image/BG image/bg" "remove se/chime.ogg")
set(errors "" "story.vns:4: error: no file se\\chime.ogg" ""
           "story.vns:3: error: no file image\\bg\\street.png in the game folder or its archive (the archive has image\\BG\\street.png"
           "" "story.vns:4: error: no file se\\chime.ogg")
foreach(step error IN ZIP_LISTS steps errors)
  string(REPLACE " " ";" words "${step}")
  list(GET words 0 action)
  if(action STREQUAL "rename")
    list(GET words 1 from)
    list(GET words 2 to)
    file(RENAME ${src}/media/${from} ${src}/media/${to})
  elseif(action STREQUAL "remove")
    list(GET words 1 gone)
    file(REMOVE ${src}/media/${gone})
  endif()
  build_scratch(${WORK}/build)
  if(error STREQUAL "" AND NOT rc EQUAL 0)
    fail("after '${step}' the build failed:\n${out}")
  elseif(NOT error STREQUAL "")
    string(FIND "${out}" "${error}" at)
    if(rc EQUAL 0 OR at EQUAL -1)
      fail("after '${step}' the build did not fail with '${error}':\n${out}")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})

# Build rules for game data, shared by the demo and the tests: assembling scenario code, making parts files,
# packing an archive, checking that every file the game's code names is where the game would find it and
# that every name is one the game can open a file by, and placing the loose files in the game folder.
set(MARLOWE_NAMED_FILES_CHECK ${CMAKE_CURRENT_LIST_DIR}/CheckNamedFiles.cmake)

# marlowe_tree_path(<var> <path>): a path as the data tools take it: relative to the top of the tree when
# the file is inside it, else as given. The tools run from the top of the tree and name files in their
# messages by the paths they were given, so that a terminal or an editor opened there jumps to them.
function(marlowe_tree_path var path)
  cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE inside)
  if(inside)
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
  endif()
  set(${var} ${path} PARENT_SCOPE)
endfunction()

# marlowe_vnasm(<code file> <source> [SCENE] [NAMES <list>] [DEPENDS <included sources>...]): a build
# rule that assembles a scenario source, with its line table "<code file>.lines" beside it; NAMES also
# writes the list of files the code names. Messages and the list name a source in the tree by its path from
# the top of the tree (marlowe_tree_path).
function(marlowe_vnasm output source)
  cmake_parse_arguments(VNASM "SCENE" "NAMES" "DEPENDS" ${ARGN})
  set(args --lines ${output}.lines)
  set(outputs ${output} ${output}.lines)
  if(VNASM_SCENE)
    list(APPEND args --scene)
  endif()
  if(VNASM_NAMES)
    list(APPEND args --names ${VNASM_NAMES})
    list(APPEND outputs ${VNASM_NAMES})
  endif()
  get_filename_component(dir ${output} DIRECTORY)
  marlowe_tree_path(path ${source})
  add_custom_command(OUTPUT ${outputs} COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
                     COMMAND vnasm_tool ${args} ${path} ${output}
                     DEPENDS vnasm_tool ${source} ${VNASM_DEPENDS} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                     COMMENT "Assembling ${output}" VERBATIM)
endfunction()

# marlowe_partsgen(<parts file> <list> PICTURE <sheet picture> [DEPENDS <files>...]): a build rule that
# makes a parts file from its list, each part's place checked against the sheet's picture. Messages name a
# list in the tree by its path from the top of the tree (marlowe_tree_path).
function(marlowe_partsgen output list)
  cmake_parse_arguments(PARTS "" "PICTURE" "DEPENDS" ${ARGN})
  marlowe_tree_path(list_path ${list})
  marlowe_tree_path(picture_path ${PARTS_PICTURE})
  get_filename_component(dir ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output} COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
                     COMMAND partsgen --picture ${picture_path} ${list_path} ${output}
                     DEPENDS partsgen ${list} ${PARTS_PICTURE} ${PARTS_DEPENDS} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                     COMMENT "Making ${output}" VERBATIM)
endfunction()

# marlowe_arcpack(<output.arc> [DIR <folder>] [ENTRIES NAME=FILE...] [LZSS] [KEY <key>] [LIST <file>]
#                 [DEPENDS <files>...])
# Builds an archive at build time; it is rebuilt when a file below DIR (or a DEPENDS file) changes, and
# when a file below DIR is added, renamed or deleted (the folders' times change). KEY defaults to the
# game's key; LIST also writes the entry names, one a line.
function(marlowe_arcpack output)
  cmake_parse_arguments(ARC "LZSS" "DIR;KEY;LIST" "ENTRIES;DEPENDS" ${ARGN})
  if(NOT ARC_KEY)
    set(ARC_KEY qT7mRw2Z)
  endif()
  set(args --key ${ARC_KEY} --out ${output})
  if(ARC_LZSS)
    list(APPEND args --lzss)
  endif()
  set(outputs ${output})
  if(ARC_LIST)
    list(APPEND args --list ${ARC_LIST})
    list(APPEND outputs ${ARC_LIST})
  endif()
  set(deps arcpack ${ARC_DEPENDS})
  if(ARC_DIR)
    marlowe_tree_path(dir ${ARC_DIR})
    list(APPEND args --dir ${dir})
    file(GLOB_RECURSE dir_files LIST_DIRECTORIES true CONFIGURE_DEPENDS ${ARC_DIR}/*)
    # A name with a control character cannot stand in the build's rules (a line break ends one); arcpack
    # refuses the file itself, in one line.
    marlowe_drop_unnamable(dir_files)
    list(APPEND deps ${ARC_DIR} ${dir_files})
  endif()
  add_custom_command(OUTPUT ${outputs} COMMAND arcpack ${args} ${ARC_ENTRIES} DEPENDS ${deps}
                     WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} COMMENT "Packing ${output}" VERBATIM)
endfunction()

# marlowe_drop_unnamable(<list var> [FAULTS <var>] [BASE <folder>]): takes out of the list each file whose
# name holds a line break or another control character, which neither the build's rules nor the game's file
# names can hold. FAULTS: a list that gets a fault for each, "<file>: error: ...", the file (below BASE when
# the list's names are relative to it) named on one line.
function(marlowe_drop_unnamable var)
  cmake_parse_arguments(DROP "" "FAULTS;BASE" "" ${ARGN})
  string(ASCII 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 127 control)
  set(kept)
  set(faults ${${DROP_FAULTS}})
  foreach(f IN LISTS ${var})
    if(NOT f MATCHES "[${control}]")
      list(APPEND kept "${f}")
      continue()
    endif()
    if(DROP_BASE)
      set(f "${DROP_BASE}/${f}")
    endif()
    marlowe_tree_path(shown "${f}")
    string(REPLACE "\n" "\\n" shown "${shown}")
    string(REPLACE "\t" "\\t" shown "${shown}")
    string(REPLACE "\r" "\\r" shown "${shown}")
    list(APPEND faults "${shown}: error: its name has a line break or another control character, which the \
game's file names cannot hold")
  endforeach()
  set(${var} "${kept}" PARENT_SCOPE)
  if(DROP_FAULTS)
    set(${DROP_FAULTS} "${faults}" PARENT_SCOPE)
  endif()
endfunction()

# marlowe_write_if_changed(<file> <text>): writes the file at configure time when it does not hold the text
# already, so that the build steps that read it run again only when it changed.
function(marlowe_write_if_changed file text)
  if(EXISTS ${file})
    file(READ ${file} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${file} "${text}")
endfunction()

# marlowe_pairs_list(<file> <pairs>...): writes "<a>=<b>" pairs (marlowe_write_if_changed) as the data tools
# read them, a line each, the two sides split by a tab.
function(marlowe_pairs_list file)
  set(text "")
  foreach(pair ${ARGN})
    string(REGEX REPLACE "^([^=]*)=" "\\1\t" line "${pair}")
    string(APPEND text "${line}\n")
  endforeach()
  marlowe_write_if_changed(${file} "${text}")
endfunction()

# marlowe_check_game_names(<stamp> NAMES <name>=<source>... [DEPENDS <files>...]): a build rule that checks
# that every name the build gives a file of the game (relative to the game folder or inside an archive) is
# one the game can open it by; a fault names the source the file is made from. Writes <stamp> when it passes.
function(marlowe_check_game_names stamp)
  cmake_parse_arguments(NAMES "" "" "NAMES;DEPENDS" ${ARGN})
  marlowe_pairs_list(${stamp}.list ${NAMES_NAMES})
  add_custom_command(OUTPUT ${stamp} COMMAND gamefolder check ${stamp}.list ${stamp}
                     DEPENDS gamefolder ${stamp}.list ${NAMES_DEPENDS} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                     COMMENT "Checking the names of the game's files" VERBATIM)
endfunction()

# marlowe_place_files(<target> FOLDER <folder> FILES <name>=<file>... [KEPT <name>...]
#                     [ARCHIVES <entry lists>...] [DEPENDS <files>...]): a target that places the files in the
# folder under their names once every DEPENDS file is made, all of them or none: a build that fails, at any
# step up to the last copy, leaves the folder as it was. A file it placed before that FILES no longer names
# goes in the same step (its stamp lists what it placed); nothing else of the folder is touched. KEPT names
# the files the player changes (the settings file): each is placed when the folder has none, and replaced
# only when the player has not changed it since it was placed or its file has changed since; a copy the
# player changed is kept, and the placing says so. ARCHIVES: the lists of the entries (arcpack --list) of
# archives among FILES: each file of the folder that FILES did not place and that the game reads in place of
# an entry is named in a warning.
function(marlowe_place_files target)
  cmake_parse_arguments(PLACE "" "FOLDER" "FILES;KEPT;ARCHIVES;DEPENDS" ${ARGN})
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.placed)
  set(listed)
  set(files)
  set(placed)
  foreach(pair ${PLACE_FILES})
    string(REGEX REPLACE "=.*" "" name "${pair}")
    string(REGEX REPLACE "^[^=]*=" "" file "${pair}")
    list(APPEND files ${file})
    list(APPEND placed ${PLACE_FOLDER}/${name})
    if(name IN_LIST PLACE_KEPT)
      list(APPEND listed "${pair}\tkept")
    else()
      list(APPEND listed "${pair}")
    endif()
  endforeach()
  marlowe_pairs_list(${stamp}.list ${listed})
  add_custom_command(OUTPUT ${stamp} BYPRODUCTS ${placed}
                     COMMAND gamefolder place ${stamp}.list ${PLACE_FOLDER} ${stamp} ${PLACE_ARCHIVES}
                     DEPENDS gamefolder ${stamp}.list ${files} ${PLACE_ARCHIVES} ${PLACE_DEPENDS}
                     COMMENT "Placing the game's files in ${PLACE_FOLDER}" VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${stamp})
endfunction()

# marlowe_check_named_files(<stamp> NAMES <lists>... ARCHIVES <entry lists>... [LOOSE <files>...]
#                           [HINTS <file>] [DEPENDS <files>...])
# A build rule that runs CheckNamedFiles.cmake on the lists of named files vnasm and scriptcheck write
# (NAMES), the entry lists arcpack writes (ARCHIVES) and the files the build places in the game folder
# (LOOSE, relative to it); the check writes <stamp> when it passes. HINTS: a file of "<name>", a tab, a
# hint, a line each: what the message on a missing <name> adds (where the file would come from). It runs
# again whenever a list, the hints or a DEPENDS file changes: an archive's list is written each time the
# archive is packed.
function(marlowe_check_named_files stamp)
  cmake_parse_arguments(CHECK "" "HINTS" "NAMES;ARCHIVES;LOOSE;DEPENDS" ${ARGN})
  string(REPLACE ";" "$<SEMICOLON>" names "${CHECK_NAMES}")
  string(REPLACE ";" "$<SEMICOLON>" archives "${CHECK_ARCHIVES}")
  string(REPLACE ";" "$<SEMICOLON>" loose "${CHECK_LOOSE}")
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DNAMES=${names} -DARCHIVES=${archives} -DLOOSE=${loose} -DHINTS=${CHECK_HINTS}
            -DSTAMP=${stamp} -P ${MARLOWE_NAMED_FILES_CHECK}
    # The check has printed its faults and left no stamp when it failed: the step fails here, adding
    # nothing to them (comparing a missing file fails without a word).
    COMMAND ${CMAKE_COMMAND} -E compare_files ${stamp} ${stamp}
    DEPENDS ${CHECK_NAMES} ${CHECK_ARCHIVES} ${CHECK_HINTS} ${CHECK_DEPENDS} ${MARLOWE_NAMED_FILES_CHECK}
    COMMENT "Checking the files the game's code names" VERBATIM)
endfunction()

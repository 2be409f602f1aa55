# Builds a copy of the demo game with its own build rules (demo/CMakeLists.txt, cmake/GameData.cmake) and
# the project's tools, then makes the mistakes an author makes, one at a time: each stops the build with
# a message in the form editors jump to (<file>:<line>[:<column>]: error: ...), and leaves every file of
# the game folder as the last build that passed made it, whichever step failed, the copy into the game
# folder included. Names in Japanese go through the build as ASCII ones do. A build that passes takes out of
# the game folder what has left the lists, and nothing the game wrote.
# ROOT: the top of the tree; TOOLS: "<target>=<program>" for each tool the demo's rules run; GENERATOR,
# MAKE_PROGRAM: those of this build; WORK: a scratch folder, removed afterwards.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
set(src ${WORK}/src)
set(game ${WORK}/build/game)
file(COPY ${ROOT}/demo DESTINATION ${src})
set(project "cmake_minimum_required(VERSION 3.25)\nproject(demo_build NONE)\n")
foreach(tool ${TOOLS})
  string(REGEX MATCH "^[^=]+" target "${tool}")
  string(REGEX REPLACE "^[^=]+=" "" program "${tool}")
  string(APPEND project "add_executable(${target} IMPORTED)\n"
                        "set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${program})\n")
endforeach()
string(APPEND project "include(${ROOT}/cmake/GameData.cmake)\nset(MARLOWE_GAME_DIR ${game})\nadd_subdirectory(demo)\n")
file(WRITE ${src}/CMakeLists.txt "${project}")

include(${CMAKE_CURRENT_LIST_DIR}/scratch_project.cmake)

# The author's changes since the last build that passed: edited files with what they held, new files.
set_property(GLOBAL PROPERTY edited)
set_property(GLOBAL PROPERTY added)
function(edit file from to)
  file(READ ${src}/${file} text)
  string(FIND "${text}" "${from}" at)
  if(at EQUAL -1)
    fail("${file} no longer holds: ${from}")
  endif()
  get_property(edited GLOBAL PROPERTY edited)
  if(NOT file IN_LIST edited)
    set_property(GLOBAL APPEND PROPERTY edited ${file})
    set_property(GLOBAL PROPERTY "before ${file}" "${text}")
  endif()
  string(REPLACE "${from}" "${to}" text "${text}")
  file(WRITE ${src}/${file} "${text}")
endfunction()
function(add file text)
  set_property(GLOBAL APPEND PROPERTY added ${file})
  file(WRITE ${src}/${file} "${text}")
endfunction()
# A file taken out of the tree, as when it is renamed or deleted.
function(take file)
  set_property(GLOBAL APPEND PROPERTY taken ${file})
  get_filename_component(dir ${WORK}/taken/${file} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  file(RENAME ${src}/${file} ${WORK}/taken/${file})
endfunction()
# Undoes them (writing each file anew, as an editor does, so that the build sees it changed).
function(undo)
  get_property(edited GLOBAL PROPERTY edited)
  foreach(file ${edited})
    get_property(text GLOBAL PROPERTY "before ${file}")
    file(WRITE ${src}/${file} "${text}")
  endforeach()
  get_property(added GLOBAL PROPERTY added)
  foreach(file ${added})
    file(REMOVE ${src}/${file})
  endforeach()
  get_property(taken GLOBAL PROPERTY taken)
  foreach(file ${taken})
    file(RENAME ${WORK}/taken/${file} ${src}/${file})
  endforeach()
  set_property(GLOBAL PROPERTY edited)
  set_property(GLOBAL PROPERTY added)
  set_property(GLOBAL PROPERTY taken)
endfunction()

# Every file of the game folder with its contents' hash.
function(snapshot var)
  file(GLOB_RECURSE files RELATIVE ${game} ${game}/*)
  list(SORT files)
  set(hashes)
  foreach(f ${files})
    file(SHA256 ${game}/${f} hash)
    list(APPEND hashes "${f}=${hash}")
  endforeach()
  set(${var} "${hashes}" PARENT_SCOPE)
endfunction()

# The build passes; what it made becomes the game folder that later failures must leave alone.
function(passes what)
  build_scratch(${WORK}/build)
  if(NOT rc EQUAL 0)
    fail("${what}: the build failed:\n${out}")
  endif()
  snapshot(passed)
  set_property(GLOBAL PROPERTY passed "${passed}")
  set_property(GLOBAL PROPERTY edited)
  set_property(GLOBAL PROPERTY added)
  set_property(GLOBAL PROPERTY taken)
  set(out "${out}" PARENT_SCOPE)
endfunction()
# The output of the last build that passed holds a line that starts with <line>.
function(said what line)
  string(FIND "${out}" "\n${line}" at)
  if(at EQUAL -1)
    fail("${what}: no line starts with '${line}':\n${out}")
  endif()
endfunction()
# The build fails with each message given, every message of the build is in the one form, and the game
# folder is as the last build that passed left it.
function(fails what)
  build_scratch(${WORK}/build)
  if(rc EQUAL 0)
    fail("${what}: the build passed")
  endif()
  # The messages one by one (each may hold a ";").
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE 1 ${last})
    string(FIND "${out}" "\n${ARGV${i}}" at)
    if(at EQUAL -1)
      fail("${what}: no line starts with '${ARGV${i}}':\n${out}")
    endif()
  endforeach()
  string(REPLACE "\n" ";" lines "${out}")
  foreach(line ${lines})
    if(line MATCHES "^ninja: error" OR line MATCHES "(: error|: warning|CMake Error)" AND
       NOT line MATCHES "^[^ :]+(:[0-9]+(:[0-9]+)?)?: (error|warning): ")
      fail("${what}: a message not in the form <file>:<line>[:<column>]: error: ...: ${line}\n${out}")
    endif()
  endforeach()
  snapshot(now)
  get_property(passed GLOBAL PROPERTY passed)
  if(NOT now STREQUAL passed)
    fail("${what}: the game folder changed:\nbefore ${passed}\nafter ${now}")
  endif()
endfunction()

configure_scratch(${src} ${WORK}/build)
passes("the demo as it is")
get_property(first GLOBAL PROPERTY passed)

# A valid change to a sheet and a new piece of music, with a script that does not build: neither the
# sheet nor the music reaches the game folder until the script is mended.
edit(demo/ui/menu.txt "\n0 0 160 32 0 0 160 32\n" "\n0 0 160 32 0 0 160 30\n")
add(demo/media/bgm/night.ogg "music")
edit(demo/AS/InitNovel.as "AddTextBuffer(24, 0, 680, 90, 24, 30, 0);" "AddTextBuffer(24, 0, 680, 90, 24, 30, 0)")
fails("a sheet changed and a script that does not build" "demo/AS/InitNovel.as:10:5: error: Expected ';'")
edit(demo/AS/InitNovel.as "AddTextBuffer(24, 0, 680, 90, 24, 30, 0)" "AddTextBuffer(24, 0, 680, 90, 24, 30, 0);")
passes("the script mended")
get_property(second GLOBAL PROPERTY passed)
foreach(f ui/menu.parts bgm/night.ogg)
  string(REGEX MATCH "(^|;)${f}=[0-9a-f]+" before "${first}")
  string(REGEX MATCH "(^|;)${f}=[0-9a-f]+" after "${second}")
  if(before STREQUAL after)
    fail("the build that passed did not place the new ${f}")
  endif()
endforeach()

# A script in demo/AS/ that no list holds: a UI window includes it, but the game folder would not have it.
edit(demo/AS/MenuBar.as "#include \"Notice.as\"" "#include \"Notice.as\"\n#include \"Extra.as\"")
add(demo/AS/Extra.as "void Extra() {}\n")
fails("a script in no list" "demo/AS/Extra.as: error: no script list of demo/CMakeLists.txt holds it")
undo()
# An "#include" of a file that is not there.
edit(demo/AS/MenuBar.as "#include \"Notice.as\"" "#include \"Notice.as\"\n#include \"Extras.as\"")
fails("an include the game folder lacks"
      "demo/AS/MenuBar.as:6:1: error: #include \"Extras.as\": the game folder has no AS\\Extras.as")
undo()
# A direction added to the scripts, as a guide once said, but to no host's list.
edit(demo/CMakeLists.txt "set(DEMO_CHOICE_SCRIPTS AS/Choice.as)\n"
     "set(DEMO_CHOICE_SCRIPTS AS/Choice.as)\nlist(APPEND DEMO_SCRIPTS AS/FadeIn.as)\n")
add(demo/AS/FadeIn.as "void Update()\n{\n    SetColor(GetIntParam(0), 1, 1, 1, 0)\n}\n")
fails("a direction in no host's list" "demo/AS/FadeIn.as: error: no script list of demo/CMakeLists.txt holds it")
undo()
# File names misspelt in a UI script's calls.
edit(demo/AS/Title.as "\"ui\\\\menu.png\"" "\"ui\\\\menus.png\"")
edit(demo/AS/Title.as "\"AS\\\\Gallery.as\"" "\"AS\\\\Galery.as\"")
fails("misspelt names in a UI script"
      "demo/AS/Title.as:6:18: error: no file ui\\menus.png in the game folder or its archive"
      "demo/AS/Title.as:39:49: error: no file AS\\Galery.as in the game folder or its archive")
undo()
# A button given a function the script does not have.
edit(demo/AS/Title.as "GetFunctionID(\"void PressGallery()\")" "GetFunctionID(\"void PressGalery()\")")
fails("a misspelt function for a button"
      "demo/AS/Title.as:11:37: error: GetFunctionID: no function 'void PressGalery()' in AS\\Title.as")
undo()
# An event picture recorded for the gallery under a misspelt name.
edit(demo/scenario/ch2.vns "SetCGShown \"image\\cg\\home.png\"" "SetCGShown \"image\\cg\\hone.png\"")
fails("a misspelt gallery picture"
      "demo/scenario/ch2.vns:87: error: no file image\\cg\\hone.png in the game folder or its archive")
undo()
# A chapter added to the scene table, its count left as it was.
edit(demo/scenario/Scene.vns "show_chapter2\n" "show_chapter2, show_chapter2\n")
fails("a scene table longer than its count"
      "demo/scenario/Scene.vns:14:28: error: SwitchJump's count is 3, but its table 'scenes' (line 15) has 4 entries")
undo()
# A chapter's scene record written with "/".
edit(demo/scenario/Scene.vns "\"scenario\\ch2.bin\"" "\"scenario/ch2.bin\"")
fails("a scene record with /"
      "demo/scenario/Scene.vns:31: error: scenario/ch2.bin has a /: game file names use \\ between folders")
undo()

# A stale chapter's code left among the files packed as they are, under the name of the chapter the build
# assembles: the archive would hold one name twice, and the game read either.
add(demo/media/arc/scenario/ch2.bin "stale")
fails("a stale chapter beside the sources"
      "demo/media/arc/scenario/ch2.bin: error: its entry name scenario\\ch2.bin is given a second time, to ")
undo()
# Names with a line break, which the build's rules cannot hold: a piece of music placed loose, and a picture
# packed as it is.
add("demo/media/bgm/rain\nnight.ogg" "music")
fails("a piece of music named with a line break"
      "demo/media/bgm/rain\\nnight.ogg: error: its name has a line break or another control character")
undo()
add("demo/media/arc/image/bg/rain\nnight.png" "picture")
fails("a picture named with a line break"
      "demo/media/arc/image/bg/rain\\nnight.png: error: its entry name image/bg/rain\\nnight.png has a line break")
undo()

# Names in Japanese: a sheet (its list starting with a byte-order mark) and a chapter, with a scene record
# for the chapter and a script that loads the sheet. Each reaches the game folder as the game names it:
# the scripts in CP932, the chapter in data.arc under its CP932 name.
file(READ ${src}/demo/ui/choice.txt parts)
string(ASCII 239 187 191 bom)
add(demo/ui/ゆうぐれ.txt "${bom}${parts}")
file(COPY_FILE ${src}/demo/ui/choice.png ${src}/demo/ui/ゆうぐれ.png)
add(demo/scenario/第三章.vns
    "        .include \"window.vns\"\n        msg \"\", \"\", \"\", \"次の朝、雨はやんでいた。\"\n        ReturnGameStart\n        Yield\n")
edit(demo/scenario/Scene.vns "chapter2: .word SCENE_NOVEL, \"scenario\\ch2.bin\"\n"
     "chapter2: .word SCENE_NOVEL, \"scenario\\ch2.bin\"\nchapter3: .word SCENE_NOVEL, \"scenario\\第三章.bin\"\n")
edit(demo/CMakeLists.txt "set(DEMO_SCENARIOS title ch1 choices ch2)" "set(DEMO_SCENARIOS title ch1 choices ch2 第三章)")
edit(demo/AS/Title.as "    LoadResource(\"ui\\\\menu.png\", \"ui\\\\menu.parts\");\n"
     "    LoadResource(\"ui\\\\menu.png\", \"ui\\\\menu.parts\");\n    LoadResource(\"ui\\\\ゆうぐれ.png\", \"ui\\\\ゆうぐれ.parts\");\n")
# A file UI windows include whose name holds 表, whose CP932 code ends in the byte of '\'.
edit(demo/AS/Title.as "void Initialize()\n{\n" "#include \"表.as\"\nvoid Initialize()\n{\n    Front();\n")
add(demo/AS/表.as "void Front() {}\n")
edit(demo/CMakeLists.txt "set(DEMO_UI_INCLUDES AS/ScreenBack.as" "set(DEMO_UI_INCLUDES AS/表.as AS/ScreenBack.as")
passes("a sheet, a chapter and an included script named in Japanese")
get_property(japanese GLOBAL PROPERTY passed)
foreach(f ui/ゆうぐれ.png ui/ゆうぐれ.parts AS/表.as)
  if(NOT "${japanese}" MATCHES "(^|;)${f}=")
    fail("the game folder has no ${f}: ${japanese}")
  endif()
endforeach()
file(STRINGS ${WORK}/build/demo/code/data.entries entries ENCODING UTF-8)
file(READ ${game}/AS/Title.as title HEX)
if(NOT "scenario\\第三章.bin" IN_LIST entries OR NOT title MATCHES "82e482a482ae82ea")
  fail("data.arc has no scenario\\第三章.bin (${entries}), or Title.as is not in CP932 in the game folder")
endif()

# A chapter in no scenario list, though a scene record names it: the message says where it goes.
edit(demo/CMakeLists.txt "set(DEMO_SCENARIOS title ch1 choices ch2 第三章)" "set(DEMO_SCENARIOS title ch1 choices ch2)")
# The line of the demo's build rules that sets the list: one more than the line ends before it.
file(READ ${src}/demo/CMakeLists.txt rules)
string(REGEX REPLACE "set\\(DEMO_SCENARIOS .*" "" before "${rules}")
string(REGEX MATCHALL "\n" ends "${before}")
list(LENGTH ends at)
math(EXPR at "${at} + 1")
set(scenarios "demo/CMakeLists.txt:${at}")
string(CONCAT said "demo/scenario/Scene.vns:32: error: no file scenario\\第三章.bin in the game folder or its "
       "archive (demo/scenario/第三章.vns is in no scenario list: add 第三章 to DEMO_SCENARIOS, ${scenarios})")
fails("a chapter in no list" "${said}")
undo()
# A listed chapter renamed away, and a sheet whose picture is gone: each is named where it is wanted.
take(demo/scenario/ch2.vns)
take(demo/ui/menu.png)
fails("a listed chapter and a sheet's picture gone"
      "${scenarios}: error: DEMO_SCENARIOS lists ch2, but demo/scenario/ch2.vns is not there"
      "demo/ui/menu.txt: error: its sheet's picture demo/ui/menu.png is not there")
undo()
# Names the game cannot open a file by: one CP932 has no code for, and が written decomposed (か and the
# combining voiced mark U+3099, as some editors and file systems store it).
string(ASCII 227 130 153 mark)
add(demo/media/bgm/🌙.ogg "music")
add(demo/media/bgm/か${mark}.ogg "music")
string(CONCAT said "demo/media/bgm/か${mark}.ogg: error: the game's name for it, bgm\\か${mark}.ogg, has characters "
       "without a CP932 code, which the game's file names cannot hold: 'か' + U+3099 ('が' written decomposed")
fails("names without a CP932 form"
      "demo/media/bgm/🌙.ogg: error: the game's name for it, bgm\\🌙.ogg, has characters without a CP932 code"
      "${said}")
undo()
# A chapter listed with the one character whose file is stored decomposed: the listed file is not there,
# and the file that is gets the message on a decomposed name.
add(demo/scenario/か${mark}.vns "        .include \"window.vns\"\n        ReturnGameStart\n        Yield\n")
edit(demo/CMakeLists.txt "set(DEMO_SCENARIOS title ch1 choices ch2 第三章)" "set(DEMO_SCENARIOS title ch1 choices ch2 第三章 が)")
string(CONCAT said "demo/scenario/か${mark}.vns: error: the game's name for it, scenario\\か${mark}.bin, has characters "
       "without a CP932 code, which the game's file names cannot hold: 'か' + U+3099 ('が' written decomposed")
fails("a chapter stored with a decomposed name"
      "${scenarios}: error: DEMO_SCENARIOS lists が, but demo/scenario/が.vns is not there" "${said}")
undo()
# Sources saved in Shift-JIS: one line for the file, whichever tool reads it.
string(ASCII 145 73 145 240 chosen)
file(READ ${src}/demo/AS/Choice.as text)
edit(demo/AS/Choice.as "${text}" "// ${chosen}\n${text}")
string(CONCAT said "demo/AS/Choice.as:1: error: the file is in Shift-JIS (CP932), and sources are read as UTF-8: "
       "convert it once, with iconv -f CP932 -t UTF-8")
fails("a script in Shift-JIS" "${said}")
undo()
file(READ ${src}/demo/scenario/title.vns text)
edit(demo/scenario/title.vns "${text}" "; ${chosen}\n${text}")
string(REPLACE "AS/Choice.as" "scenario/title.vns" said "${said}")
fails("a chapter in Shift-JIS" "${said}")
undo()

# The player's settings (Fenwick writes config.xml) stay through a build, which says so in one line, until
# the demo's own settings change; a picture left loose in the game folder under the name of one in data.arc,
# which the game reads in its place, is named in one line at each build.
file(WRITE ${game}/config.xml "PlayMovie=0, as the player set it")
file(WRITE ${game}/image/bg/Street.png "a picture left by hand")
edit(demo/scenario/ch1.vns "LoadSingleTexture 2, \"image\\chr\\ren.png\"" "LoadSingleTexture 2, \"image\\chr\\ren.png\"\n")
passes("a chapter changed, with the player's settings and a loose picture in the game folder")
said("the player's settings kept" "${game}/config.xml: note: the player's copy is kept: it has changed since it was placed")
said("a loose picture" "${game}/image/bg/Street.png: warning: no list of the build placed it, and the game reads it in \
place of the archive's image\\bg\\street.png: take it out to play the file the build made")
file(READ ${game}/config.xml settings)
if(NOT settings STREQUAL "PlayMovie=0, as the player set it")
  fail("the build wrote over the player's settings: ${settings}")
endif()
file(REMOVE_RECURSE ${game}/image)
edit(demo/config.xml "FullWidth=800" "FullWidth=1024")
passes("the demo's settings changed")
file(READ ${game}/config.xml settings)
if(NOT settings MATCHES "FullWidth=1024")
  fail("the build kept the player's settings over the demo's new ones: ${settings}")
endif()

# What the game writes as it runs, and a program built into the game folder: no build takes them out.
foreach(f Marlowe save/q.sav cfg.cfg log.txt)
  file(WRITE ${game}/${f} "the player's")
endforeach()
# A direction added, and a UI script listed a second time: it is placed once.
add(demo/AS/フェード.as "void Update()\n{\n}\n")
edit(demo/CMakeLists.txt "AS/PuppetTalk.as)" "AS/PuppetTalk.as AS/フェード.as)")
edit(demo/CMakeLists.txt "set(DEMO_UI_SCRIPTS AS/Title.as" "set(DEMO_UI_SCRIPTS AS/Title.as AS/Title.as")
passes("a direction added and a script listed twice")
# The direction, a piece of music and a sheet leave the lists, their sources deleted. The game folder keeps
# them while a script does not build; the build that passes takes them out, and nothing else.
edit(demo/CMakeLists.txt "AS/PuppetTalk.as AS/フェード.as)" "AS/PuppetTalk.as)")
edit(demo/AS/Title.as "    LoadResource(\"ui\\\\ゆうぐれ.png\", \"ui\\\\ゆうぐれ.parts\");\n" "")
foreach(f demo/AS/フェード.as demo/media/bgm/night.ogg demo/ui/ゆうぐれ.txt demo/ui/ゆうぐれ.png)
  take(${f})
endforeach()
edit(demo/AS/InitNovel.as "AddTextBuffer(24, 0, 680, 90, 24, 30, 0);" "AddTextBuffer(24, 0, 680, 90, 24, 30, 0)")
fails("files taken out of the lists, and a script that does not build" "demo/AS/InitNovel.as:10:5: error: Expected ';'")
edit(demo/AS/InitNovel.as "AddTextBuffer(24, 0, 680, 90, 24, 30, 0)" "AddTextBuffer(24, 0, 680, 90, 24, 30, 0);")
passes("files taken out of the lists")
get_property(kept GLOBAL PROPERTY passed)
foreach(f AS/フェード.as bgm/night.ogg ui/ゆうぐれ.png ui/ゆうぐれ.parts)
  if("${kept}" MATCHES "(^|;)${f}=")
    fail("the game folder still has ${f}, which left the lists: ${kept}")
  endif()
endforeach()
foreach(f Marlowe save/q.sav cfg.cfg log.txt AS/Title.as bgm/rain.ogg)
  if(NOT "${kept}" MATCHES "(^|;)${f}=")
    fail("the game folder lost ${f}: ${kept}")
  endif()
endforeach()

# A shader that does not assemble, beside a valid change to another: neither reaches the game folder.
edit(demo/shaders/AlphaFade.psa "mul r0.w, r0.w, r2.w" "mul r0.w, r0.w, r2.q")
edit(demo/shaders/BBRender.vsa "\n" "\n; a note\n")
fails("a shader that does not assemble" "demo/shaders/AlphaFade.psa:12: error: bad swizzle 'q'")
undo()
# The copy into the game folder itself fails (a folder stands where a new piece of music goes): nothing is
# placed, neither the music nor a changed sheet.
edit(demo/ui/menu.txt "\n0 0 160 32 0 0 160 30\n" "\n0 0 160 32 0 0 160 28\n")
add(demo/media/bgm/night2.ogg "music")
file(MAKE_DIRECTORY ${game}/bgm/night2.ogg)
fails("a copy into the game folder that fails" "${game}/bgm/night2.ogg: error: is a folder")
file(REMOVE_RECURSE ${WORK})

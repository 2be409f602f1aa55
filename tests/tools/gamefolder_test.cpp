// The last steps of the game's build: every name the build gives a file is one the game can open it by,
// and the loose files reach the game folder all of them or none, so that a failed step leaves it as it
// was; a file that has left the list leaves the folder in the same step, and nothing else does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

int GameFolder(const std::string& arguments) {
    return std::system((std::string(GAMEFOLDER_PATH) + " " + arguments + " 2> err.txt").c_str());
}

// Everything below a folder, its subfolders and hidden files too, with each file's contents, in name order.
std::string Snapshot(const ScratchDir& dir, const std::string& folder) {
    std::set<std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        entries.insert(e.path().string() + (e.is_directory() ? "/" : "=" + dir.Read(e.path().string())));
    std::string all;
    for (const std::string& e : entries) all += e + "\n";
    return all;
}

TEST(GameFolder, ChecksThatTheGameCanOpenEachFileByItsName) {
    ScratchDir dir;
    dir.Write("names.list", "ui/ゆうぐれ.png\tdemo/ui/ゆうぐれ.png\n"
                            "ui/\xF0\x9F\x8C\x99.parts\tdemo/ui/\xF0\x9F\x8C\x99.txt\n"
                            "scenario/か\xE3\x82\x99.bin\tdemo/scenario/か\xE3\x82\x99.vns\n");
    EXPECT_NE(0, GameFolder("check names.list names.checked"));
    EXPECT_EQ("demo/ui/\xF0\x9F\x8C\x99.txt: error: the game's name for it, ui\\\xF0\x9F\x8C\x99.parts, has characters "
              "without a CP932 code, which the game's file names cannot hold: '\xF0\x9F\x8C\x99'\n"
              "demo/scenario/か\xE3\x82\x99.vns: error: the game's name for it, scenario\\か\xE3\x82\x99.bin, has "
              "characters without a CP932 code, which the game's file names cannot hold: 'か' + U+3099 ('が' written "
              "decomposed, as some editors and file systems store it: write the one character 'が')\n",
              dir.Read("err.txt"));
    EXPECT_FALSE(fs::exists("names.checked"));
    dir.Write("names.list", "ui/ゆうぐれ.png\tdemo/ui/ゆうぐれ.png\nscenario/第三章.bin\tdemo/scenario/第三章.vns\n");
    EXPECT_EQ(0, GameFolder("check names.list names.checked")) << dir.Read("err.txt");
    EXPECT_TRUE(fs::exists("names.checked"));
}

// A file that cannot be read, or something in the way of one, stops the placing before any file is placed
// or replaced: nothing of the game folder changes, not even a folder or a temporary file. When every file
// can be placed, all are.
TEST(GameFolder, PlacesEveryFileOrNone) {
    ScratchDir dir;
    dir.Write("game/config.xml", "old settings");
    dir.Write("game/AS/Title.as", "old script");
    dir.Write("src/config.xml", "new settings");
    dir.Write("src/Title.as", "new script");
    dir.Write("src/ゆうぐれ.png", "new sheet");
    const std::string list = "config.xml\tsrc/config.xml\nAS/Title.as\tsrc/Title.as\nui/ゆうぐれ.png\tsrc/ゆうぐれ.png\n";
    const struct {
        std::string list;
        const char* in_the_way;  // a folder made at this place of the game folder first, or nothing
        std::string said;
    } cases[] = {
        {list + "bgm/night.ogg\tsrc/night.ogg\n", nullptr,
         "src/night.ogg: error: cannot be read to place it in the game folder: No such file or directory\n"},
        {list, "game/ui/ゆうぐれ.png",
         dir.Path() + "/game/ui/ゆうぐれ.png: error: is a folder, or something else that is not a file: "
                      "src/ゆうぐれ.png cannot be placed there\n"},
    };
    for (const auto& k : cases) {
        if (k.in_the_way) fs::create_directories(k.in_the_way);
        const std::string before = Snapshot(dir, "game");
        dir.Write("files.list", k.list);
        EXPECT_NE(0, GameFolder("place files.list " + dir.Path() + "/game placed"));
        EXPECT_EQ(k.said + dir.Path() + "/game: note: the game folder is left as it was\n", dir.Read("err.txt"));
        EXPECT_EQ(before, Snapshot(dir, "game"));
        EXPECT_FALSE(fs::exists("placed"));
        if (k.in_the_way) fs::remove_all(k.in_the_way);
    }
    ASSERT_EQ(0, GameFolder("place files.list " + dir.Path() + "/game placed")) << dir.Read("err.txt");
    EXPECT_EQ("game/AS/\ngame/AS/Title.as=new script\ngame/config.xml=new settings\ngame/ui/\n"
              "game/ui/ゆうぐれ.png=new sheet\n",
              Snapshot(dir, "game"));
    EXPECT_TRUE(fs::exists("placed"));
}

// A placing after a file has left the list takes that file out, with the folder it leaves empty, and
// touches nothing it did not place: the files the game writes as it runs and the programs built into the
// folder. A placing that fails keeps the file that left the list too, and the next that passes takes it out.
TEST(GameFolder, TakesOutWhatLeftTheListAndNothingElse) {
    ScratchDir dir;
    dir.Write("src/Title.as", "title");
    dir.Write("src/Fade.as", "fade");
    dir.Write("src/rain.ogg", "rain");
    for (const char* kept : {"game/Marlowe", "game/save/q.sav", "game/cfg.cfg", "game/log.txt", "game/bgm/mine.ogg"})
        dir.Write(kept, "the player's");
    const std::string place = "place files.list " + dir.Path() + "/game placed";
    dir.Write("files.list",
              "AS/Title.as\tsrc/Title.as\nAS/Fade.as\tsrc/Fade.as\nbgm/rain.ogg\tsrc/rain.ogg\n"
              "sound/rain.ogg\tsrc/rain.ogg\n");
    ASSERT_EQ(0, GameFolder(place)) << dir.Read("err.txt");
    // The script and one of the sounds leave the list. A placing fails before any file is in (a file that
    // cannot be read), or after every one is in and those that left are out (the stamp cannot be written).
    const std::string list = "AS/Title.as\tsrc/Title.as\nbgm/rain.ogg\tsrc/rain.ogg\n";
    const std::string before = Snapshot(dir, "game");
    for (const bool stampInTheWay : {false, true}) {
        dir.Write("files.list", stampInTheWay ? list : "AS/Title.as\tsrc/Title.as\nbgm/rain.ogg\tsrc/gone.ogg\n");
        if (stampInTheWay) fs::create_directory("placed.new");
        EXPECT_NE(0, GameFolder(place));
        EXPECT_EQ(before, Snapshot(dir, "game")) << dir.Read("err.txt");
        fs::remove("placed.new");
    }
    ASSERT_EQ(0, GameFolder(place)) << dir.Read("err.txt");
    EXPECT_EQ(
        "game/AS/\ngame/AS/Title.as=title\ngame/Marlowe=the player's\ngame/bgm/\ngame/bgm/mine.ogg=the player's\n"
        "game/bgm/rain.ogg=rain\ngame/cfg.cfg=the player's\ngame/log.txt=the player's\ngame/save/\n"
        "game/save/q.sav=the player's\n",
        Snapshot(dir, "game"));
    EXPECT_EQ("AS/Title.as\nbgm/rain.ogg\n", dir.Read("placed"));
}

// A file renamed in its letter case only (Fade.as to fade.as) has a new name in this system's folders: the
// placing puts the new one in and takes the old one out, which the game, taking names without regard to
// case, could otherwise find in the new one's place.
TEST(GameFolder, ACaseOnlyRenameLeavesNoStaleFile) {
    ScratchDir dir;
    dir.Write("src/Fade.as", "before the rename");
    dir.Write("src/fade.as", "after the rename");
    const std::string place = "place files.list " + dir.Path() + "/game placed";
    dir.Write("files.list", "AS/Fade.as\tsrc/Fade.as\n");
    ASSERT_EQ(0, GameFolder(place)) << dir.Read("err.txt");
    dir.Write("files.list", "AS/fade.as\tsrc/fade.as\n");
    ASSERT_EQ(0, GameFolder(place)) << dir.Read("err.txt");
    EXPECT_EQ("game/AS/\ngame/AS/fade.as=after the rename\n", Snapshot(dir, "game"));
}

// The player's settings file (config.xml, which Fenwick writes) is placed when the game folder has none and
// replaced while the player has not changed it, or when the author changes its source; a copy the player
// changed is kept, in one note, whatever else the build places. A folder whose stamp is gone (placed by an
// older build, or by hand) keeps a copy that is not the source's.
TEST(GameFolder, KeepsTheSettingsThePlayerChanged) {
    ScratchDir dir;
    const std::string place = "place files.list " + dir.Path() + "/game placed";
    dir.Write("files.list", "config.xml\tsrc/config.xml\tkept\nAS/Title.as\tsrc/Title.as\n");
    dir.Write("src/Title.as", "title");
    const std::string kept = dir.Path() +
                             "/game/config.xml: note: the player's copy is kept: it has changed since it "
                             "was placed, and src/config.xml has not\n";
    const struct {
        const char* what;
        const char* source;  // the author's config.xml
        const char* player;  // written to the game folder's by the player first, or nothing
        bool stampLost;      // the stamp taken away first
        const char* after;   // the game folder's config.xml after the placing
    } steps[] = {
        {"the folder has none", "PlayMovie=1", nullptr, false, "PlayMovie=1"},
        {"the player changes it", "PlayMovie=1", "PlayMovie=0", false, "PlayMovie=0"},
        {"another build", "PlayMovie=1", nullptr, false, "PlayMovie=0"},
        {"the author changes it", "PlayMovie=1 Width=800", nullptr, false, "PlayMovie=1 Width=800"},
        {"the author changes it, the player has not", "PlayMovie=1 Width=640", nullptr, false, "PlayMovie=1 Width=640"},
        {"the player's copy, and no stamp", "PlayMovie=1 Width=640", "PlayMovie=0", true, "PlayMovie=0"},
        {"the source's copy, and no stamp", "PlayMovie=1 Width=640", "PlayMovie=1 Width=640", true,
         "PlayMovie=1 Width=640"},
        {"no stamp, then the author changes it", "PlayMovie=1 Width=320", nullptr, false, "PlayMovie=1 Width=320"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        dir.Write("src/config.xml", s.source);
        if (s.player) dir.Write("game/config.xml", s.player);
        if (s.stampLost) std::filesystem::remove("placed");
        ASSERT_EQ(0, GameFolder(place)) << dir.Read("err.txt");
        EXPECT_EQ(s.after, dir.Read("game/config.xml"));
        EXPECT_EQ(std::string(s.after) == s.source ? "" : kept, dir.Read("err.txt"));
        EXPECT_EQ("title", dir.Read("game/AS/Title.as"));
    }
}

// A loose file of the game folder is read before the archive's entry of the same name (without regard to
// case): one that no list placed (a picture left there by hand) would hide the one the build packed for
// ever. Each is named in one warning line; a file the list placed, and one of no entry's name, are not.
TEST(GameFolder, NamesTheLooseFilesThatHideAnArchivesEntries) {
    ScratchDir dir;
    dir.Write("src/data.arc", "archive");
    dir.Write("src/a.ogg", "sound");
    dir.Write("data.entries", "image\\bg\\street.png\nse\\a.ogg\nscenario\\ch1.bin\n");
    dir.Write("other.entries", "image\\cg\\home.png\n");
    dir.Write("game/image/BG/Street.png", "a picture left by hand");
    dir.Write("game/image/cg/home.png", "another");
    dir.Write("game/se/b.ogg", "no entry's name");
    dir.Write("game/save/q.sav", "the player's");
    dir.Write("files.list", "data.arc\tsrc/data.arc\nse/a.ogg\tsrc/a.ogg\n");
    ASSERT_EQ(0, GameFolder("place files.list " + dir.Path() + "/game placed data.entries other.entries"));
    const std::string tail = ": take it out to play the file the build made\n";
    EXPECT_EQ(dir.Path() +
                  "/game/image/BG/Street.png: warning: no list of the build placed it, and the game reads it "
                  "in place of the archive's image\\bg\\street.png" +
                  tail + dir.Path() +
                  "/game/image/cg/home.png: warning: no list of the build placed it, and the game reads "
                  "it in place of the archive's image\\cg\\home.png" +
                  tail,
              dir.Read("err.txt"));
}

}  // namespace

// Saves and the code they were made in: a save names each code file its places point into with the
// identity of the build it ran, so that a load after one of them changed says so in log.txt, naming the
// save and the file, and goes on at the saved places; a save made before saves kept that record, and a
// save whose code is unchanged, load without a line. A save whose code file the game no longer has is
// refused, named with the file, and leaves the game as it was: its places decide, never the names its
// record gives; a record that cannot be read is named, and the save loads as one without it.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "novel/novel/NovelSystem.h"
#include "novel/state/SaveDataManager.h"
#include "novel/state/SaveFile.h"
#include "novel/state/SavedObject.h"
#include "novel/state/SnapImage.h"
#include "novel/vm/VCPUSceneManager.h"
#include "support/ScenarioCode.h"
#include "support/ScratchDir.h"

namespace {

// The chapter runs the sub-code file, which yields inside it: the save's places are in both files.
const std::string kChapter = R"(
        RunSubCode "scenario\サブ.bin"
        Yield)";
const std::string kSub = R"(
        Push 7
        PopTo param[2]
        Yield
        EndSubCode
        Yield)";
// Three lines put in at the top of a file, as an author edits a chapter: every later offset moves.
const std::string kInserted = R"(
        StopSE 1
        StopSE 2
        StopSE 3)";

const std::string kSceneCode = ".machine scene\n        Yield\n        Yield\n        Yield";
constexpr const char* kChapterName = "scenario\\ch3.bin";
// As the log writes it, in UTF-8.
constexpr const char* kSubName = "scenario\\サブ.bin";

class SaveCodeFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ResetGameState();
        testsupport::ResetNovelMachine();
        // The save screens read a save's thumbnail.
        CSnapImage::GetInstance()->Register("SnapImage", 0);
        CSnapImage::GetInstance()->SetSize(4, 2);
        WriteCode(false, false);
        ASSERT_TRUE(novel.LoadScenario(kChapterName));
        testsupport::RunSlice(novel.GetMachine());
        ASSERT_TRUE(novel.GetMachine().GetCursor().HasDelegate());
        position_ = novel.GetMachine().GetCursor().GetPosition();
        dir_.Write("bin/Scene.bin", testsupport::Bytes(kSceneCode, true));
        scene_.SetCode(CVirtualCode::Create("bin\\Scene.bin"));
        scene_.JumpTo(4);
    }
    void TearDown() override {
        testsupport::ResetNovelMachine();
        CSnapImage::GetInstance()->FreePixels();
    }

    // The two code files, each as first written or with the lines put in at its top.
    void WriteCode(bool chapterEdited, bool subEdited) {
        dir_.Write("scenario/ch3.bin", testsupport::Bytes((chapterEdited ? kInserted : "") + kChapter));
        dir_.Write("scenario/サブ.bin", testsupport::Bytes((subEdited ? kInserted : "") + kSub));
    }
    // What the log says of the code files after loading the file: the line of each changed one.
    static std::string ChangedLine(const char* save, const std::string& code) {
        return std::string("Save ") + save + " was made before [" + code + "] changed: it goes on at the byte offset";
    }

    // A save of the game now, sealed, whose "CodeFiles" record holds exactly `record` (none when null),
    // written to path.
    static void WriteSave(const char* path, const std::string* record) {
        SaveDataLoader4::SaveData data;
        data.SetVersion(kSaveFormatVersion);
        ISavedObject<_tagSaveData>::SaveAll(data);
        if (record) {
            SaveDataLoader4::DataNode* node = data.CreateNode(CSaveDataKey("CodeFiles", 0));
            ASSERT_NE(node, nullptr);
            node->GetWriter().Write(record->data(), static_cast<uint32_t>(record->size()));
        }
        SaveFile::Seal(data);
        SaveFile::Write(path, data);
    }

    ScratchDir dir_;
    CNovelSystem& novel = *CNovelSystem::GetInstance();
    // The scene code's machine, saved as "SceneManager" while it lives: its place is one of the save's.
    CVCPUSceneManager scene_;
    uint32_t position_ = 0;
};

// The bytes of a "CodeFiles" record: a count, then each entry's name, size and CRC-32.
std::string U32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string Entry(const std::string& name) { return name + '\0' + U32(12) + U32(0x12345678); }

TEST_F(SaveCodeFilesTest, ALoadNamesEachCodeFileThatChangedSinceAndGoesOn) {
    ASSERT_TRUE(CSaveDataManager::SaveToFile("s.sav"));
    const struct {
        bool chapterEdited, subEdited;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "chapter edited " << k.chapterEdited << ", sub-code edited " << k.subEdited);
        WriteCode(k.chapterEdited, k.subEdited);
        dir_.OpenLog();
        ASSERT_TRUE(CSaveDataManager::LoadFromFile("s.sav"));
        const std::string log = dir_.Log();
        EXPECT_EQ(log.find(ChangedLine("s.sav", kChapterName)) != std::string::npos, k.chapterEdited) << log;
        EXPECT_EQ(log.find(ChangedLine("s.sav", kSubName)) != std::string::npos, k.subEdited) << log;
        // The load goes on at the saved place, whatever it now holds.
        EXPECT_TRUE(novel.GetMachine().GetCursor().HasDelegate());
        EXPECT_EQ(novel.GetMachine().GetCursor().GetPosition(), position_);
    }
}

// A save written as the game wrote them before saves named their code files: no such record, and it
// loads after its code changed as it always did, without a line.
TEST_F(SaveCodeFilesTest, ASaveWithoutTheRecordStillLoadsWithoutALine) {
    SaveDataLoader4::SaveData older;
    older.SetVersion(kSaveFormatVersion);
    ISavedObject<_tagSaveData>::SaveAll(older);
    SaveFile::Seal(older);
    SaveFile::Write("old.sav", older);
    WriteCode(true, true);
    dir_.OpenLog();
    ASSERT_TRUE(CSaveDataManager::LoadFromFile("old.sav"));
    EXPECT_EQ(dir_.Log().find("was made before"), std::string::npos) << dir_.Log();
    EXPECT_EQ(novel.GetMachine().GetCursor().GetPosition(), position_);
}

// A save whose places lie in a code file the game no longer has (a chapter taken out since, or the scene
// code) cannot be gone on with: its slot shows as empty and a load asked for all the same is refused, each
// naming the save and the file, and the game stays as it was. It is the save's places that tell, with or
// without its record of code files.
TEST_F(SaveCodeFilesTest, ASaveWhoseCodeFileIsGoneIsRefusedAndTheGameStaysAsItWas) {
    const std::string slot = GetSavePath(0);
    const struct {
        const char* what;
        bool withRecord;
        const char* gone;      // the file taken out of the game folder
        const char* goneName;  // its name to the game, as the log writes it
    } cases[] = {
        {"the novel scene's sub-code, with its record of code files", true, "scenario/サブ.bin", kSubName},
        {"the novel scene's sub-code, made before saves kept that record", false, "scenario/サブ.bin", kSubName},
        {"the scene code", true, "bin/Scene.bin", "bin\\Scene.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteCode(false, false);
        ASSERT_TRUE(novel.LoadScenario(kChapterName));
        testsupport::RunSlice(novel.GetMachine());
        if (c.withRecord)
            ASSERT_TRUE(CSaveDataManager::SaveToFile(slot.c_str()));
        else
            WriteSave(slot.c_str(), nullptr);
        std::filesystem::remove(c.gone);
        // The player is back at the chapter's start when the load is asked for.
        ASSERT_TRUE(novel.LoadScenario(kChapterName));
        dir_.OpenLog();

        CSaveDataInfoNode node;
        CSaveDataManager::ReadSlotInfo(node, 0);
        EXPECT_EQ(node.exists, 0);
        EXPECT_FALSE(CSaveDataManager::LoadFromFile(slot.c_str()));
        const std::string gone = std::string("(it goes on in [") + c.goneName + "], which the game no longer has)";
        EXPECT_EQ(dir_.Log(), "Save file " + slot + " cannot be loaded " + gone + "; its slot shows as empty\n" +
                                  "Failed to load " + slot + " " + gone + "\n");
        EXPECT_FALSE(novel.GetMachine().GetCursor().HasDelegate());
        EXPECT_EQ(novel.GetMachine().GetCursor().GetPosition(), 0u);
        ASSERT_NE(novel.GetMachine().GetCursor().GetCurrentCode(), nullptr);
        EXPECT_EQ(novel.GetMachine().GetCursor().GetCurrentCode()->GetName(), kChapterName);
        EXPECT_EQ(scene_.GetCursor().GetPosition(), 4u);
        dir_.Write("bin/Scene.bin", testsupport::Bytes(kSceneCode, true));
    }
}

// A record of code files that cannot be read is named in the log, and the save loads as one made
// without it would: at its places, without a word on the code that changed since. A record that
// repeats one name 300,000 times (7.5 MB) is turned down at its count, without a look at its entries.
TEST_F(SaveCodeFilesTest, ARecordThatCannotBeReadIsNamedAndTheSaveLoadsWithoutIt) {
    const std::string chapter = Entry(kChapterName), sub = Entry("scenario\\other.bin");
    std::string repeated = U32(300000);
    for (int i = 0; i < 300000; ++i) repeated += chapter;
    const struct {
        const char* what;
        std::string record;
        std::string why;
    } cases[] = {
        {"a count larger than the record", U32(3) + chapter + sub, "it counts 3 code files but holds 2"},
        {"a count smaller than the record", U32(1) + chapter + sub, "it counts 1 code files but holds more"},
        {"cut inside a name", U32(2) + chapter + "scenario", "it is cut short inside its entry 2"},
        {"cut inside a size", U32(2) + chapter + sub.substr(0, sub.size() - 6), "it is cut short inside its entry 2"},
        {"cut inside its count", std::string("\x02\x00", 2), "it ends before its count"},
        {"one name twice", U32(2) + chapter + chapter, std::string("it names [") + kChapterName + "] twice"},
        {"one name 300,000 times", repeated, "it counts 300000 code files, more than the 1024 a save can name"},
    };
    const std::string slot = GetSavePath(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSave(slot.c_str(), &c.record);
        WriteCode(true, true);
        dir_.OpenLog();
        CSaveDataInfoNode node;
        CSaveDataManager::ReadSlotInfo(node, 0);
        EXPECT_EQ(node.exists, 1);
        ASSERT_TRUE(CSaveDataManager::LoadFromFile(slot.c_str()));
        const std::string log = dir_.Log();
        EXPECT_NE(log.find("Save " + slot + ": its record of code files cannot be read (" + c.why +
                           "); it loads as a save made without one\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("was made before"), std::string::npos) << log;
        EXPECT_TRUE(novel.GetMachine().GetCursor().HasDelegate());
        EXPECT_EQ(novel.GetMachine().GetCursor().GetPosition(), position_);
        WriteCode(false, false);
    }
}

// Whether a save loads is decided by the places it goes on in, all in the game here: a record of code
// files that names 1,024 files the game never had, or 1,024 other spellings of the chapter's name (each
// with an identity of its own), neither refuses the save nor names a file as changed, and the save loads
// at its places. A sealed record may be made by hand: it only informs.
TEST_F(SaveCodeFilesTest, ARecordOfOtherNamesNeverDecidesWhetherASaveLoads) {
    std::string madeUp = U32(1024), spellings = U32(1024);
    for (int i = 0; i < 1024; ++i) madeUp += Entry("scenario\\" + std::to_string(10000 + i) + ".bin");
    // The chapter's name with its letters' case varied: the same file to the game's case-blind folders.
    for (int variant = 1; variant <= 1024; ++variant) {
        std::string name = kChapterName;
        int bit = 0;
        for (char& ch : name)
            if (std::isalpha(static_cast<unsigned char>(ch)) && (variant >> bit++ & 1))
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        spellings += Entry(name);
    }
    const struct {
        const char* what;
        const std::string& record;
    } cases[] = {{"1,024 made-up files", madeUp}, {"1,024 spellings of the chapter's name", spellings}};
    const std::string slot = GetSavePath(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSave(slot.c_str(), &c.record);
        dir_.OpenLog();
        CSaveDataInfoNode node;
        CSaveDataManager::ReadSlotInfo(node, 0);
        EXPECT_EQ(node.exists, 1);
        ASSERT_TRUE(CSaveDataManager::LoadFromFile(slot.c_str()));
        EXPECT_EQ(dir_.Log(), "");
        EXPECT_TRUE(novel.GetMachine().GetCursor().HasDelegate());
        EXPECT_EQ(novel.GetMachine().GetCursor().GetPosition(), position_);
    }
}

}  // namespace

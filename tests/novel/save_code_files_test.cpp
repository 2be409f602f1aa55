// Saves and the code they were made in: a save names each code file its places point into with the
// identity of the build it ran, so that a load after one of them changed says so in log.txt, naming the
// save and the file, and goes on at the saved places; a save made before saves kept that record, and a
// save whose code is unchanged, load without a line.
#include <gtest/gtest.h>

#include <string>

#include "novel/novel/NovelSystem.h"
#include "novel/state/SaveDataManager.h"
#include "novel/state/SaveFile.h"
#include "novel/state/SavedObject.h"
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

constexpr const char* kChapterName = "scenario\\ch3.bin";
// As the log writes it, in UTF-8.
constexpr const char* kSubName = "scenario\\サブ.bin";

class SaveCodeFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ResetGameState();
        testsupport::ResetNovelMachine();
        WriteCode(false, false);
        ASSERT_TRUE(novel.LoadScenario(kChapterName));
        testsupport::RunSlice(novel.GetMachine());
        ASSERT_TRUE(novel.GetMachine().GetCursor().HasDelegate());
        position_ = novel.GetMachine().GetCursor().GetPosition();
    }
    void TearDown() override { testsupport::ResetNovelMachine(); }

    // The two code files, each as first written or with the lines put in at its top.
    void WriteCode(bool chapterEdited, bool subEdited) {
        dir_.Write("scenario/ch3.bin", testsupport::Bytes((chapterEdited ? kInserted : "") + kChapter));
        dir_.Write("scenario/サブ.bin", testsupport::Bytes((subEdited ? kInserted : "") + kSub));
    }
    // What the log says of the code files after loading the file: the line of each changed one.
    static std::string ChangedLine(const char* save, const std::string& code) {
        return std::string("Save ") + save + " was made before [" + code + "] changed: it goes on at the byte offset";
    }

    ScratchDir dir_;
    CNovelSystem& novel = *CNovelSystem::GetInstance();
    uint32_t position_ = 0;
};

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

}  // namespace

// Fenwick's dialog driven without a display: the controls it shows for the settings, and what each
// player action does to the settings record, to "config.xml" and to the dialog's end code.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "settings_tool/AppSetting.h"
#include "settings_tool/ResolutionList.h"
#include "settings_tool/dialog/MainDlg.h"
#include "settings_tool/support/DisplayModes.h"
#include "support/ScratchDir.h"

namespace {

// Label of the movie check box. Control() finds the box by comparing this exact text, and the
// action cases use it as a click.
const char kNoMovie[] = "ムービーを再生しない";
// Deliberately out of order. The dialog lists these in ascending order (1024 x 768, 1280 x 720,
// 1920 x 1200), so "pick 0" means 1024 x 768 and "pick 2" means 1920 x 1200.
const Sizes kThreeSizes = {{1920, 1200}, {1024, 768}, {1280, 720}};

// The exact text config.xml is expected to hold, with CRLF line ends and the windowed size fixed
// at 800 x 600. Tests compare files to it byte for byte. PlayMovie is the opposite of the check
// box: ConfigText(0, 1024, 768) is what a checked box and the first size save.
std::string ConfigText(int playMovie, uint32_t width, uint32_t height) {
    return "[root]\r\nPlayMovie=" + std::to_string(playMovie) + "\r\nWidth=800\r\nHeight=600\r\nFullWidth=" +
           std::to_string(width) + "\r\nFullHeight=" + std::to_string(height) + "\r\n";
}

// The dialog over a config.xml in a fresh folder, as WinMain prepares it, initialised but not shown.
class MainDlgTest : public ::testing::Test {
protected:
    // Order matters: the file must exist before Load reads it, and the sizes must be enumerated
    // before OnInitDialog fills the size list from them. m_config keeps the starting text so tests
    // can prove the file was left untouched.
    void Open(const std::string& config, const Sizes& sizes) {
        m_config = config;
        m_folder.Write("config.xml", config);
        GetAppSetting().Load();
        EnumerateSizes(sizes);
        m_dialog = std::make_unique<CMainDlg>();
        EXPECT_TRUE(m_dialog->OnInitDialog());
    }
    // The resolution list and the settings record are shared objects, so they are emptied and
    // reset here to keep one test's sizes and values out of the next.
    void TearDown() override {
        GetResolutionList().Clear();
        GetAppSetting().SetDefaults();
    }

    // Searches only the window's direct children and takes the first whose label matches exactly.
    // A null label matches the one child without a label. A match of the wrong type comes back as
    // nullptr rather than the search going on.
    template <class T>
    T* Control(const char* label) {
        Fl_Group& window = m_dialog->Window();
        for (int i = 0; i < window.children(); ++i) {
            Fl_Widget* w = window.child(i);
            if (label ? w->label() && std::strcmp(w->label(), label) == 0 : !w->label()) return dynamic_cast<T*>(w);
        }
        return nullptr;
    }
    Fl_Check_Button* NoMovie() { return Control<Fl_Check_Button>(kNoMovie); }
    // The size list is the only child without a label (the empty entry in the label test).
    Fl_Choice* SizeList() { return Control<Fl_Choice>(nullptr); }
    // What a click does: a check box flips, then the control's callback runs.
    void Click(const char* label) {
        // The ASSERT only returns from Click, so a missing control fails the test but the caller
        // keeps running.
        Fl_Button* button = Control<Fl_Button>(label);
        ASSERT_NE(button, nullptr) << label;
        // do_callback does not change a button's value, so a toggle is flipped first, as a real
        // click would leave it.
        if (button->type() == FL_TOGGLE_BUTTON) button->value(!button->value());
        button->do_callback();
    }
    // Sets the index first so the callback reads the new selection.
    void Pick(int index) {
        SizeList()->value(index);
        SizeList()->do_callback();
    }
    // The window callback is what a click on the close box runs.
    void CloseBox() { m_dialog->Window().do_callback(); }
    // text() is null when nothing is selected, e.g. with no display modes. This maps that to "".
    std::string Selected() { return SizeList()->text() ? SizeList()->text() : ""; }
    // Reads the settings record, not the list, so tests can check that the record agrees with what
    // is shown.
    std::pair<uint32_t, uint32_t> FullScreenSize() {
        std::pair<uint32_t, uint32_t> size;
        GetAppSetting().GetFullScreenSize(size.first, size.second);
        return size;
    }
    std::string File() { return m_folder.Read("config.xml"); }

    ScratchDir m_folder;
    std::string m_config;
    std::unique_ptr<CMainDlg> m_dialog;
};

// Tab order is the order of the window's children, so the labels are read in child order.
TEST_F(MainDlgTest, ControlsCarryTheirTextsInTabOrder) {
    Open(ConfigText(1, 800, 600), kThreeSizes);
    std::vector<std::string> labels;
    Fl_Group& window = m_dialog->Window();
    for (int i = 0; i < window.children(); ++i)
        labels.push_back(window.child(i)->label() ? window.child(i)->label() : "");
    EXPECT_EQ(labels, (std::vector<std::string>{"O&K", "ｷｬﾝｾﾙ(&C)", kNoMovie, "", "フルスクリーン時の解像度",
                                                "ゲームを起動する", "標準設定に戻す"}));
    EXPECT_STREQ(window.label(), "Fenwick");
    std::vector<std::string> items;
    // FLTK's menu size() counts the terminating empty item, hence the - 1.
    for (int i = 0; i < SizeList()->size() - 1; ++i) items.push_back(SizeList()->menu()[i].label());
    EXPECT_EQ(items, (std::vector<std::string>{"1024 x 768", "1280 x 720", "1920 x 1200"}));
}

struct OpenCase {
    const char* name;
    std::string config;
    Sizes sizes;
    bool checked;
    std::string selected;  // empty: no selection
    std::pair<uint32_t, uint32_t> size;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

// With 1920 x 1080 not offered, the first entry 1024 x 768 is selected and the record follows it.
// With no modes nothing is selected and the loaded 1920 x 1080 stays. An empty file gives the
// defaults: movies on, 800 x 600.
const OpenCase kOpenCases[] = {
    {"OfferedSizeIsSelected", ConfigText(1, 1280, 720), kThreeSizes, false, "1280 x 720", {1280, 720}},
    {"MoviesOffShowChecked", ConfigText(0, 1920, 1200), kThreeSizes, true, "1920 x 1200", {1920, 1200}},
    {"SizeNotOfferedBecomesTheFirstEntry", ConfigText(1, 1920, 1080), kThreeSizes, false, "1024 x 768", {1024, 768}},
    {"NoModesKeepTheLoadedSize", ConfigText(1, 1920, 1080), {}, false, "", {1920, 1080}},
    {"EmptyFileShowsTheDefaults", "", {{800, 600}, {1024, 768}}, false, "800 x 600", {800, 600}},
};

class MainDlgOpenTest : public MainDlgTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(MainDlgOpenTest, ShowsTheSettingsAndOkSavesWhatIsShown) {
    const OpenCase& c = GetParam();
    Open(c.config, c.sizes);
    EXPECT_EQ(NoMovie()->value() != 0, c.checked);
    EXPECT_EQ(Selected(), c.selected);
    EXPECT_EQ(FullScreenSize(), c.size);
    Click("O&K");
    EXPECT_TRUE(m_dialog->IsEnded());
    EXPECT_EQ(m_dialog->GetEndCode(), 1);
    // OK writes the shown state: an unchecked box saves PlayMovie=1.
    EXPECT_EQ(File(), ConfigText(c.checked ? 0 : 1, c.size.first, c.size.second));
}

// Each instance is named after its case, so names must stay valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Settings, MainDlgOpenTest, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ActionCase {
    const char* name;
    int playMovie;                       // in the file at start, with 1280 x 720
    std::vector<std::string> actions;    // control labels, "pick N" or "close"
    int endCode;                         // 0: the dialog is still open
    std::optional<std::string> written;  // nullopt: the file is as it was
};

void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }

// Cancel and the close box both end with 2. Defaults alone neither end the dialog nor write.
// Defaults then OK writes 1024 x 768, because 800 x 600 is not among the three sizes. In
// LastActionWins the two toggles cancel out and pick 1 leaves 1280 x 720.
const ActionCase kActionCases[] = {
    {"CheckingTurnsMoviesOff", 1, {kNoMovie, "O&K"}, 1, ConfigText(0, 1280, 720)},
    {"UncheckingTurnsMoviesOn", 0, {kNoMovie, "O&K"}, 1, ConfigText(1, 1280, 720)},
    {"PickedSizeIsSaved", 1, {"pick 2", "O&K"}, 1, ConfigText(1, 1920, 1200)},
    {"CancelWritesNothing", 1, {kNoMovie, "pick 0", "ｷｬﾝｾﾙ(&C)"}, 2, std::nullopt},
    {"CloseBoxWritesNothing", 0, {kNoMovie, "pick 2", "close"}, 2, std::nullopt},
    {"DefaultsWriteNothing", 0, {"pick 2", "標準設定に戻す"}, 0, std::nullopt},
    {"DefaultsThenOkSaveTheDefaultsAsShown", 0, {"pick 2", "標準設定に戻す", "O&K"}, 1, ConfigText(1, 1024, 768)},
    {"LastActionWins", 1, {"pick 0", kNoMovie, "pick 1", kNoMovie, "O&K"}, 1, ConfigText(1, 1280, 720)},
};

class MainDlgActionTest : public MainDlgTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(MainDlgActionTest, EndsAndWritesAsThePlayerChose) {
    const ActionCase& c = GetParam();
    Open(ConfigText(c.playMovie, 1280, 720), kThreeSizes);
    // "close" runs the close box. A "pick " prefix (rfind at 0 is a prefix test) selects index N,
    // with substr(5) skipping the prefix. Anything else is a control label to click.
    for (const std::string& action : c.actions) {
        if (action == "close")
            CloseBox();
        else if (action.rfind("pick ", 0) == 0)
            Pick(std::stoi(action.substr(5)));
        else
            Click(action.c_str());
    }
    // An open dialog counts as 0, so it compares with endCode without reading an end code it does
    // not have.
    EXPECT_EQ(m_dialog->IsEnded() ? m_dialog->GetEndCode() : 0, c.endCode);
    // nullopt means the starting text must still be there.
    EXPECT_EQ(File(), c.written.value_or(m_config));
}

INSTANTIATE_TEST_SUITE_P(Actions, MainDlgActionTest, ::testing::ValuesIn(kActionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The defaults' full-screen size is 800 x 600; where the display does not offer it, the list shows its
// first entry and that entry is what OK writes, as when the dialog opens on a size not offered.
TEST_F(MainDlgTest, DefaultsShowTheDefaultSizeOrTheFirstEntryAndOkWritesWhatIsShown) {
    // First case offers 800 x 600, second does not and falls back to 1024 x 768, third has a
    // single entry.
    struct {
        Sizes sizes;
        std::string selected;
        std::pair<uint32_t, uint32_t> size;
    } const cases[] = {{{{800, 600}, {1280, 720}}, "800 x 600", {800, 600}},
                       {kThreeSizes, "1024 x 768", {1024, 768}},
                       {{{1280, 1024}}, "1280 x 1024", {1280, 1024}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        // PlayMovie=0 starts with the box checked, so the defaults must visibly clear it.
        Open(ConfigText(0, 1280, 720), c.sizes);
        // Moves the selection to the last real item before the reset (index 2 of three; 0 with one
        // entry), so the reset has to change it.
        Pick(SizeList()->size() - 2);
        Click("標準設定に戻す");
        EXPECT_EQ(NoMovie()->value(), 0);
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_TRUE(GetAppSetting().IsPlayMovie());
        EXPECT_EQ(FullScreenSize(), c.size);
        EXPECT_FALSE(m_dialog->IsEnded());
        EXPECT_EQ(File(), m_config);
        Click("O&K");
        EXPECT_EQ(File(), ConfigText(1, c.size.first, c.size.second));
    }
}

// Polls up to 500 times 10 ms, about five seconds, because the game runs as a separate process
// that the dialog does not wait for. The final check decides the result.
bool WaitForFile(const char* name) {
    for (int i = 0; i < 500 && !std::filesystem::exists(name); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::filesystem::exists(name);
}

TEST_F(MainDlgTest, StartGameSavesThenStartsTheGameFromTheCurrentFolder) {
    // The game program here records the settings file it finds when it starts.
    m_folder.Write("Marlowe", "#!/bin/sh\ncp config.xml copy.tmp && mv copy.tmp started.xml\n");
    ::chmod("Marlowe", 0755);
    Open(ConfigText(1, 1280, 720), kThreeSizes);
    Click(kNoMovie);
    Pick(0);
    Click("ゲームを起動する");
    EXPECT_TRUE(m_dialog->IsEnded());
    // Starting the game ends the dialog with 1002.
    EXPECT_EQ(m_dialog->GetEndCode(), 1002);
    ASSERT_TRUE(WaitForFile("started.xml"));
    // The copy holds the checked box and pick 0, which shows the save happened before the game
    // started.
    EXPECT_EQ(m_folder.Read("started.xml"), ConfigText(0, 1024, 768));
}

TEST_F(MainDlgTest, GameThatCannotStartKeepsTheDialogOpenWithTheSettingsSaved) {
    // No game program is written here, so starting it fails.
    Open(ConfigText(1, 1280, 720), kThreeSizes);
    Pick(2);
    Click("ゲームを起動する");
    EXPECT_FALSE(m_dialog->IsEnded());
    // The settings are still saved before the start is tried.
    EXPECT_EQ(File(), ConfigText(1, 1920, 1200));
}

TEST_F(MainDlgTest, FailedSaveKeepsTheDialogOpenAndTheOldFile) {
    Open(ConfigText(1, 1280, 720), kThreeSizes);
    ::chmod("config.xml", 0444);
    Click(kNoMovie);
    // Both buttons are tried on the same dialog, which works only because a failed save leaves it
    // open.
    for (const char* button : {"O&K", "ゲームを起動する"}) {
        Click(button);
        EXPECT_FALSE(m_dialog->IsEnded()) << button;
        EXPECT_EQ(File(), m_config);
    }
}

}  // namespace

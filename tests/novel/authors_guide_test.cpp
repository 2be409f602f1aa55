// The author's guide (docs/authoring.md) against what the game really does: its instruction list is
// the opcode table, each instruction's usage names as many operands as the table gives, and its id
// table is what the demo's set-up scripts make when the script hosts run them; and the message box those
// scripts make holds the rows its window has room for.
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "novel/novel/NovelSystem.h"
#include "novel/render/RendererManager.h"
#include "novel/script/ASNovelSetting.h"
#include "novel/script/SystemInfo.h"
#include "novel/state/GameVariables.h"
#include "novel/state/SaveDataManager.h"
#include "novel/state/SnapImage.h"
#include "novel/vm/VCOpcodes.h"
#include "support/RenderDevice.h"
#include "support/ScenarioCode.h"
#include "support/ScratchDir.h"

namespace {

const std::string kSourceDir = MARLOWE_TEST_DATA_DIR "/../..";

std::string ReadSource(const std::string& path) {
    std::ifstream file(kSourceDir + "/" + path, std::ios::binary);
    EXPECT_TRUE(file) << path;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The cells of one table line ("| a | b |"), or none for a line that is not one.
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    if (line.size() < 2 || line.front() != '|' || line.back() != '|') return cells;
    std::istringstream row(line.substr(1, line.size() - 2));
    for (std::string cell; std::getline(row, cell, '|');) cells.push_back(Trim(cell));
    return cells;
}

// The body rows of every table of the guide whose heading row is `heading`.
std::vector<std::vector<std::string>> GuideRows(const std::vector<std::string>& heading) {
    std::istringstream guide(ReadSource("docs/authoring.md"));
    std::vector<std::vector<std::string>> rows;
    bool inTable = false;
    for (std::string line; std::getline(guide, line);) {
        std::vector<std::string> cells = Cells(line);
        if (cells.empty()) {
            inTable = false;
        } else if (cells == heading) {
            inTable = true;
        } else if (inTable && cells[0].find_first_not_of("-") != std::string::npos) {
            EXPECT_EQ(cells.size(), heading.size()) << line;
            rows.push_back(cells);
        }
    }
    return rows;
}

// Every instruction of the guide's tables ("| 88 | `LoadSingleTexture` | I P | novel | `LoadSingleTexture
// source, "file"`: ... |"), each machine's entries once, is the opcode table's, and the usage that opens
// its explanation names one operand for each letter.
TEST(AuthorsGuide, ListsEveryInstructionWithItsOperands) {
    const auto rows = GuideRows({"opcode", "instruction", "operands", "machine", "what it does"});
    const std::regex usage(R"(^`(\w+)( [^`]*)?`)");
    std::multiset<std::string> listed, table;
    for (const auto& row : rows) {
        const std::string name = row[1].size() > 2 ? row[1].substr(1, row[1].size() - 2) : row[1];
        const std::string operands = row[2] == "—" ? "" : std::regex_replace(row[2], std::regex(" "), "");
        listed.insert(row[0] + " " + name + " " + operands + " " + row[3]);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(row[4], m, usage)) << name << ": the explanation opens with `usage`";
        EXPECT_EQ(m[1].str(), name);
        const std::string named = m[2].str();
        const size_t count = named.empty() ? 0 : 1 + std::count(named.begin(), named.end(), ',');
        EXPECT_EQ(count, operands.size()) << name << ": " << m[0].str();
    }
    for (const VCOpcodes::Info& info : VCOpcodes::All()) {
        const char* machines = info.machines == VCOpcodes::kBoth    ? "both"
                               : info.machines == VCOpcodes::kScene ? "scene"
                                                                    : "novel";
        table.insert(std::to_string(info.opcode) + " " + std::string(info.name) + " " + std::string(info.operands) +
                     " " + machines);
    }
    std::vector<std::string> extra, missing;
    std::set_difference(listed.begin(), listed.end(), table.begin(), table.end(), std::back_inserter(extra));
    std::set_difference(table.begin(), table.end(), listed.begin(), listed.end(), std::back_inserter(missing));
    EXPECT_EQ(extra, std::vector<std::string>()) << "rows of the guide that are not the table's";
    EXPECT_EQ(missing, std::vector<std::string>()) << "entries of the table the guide leaves out";
}

using Ids = std::set<uint32_t>;

// "none", or numbers and ranges: "0–63", "10, 20, 21".
Ids ParseIds(const std::string& cell) {
    Ids ids;
    if (cell == "none") return ids;
    std::istringstream items(cell);
    for (std::string item; std::getline(items, item, ',');) {
        item = std::regex_replace(Trim(item), std::regex("–"), "-");
        std::smatch m;
        if (!std::regex_match(item, m, std::regex(R"((\d+)(?:-(\d+))?)"))) {
            ADD_FAILURE() << "ids expected: " << cell;
            return ids;
        }
        const uint32_t first = std::stoul(m[1]), last = m[2].matched ? std::stoul(m[2]) : first;
        for (uint32_t id = first; id <= last; ++id) ids.insert(id);
    }
    return ids;
}

Ids Range(uint32_t count) {
    Ids ids;
    for (uint32_t i = 0; i < count; ++i) ids.insert(i);
    return ids;
}

// The ids a renderer kind has, found by asking for each id up to a bound; a renderer whose id lies
// beyond the bound shows as a count the ids found do not reach.
Ids RendererIds(CRendererManager& renderers, uint32_t kind, const std::function<bool(uint32_t)>& has) {
    Ids ids;
    for (uint32_t id = 0; id < 0x10000; ++id) {
        if (has(id)) ids.insert(id);
    }
    EXPECT_EQ(ids.size(), renderers.GetCount(kind)) << "renderer kind " << kind << " has ids the guide's check misses";
    return ids;
}

// The save screens' tables that "AS\InitSystem.as" sets and other tests draw with, kept and put back.
struct SaveScreenTables {
    SaveScreenTables() {
        for (uint32_t i = 0; i < 17; ++i) std::copy_n(saves->GetDigitLayout(i), 3, layouts[i]);
        for (uint32_t d = 0; d < 10; ++d) patterns[d] = saves->GetDigitPattern(d);
    }
    ~SaveScreenTables() {
        saves->Setup(total, visible);
        for (uint32_t i = 0; i < 17; ++i) saves->SetDigitLayout(i, layouts[i][0], layouts[i][1], layouts[i][2]);
        for (uint32_t d = 0; d < 10; ++d) saves->SetDigitPattern(d, patterns[d]);
        SetSaveName("save_%05d.sav");
        SetQuickSavePath("save\\q.sav");
    }
    CSaveDataManager* saves = CSaveDataManager::GetInstance();
    int32_t total = saves->GetTotalSlots(), visible = saves->GetVisibleCount();
    float layouts[17][3];
    uint32_t patterns[10];
};

// What runs the demo's set-up scripts changes: the novel system's renderers, sources, text buffers and
// directions, and the system tables. It is all put back afterwards.
class DemoSetUp : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.OpenLog();
        dir_.Write("AS/InitSystem.as", ReadSource("demo/AS/InitSystem.as"));
        dir_.Write("AS/InitNovel.as", ReadSource("demo/AS/InitNovel.as"));
        novel_.SetupSceneServices();
        ASSERT_TRUE(novel_.GetDirections().Initialize(&novel_.GetRenderers(), &novel_.GetRenderSources()));
    }
    void TearDown() override {
        novel_.GetDirections().Release();
        novel_.GetRenderers().DeleteAll();
        novel_.GetRenderSources().ReleaseAll();
        novel_.GetTextBuffers().DeleteAll();
        CSnapImage::GetInstance()->FreePixels();
        testsupport::ResetGameState();
    }
    ScratchDir dir_;
    SaveScreenTables saveScreens_;
    testsupport::RenderDevice device_;
    CNovelSystem& novel_ = *CNovelSystem::GetInstance();
};

// The guide's table "Ids: what the set-up scripts make" ("| text buffer | 0–7 | ... |") gives, for
// each kind of thing the scenario addresses by number, the ids that "AS\InitSystem.as" and
// "AS\InitNovel.as" of the demo make; a kind the table leaves out has none.
TEST_F(DemoSetUp, TheGuidesIdTableIsWhatTheScriptsMake) {
    ASSERT_TRUE(CSystemInfo::GetInstance()->Execute("AS\\InitSystem.as")) << dir_.Log();
    ASSERT_TRUE(CASNovelSetting().Execute("AS\\InitNovel.as")) << dir_.Log();
    CRendererManager& r = novel_.GetRenderers();
    RenderSource::CRenderSourceManager& s = novel_.GetRenderSources();
    const std::map<std::string, Ids> made = {
        {"game parameter", Range(CGameParameterManager::GetInstance()->GetCount())},
        {"game flag", Range(CGameFlagsManager::GetInstance()->GetCount())},
        {"text buffer", Range(novel_.GetTextBuffers().Count())},
        {"picture source", Range(s.singleTextures.Count())},
        {"parts sheet source", Range(s.partsTextures.Count())},
        {"render buffer source", Range(s.renderBuffers.Count())},
        {"Puppet model source", Range(s.puppetModels.Count())},
        {"mesh source", Range(s.meshes.Count())},
        {"resident direction slot", Range(novel_.GetDirections().GetResidentSlotCount())},
        {"picture renderer", RendererIds(r, 0, [&](uint32_t id) { return r.GetSingleTextureRenderer(id); })},
        {"alpha-fade renderer", RendererIds(r, 1, [&](uint32_t id) { return r.GetAlphaFadeRenderer(id); })},
        {"part renderer", RendererIds(r, 2, [&](uint32_t id) { return r.GetTexturePartRenderer(id); })},
        {"render-buffer renderer", RendererIds(r, 3, [&](uint32_t id) { return r.GetRenderBufferRenderer(id); })},
        {"polygon renderer", RendererIds(r, 4, [&](uint32_t id) { return r.GetAtmosphericPolygonRenderer(id); })},
        {"text renderer", RendererIds(r, 5, [&](uint32_t id) { return r.GetStringRenderer(id); })},
        {"Puppet renderer", RendererIds(r, 6, [&](uint32_t id) { return r.GetPuppetRenderer(id); })},
        {"mesh renderer", RendererIds(r, 7, [&](uint32_t id) { return r.GetMeshRenderer(id); })},
    };
    std::map<std::string, Ids> listed;
    for (const auto& row : GuideRows({"kind", "ids", "made by", "in the demo"})) {
        EXPECT_TRUE(made.count(row[0])) << "unknown kind in the guide: " << row[0];
        EXPECT_TRUE(listed.emplace(row[0], ParseIds(row[1])).second) << "listed twice: " << row[0];
    }
    ASSERT_FALSE(listed.empty()) << "the guide has no id table";
    for (const auto& [kind, ids] : made) {
        const auto it = listed.find(kind);
        EXPECT_EQ(it == listed.end() ? Ids() : it->second, ids) << kind;
    }
}

// The demo's message box holds the three rows its message window has room for inside its frame: a
// message that the demo's word wrap lays out on three rows is shown whole, one that needs a fourth row,
// from the wrap or from a line break, is counted as not shown in full (and so named in log.txt).
TEST_F(DemoSetUp, TheMessageBoxHoldsThreeRowsAndNoMore) {
    ASSERT_TRUE(CASNovelSetting().Execute("AS\\InitNovel.as")) << dir_.Log();
    auto repeat = [](const char* text, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += text;
        return out;
    };
    // あ: 26 of them fill a row. The wrap of a named message indents each row after the first by a
    // full-width space, leaving room for 25.
    const char* a = "\x82\xa0";
    const char* name = "\x83\x6e\x83\x8b";  // ハル
    const struct {
        const char* name;
        std::string text;
        std::uint32_t notShown;
    } cases[] = {
        {"", repeat(a, 78), 0},
        {"", repeat(a, 79), 1},
        {"", repeat(a, 90), 12},
        {name, repeat(a, 76), 0},
        {name, repeat(a, 77), 1},
        {name, repeat(a, 90), 14},
        {"", std::string(a) + "\n" + a + "\n" + a, 0},
        {"", std::string(a) + "\n" + a + "\n" + a + "\n" + a, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.text.size()) + (*c.name ? " named" : ""));
        novel_.ShowMessage(c.text.c_str(), "", c.name, "");
        EXPECT_EQ(novel_.GetMessageNotShownCount(), c.notShown);
    }
}

}  // namespace

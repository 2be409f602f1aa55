// No game call hands a script a crash. Each handle table that the calls of scripts fill (render objects,
// shader constants, textures, Puppet models) is filled to its end by every call that takes a slot of it, and
// each store a script sizes (render-source tables, direction caches and slots, game variables, a save page,
// the snapshot) is given more than it holds: the call makes or changes nothing, one line names the store and
// the script's place, nothing half made is left in a table, and the game goes on (a frame draws, a save and a
// load work). The functions the game calls by a script's id take only what the game gives them, and numbers
// with no integer where the game takes one are taken without a fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/render/RenderObject.h"
#include "engine/resources/Shaders.h"
#include "engine/resources/Texture.h"
#include "novel/choices/AlternativeManager.h"
#include "novel/novel/NovelSystem.h"
#include "novel/render/RendererManager.h"
#include "novel/script/ASNovelSetting.h"
#include "novel/script/ASRendererDirManager.h"
#include "novel/script/StoreLimits.h"
#include "novel/script/SystemInfo.h"
#include "novel/state/GameVariables.h"
#include "novel/state/SaveDataManager.h"
#include "novel/state/SnapImage.h"
#include "novel/scenes/MoviePlayerComponent.h"
#include "novel/ui/UIImageControls.h"
#include "novel/ui/UIWindowManager.h"
#include "puppet/DXPuppetModel.h"
#include "support/DemoFiles.h"
#include "support/GameState.h"
#include "support/NovelScene.h"
#include "support/RenderDevice.h"
#include "support/ScenarioCode.h"
#include "support/ScratchDir.h"

namespace {

// A handle table that scripts fill, by the name the log gives it.
struct Table {
    const char* name;
    std::function<std::uint32_t()> count;
    // The objects it can hold, and a test's limit of them.
    std::function<std::uint32_t()> slots;
    std::function<void(std::uint32_t)> limit;

    // Room for `room` more objects than the table holds now.
    void Room(std::uint32_t room) const { limit(count() + room); }
    void Unlimit() const { limit(TextureManager::kSlots); }
};

template <class Manager>
Table TableOf(const char* name, Manager& manager) {
    return {name, [&manager] { return manager.GetCount(); }, [&manager] { return manager.GetSlots(); },
            [&manager](std::uint32_t slots) { manager.SetSlotsForTest(slots); }};
}

const Table kTables[] = {
    TableOf(kRenderObjectTable, GetRenderObjectManager()), TableOf(kVSParamTable, GetVSParamManager()),
    TableOf(kPSParamTable, GetPSParamManager()),           TableOf(kTextureTable, GetTextureManager()),
    TableOf(kPuppetModelTable, GetPuppetModelTable()),
};

const Table& TableNamed(const char* name) {
    for (const Table& t : kTables)
        if (std::string(t.name) == name) return t;
    throw std::invalid_argument(name);
}

std::vector<std::uint32_t> Counts() {
    std::vector<std::uint32_t> counts;
    for (const Table& t : kTables) counts.push_back(t.count());
    return counts;
}

// The statement before each call of a case, so that calls stand at column 32 of their line.
const std::string kLoop = "  for (uint i = 0; i < 5; i++) ";

// The line a call meets at a full table.
std::string FullLine(const std::string& script, int row, int column, const char* call, const char* function,
                     const Table& table) {
    return script + "(" + std::to_string(row) + "," + std::to_string(column) + ") : ERR  : " + call + " in [" +
           function + "]: the " + table.name + " is full (" + std::to_string(table.slots()) +
           " slots, all taken); nothing is made\n";
}

// The novel system and its hosts over the renderers' device in a scratch folder, as a novel scene has them.
class ScriptTables : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device.Ok());
        dir.OpenLog();
        testsupport::ResetGameState();
        testsupport::ResetNovelMachine();
        CSaveDataManager::GetInstance()->Setup(10, 6);
        // No snapshot: a load would make its render target again, a texture no script made.
        CSnapImage::GetInstance()->Release();
        novel.GetRenderers().DeleteAll();
        novel.GetTextBuffers().DeleteAll();
        novel.GetWindowManager().Initialize();
        ASSERT_TRUE(novel.GetDirections().Initialize(&novel.GetRenderers(), &novel.GetRenderSources()));
    }
    void TearDown() override {
        for (const Table& t : kTables) t.Unlimit();
        novel.GetWindowManager().Initialize();
        novel.GetDirections().Release();
        novel.GetRenderers().DeleteAll();
        novel.GetTextBuffers().DeleteAll();
        novel.GetRenderSources().ReleaseAll();
        novel.ClearRenderBufferPasses();
        CSaveDataManager::GetInstance()->Clear();
        novel.SetPendingCommand(CNovelSystem::kRequestNone);
        CSnapImage::GetInstance()->Release();
        testsupport::ResetNovelMachine();
    }
    // Writes AS/<name>.as and returns its game path.
    std::string Script(const std::string& name, const std::string& source) {
        dir.Write("AS/" + name + ".as", source);
        return "AS\\" + name + ".as";
    }
    // The game goes on: a frame of everything the scene draws, and a save and a load of the game, then a
    // frame again.
    void GameGoesOn() {
        const auto frame = [&] {
            device.Frame([&] {
                novel.GetRenderers().RenderAll();
                novel.GetWindowManager().Render();
                novel.GetChoices().Draw();
                novel.GetDirections().Render();
            });
        };
        frame();
        ASSERT_TRUE(CSaveDataManager::SaveToFile("t.sav")) << dir.Log();
        ASSERT_TRUE(CSaveDataManager::LoadFromFile("t.sav")) << dir.Log();
        frame();
    }

    ScratchDir dir;
    testsupport::RenderDevice device;
    CNovelSystem& novel = *CNovelSystem::GetInstance();
};

// Each call of the novel set-up script that makes into a table, in a loop of five with room for two: two
// are made, one line tells the table at the call, and the game goes on; the renderers' set-ups leave
// nothing half made (a renderer whose constant set had no room gives its render object back).
TEST_F(ScriptTables, SetUpCallsIntoAFullTableMakeNothingAndSaySo) {
    struct Case {
        const char* call;
        const char* table;
        std::string source;  // the statement at column 32 of line 3
        std::function<std::uint32_t()> made;
        const char* before = "";  // line 2
    };
    const auto renderers = [&](std::uint32_t kind) {
        return [&, kind] { return novel.GetRenderers().GetCount(kind); };
    };
    const auto buffers = [&] {
        std::uint32_t n = 0;
        while (novel.GetTextBuffers().Get(n)) ++n;
        return n;
    };
    const Case cases[] = {
        {"AddPolygonRenderer", kRenderObjectTable, "AddPolygonRenderer(i)", renderers(4)},
        {"AddSingleTextureRenderer", kRenderObjectTable, "AddSingleTextureRenderer(i)", renderers(0)},
        {"AddAlphaFadeTextureRenderer", kPSParamTable, "AddAlphaFadeTextureRenderer(i)", renderers(1)},
        {"AddPartTextureRenderer", kVSParamTable, "AddPartTextureRenderer(i)", renderers(2)},
        {"AddRenderingBufferRenderer", kRenderObjectTable, "AddRenderingBufferRenderer(i)", renderers(3)},
        {"AddTextRenderer", kVSParamTable, "AddTextRenderer(i)", renderers(5)},
        {"AddPuppetModelRenderer", kRenderObjectTable, "AddPuppetModelRenderer(i)", renderers(6)},
        {"AddMeshRenderer", kRenderObjectTable, "AddMeshRenderer(i)", renderers(7)},
        {"AddTextBuffer", kTextureTable, "AddTextBuffer(16, 0, 64, 32, 16, 16, 0)", buffers},
        {"AddTextBufferFont", kTextureTable, "AddTextBufferFont(16, 'IPAGothic', 64, 32, 16, 16, true, 0)", buffers},
        {"SetRenderBuffer", kTextureTable, "SetRenderBuffer(i, 64, 32, 0)",
         [&] { return novel.GetRenderBufferPassCount(); }, "SetRenderSourceCnt(0, 0, 5);"},
    };
    // The scene's table is the current one while its set-up script runs: render buffers add layers to it.
    device.Process().GetRenderObjectTable()->Select();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const std::string path =
            Script("InitNovel", "void Initialize() {\n  " + std::string(c.before) + "\n" + kLoop + c.source + ";\n}\n");
        const std::vector<std::uint32_t> before = Counts();
        const Table& table = TableNamed(c.table);
        table.Room(2);
        const size_t logged = dir.Log().size();
        EXPECT_TRUE(CASNovelSetting().Execute(path.c_str()));
        EXPECT_EQ(c.made(), 2u);
        EXPECT_EQ(dir.Log().substr(logged), FullLine(path, 3, 32, c.call, "void Initialize()", table));
        // The renderers' record names the ids of the two made (the first u32 of the record), none of those
        // that were not.
        RenderSource::OStream record;
        novel.GetRenderers().Save(record);
        std::uint32_t named = 0;
        std::memcpy(&named, record.GetData(), 4);
        EXPECT_EQ(named, std::string(c.call).ends_with("Renderer") ? 2u : 0u);
        GameGoesOn();
        table.Unlimit();
        novel.GetRenderers().DeleteAll();
        novel.GetTextBuffers().DeleteAll();
        novel.GetRenderSources().ReleaseAll();
        novel.ClearRenderBufferPasses();
        EXPECT_EQ(Counts(), before);
    }
    device.Process().GetRenderObjectTable()->Deselect();
}

// Each control factory of the UI windows and the sheet loader, in a loop of five in a window's Initialize
// with room in the table for two controls (five objects for the save-file button, which takes two of each,
// so that the third finds room for one): two are made, one line tells the table, the game goes on (the
// window, saved and loaded, opens again as far as the table lets it), and the window's closing gives back all
// it took.
TEST_F(ScriptTables, UICallsIntoAFullTableMakeNothingAndSaySo) {
    testsupport::WriteTga("p.tga", 8, 8, [](int, int) { return 0xFF808080u; });
    testsupport::WritePartsFile("p.parts", {{0, 0, 8, 8, 0, 0, 8, 8}});
    struct Case {
        const char* call;
        const char* table;
        std::string source;
        std::uint32_t room = 2;
        const char* more = "";  // what the log's fold adds to the line
    };
    const Case cases[] = {
        {"AddUIImage", kRenderObjectTable, "AddUIImage(i, 0, 0, 0, -1)"},
        {"AddUIRenderSourceImage", kVSParamTable, "AddUIRenderSourceImage(i, 0, 0, 0, -1)"},
        {"AddUIPolygon", kRenderObjectTable, "AddUIPolygon(i, -1, 0, 0, 8, 8)"},
        {"AddUIText", kVSParamTable, "AddUIText(i, 0, 0, 0, 0, -1)"},
        {"AddUIButton", kRenderObjectTable, "AddUIButton(i, 0, 0, 0, 0, 0, 8, 8, -1, -1, -1, -1)"},
        {"AddUILogVoiceButton", kVSParamTable, "AddUILogVoiceButton(i, 0, 0, 0, 0, 0, 8, 8, 0, -1, -1, -1, -1)"},
        {"AddUIRadioButton", kRenderObjectTable, "AddUIRadioButton(i, 0, 0, 0, 2, 0)"},
        {"AddUINumberButton", kVSParamTable, "AddUINumberButton(i, 0, 0, 0, 2, 0)"},
        {"AddUIEventGroupButton", kRenderObjectTable, "AddUIEventGroupButton(i, 0, 0, 0, group, group)"},
        {"AddUIPopUpButton", kRenderObjectTable,
         "AddUIPopUpButton(i, 0, 0, 0, 0, 0, 8, 8, 0, 0, 8, 8, -1, -1, -1, -1, 0, 0, 0, 0, 1)"},
        {"AddUISnapImageRender", kVSParamTable, "AddUISnapImageRender(i, 0, 0, 0)"},
        {"AddUIThumnailRender", kRenderObjectTable, "AddUIThumnailRender(i, 0, 0, 0, 0)"},
        // Each of the last three takes the one place left for its look and gives it back when its digits find
        // none: the table has taken an object between their lines.
        {"AddUISaveFileButton", kVSParamTable, "AddUISaveFileButton(i, 0, 0, 0, 0, 0, 0, 8, 8, -1, -1, -1, -1, -1)", 5,
         "(the line above was repeated 2 more times)\n"},
        {"AddUICheckBox", kRenderObjectTable, "AddUICheckBox(i, 0, 0, 0, 0, 0, 8, 8, -1, -1, -1, -1, -1, -1, -1)"},
        {"LoadResource", kTextureTable, "LoadResource('p.tga', 'p.parts')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const std::string path = Script("UI",
                                        "int Group(int v) { return 0; }\nvoid Initialize() {\n  BeginSubButtons(); "
                                        "AddSubButtonInfo(0, 1, 1, 0, 0, 0, 0, 8, 8); int group = "
                                        "GetFunctionID('int Group(int)');\n" +
                                            kLoop + c.source + ";\n}\n");
        const std::vector<std::uint32_t> before = Counts();
        const Table& table = TableNamed(c.table);
        table.Room(c.room);
        const size_t logged = dir.Log().size();
        ASSERT_TRUE(novel.GetWindowManager().OpenResidentWindow(0, path.c_str(), 0, 0, 0, 0)) << dir.Log();
        const CUIWindow& window = *novel.GetWindowManager().FindWindow(0);
        EXPECT_EQ(window.GetControls().size() + window.GetResources().size(), 2u);
        EXPECT_EQ(dir.Log().substr(logged), FullLine(path, 4, 32, c.call, "void Initialize()", table) + c.more);
        GameGoesOn();
        table.Unlimit();
        novel.GetWindowManager().Initialize();
        EXPECT_EQ(Counts(), before);
    }
}

// A direction's calls that make: the billboards of three directions, and a Puppet model into each of
// three sources, with room in the table for one. One is made; the other two meet the full table at the same
// place of the same script, which is told once.
TEST_F(ScriptTables, DirectionCallsIntoAFullTableMakeNothingAndSaySo) {
    testsupport::WriteDemoCharacter(dir);
    CASRendererDirManager& directions = novel.GetDirections();
    directions.SetModuleCacheSize(2);
    struct Case {
        const char* call;
        const char* table;
        std::string source;  // at column 3 of line 2
        std::function<std::uint32_t()> made;
    };
    const Case cases[] = {
        {"EnableBBRendering", kRenderObjectTable, "EnableBBRendering(4)",
         [&] {
             std::uint32_t n = 0;
             for (const auto& d : directions.GetDirections()) n += d->GetBillboards() != nullptr;
             return n;
         }},
        {"LoadPuppetModel", kPuppetModelTable, "LoadPuppetModel(GetIntParam(0), 'hero.pup')",
         [&] {
             std::uint32_t n = 0;
             for (std::uint32_t i = 0; i < 3; ++i)
                 n += !novel.GetRenderSources().puppetModels.GetSource(i)->model.IsNull();
             return n;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        novel.GetRenderSources().puppetModels.Allocate(3);
        const std::string path = Script(c.call, "void Update() {\n  " + c.source + ";\n  Wait(1000);\n}\n");
        const std::vector<std::uint32_t> before = Counts();
        const Table& table = TableNamed(c.table);
        table.Room(1);
        const size_t logged = dir.Log().size();
        for (int i = 0; i < 3; ++i) {
            directions.ClearParams();
            directions.AddIntParam(i);
            directions.RunDirection(path.c_str());
        }
        directions.Update();
        EXPECT_EQ(c.made(), 1u);
        EXPECT_EQ(dir.Log().substr(logged), FullLine(path, 2, 3, c.call, "void Update()", table));
        GameGoesOn();
        table.Unlimit();
        directions.EndAllDirections();
        novel.GetRenderSources().ReleaseAll();
        EXPECT_EQ(Counts(), before);
    }
}

// Choice items are the scenario's: with the table full an item has no picture, but can still be chosen.
// The line names the table alone, as no script is running.
TEST_F(ScriptTables, AChoiceItemMadeIntoAFullTableCanStillBeChosen) {
    CAlternativeManager& choices = novel.GetChoices();
    novel.SetupChoices();
    choices.LoadScript(Script("Choice",
                              "void Appear() { SetEnableEvent(true); }\nvoid On() {}\nvoid Off() {}\n"
                              "void Selected() { FinishSelectedDirection(); }\n")
                           .c_str());
    const Table& table = TableNamed(kRenderObjectTable);
    table.Room(0);
    const size_t logged = dir.Log().size();
    choices.AddChoice(100, 100, 0, 0, 7, 0, 0, 100, 40);
    EXPECT_EQ(dir.Log().substr(logged), "the render-object table is full (" + std::to_string(table.count()) +
                                            " slots, all taken); nothing is made\n");
    // Frames over the item: it appears, is hovered, is clicked, and the choice ends.
    bool ended = false;
    for (std::uint32_t click : {0, 0, 1, 0, 0}) {
        ended = choices.Update(120, 110, click) || ended;
        choices.Draw();
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(choices.GetSelectedValue(), 7u);
    GameGoesOn();
    choices.Clear();
}

// A set-up script that makes renderers without end: the full table is told once, and the guard stops the
// loop at its allowance (with its own line at the loop's place); the game goes on.
TEST_F(ScriptTables, AnEndlessLoopOfMakingMeetsTheFullTableOnceUntilTheGuardStopsIt) {
    const CScriptAllowanceForTest allowance(200000);
    const std::string path = Script("InitNovel",
                                    "void Initialize() {\n  uint i = 0;\n  while (true) { "
                                    "AddPolygonRenderer(i++); }\n}\n");
    const Table& table = TableNamed(kRenderObjectTable);
    table.Room(3);
    const size_t logged = dir.Log().size();
    EXPECT_FALSE(CASNovelSetting().Execute(path.c_str()));
    EXPECT_EQ(novel.GetRenderers().GetCount(4), 3u);
    const std::string lines = dir.Log().substr(logged);
    const std::string full = FullLine(path, 3, 18, "AddPolygonRenderer", "void Initialize()", table);
    ASSERT_TRUE(lines.starts_with(full)) << lines;
    const std::string stop = lines.substr(full.size());
    EXPECT_TRUE(stop.starts_with(path + "(3,")) << stop;
    EXPECT_EQ(std::count(stop.begin(), stop.end(), '\n'), 1);
    GameGoesOn();
}

// What each maker of shaders and Puppet models does at a full table, and the render object with its
// constant set that the renderers and controls share: both are made, or neither.
TEST_F(ScriptTables, MakersIntoAFullTableMakeNothing) {
    testsupport::WriteDemoCharacter(dir);
    const std::string game = MARLOWE_GAME_DIR;
    const std::string vertexProgram = game + "/PartRender.vso";
    struct Case {
        const char* what;
        const Table table;
        std::function<bool()> make;  // true when made (and what it made released again)
    };
    const Case cases[] = {
        {"vertex shader", TableOf("vertex shaders", GetVertexShaderManager()),
         [&] {
             VertexShaderHandle h(0x10001);
             const bool made = LoadVertexShader(vertexProgram.c_str(), &h);
             EXPECT_EQ(made, !h.IsNull());
             GetVertexShaderManager().Release(h);
             return made;
         }},
        {"Puppet model", TableNamed(kPuppetModelTable),
         [] {
             PuppetModelHandle h(0x10001);
             const bool made = CreatePuppetModel(h, "hero.pup");
             EXPECT_EQ(made, h.Value() != 0x10001u);
             if (made) GetPuppetModelTable().Release(h);
             return made;
         }},
        {"render object and constants, the constants' table full", TableNamed(kVSParamTable),
         [] {
             RenderObjectHandle object(0x10001);
             VSParamHandle params(0x10001);
             const std::uint32_t objects = GetRenderObjectManager().GetCount();
             const NovelRender::ProgramObject made = NovelRender::CreateProgramObject(&object, &params, 1, 0, 0);
             EXPECT_EQ(static_cast<bool>(made), !object.IsNull());
             EXPECT_EQ(static_cast<bool>(made), !params.IsNull());
             EXPECT_EQ(GetRenderObjectManager().GetCount(), objects + (made ? 1 : 0));
             GetRenderObjectManager().Release(object);
             GetVSParamManager().Release(params);
             return static_cast<bool>(made);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t held = c.table.count();
        c.table.Room(0);
        EXPECT_FALSE(c.make());
        EXPECT_EQ(c.table.count(), held);
        c.table.Room(1);
        EXPECT_TRUE(c.make());
        c.table.Unlimit();
    }
    // The movie scene's quad, with the constants' table full: the movie plays unseen.
    const Table& constants = TableNamed(kVSParamTable);
    constants.Room(0);
    MoviePlayerComponent movie;
    movie.Setup();
    EXPECT_TRUE(movie.GetRenderObjectHandle().IsNull());
    movie.SetColor(1, 1, 1, 0.5f);
    constants.Unlimit();
}

// A table found full at the same place of a script (a window's Update each frame) is told once, and again
// once it has taken an object since.
TEST_F(ScriptTables, ATableFullAtTheSamePlaceIsToldAgainOnceItHasTakenAnObject) {
    const std::string path = Script("Frames",
                                    "uint n = 0;\nvoid Update() {\n  while (true) { AddUIImage(n++, 0, 0, 0, -1); "
                                    "Suspend(); }\n}\n");
    const Table& table = TableNamed(kRenderObjectTable);
    ASSERT_TRUE(novel.GetWindowManager().OpenResidentWindow(0, path.c_str(), 0, 0, 0, 0)) << dir.Log();
    CUIWindow& window = *novel.GetWindowManager().FindWindow(0);
    table.Room(1);
    const size_t logged = dir.Log().size();
    const std::string line = FullLine(path, 3, 18, "AddUIImage", "void Update()", table);
    for (int frame = 0; frame < 4; ++frame) window.Update(0, 0, 0);  // one made, three meet the full table
    EXPECT_EQ(dir.Log().substr(logged), line);
    table.Room(1);
    for (int frame = 0; frame < 4; ++frame) window.Update(0, 0, 0);
    EXPECT_EQ(dir.Log().substr(logged), line + FullLine(path, 3, 18, "AddUIImage", "void Update()", table));
    EXPECT_EQ(window.GetControls().size(), 2u);
}

// Sizes past what a store holds, given by the set-up scripts: one line each, and what the call sizes stays
// as it was; at the limit the size is taken.
TEST_F(ScriptTables, SizesPastAStoresLimitAreRefusedWithALine) {
    CASRendererDirManager& directions = novel.GetDirections();
    RenderSource::CRenderSourceManager& sources = novel.GetRenderSources();
    CSaveDataManager& saves = *CSaveDataManager::GetInstance();
    CSnapImage& snapshot = *CSnapImage::GetInstance();
    struct Case {
        bool system;  // the system set-up script, else the novel one
        std::string call;
        std::string line;  // after "AS\\Size.as(1,21) : ERR  : <function> in [void Initialize()]: "
        std::function<bool()> holds;
        std::string place = "";  // where the line is and its function, when not the call's start
    };
    const auto past = [](const std::string& what, std::uint64_t n, std::uint64_t most, const char* outcome) {
        return std::to_string(n) + " " + what + " are more than the " + std::to_string(most) + " the game can hold; " +
               outcome;
    };
    const Case cases[] = {
        {false, "SetRenderSourceCnt(65537, 2, 3)", past("picture sources", 65537, 65536, "that table stays as it was"),
         [&] {
             return sources.singleTextures.Count() == 0 && sources.partsTextures.Count() == 2 &&
                    sources.renderBuffers.Count() == 3;
         }},
        {false, "SetMeshRenderSourceCount(2147483647)",
         past("mesh sources", 2147483647, 65536, "that table stays as it was"),
         [&] { return sources.meshes.Count() == 0; }},
        {false, "SetPuppetRenderSourceCount(70000)",
         past("Puppet model sources", 70000, 65536, "that table stays as it was"),
         [&] { return sources.puppetModels.Count() == 0; }},
        {false, "SetMeshRenderSourceCount(65536)", "", [&] { return sources.meshes.Count() == 65536; }},
        {false, "SetDirectionScript(1025, 3)",
         past("cached direction scripts", 1025, 1024, "the cache stays as it was"),
         [&] { return directions.GetModuleCache().GetCapacity() == 2 && directions.GetResidentSlotCount() == 3; }},
        {false, "SetDirectionScript(3, 4000000000)",
         past("resident directions", 4000000000u, 1024, "they stay as they were"),
         [&] { return directions.GetModuleCache().GetCapacity() == 3 && directions.GetResidentSlotCount() == 2; }},
        {false, "SetDirectionScript(1024, 1024)", "",
         [&] {
             return directions.GetModuleCache().GetCapacity() == 1024 && directions.GetResidentSlotCount() == 1024;
         }},
        {true, "AllocGameParam(1048577)", past("game parameters", 1048577, 1048576, "the call does nothing"),
         [] { return CGameParameterManager::GetInstance()->GetCount() == 16; }},
        {true, "AllocGameFlags(4294967295)", past("game flags", 4294967295u, 1048576, "the call does nothing"),
         [] { return CGameFlagsManager::GetInstance()->GetCount() == 16; }},
        {true, "AllocGameParam(1048576)", "",
         [] { return CGameParameterManager::GetInstance()->GetCount() == 1048576; }},
        {true, "SetSaveDataInfo(100, 65537)", past("save slots on a page", 65537, 65536, "the call does nothing"),
         [&] { return saves.GetVisibleCount() == 6; }},
        {true, "SetSnapImageSize(4097, 8)",
         past("pixels across or down a snapshot", 4097, 4096, "the call does nothing"),
         [&] { return snapshot.GetByteSize() == 0; }},
        {true, "SetSnapImageSize(8, 100000)",
         past("pixels across or down a snapshot", 100000, 4096, "the call does nothing"),
         [&] { return snapshot.GetByteSize() == 0; }},
        {true, "SetSnapImageSize(4096, 2)", "", [&] { return snapshot.GetByteSize() == 4096u * 2 * 3; }},
        // Text buffers past their number, and past the pixels the game holds for them all.
        {false, "for (int i = 0; i < 1025; i++) AddTextBuffer(20, 0, 8, 8, 20, 26, 0)",
         past("text buffers", 1025, 1024, "nothing is made"),
         [&] { return novel.GetTextBuffers().Count() == 1024 && novel.GetTextBuffers().Pixels() == 1024 * 64; },
         "(1,52) : ERR  : AddTextBuffer"},
        {false, "AddTextBuffer(20, 0, 8192, 8193, 20, 26, 0)",
         past("pixels of text buffers", 8192 * 8193, 67108864, "nothing is made"),
         [&] { return novel.GetTextBuffers().Count() == 0; }},
        {false, "AddTextBufferFont(20, 'x', 8193, 8192, 20, 26, true, 0)",
         past("pixels of text buffers", 8192 * 8193, 67108864, "nothing is made"),
         [&] { return novel.GetTextBuffers().Count() == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        testsupport::ResetGameState();
        directions.SetModuleCacheSize(2);
        directions.SetResidentModuleCacheSize(2);
        directions.AllocateResidentSlots(2);
        sources.ReleaseAll();
        snapshot.FreePixels();
        novel.GetTextBuffers().DeleteAll();
        const std::string path = Script("Size", "void Initialize() { " + c.call + "; }\n");
        const size_t logged = dir.Log().size();
        EXPECT_TRUE(c.system ? CSystemInfo::GetInstance()->Execute(path.c_str())
                             : CASNovelSetting().Execute(path.c_str()));
        const std::string place =
            c.place.empty() ? "(1,21) : ERR  : " + c.call.substr(0, c.call.find('(')) : c.place;
        EXPECT_EQ(dir.Log().substr(logged),
                  c.line.empty() ? "" : path + place + " in [void Initialize()]: " + c.line + "\n");
        EXPECT_TRUE(c.holds());
    }
    testsupport::ResetGameState();
    snapshot.FreePixels();
    sources.ReleaseAll();
    novel.GetTextBuffers().DeleteAll();
    GameGoesOn();
}

// Sizes in pixels a set-up script gives a render buffer that are no number of pixels (not a number,
// infinite, negative, past 32 bits) are refused with a line, and make no texture; the word wrap's widths
// past half the int range wrap nothing.
TEST_F(ScriptTables, SizesThatAreNoNumberOfPixelsAreRefused) {
    device.Process().GetRenderObjectTable()->Select();
    const std::string path =
        Script("InitNovel",
               "void Initialize() {\n  float inf = 1e38f * 1e38f;\n  SetRenderSourceCnt(0, 0, 4);\n"
               "  SetRenderBuffer(0, inf - inf, 8, 0);\n  SetRenderBuffer(1, -inf, inf, 0);\n"
               "  SetRenderBuffer(2, -5, 8, 0);\n  SetRenderBuffer(3, 8, 5e9f, 1);\n"
               "  SetWordWrap(2147483647, 2147483647, true);\n}\n");
    const std::uint32_t textures = GetTextureManager().GetCount();
    const size_t logged = dir.Log().size();
    EXPECT_TRUE(CASNovelSetting().Execute(path.c_str())) << dir.Log();
    std::string lines;
    for (const char* line :
         {"(4,3) : ERR  : SetRenderBuffer in [void Initialize()]: render buffer 0 cannot be -nan x 8 "
          "pixels; the call does nothing\n",
          "(5,3) : ERR  : SetRenderBuffer in [void Initialize()]: render buffer 1 cannot be -inf x "
          "inf pixels; the call does nothing\n",
          "(6,3) : ERR  : SetRenderBuffer in [void Initialize()]: render buffer 2 cannot be -5 x 8 "
          "pixels; the call does nothing\n",
          "(7,3) : ERR  : SetRenderBuffer in [void Initialize()]: render buffer 3 cannot be 8 x "
          "5e+09 pixels; the call does nothing\n"})
        lines += path + line;
    EXPECT_EQ(dir.Log().substr(logged), lines);
    EXPECT_EQ(GetTextureManager().GetCount(), textures);
    EXPECT_EQ(novel.GetRenderBufferPassCount(), 0u);
    EXPECT_EQ(novel.WrapMessageText("abc def"), "abc def");
    GameGoesOn();
    device.Process().GetRenderObjectTable()->Deselect();
}

// A script's numbers that have no integer where the game takes one: a polygon's colour (the word keeps the
// low byte of each channel times 255, and 0 for a channel with no integer), a view top past the int range
// (clamped to the last page), a slot of view top + i past it (32 bits, as the script's numbers wrap).
TEST_F(ScriptTables, NumbersWithNoIntegerWhereTheGameTakesOneAreTakenWithoutFault) {
    const std::string path = Script("Numbers",
                                    "int top = 0;\n"
                                    "void Initialize() {\n"
                                    "  float inf = 1e38f * 1e38f;\n"
                                    "  AddUIPolygon(1, -1, 0, 0, 8, 8); SetColor(inf, 2.0f, inf - inf, 0.5f);\n"
                                    "  SetSaveViewTop(2147483647); top = GetSaveViewTop();\n"
                                    "  Load(2147483647);\n"
                                    "}\n");
    ASSERT_TRUE(novel.GetWindowManager().OpenResidentWindow(0, path.c_str(), 0, 0, 0, 0)) << dir.Log();
    CUIWindow& window = *novel.GetWindowManager().FindWindow(0);
    window.Render();
    EXPECT_EQ(dynamic_cast<CUIPolygon*>(window.FindControl(1))->Vertices()[0].colour, 0x7F00FE00u);
    asIScriptModule* module = window.GetModule();
    EXPECT_EQ(*static_cast<int*>(module->GetAddressOfGlobalVar(module->GetGlobalVarIndexByName("top"))), 4);
    EXPECT_EQ(novel.GetLoadPath(), GetSavePath(-2147483645));
    GameGoesOn();
}

// A function the game calls by a script's id gets no arguments, or one number: a function that takes a
// reference or an object (which would reach it as a null it cannot test), a registered function or an id
// of nothing is refused where the script gives it, with a line, and never run; the game goes on.
TEST_F(ScriptTables, FunctionsTheGameCannotCallAreRefusedWhereTheyAreGiven) {
    // A registered function's id in the UI engine (the engines' registrations are made alike).
    const std::string probe = Script("Probe", "void Initialize() {}\n");
    ASSERT_TRUE(novel.GetWindowManager().OpenResidentWindow(9, probe.c_str(), 0, 0, 0, 0));
    const int registered = novel.GetWindowManager()
                               .FindWindow(9)
                               ->GetModule()
                               ->GetEngine()
                               ->GetGlobalFunctionByDecl("void Log(string &in)")
                               ->GetId();
    const std::string functions =
        "void ByRef(string &in s) { Log('ran ' + s); }\n"
        "int ByValue(string s) { Log('ran ' + s); return 1; }\n"
        "int Out(int &out n) { n = 1; Log('ran'); return 1; }\n"
        "class Thing { int n; }\n"
        "int Handle(Thing@ t) { Log('ran' + t.n); return 1; }\n";
    struct Case {
        const char* host;
        std::string call;      // with $ for the function's id
        const char* function;  // the host's function that gives the id
    };
    const Case cases[] = {
        {"button look", "AddUIButton(1, 0, 0, 0, 0, 0, 10, 10, $, $, $, $)", "AddUIButton"},
        {"check box", "AddUICheckBox(1, 0, 0, 0, 0, 0, 10, 10, -1, -1, -1, -1, -1, $, $)", "AddUICheckBox"},
        {"button group",
         "BeginSubButtons(); AddSubButtonInfo(0, 0, 1, 0, 0, 0, 0, 10, 10); "
         "AddUIEventGroupButton(1, 0, 0, 0, $, $)",
         "AddUIEventGroupButton"},
        {"save-file button", "AddUISaveFileButton(1, 0, 0, 0, 0, 0, 0, 10, 10, $, $, $, $, $)", "AddUISaveFileButton"},
        {"coroutine", "co.Create(); co.SetFunction($); co.Execute()", "SetFunction"},
    };
    const struct {
        std::string id;
        std::string fault;
    } ids[] = {
        {"GetFunctionID('void ByRef(string &in)')",
         "function [void ByRef(string&in)] takes what the game does not give (it gives numbers only)"},
        {"GetFunctionID('int ByValue(string)')",
         "function [int ByValue(string)] takes what the game does not give (it gives numbers only)"},
        {"GetFunctionID('int Out(int &out)')",
         "function [int Out(int&out)] takes what the game does not give (it gives numbers only)"},
        {"GetFunctionID('int Handle(Thing@)')",
         "function [int Handle(Thing@)] takes what the game does not give (it gives numbers only)"},
        {std::to_string(registered), "no script function with id " + std::to_string(registered)},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (const auto& id : ids) {
            SCOPED_TRACE(std::string(c.host) + " " + id.id);
            std::string call = c.call;
            for (size_t at; (at = call.find('$')) != std::string::npos;) call.replace(at, 1, "f");
            const std::string path = Script(
                "Given" + std::to_string(++n),
                functions + "UICoroutine co;\nvoid Initialize() {\n  int f = " + id.id + ";\n  " + call + ";\n}\n");
            const size_t logged = dir.Log().size();
            ASSERT_TRUE(novel.GetWindowManager().OpenResidentWindow(0, path.c_str(), 0, 0, 0, 0))
                << dir.Log().substr(logged);
            CUIWindow& window = *novel.GetWindowManager().FindWindow(0);
            for (int frame = 0; frame < 3; ++frame) {
                window.Update(5, 5, frame == 1 ? 1 : 0);
                window.Render();
            }
            // Every line the window writes is the refusal where the id was given (some more than once): nothing
            // ran, and nothing of the script engine's own complaints about a call it could not make.
            const std::string lines = dir.Log().substr(logged);
            EXPECT_NE(lines.find(std::string(c.function) + " in [void Initialize()]: "), std::string::npos) << lines;
            std::istringstream each(lines);
            for (std::string line; std::getline(each, line);)
                EXPECT_TRUE(line.find(id.fault) != std::string::npos || line.starts_with("(the line above")) << line;
        }
    }
    GameGoesOn();
}

// The render-object table filled to its real end (65536 objects) by the novel set-up script: one line,
// and the game goes on drawing, saving and loading; the renderers' going gives every object back. A suite
// of its own: its save of 65536 renderers (4.5 MB, written in the save stream's 256-byte steps) takes a
// minute under the address sanitizer, whose stage runs ScriptTables, and a few seconds here.
class ScriptTablesAtTheirEnd : public ScriptTables {};

TEST_F(ScriptTablesAtTheirEnd, TheSetUpScriptFillsTheRenderObjectTableToItsRealEnd) {
    const std::string path = Script(
        "InitNovel", "void Initialize() {\n  for (uint i = 0; i < 70000; i++) AddPolygonRenderer(i % 1000);\n}\n");
    const std::uint32_t before = GetRenderObjectManager().GetCount();
    const size_t logged = dir.Log().size();
    EXPECT_TRUE(CASNovelSetting().Execute(path.c_str()));
    EXPECT_EQ(GetRenderObjectManager().GetCount(), RenderObjectManager::kSlots);
    EXPECT_EQ(novel.GetRenderers().GetCount(4), RenderObjectManager::kSlots - before);
    EXPECT_EQ(dir.Log().substr(logged),
              FullLine(path, 2, 36, "AddPolygonRenderer", "void Initialize()", TableNamed(kRenderObjectTable)));
    GameGoesOn();
    novel.GetRenderers().DeleteAll();
    EXPECT_EQ(GetRenderObjectManager().GetCount(), before);
}

}  // namespace

// Picture and text-buffer opcodes: sources loaded and exchanged by index, renderer state set by id
// (degrees to radians, the rendering flag, the blend table), ids and buffers no script made consuming
// their operands with a log line and drawing nothing, and text set into a buffer unwrapped or wrapped
// and revealed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/device/AppDeviceInfo.h"
#include "novel/novel/NovelSystem.h"
#include "support/ScratchDir.h"
#include "support/RenderDevice.h"
#include "support/ScenarioCode.h"

namespace {

class PictureOpcodes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device.Ok());
        testsupport::ResetGameState();
        novel.SetupSceneServices();
        novel.GetTextBuffers().DeleteAll();
        novel.GetRenderSources().singleTextures.Allocate(2);
        testsupport::WriteTga("a.tga", 4, 2, [](int, int) { return 0xFFFF0000u; });
        testsupport::WriteTga("b.tga", 2, 2, [](int, int) { return 0xFF00FF00u; });
        picture = novel.GetRenderers().CreateSingleTextureRenderer(5);
        picture->SetRenderSourceManager(&novel.GetRenderSources());
    }
    void TearDown() override {
        novel.GetRenderers().DeleteAll();
        novel.GetRenderSources().ReleaseAll();
        novel.GetTextBuffers().DeleteAll();
    }
    ScratchDir folder;
    testsupport::RenderDevice device;
    CNovelSystem& novel = *CNovelSystem::GetInstance();
    CSingleTextureRenderer* picture = nullptr;
};

TEST_F(PictureOpcodes, RendererStateBySourceAndId) {
    testsupport::RunNovel(R"(
        LoadSingleTexture 0, "a.tga"
        LoadSingleTextureAt 1, "b.tga", 10, 20
        SwapSingleTexture 0, 1
        SetSource 5, 0
        SetRoll 5, 90, 0, 0
        SetPosition 5, 1, 2, 3
        SetColor 5, 0.5, 0.5, 0.5, 1
        SetBlendRenderState 5, 1
        SetRegistTable 5, 2
        SetRendering 5, 1
        SetRendering 99, 1
        SetPosition 99, 7, 7, 7
    )");
    RenderSource::tRenderSourceManager<RenderSource::CSingleTexture>& table = novel.GetRenderSources().singleTextures;
    EXPECT_EQ(table.GetSource(0)->fileName, "b.tga");
    EXPECT_FLOAT_EQ(table.GetSource(0)->rect[0], 10.0f);
    EXPECT_EQ(table.GetSource(1)->fileName, "a.tga");
    EXPECT_EQ(picture->GetSource(), 0u);
    EXPECT_FLOAT_EQ(picture->GetRoll()[0], 1.5707964f);
    EXPECT_FLOAT_EQ(picture->GetPosition()[2], 3.0f);
    EXPECT_FLOAT_EQ(picture->GetColor()[0], 0.5f);
    EXPECT_EQ(picture->GetRegistTable(), 2u);
    EXPECT_TRUE(picture->IsRendering());
}

// A picture that an instruction names but the game cannot show leaves one line: the instruction, its place
// with the source line, and what is wrong with the file.
TEST_F(PictureOpcodes, APictureThatCannotBeShownIsOneLineAtItsInstruction) {
    folder.Write("bad.png", std::string_view("not a picture"));
    const testsupport::CodeWithLines code = testsupport::BytesWithLines(
        "LoadSingleTexture 0, \"missing.png\"\nLoadSingleTexture 1, \"bad.png\"\nYield\n", "ch.vns");
    folder.Write("scenario/t.bin", code.code);
    folder.Write("scenario/t.bin.lines", code.lines);
    folder.OpenLog();
    CVCPUNovel& machine = novel.GetMachine();
    machine.SetCode(CVirtualCode::Create("scenario\\t.bin"));
    machine.JumpTo(0);
    testsupport::RunSlice(machine);
    EXPECT_EQ(
        folder.Log(),
        "CVCPUNovel :: LoadSingleTexture in [scenario\\t.bin] at 0 (ch.vns:1): ファイル[missing.png]の読み込みに失敗\n"
        "CVCPUNovel :: LoadSingleTexture in [scenario\\t.bin] at 12 (ch.vns:2): Picture bad.png cannot be shown "
        "(not an image this game can decode)\n");
    EXPECT_TRUE(novel.GetRenderSources().singleTextures.GetSource(0)->fileName.empty());
    testsupport::ResetNovelMachine();
}

// A scenario that uses a source, renderer or buffer the set-up scripts never made, or gives a source
// to a renderer that takes none: each instruction logs its mnemonic and the id, and the picture renderer pointed at a missing source draws nothing.
// Drawn, it would take the rectangle the picture before it left in the device, untextured: a white
// box.
TEST_F(PictureOpcodes, IdsNoScriptMadeAreLoggedAndDrawNothing) {
    folder.OpenLog();
    testsupport::WriteTga("tall.tga", 24, 42, [](int, int) { return 0xFF00FF00u; });
    CSingleTextureRenderer* shown = novel.GetRenderers().CreateSingleTextureRenderer(6);
    shown->SetRenderSourceManager(&novel.GetRenderSources());
    novel.GetRenderers().CreateRenderBufferRenderer(7)->SetRenderSourceManager(&novel.GetRenderSources());
    novel.GetRenderers().CreateAtmosphericPolygonRenderer(8)->SetRenderSourceManager(&novel.GetRenderSources());
    testsupport::RunNovel(R"(
        LoadSingleTexture 0, "tall.tga"
        SetSource 6, 0
        SetPosition 6, 100, 100, 0
        SetRendering 6, 1
        LoadSingleTexture 3, "a.tga"
        SetSource 5, 3
        SetPosition 5, 400, 300, 0
        SetRegistTable 5, 1
        SetRendering 5, 1
        SetPosition 99, 1, 2, 3
        SwapSingleTexture 0, 2
        SetTextBufferString 7, "lost", 0
        SetSource 7, 0
        SetSource 8, 0
    )");
    const std::string log = folder.Log();
    for (const char* line : {
             "CVCPUNovel :: LoadSingleTexture in [test.bin] at 56: no picture source 3 (no script made one); "
             "the instruction does nothing\n",
             ":: SetSource in [test.bin] at 68: no picture source 3 for renderer 5 (",
             ":: SetPosition in [test.bin] at 124: no renderer 99 (",
             ":: SwapSingleTexture in [test.bin] at 144: no picture source 2 (",
             ":: SetTextBufferString in [test.bin] at 156: no text buffer 7 (",
             ":: SetSource in [test.bin] at 172: no render buffer 0 for renderer 7 (",
             // A polygon draws no source at all, whatever the tables hold.
             ":: SetSource in [test.bin] at 184: renderer 8 takes no source (its kind draws none); the "
             "instruction does nothing\n",
         }) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\nlog:\n" << log;
    }
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 7) << log;  // nothing for the ids that exist
    EXPECT_EQ(novel.GetRenderSources().singleTextures.GetSource(0)->fileName, "tall.tga");
    std::vector<DWORD> frame = device.Frame([&] { novel.GetRenderers().RenderAll(); });
    EXPECT_EQ(testsupport::Pixel(frame, 100, 100), 0x00FF00u);
    EXPECT_EQ(testsupport::Pixel(frame, 400, 300), 0u);
}

// The kinds that look their source up when they draw (a part of a sheet, a mesh, a Puppet model) keep a
// source number their table lacks, with one line, and save it; a renderer loaded from the record has it.
TEST_F(PictureOpcodes, SourcePastTheTableIsKeptAndSavedByTheKindsThatLookItUpAtDrawing) {
    folder.OpenLog();
    CRendererManager& renderers = novel.GetRenderers();
    CRendererManager fresh;
    const std::pair<IRenderer*, IRenderer*> kinds[] = {
        {renderers.CreateTexturePartRenderer(9), fresh.CreateTexturePartRenderer(9)},
        {renderers.CreateMeshRenderer(10), fresh.CreateMeshRenderer(10)},
        {renderers.CreatePuppetRenderer(11), fresh.CreatePuppetRenderer(11)},
    };
    for (const auto& [renderer, loaded] : kinds) renderer->SetRenderSourceManager(&novel.GetRenderSources());
    testsupport::RunNovel("SetSource 9, 7\n SetSource 10, 7\n SetSource 11, 7");
    const std::string log = folder.Log();
    for (const char* what :
         {"parts source 7 for renderer 9", "mesh source 7 for renderer 10", "Puppet model source 7 for renderer 11"}) {
        EXPECT_NE(log.find(std::string(what) + " (no script made one); the renderer keeps the number and draws "
                                               "nothing from it\n"),
                  std::string::npos)
            << what << "\nlog:\n"
            << log;
    }
    for (const auto& [renderer, loaded] : kinds) {
        RenderSource::OStream out;
        renderer->Save(out);
        RenderSource::IStream in;
        in.Attach(out.GetData(), out.GetSize());
        loaded->Load(in, 0);
        EXPECT_EQ(loaded->GetSource(), 7u);
    }
}

TEST_F(PictureOpcodes, OnlyFlagOneTurnsDrawingOn) {
    struct Case {
        uint32_t flag;
        bool rendering;
    };
    for (const Case& c : {Case{1, true}, Case{2, false}, Case{0, false}}) {
        testsupport::RunNovel("SetRendering 5, 1\n SetRendering 5, " + std::to_string(c.flag));
        EXPECT_EQ(picture->IsRendering(), c.rendering) << c.flag;
    }
}

TEST_F(PictureOpcodes, TextBufferOpcodesSetClearAndReveal) {
    const char* const gothic = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e";
    novel.GetTextBuffers().CreateStringRenderTexture(16, gothic, 256, 128, 16, 20, 0, true);
    CStringRenderTexture* b = novel.GetTextBuffers().Get(0);
    testsupport::RunNovel(R"(
        SetTextBufferString 0, "ABCD", 0
        SetTextBufferRenderingCharCnt 0, 2
        AddTextBufferRenderingCharCnt 0
        SetTextBufferString 7, "lost", 0
        AddTextBufferRenderingCharCnt 7
    )");
    EXPECT_EQ(b->GetText(), "ABCD");
    EXPECT_EQ(b->GetCharCount(), 4u);
    EXPECT_EQ(b->GetRenderingCharCount(), 3u);
    testsupport::RunNovel("SetTextBufferAllRendering 0");
    EXPECT_EQ(b->GetRenderingCharCount(), CStringRenderTexture::kAll);
    // Wrap word 1: the word-wrap manager breaks a line longer than its width.
    novel.SetWordWrap(2, 0, false);
    testsupport::RunNovel(R"(SetTextBufferString 0, "ABCDEFGH", 1)");
    EXPECT_NE(b->GetText().find('\n'), std::string::npos);
    testsupport::RunNovel(R"(SetTextBufferString 0, "ABCDEFGH", 9)");
    EXPECT_EQ(b->GetText(), "");
    testsupport::RunNovel(R"(SetTextBufferString 0, "AB", 0
        ClearTextBuffer 0)");
    EXPECT_EQ(b->GetCharCount(), 0u);
}

}  // namespace

// The engine's device on the Direct3D 9 stand-in: display-mode choice, format choice, the
// lost-device state machine with its event lists, resources across a reset, display changes, the
// full-screen adjuster's factor and bars, and the resource makers at a full table.
#include <gtest/gtest.h>

#include <d3d9/testhooks.h>

#include <cstring>
#include <vector>

#include "engine/app/USWindow.h"
#include "engine/device/AppDeviceInfo.h"
#include "engine/device/D3DDevice.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/ResolutionAdjuster.h"
#include "engine/resources/Mesh.h"
#include "engine/resources/Surface.h"
#include "engine/resources/Texture.h"
#include "engine/resources/ZBuffer.h"
#include "support/EngineDevice.h"
#include "support/RenderDevice.h"
#include "support/ScratchDir.h"

namespace {

D3DDISPLAYMODE Mode(UINT w, UINT h) { return D3DDISPLAYMODE{w, h, 60, D3DFMT_X8R8G8B8}; }

// The expected sizes trace the rule in the name: 1000 x 700 takes 1024 x 768, the smallest mode
// covering both sides; 1100 x 700 skips 1024 (too narrow) for 1280 x 720; 1280 x 800 is too tall
// for 1280 x 720 and gets 1920 x 1080; 2560 x 1440 is covered by nothing and falls back to the
// largest below, 1920 x 1080.
TEST(DisplayModeTest, FindDisplayModeTakesTheSmallestCoveringElseTheLargestBelow) {
    // 1280 x 720 appears twice on purpose, so that the size check below can show duplicates are
    // merged.
    std::vector<D3DDISPLAYMODE> modes = {Mode(1024, 768), Mode(800, 600), Mode(1280, 720), Mode(1920, 1080),
                                         Mode(1280, 720)};
    // The hook keeps the address of this local vector, so it is set back to nullptr before the
    // test returns.
    d3d9test::SetDisplayModes(&modes);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    CAdapterInfo adapter;
    // Enumerate reads the adapter's modes through the hook, so FindDisplayMode below sees only the
    // sizes listed above.
    adapter.Enumerate(d3d);
    struct Case {
        UINT w, h;
        UINT expectW, expectH;  // 0 x 0: none.
    };
    for (const Case& c : {Case{800, 600, 800, 600}, Case{1000, 700, 1024, 768}, Case{1100, 700, 1280, 720},
                          Case{1280, 800, 1920, 1080}, Case{2560, 1440, 1920, 1080}, Case{640, 480, 800, 600}}) {
        const CUSDisplayModeInfo* found = adapter.FindDisplayMode(c.w, c.h, D3DFMT_X8R8G8B8);
        ASSERT_NE(found, nullptr) << c.w << "x" << c.h;
        UINT w, h;
        found->GetSize(&w, &h);
        EXPECT_EQ(w, c.expectW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.expectH) << c.w << "x" << c.h;
    }
    // Duplicates are listed once; another format finds nothing.
    EXPECT_EQ(adapter.GetModes().size(), 4u * 2);  // X8R8G8B8 and R5G6B5 share the hook's sizes.
    // A8R8G8B8 is not among the formats the hook reports, so no mode matches even at a listed
    // size.
    EXPECT_EQ(adapter.FindDisplayMode(800, 600, D3DFMT_A8R8G8B8), nullptr);
    d3d->Release();
    d3d9test::SetDisplayModes(nullptr);
}

// A device on a window of the dummy video driver.
class DeviceTest : public ::testing::Test {
protected:
    void Start(UINT fullWidth, UINT fullHeight) {
        ASSERT_TRUE(testsupport::StartEngineDevice(window_.Handle(), fullWidth, fullHeight));
    }
    // Display modes are cleared before the device goes, because tests hand the hook local vectors
    // that no longer exist at teardown.
    void TearDown() override {
        d3d9test::SetDisplayModes(nullptr);
        ReleaseDirect3D();
    }
    testsupport::GameWindow window_{"DeviceTestWindow"};
};

// Globals bumped by the lost and reset callbacks; each test that reads them sets them to zero
// first, since they outlive a single test.
int g_lost = 0, g_reset = 0;

// Loss is forced inside a frame so that EndFrame is where it is noticed; two failing BeginFrame
// calls then show the lost list runs once per loss, not once per call.
TEST_F(DeviceTest, LostDeviceRunsEachListOnceAndRebuildsRenderTargets) {
    Start(800, 600);
    g_lost = g_reset = 0;
    AddDeviceLostCallback([] { ++g_lost; });
    AddDeviceResetCallback([] { ++g_reset; });
    TextureHandle target, managed;
    // The last argument picks the kind: 1 gives the render target that GetKind reports as 1 after
    // the reset, 0 the texture expected to survive the reset untouched.
    ASSERT_TRUE(CreateTexture(&target, D3DFMT_A8R8G8B8, 64, 32, 1));
    ASSERT_TRUE(CreateTexture(&managed, D3DFMT_A8R8G8B8, 16, 16, 0));
    // The raw texture is kept to prove, at the end, that the reset did not recreate it.
    IDirect3DTexture9* managedBefore = GetTexture(managed)->GetD3DTexture();

    ASSERT_GE(BeginFrame(), 0);
    d3d9test::ForceDeviceLost(GetD3DDevice());
    EndFrame();
    EXPECT_EQ(GetDeviceState(), static_cast<DWORD>(kDeviceLost));
    EXPECT_EQ(BeginFrame(), D3DERR_DEVICELOST);
    EXPECT_EQ(BeginFrame(), D3DERR_DEVICELOST);
    EXPECT_EQ(g_lost, 1);
    EXPECT_EQ(g_reset, 0);
    // A handle resolving to a null Direct3D texture is how the test sees the target was let go
    // while the device is lost.
    EXPECT_EQ(GetTexture(target)->GetD3DTexture(), nullptr);  // Released so that Reset can succeed.

    // With focus back, the next BeginFrame resets the device, runs the reset list once and
    // rebuilds the target at its old 64 x 32 size and kind.
    d3d9test::RestoreFocus(GetD3DDevice());
    ASSERT_GE(BeginFrame(), 0);
    EndFrame();
    EXPECT_EQ(g_lost, 1);
    EXPECT_EQ(g_reset, 1);
    EXPECT_EQ(GetDeviceState(), static_cast<DWORD>(kDeviceReady));
    CUSDefoTexture* rebuilt = GetTexture(target);
    ASSERT_NE(rebuilt->GetD3DTexture(), nullptr);
    UINT w, h;
    rebuilt->GetSize(&w, &h);
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 32u);
    EXPECT_EQ(rebuilt->GetKind(), 1u);
    EXPECT_EQ(GetTexture(managed)->GetD3DTexture(), managedBefore);
}

// A target created while lost holds a Direct3D resource again, which the first Reset may meet; the
// test allows one failed BeginFrame before the device must be ready.
TEST_F(DeviceTest, RenderTargetMadeWhileLostDoesNotKeepTheDeviceLost) {
    Start(800, 600);
    ASSERT_GE(BeginFrame(), 0);
    d3d9test::ForceDeviceLost(GetD3DDevice());
    EndFrame();
    EXPECT_EQ(BeginFrame(), D3DERR_DEVICELOST);
    TextureHandle target;  // a scene that starts while the device is lost makes its target
    ASSERT_TRUE(CreateTexture(&target, D3DFMT_A8R8G8B8, 64, 32, 1));

    d3d9test::RestoreFocus(GetD3DDevice());
    HRESULT hr = BeginFrame();
    if (hr < 0) hr = BeginFrame();  // the first Reset meets the new target and lets it go
    ASSERT_GE(hr, 0);
    EndFrame();
    EXPECT_EQ(GetDeviceState(), static_cast<DWORD>(kDeviceReady));
    EXPECT_NE(GetTexture(target)->GetD3DTexture(), nullptr);
}

TEST_F(DeviceTest, DisplayChangeToFullScreenAndBackRestoresTheClientArea) {
    std::vector<D3DDISPLAYMODE> modes = {Mode(1024, 768), Mode(800, 600)};
    d3d9test::SetDisplayModes(&modes);
    Start(1024, 768);
    // Going full screen here gives a back buffer 1024 wide, the full-screen width passed to Start.
    ASSERT_GE(ChangeDisplayMode(0xFFFFFFFF, 0xFFFFFFFF, false), 0);
    EXPECT_FALSE(IsDeviceWindowed());
    EXPECT_EQ(GetCurrentPresentParameters().BackBufferWidth, 1024u);
    // Back to a window at 800 x 600: the window's client area must come back to exactly that size,
    // not keep the full-screen one.
    ASSERT_GE(ChangeDisplayMode(800, 600, true), 0);
    EXPECT_TRUE(IsDeviceWindowed());
    RECT client;
    ASSERT_TRUE(GetClientRect(window_.Handle(), &client));
    EXPECT_EQ(client.right - client.left, 800);
    EXPECT_EQ(client.bottom - client.top, 600);
}

TEST_F(DeviceTest, AdjusterScalesByOneFactorAndCentres) {
    struct Case {
        UINT w, h;
        // Offsets default to zero and scaling to false, so each case names only what differs.
        float scale, offsetX = 0, offsetY = 0;
        bool scaling = false;
    };
    for (const Case& c : {Case{.w = 1024, .h = 768, .scale = 1.28f, .scaling = true},
                          Case{.w = 1280, .h = 720, .scale = 1.2f, .offsetX = 160, .scaling = true},
                          Case{.w = 800, .h = 600, .scale = 1.0f},
                          Case{.w = 1920, .h = 1080, .scale = 1.8f, .offsetX = 240, .scaling = true}}) {
        std::vector<D3DDISPLAYMODE> modes = {Mode(c.w, c.h)};
        d3d9test::SetDisplayModes(&modes);
        // Each case starts its own device at its mode size and releases it at the end of the loop
        // body, before the next size is set.
        Start(c.w, c.h);
        USResolutionAdjuster adjuster;
        adjuster.Setup();
        EXPECT_FLOAT_EQ(adjuster.GetScale(), c.scale) << c.w;
        EXPECT_FLOAT_EQ(adjuster.GetOffsetX(), c.offsetX) << c.w;
        EXPECT_FLOAT_EQ(adjuster.GetOffsetY(), c.offsetY) << c.w;
        EXPECT_EQ(adjuster.IsScaling(), c.scaling) << c.w;
        // The adjuster's resources are released while the device still exists.
        adjuster.ReleaseResources();
        ReleaseDirect3D();
    }
}

}  // namespace

namespace {

TEST_F(DeviceTest, FullScreenFrameIsScaledByOneFactorAndCentredWithBars) {
    std::vector<D3DDISPLAYMODE> modes = {Mode(1920, 1080)};
    d3d9test::SetDisplayModes(&modes);
    Start(1920, 1080);
    ASSERT_GE(ChangeDisplayMode(0xFFFFFFFF, 0xFFFFFFFF, false), 0);
    USResolutionAdjuster adjuster;
    // The adjuster's quad is made before Setup so that Setup finds a mesh to draw the scaled frame
    // with.
    ASSERT_TRUE(CreateQuadMesh(&adjuster.Quad(), D3DFVF_XYZ | D3DFVF_TEX1));
    adjuster.Setup();
    ASSERT_TRUE(adjuster.IsScaling());

    ASSERT_GE(BeginFrame(), 0);
    // Between BeginRender and EndRender the game draws at 800 x 600; EndRender puts that image on
    // the real back buffer at the adjuster's factor and offset.
    adjuster.BeginRender();
    // The game draws its whole 800 x 600 screen white.
    GetD3DDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    adjuster.EndRender();
    EndFrame();

    std::vector<DWORD> pixels;
    UINT w = 0, h = 0;
    ASSERT_TRUE(d3d9test::ReadPresentedFrame(GetD3DDevice(), pixels, w, h));
    ASSERT_EQ(w, 1920u);
    ASSERT_EQ(h, 1080u);
    // 1.8 x 800 = 1440 wide, bars of 240 on both sides, no bars above or below.
    for (UINT y : {0u, 540u, 1079u}) {
        // The probes sit on both sides of each edge: 239 and 1680 are the last and first bar
        // columns, 240 and 1679 the first and last image columns.
        for (UINT x : {0u, 239u, 1680u, 1919u}) EXPECT_EQ(pixels[y * w + x] & 0xFFFFFF, 0u) << x << "," << y;
        for (UINT x : {240u, 960u, 1679u}) EXPECT_EQ(pixels[y * w + x] & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
    }
    adjuster.ReleaseResources();
}

// The saved file is a 36-byte head plus the raw vertex and index data: 4 vertices of 5 floats are
// 80 bytes and 6 indices 12, so 128 bytes in all.
TEST_F(DeviceTest, MeshFilesRoundTripAndBadFilesAreRefused) {
    Start(800, 600);
    ScratchDir dir;
    CUSMesh mesh;
    ASSERT_GE(mesh.CreateFVF(2, 4, D3DXMESH_MANAGED, D3DFVF_XYZ | D3DFVF_TEX1), 0);
    const float vertices[4][5] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 1, 0, 1, 1}};
    const WORD indices[6] = {0, 1, 2, 2, 1, 3};
    void* data = nullptr;
    ASSERT_GE(mesh.GetD3DXMesh()->LockVertexBuffer(0, &data), 0);
    std::memcpy(data, vertices, sizeof vertices);
    mesh.GetD3DXMesh()->UnlockVertexBuffer();
    ASSERT_GE(mesh.GetD3DXMesh()->LockIndexBuffer(0, &data), 0);
    std::memcpy(data, indices, sizeof indices);
    mesh.GetD3DXMesh()->UnlockIndexBuffer();
    ASSERT_GE(mesh.SaveFile("quad.mesh"), 0);

    std::string bytes = dir.Read("quad.mesh");
    ASSERT_EQ(bytes.size(), 36u + sizeof vertices + sizeof indices);
    // Bytes 20 to 23 of the head are expected to be written as zeros.
    EXPECT_EQ(bytes.substr(20, 4), std::string(4, '\0'));  // The reserved head field.
    CUSMesh loaded;
    ASSERT_GE(loaded.LoadFile("quad.mesh"), 0);
    ID3DXMesh* m = loaded.GetD3DXMesh();
    EXPECT_EQ(m->GetNumVertices(), 4u);
    EXPECT_EQ(m->GetNumFaces(), 2u);
    EXPECT_EQ(m->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_TEX1));
    ASSERT_GE(m->LockVertexBuffer(0, &data), 0);
    EXPECT_EQ(std::memcmp(data, vertices, sizeof vertices), 0);
    m->UnlockVertexBuffer();
    ASSERT_GE(m->LockIndexBuffer(0, &data), 0);
    EXPECT_EQ(std::memcmp(data, indices, sizeof indices), 0);
    m->UnlockIndexBuffer();

    // Wrong version, wrong magic, a cut file, zero counts, indices that are not whole triangles.
    std::string version11 = bytes;
    // Byte 16 is the version; 11 is enough to be refused.
    version11[16] = 11;
    std::string magic = bytes;
    magic[0] = 'X';
    std::string zero = bytes;
    // Zeroing bytes 24 to 27 gives the zero-count case.
    std::memset(&zero[24], 0, 4);
    std::string partial = bytes;
    // 5 is the index count here: five indices are not a whole number of triangles.
    partial[28] = 5;
    // The log is opened so that each refusal can be checked to name the file it refused.
    dir.OpenLog();
    for (const auto& [name, content] :
         std::vector<std::pair<std::string, std::string>>{{"v11.mesh", version11}, {"magic.mesh", magic},
                                                          {"cut.mesh", bytes.substr(0, bytes.size() - 3)},
                                                          {"zero.mesh", zero}, {"partial.mesh", partial},
                                                          {"head.mesh", bytes.substr(0, 20)}}) {
        dir.Write(name, content);
        MeshHandle handle;
        // A refused file answers false and leaves the handle null, not half-made.
        EXPECT_FALSE(CreateMeshFromFile(&handle, name.c_str())) << name;
        EXPECT_TRUE(handle.IsNull()) << name;
        EXPECT_NE(dir.Log().find(name), std::string::npos) << name;
    }
}

// A maker of the engine whose table is full makes nothing, whatever it loaded first: it answers false and
// leaves no handle, and makes once a slot is free. Each case makes one object into the table it limits.
template <class Manager, class HandleT>
void ExpectNothingMadeWhenFull(const char* what, Manager& table, bool (*make)(HandleT*)) {
    SCOPED_TRACE(what);
    const std::uint32_t held = table.GetCount();
    // Limiting the slots to the count already held makes the table full without filling it.
    table.SetSlotsForTest(held);
    // The handle starts non-null so the test can see the failing maker clears it.
    HandleT refused(0x10001);
    EXPECT_FALSE(make(&refused));
    EXPECT_TRUE(refused.IsNull());
    EXPECT_EQ(table.GetCount(), held);
    table.SetSlotsForTest(held + 1);
    HandleT made;
    EXPECT_TRUE(make(&made));
    EXPECT_NE(table.Get(made), nullptr);
    table.Release(made);
    // The full size is put back so that later makers in the same test find room.
    table.SetSlotsForTest(Manager::kSlots);
}

TEST_F(DeviceTest, MakersMakeNothingIntoAFullTable) {
    Start(800, 600);
    ScratchDir dir;
    // The image makers load this file first, so the full-table case is reached only after a
    // successful read.
    testsupport::WriteTga("p.tga", 4, 4, [](int, int) { return 0xFF336699u; });
    ExpectNothingMadeWhenFull<TextureManager, TextureHandle>(
        "texture", GetTextureManager(), [](TextureHandle* h) { return CreateTexture(h, D3DFMT_A8R8G8B8, 8, 8, 0); });
    ExpectNothingMadeWhenFull<TextureManager, TextureHandle>(
        "texture from an image", GetTextureManager(),
        [](TextureHandle* h) { return CreateTextureFromImage(h, "p.tga", D3DFMT_A8R8G8B8); });
    ExpectNothingMadeWhenFull<SurfaceManager, SurfaceHandle>(
        "surface", GetSurfaceManager(), [](SurfaceHandle* h) { return CreateSurface(h, 8, 8, D3DFMT_X8R8G8B8); });
    ExpectNothingMadeWhenFull<SurfaceManager, SurfaceHandle>(
        "surface from an image", GetSurfaceManager(),
        [](SurfaceHandle* h) { return CreateSurfaceFromFile(h, "p.tga", D3DFMT_X8R8G8B8); });
    ExpectNothingMadeWhenFull<ZBufferManager, ZBufferHandle>("depth buffer", GetZBufferManager(),
                                                             [](ZBufferHandle* h) { return CreateZBuffer(h, 8, 8); });
    ExpectNothingMadeWhenFull<MeshManager, MeshHandle>("mesh", GetMeshManager(),
                                                       [](MeshHandle* h) { return CreateQuadMesh(h, D3DFVF_XYZ); });
}

}  // namespace

namespace {

// Field order matches D3DFVF_XYZ | D3DFVF_DIFFUSE: position, then one packed colour.
struct ColourVertex {
    float x, y, z;
    DWORD colour;
};

// A process of two layers that draws layer 0, then layer 1, each in key order, in screen pixels.
class TwoLayerProcess : public CBaseAppRenderProcess {
public:
    void Setup() override {
        GetRenderObjectTable()->AddLayer(4);
        GetRenderObjectTable()->AddLayer(4);
        CBaseAppRenderProcess::Setup();
        ReserveQueue();
        // Left 0, right 800, bottom 600, top 0: y grows downward, so vertex coordinates are screen
        // pixels.
        projection_.SetOrthoOffCenterLH(0, 800, 600, 0, 0, 1);
    }
    // View is identity and blending on; layers are sorted and drawn in order 0 then 1, so anything
    // in layer 1 lands over layer 0.
    void Render() override {
        projection_.Apply();
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        GetD3DDevice()->SetTransform(D3DTS_VIEW, &identity);
        CaptureViewProjection();
        GetD3DDevice()->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        for (std::uint32_t layer : {0u, 1u}) {
            SortLayer(layer);
            DrawFromHighestKey();
        }
    }

private:
    CUSOrthoProjection projection_;
};

// A render object drawing a screen rectangle of one colour from caller memory.
struct Rect {
    ColourVertex vertices[4];
    WORD indices[6] = {0, 1, 2, 2, 1, 3};
    RenderObjectHandle handle;
    Rect(float l, float t, float r, float b, DWORD colour, std::uint32_t blend) {
        // Pixel centres lie on integer coordinates: corners at -0.5 cover whole pixels.
        vertices[0] = {l - 0.5f, t - 0.5f, 0.5f, colour};
        vertices[1] = {r - 0.5f, t - 0.5f, 0.5f, colour};
        vertices[2] = {l - 0.5f, b - 0.5f, 0.5f, colour};
        vertices[3] = {r - 0.5f, b - 0.5f, 0.5f, colour};
        // Create fills handle; the object is what the table's Add calls in the test refer to by
        // it.
        RenderSystem::CBaseRenderObject* o = RenderSystem::CBaseRenderObject::Create(&handle);
        auto model = std::make_unique<RenderSystem::CRenderMemoryMesh>();
        model->vertices = vertices;
        model->fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
        model->vertexCount = 4;
        model->indices = indices;
        model->primitiveCount = 2;
        o->SetModel(std::move(model));
        o->AddElement(1);  // No depth test, no depth write.
        // 0 selects the normal blend record and 1 the additive one, as used by the squares in the
        // test below.
        o->blendState = blend;
    }
};

TEST_F(DeviceTest, LayersDrawInOrderWithTheirBlendRecords) {
    Start(800, 600);
    TwoLayerProcess process;
    process.GetRenderObjectTable()->Select();
    process.Setup();
    process.GetRenderObjectTable()->Deselect();
    RenderSystem::CRenderingManager::GetInstance()->PushProcess(&process);

    // Layer 1 (drawn last) holds a half-transparent blue square added before the red one of
    // layer 0; the green square uses the additive record.
    Rect blue(10, 10, 30, 30, 0x800000FF, 0), red(0, 0, 20, 20, 0xFFFF0000, 0), green(25, 0, 35, 20, 0xFF00FF00, 1);
    // Processes are updated before objects are added, so the added objects are in the table when
    // RenderProcesses draws.
    RenderSystem::CRenderingManager::GetInstance()->UpdateProcesses();
    RenderObjectTable* table = process.GetRenderObjectTable();
    // Blue goes in before red, yet red is drawn first because its layer is 0.
    table->Add(1, blue.handle);
    table->Add(0, red.handle);
    table->Add(1, green.handle);
    ASSERT_GE(BeginFrame(), 0);
    RenderSystem::CRenderingManager::GetInstance()->RenderProcesses();
    EndFrame();
    RenderSystem::CRenderingManager::GetInstance()->PopProcess();

    std::vector<DWORD> pixels;
    UINT w = 0, h = 0;
    ASSERT_TRUE(d3d9test::ReadPresentedFrame(GetD3DDevice(), pixels, w, h));
    auto at = [&](UINT x, UINT y) { return pixels[y * w + x] & 0xFFFFFF; };
    EXPECT_EQ(at(5, 5), 0xFF0000u);               // Red alone.
    // With alpha 0x80, red keeps 255 x 127 / 255 = 0x7F and blue adds 255 x 128 / 255 = 0x80.
    EXPECT_EQ(at(15, 15) >> 16, 0x7Fu);           // Blue over red: half of each.
    EXPECT_EQ(at(15, 15) & 0xFF, 0x80u);
    // Equal keys: the green square, added last, is drawn first; blue then covers it by half.
    EXPECT_EQ(at(27, 15), 0x007F80u);
    EXPECT_EQ(at(32, 5), 0x00FF00u);              // Green added onto black.
    EXPECT_EQ(at(20, 20) & 0xFF0000, 0u);         // The red square ends at 19.
    // Outside every square the cleared frame stays black.
    EXPECT_EQ(at(40, 40), 0u);
    // Render objects are released here, while the Rect objects holding their vertex data are still
    // in scope.
    GetRenderObjectManager().ReleaseAll();
}

}  // namespace

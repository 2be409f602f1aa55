// The software device: resources, states with Direct3D's defaults, render targets, Reset and the
// lost-device emulation. Its recorded commands run in commands.cpp; Present is in present.cpp.
#include "device.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "direct3d.h"
#include "raster.h"

namespace d3d9 {
namespace {

// Identity matrix. It is the default for world, view and projection, and it is what GetTransform
// reports for transform types the device does not keep.
constexpr D3DMATRIX kIdentity = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};

// Render states hold floats as their raw bit pattern in a DWORD, so point size is stored this way.
// memcpy copies the bits without aliasing problems; for example, 1.0f becomes 0x3F800000.
DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

}  // namespace

// Takes a reference on the Direct3D object so it outlives the device; the destructor releases it.
// If CreateSwapSurfaces fails, the constructor returns at once with no swap surfaces, no event
// observer and no default state, and the destructor copes with that because it checks backBuffer_
// and observer_ before using them.
Device::Device(Direct3D* d3d, HWND window, const D3DPRESENT_PARAMETERS& params)
    : d3d_(d3d),
      window_(window),
      params_(params),
      state_(std::make_unique<DrawState>()),
      rasterThreads_(RasterThreads()) {
    d3d_->AddRef();
    if (!CreateSwapSurfaces()) return;
    // The state is zeroed before ResetState because ResetState starts with UnbindAll, which hands
    // every bound pointer to Rebind; they must be null here rather than indeterminate.
    std::memset(state_.get(), 0, sizeof(DrawState));
    ResetState();
    // Registers this device as the context for window events; the destructor removes the observer
    // before any teardown.
    observer_ = win32::AddEventObserver(&Device::OnEvent, this);
    // Frames go to the window's own surface; SDL must not put a GL renderer behind it (a GL stack
    // costs CPU, memory and start-up time, and making one re-creates the window).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Runs only after the swap surfaces and default state exist. Reset calls it again after it
    // builds new swap surfaces.
    ApplyWindowMode();
}

// Teardown order matters. Pending and last frames are dropped and the observer is removed before
// state is unbound, so no event reaches a half-destroyed device. Bound objects are unbound only
// when swap surfaces were ever created. The Direct3D reference from the constructor goes last.
Device::~Device() {
    mirror_.Forget();
    pending_.Drop();
    last_.Drop();
    if (observer_) win32::RemoveEventObserver(observer_);
    if (backBuffer_) UnbindAll();
    ReleaseSwapSurfaces();
    d3d_->Release();
}

// No interface is reachable through QueryInterface: the out pointer is nulled when given, and the
// call always fails.
HRESULT Device::QueryInterface(REFIID, void** object) {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
}

ULONG Device::AddRef() { return ++refs_; }

// The object deletes itself when the count reaches zero; the returned value is read before the
// delete, so it stays valid.
ULONG Device::Release() {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

// Only D3DPOOL_DEFAULT objects are counted. Reset refuses to run while this count is above zero.
void Device::ObjectCreated(D3DPOOL pool) {
    if (pool == D3DPOOL_DEFAULT) ++defaultObjects_;
}

void Device::ObjectReleased(D3DPOOL pool) {
    if (pool == D3DPOOL_DEFAULT) --defaultObjects_;
}

// Fills in, in place, any parameters the caller left as zero; Reset later copies the filled-in set
// back to the caller. Windowed zero sizes come from the client area and are clamped to at least 1,
// so a client area of 1024x0 gives a 1024x1 back buffer. A full-screen request with a zero size
// fails at the format and size check.
bool Device::CreateSwapSurfaces() {
    if (params_.Windowed && (params_.BackBufferWidth == 0 || params_.BackBufferHeight == 0)) {
        // 800x600 is what remains if GetClientRect does not fill rc.
        RECT rc{0, 0, 800, 600};
        GetClientRect(window_, &rc);
        if (params_.BackBufferWidth == 0) params_.BackBufferWidth = UINT(std::max<LONG>(1, rc.right - rc.left));
        if (params_.BackBufferHeight == 0) params_.BackBufferHeight = UINT(std::max<LONG>(1, rc.bottom - rc.top));
    }
    // Windowed mode may leave the format unknown and gets X8R8G8B8; full screen must name a back
    // buffer format.
    if (params_.BackBufferFormat == D3DFMT_UNKNOWN && params_.Windowed) params_.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (!Direct3D::IsBackBufferFormat(params_.BackBufferFormat) || params_.BackBufferWidth == 0 ||
        params_.BackBufferHeight == 0)
        return false;
    if (params_.EnableAutoDepthStencil && !AcceptsFormat(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                                         params_.AutoDepthStencilFormat))
        return false;
    // A count of 0 means 1. Only one back buffer is ever built, whatever the count.
    if (params_.BackBufferCount == 0) params_.BackBufferCount = 1;
    D3DSURFACE_DESC desc{params_.BackBufferFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                         D3DMULTISAMPLE_NONE, 0, params_.BackBufferWidth, params_.BackBufferHeight};
    // The device keeps the surface through Bind instead of a public reference. ReleasePublic drops
    // the creation reference, so Reset's PublicCount check sees only references the application
    // took later.
    backBuffer_ = new Surface(this, desc, nullptr, false);
    backBuffer_->Bind();
    backBuffer_->ReleasePublic();
    // The depth surface reuses the back buffer's size; only the format and usage change.
    if (params_.EnableAutoDepthStencil) {
        desc.Format = params_.AutoDepthStencilFormat;
        desc.Usage = D3DUSAGE_DEPTHSTENCIL;
        autoDepth_ = new Surface(this, desc, nullptr, false);
        autoDepth_->Bind();
        autoDepth_->ReleasePublic();
    }
    return true;
}

// Drops the device's hold on both swap surfaces and nulls the pointers, so neither Reset nor the
// destructor can touch them again.
void Device::ReleaseSwapSurfaces() {
    if (backBuffer_) backBuffer_->Unbind();
    if (autoDepth_) autoDepth_->Unbind();
    backBuffer_ = autoDepth_ = nullptr;
}

// Every state slot that holds an object is rebound to null, which releases the device's hold on
// textures, targets, streams, indices, the declaration and both shaders. Reset calls this before
// ReleaseSwapSurfaces so no slot still points at the old back buffer or depth surface.
void Device::UnbindAll() {
    DrawState& s = *state_;
    for (Texture*& t : s.textures) Rebind<Texture>(t, nullptr);
    Rebind<Surface>(s.renderTarget, nullptr);
    Rebind<Surface>(s.depth, nullptr);
    for (VertexBuffer*& b : s.streams) Rebind<VertexBuffer>(b, nullptr);
    Rebind<IndexBuffer>(s.indices, nullptr);
    Rebind<VertexDeclaration>(s.declaration, nullptr);
    Rebind<VertexShader>(s.vertexShader, nullptr);
    Rebind<PixelShader>(s.pixelShader, nullptr);
}

// Direct3D's default state: what a new device has and what Reset brings back.
void Device::ResetState() {
    // Slots are emptied first; the render target and depth slots are bound again at the end.
    UnbindAll();
    DrawState& s = *state_;
    // Every render state starts at 0, and only the non-zero defaults follow.
    std::fill(std::begin(s.rs), std::end(s.rs), 0u);
    // Depth testing starts on only when the device owns an automatic depth surface.
    s.rs[D3DRS_ZENABLE] = params_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    s.rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    s.rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    s.rs[D3DRS_ZWRITEENABLE] = TRUE;
    s.rs[D3DRS_LASTPIXEL] = TRUE;
    s.rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    s.rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    s.rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    s.rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    s.rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    s.rs[D3DRS_STENCILMASK] = s.rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    s.rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    s.rs[D3DRS_CLIPPING] = TRUE;
    s.rs[D3DRS_LIGHTING] = TRUE;
    s.rs[D3DRS_COLORVERTEX] = TRUE;
    s.rs[D3DRS_DIFFUSEMATERIALSOURCE] = 1;
    s.rs[D3DRS_SPECULARMATERIALSOURCE] = 2;
    // Point size is a float state, so it is stored as its bit pattern.
    s.rs[D3DRS_POINTSIZE] = FloatBits(1.f);
    s.rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    s.rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    // All four colour channel bits are enabled for writing.
    s.rs[D3DRS_COLORWRITEENABLE] = 0xF;
    s.rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    s.rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
    s.rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    s.rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    s.rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    // Only stage 0 is active by default: it modulates its texture with the current colour and
    // passes the texture's alpha. Every later stage starts disabled. Each stage reads the
    // coordinate set of its own number, so stage 2 uses set 2.
    for (DWORD stage = 0; stage < kTextureStageCount; ++stage) {
        DWORD* t = s.tss[stage];
        std::fill(t, t + kTextureStageStateCount, 0u);
        t[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        t[D3DTSS_TEXCOORDINDEX] = stage;
    }
    // Every sampler wraps on all three axes and uses point filtering.
    for (auto& samp : s.samp) {
        std::fill(samp, samp + kSamplerStateCount, 0u);
        samp[D3DSAMP_ADDRESSU] = samp[D3DSAMP_ADDRESSV] = samp[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        samp[D3DSAMP_MAGFILTER] = samp[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        samp[D3DSAMP_MAXANISOTROPY] = 1;
    }
    s.world = s.view = s.proj = kIdentity;
    s.material = D3DMATERIAL9{};
    std::memset(s.streamOffset, 0, sizeof s.streamOffset);
    std::memset(s.streamStride, 0, sizeof s.streamStride);
    s.fvf = 0;
    std::memset(s.vsConst, 0, sizeof s.vsConst);
    std::memset(s.psConst, 0, sizeof s.psConst);
    // The target goes back to the back buffer, and depth goes to the automatic surface, which is
    // null when there is none. The viewport then covers the whole back buffer.
    Rebind(s.renderTarget, backBuffer_);
    Rebind(s.depth, autoDepth_);
    s.viewport = D3DVIEWPORT9{0, 0, params_.BackBufferWidth, params_.BackBufferHeight, 0.f, 1.f};
}

// Emulates losing focus. TestCooperativeLevel reports DEVICELOST until RestoreFocus is called,
// then DEVICENOTRESET until a Reset succeeds.
void Device::ForceLost() {
    lost_ = true;
    focus_ = false;
}

void Device::RestoreFocus() { focus_ = true; }

// Not lost gives D3D_OK. Lost with focus gives DEVICENOTRESET, meaning Reset may be called now.
// Lost without focus gives DEVICELOST.
HRESULT Device::TestCooperativeLevel() {
    if (!lost_) return D3D_OK;
    return focus_ ? D3DERR_DEVICENOTRESET : D3DERR_DEVICELOST;
}

HRESULT Device::GetDirect3D(IDirect3D9** d3d) {
    if (!d3d) return D3DERR_INVALIDCALL;
    *d3d = d3d_;
    // The caller receives a counted reference.
    d3d_->AddRef();
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) {
    if (!caps) return D3DERR_INVALIDCALL;
    Direct3D::FillCaps(*caps);
    return D3D_OK;
}

// Only swap chain 0 exists. Windowed devices report the adapter's mode. Full-screen devices report
// the back buffer's size and format with the requested refresh rate.
HRESULT Device::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
    if (swapChain != 0 || !mode) return D3DERR_INVALIDCALL;
    if (params_.Windowed) return d3d_->GetAdapterDisplayMode(0, mode);
    *mode = D3DDISPLAYMODE{params_.BackBufferWidth, params_.BackBufferHeight, params_.FullScreen_RefreshRateInHz,
                           params_.BackBufferFormat};
    return D3D_OK;
}

// Recorded work is flushed and the window and mirror are restored before the checks, so even a
// refused Reset leaves no pending frame.
HRESULT Device::Reset(D3DPRESENT_PARAMETERS* params) {
    if (!params) return D3DERR_INVALIDCALL;
    Flush();
    RestoreFromWindow();
    RestoreMirror();
    last_.Drop();
    scaled_.Forget();
    bool extraSwapReferences = backBuffer_->PublicCount() > 0 || (autoDepth_ && autoDepth_->PublicCount() > 0);
    // Reset is refused while any D3DPOOL_DEFAULT object is alive, while the application holds the
    // back buffer or depth surface, or while the device is lost without focus. A refusal marks the
    // device lost. For example, one live default-pool vertex buffer with focus returns
    // INVALIDCALL, and TestCooperativeLevel then reports DEVICENOTRESET.
    if (defaultObjects_ > 0 || extraSwapReferences || (lost_ && !focus_)) {
        lost_ = true;
        // lost_ is already true here, so the choice depends on focus alone.
        return lost_ && !focus_ ? D3DERR_DEVICELOST : D3DERR_INVALIDCALL;
    }
    // previous already holds the filled-in sizes and format from the last successful creation.
    D3DPRESENT_PARAMETERS previous = params_;
    UnbindAll();
    ReleaseSwapSurfaces();
    params_ = *params;
    // If the new parameters are rejected, the old swap surfaces are rebuilt from previous, and the
    // device stays lost with default state.
    if (!CreateSwapSurfaces()) {
        params_ = previous;
        CreateSwapSurfaces();
        ResetState();
        lost_ = true;
        return D3DERR_INVALIDCALL;
    }
    *params = params_;
    ResetState();
    lost_ = false;
    ApplyWindowMode();
    return D3D_OK;
}

// Index 0 is the only back buffer. The back buffer type is ignored. The caller receives a counted
// reference.
HRESULT Device::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) {
    if (swapChain != 0 || index != 0 || !surface) return D3DERR_INVALIDCALL;
    *surface = backBuffer_;
    backBuffer_->AddRef();
    return D3D_OK;
}

// Sizes run from 1 to 4096. Only the render-target and depth-stencil bits of usage are passed to
// the format check. Render-target textures need the default pool, and scratch textures take no
// usage. levels goes to Texture unchecked. The out pointer is null on every failure.
HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** texture, HANDLE*) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (width == 0 || height == 0 || width > 4096 || height > 4096) return D3DERR_INVALIDCALL;
    if (!AcceptsFormat(usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL), D3DRTYPE_TEXTURE, format))
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    if (pool == D3DPOOL_SCRATCH && usage) return D3DERR_INVALIDCALL;
    *texture = new Texture(this, width, height, levels, usage, format, pool);
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                   HANDLE*) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // Only a zero length is rejected. The FVF is stored in the description as given.
    if (length == 0) return D3DERR_INVALIDCALL;
    *buffer = new VertexBuffer(this, D3DVERTEXBUFFER_DESC{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool,
                                                          length, fvf});
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** buffer, HANDLE*) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // Index buffers must use 16- or 32-bit indices.
    if (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) return D3DERR_INVALIDCALL;
    *buffer = new IndexBuffer(this, D3DINDEXBUFFER_DESC{format, D3DRTYPE_INDEXBUFFER, usage, pool, length});
    return D3D_OK;
}

// Multisampling, quality and discard arguments are ignored. The surface is always single-sampled
// in the default pool.
HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE, DWORD, BOOL,
                                          IDirect3DSurface9** surface, HANDLE*) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || !AcceptsFormat(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, format))
        return D3DERR_INVALIDCALL;
    *surface = new Surface(this, D3DSURFACE_DESC{format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT,
                                                 D3DMULTISAMPLE_NONE, 0, width, height},
                           nullptr);
    return D3D_OK;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** surface, HANDLE*) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // Offscreen plain surfaces take no usage and may not use the managed pool.
    if (width == 0 || height == 0 || pool == D3DPOOL_MANAGED || !AcceptsFormat(0, D3DRTYPE_SURFACE, format))
        return D3DERR_INVALIDCALL;
    *surface = new Surface(this, D3DSURFACE_DESC{format, D3DRTYPE_SURFACE, 0, pool, D3DMULTISAMPLE_NONE, 0, width,
                                                 height},
                           nullptr);
    return D3D_OK;
}

// The source must be a render target, and the destination must be system memory of the same size
// and format. Validation comes before the lost check, so bad arguments give INVALIDCALL even on a
// lost device.
HRESULT Device::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) {
    auto* src = static_cast<Surface*>(renderTarget);
    auto* dst = static_cast<Surface*>(destination);
    if (!src || !dst || !(src->Desc().Usage & D3DUSAGE_RENDERTARGET) || dst->Desc().Pool != D3DPOOL_SYSTEMMEM ||
        src->Desc().Width != dst->Desc().Width || src->Desc().Height != dst->Desc().Height ||
        src->Desc().Format != dst->Desc().Format)
        return D3DERR_INVALIDCALL;
    if (lost_) return D3DERR_DEVICELOST;
    // Flushing runs the recorded draws so they land in the source before it is copied.
    Flush();
    if (src == backBuffer_) {
        RestoreFromWindow();
        RestoreMirror();
    }
    dst->Touch();
    // Each row uses its own surface's pitch and copies Width times Bpp bytes. A 640-wide X8R8G8B8
    // surface copies 2560 bytes per row, whatever padding either pitch has.
    for (UINT y = 0; y < src->Desc().Height; ++y)
        std::memcpy(dst->Bits() + size_t(y) * dst->Pitch(), src->Bits() + size_t(y) * src->Pitch(),
                    size_t(src->Desc().Width) * src->Bpp());
    return D3D_OK;
}

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    auto* s = static_cast<Surface*>(surface);
    // Only target 0 exists, and it cannot be unset with null.
    if (index != 0 || !s || !(s->Desc().Usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
    Rebind(state_->renderTarget, s);
    // Setting a target resets the viewport to the whole target, so a custom viewport must be set
    // afterwards.
    state_->viewport = D3DVIEWPORT9{0, 0, s->Desc().Width, s->Desc().Height, 0.f, 1.f};
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    if (index != 0 || !surface) return D3DERR_INVALIDCALL;
    *surface = state_->renderTarget;
    if (!*surface) return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    auto* s = static_cast<Surface*>(surface);
    // Null is allowed and unbinds depth.
    if (s && !(s->Desc().Usage & D3DUSAGE_DEPTHSTENCIL)) return D3DERR_INVALIDCALL;
    Rebind(state_->depth, s);
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = state_->depth;
    if (!*surface) return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return D3D_OK;
}

// Scenes are not tracked; draws work outside BeginScene/EndScene.
HRESULT Device::BeginScene() { return D3D_OK; }
HRESULT Device::EndScene() { return D3D_OK; }

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    switch (DWORD(state)) {
        case D3DTS_WORLD: state_->world = *matrix; return D3D_OK;
        case D3DTS_VIEW: state_->view = *matrix; return D3D_OK;
        case D3DTS_PROJECTION: state_->proj = *matrix; return D3D_OK;
        // Texture and other transform types are accepted and discarded, not stored.
        default: return D3D_OK;
    }
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    switch (DWORD(state)) {
        case D3DTS_WORLD: *matrix = state_->world; return D3D_OK;
        case D3DTS_VIEW: *matrix = state_->view; return D3D_OK;
        case D3DTS_PROJECTION: *matrix = state_->proj; return D3D_OK;
        default: *matrix = kIdentity; return D3D_OK;
    }
}

// The viewport must fit inside the current target. On an 800-wide target, X 100 with Width 700
// reaches 800 and is accepted; Width 701 is rejected. MinZ and MaxZ are stored unchecked.
HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport) {
    const Surface* rt = state_->renderTarget;
    if (!viewport || !rt || viewport->X + viewport->Width > rt->Desc().Width ||
        viewport->Y + viewport->Height > rt->Desc().Height)
        return D3DERR_INVALIDCALL;
    state_->viewport = *viewport;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = state_->viewport;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    state_->material = *material;
    return D3D_OK;
}

// The state index is bounds-checked; the value is stored unchecked.
HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (DWORD(state) >= kRenderStateCount) return D3DERR_INVALIDCALL;
    state_->rs[state] = value;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (DWORD(state) >= kRenderStateCount || !value) return D3DERR_INVALIDCALL;
    *value = state_->rs[state];
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (stage >= kSamplerCount) return D3DERR_INVALIDCALL;
    Rebind(state_->textures[stage], static_cast<Texture*>(texture));
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
    if (stage >= kSamplerCount || !texture) return D3DERR_INVALIDCALL;
    *texture = state_->textures[stage];
    // An empty stage returns null with D3D_OK. GetRenderTarget and GetDepthStencilSurface instead
    // return NOTFOUND when empty.
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= kTextureStageCount || DWORD(type) >= kTextureStageStateCount) return D3DERR_INVALIDCALL;
    state_->tss[stage][type] = value;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (stage >= kTextureStageCount || DWORD(type) >= kTextureStageStateCount || !value) return D3DERR_INVALIDCALL;
    *value = state_->tss[stage][type];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (sampler >= kSamplerCount || DWORD(type) >= kSamplerStateCount) return D3DERR_INVALIDCALL;
    state_->samp[sampler][type] = value;
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    if (sampler >= kSamplerCount || DWORD(type) >= kSamplerStateCount || !value) return D3DERR_INVALIDCALL;
    *value = state_->samp[sampler][type];
    return D3D_OK;
}

// Elements are read up to the terminator, whose stream is 0xFF; the terminator is not stored. A
// list longer than MAXD3DDECLLENGTH, any element on stream 2 or above, or a type past USHORT4N
// fails the whole call.
HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration) {
    if (!elements || !declaration) return D3DERR_INVALIDCALL;
    *declaration = nullptr;
    std::vector<D3DVERTEXELEMENT9> list;
    for (const D3DVERTEXELEMENT9* e = elements; e->Stream != 0xFF; ++e) {
        if (list.size() >= MAXD3DDECLLENGTH || e->Stream >= 2 || e->Type > D3DDECLTYPE_USHORT4N)
            return D3DERR_INVALIDCALL;
        list.push_back(*e);
    }
    *declaration = new VertexDeclaration(this, std::move(list));
    return D3D_OK;
}

// A declaration and an FVF never stay set together: binding a declaration, even null, clears the
// FVF, and SetFVF unbinds the declaration.
HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    Rebind(state_->declaration, static_cast<VertexDeclaration*>(declaration));
    state_->fvf = 0;
    return D3D_OK;
}

HRESULT Device::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) {
    if (!declaration) return D3DERR_INVALIDCALL;
    *declaration = state_->declaration;
    if (*declaration) (*declaration)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf) {
    Rebind<VertexDeclaration>(state_->declaration, nullptr);
    state_->fvf = fvf;
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf) {
    if (!fvf) return D3DERR_INVALIDCALL;
    *fvf = state_->fvf;
    return D3D_OK;
}

namespace {
// A shader object of the program in the token stream; a stream that cannot be parsed makes none, and
// the debug output says why under the name of the call.
template <class Shader, class Interface>
HRESULT CreateShader(Device* device, const DWORD* function, Interface** shader, const char* call) {
    if (!function || !shader) return D3DERR_INVALIDCALL;
    *shader = nullptr;
    ShaderProgram program;
    std::string error;
    // The shader kind picks the parse mode: pixel when Shader is PixelShader, vertex otherwise.
    if (!ParseShader(function, std::is_same_v<Shader, PixelShader>, program, error)) {
        // The message reads as the call name, a colon, then the parser's error.
        OutputDebugStringA((std::string(call) + ": " + error + "\n").c_str());
        return D3DERR_INVALIDCALL;
    }
    *shader = new Shader(device, std::move(program));
    return D3D_OK;
}
}  // namespace

HRESULT Device::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) {
    return CreateShader<VertexShader>(this, function, shader, "CreateVertexShader");
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* shader) {
    Rebind(state_->vertexShader, static_cast<VertexShader*>(shader));
    return D3D_OK;
}

HRESULT Device::GetVertexShader(IDirect3DVertexShader9** shader) {
    if (!shader) return D3DERR_INVALIDCALL;
    *shader = state_->vertexShader;
    if (*shader) (*shader)->AddRef();
    return D3D_OK;
}

// Each constant register is four floats, 16 bytes. For example, start 4 with count 2 copies 32
// bytes into registers 4 and 5. start + count may not pass the register count.
HRESULT Device::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
    if (!data || start + count > kVertexShaderConstCount) return D3DERR_INVALIDCALL;
    std::memcpy(state_->vsConst[start], data, size_t(count) * 16);
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
    // Offset and stride are stored unchecked, and a null buffer clears the slot.
    if (stream >= kStreamCount) return D3DERR_INVALIDCALL;
    Rebind(state_->streams[stream], static_cast<VertexBuffer*>(buffer));
    state_->streamOffset[stream] = offset;
    state_->streamStride[stream] = stride;
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* buffer) {
    Rebind(state_->indices, static_cast<IndexBuffer*>(buffer));
    return D3D_OK;
}

HRESULT Device::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
    return CreateShader<PixelShader>(this, function, shader, "CreatePixelShader");
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* shader) {
    Rebind(state_->pixelShader, static_cast<PixelShader*>(shader));
    return D3D_OK;
}

HRESULT Device::GetPixelShader(IDirect3DPixelShader9** shader) {
    if (!shader) return D3DERR_INVALIDCALL;
    *shader = state_->pixelShader;
    if (*shader) (*shader)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
    if (!data || start + count > kPixelShaderConstCount) return D3DERR_INVALIDCALL;
    std::memcpy(state_->psConst[start], data, size_t(count) * 16);
    return D3D_OK;
}

// The minimum vertex index is ignored. The index range check allows three indices per primitive
// from startIndex: 16-bit indices with startIndex 6 and 10 primitives need (6 + 30) * 2 = 72
// bytes. Null and 0 take the place of user vertices.
HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT, UINT numVertices, UINT startIndex,
                                     UINT primitiveCount) {
    IndexBuffer* ib = state_->indices;
    if (!ib) return D3DERR_INVALIDCALL;
    D3DINDEXBUFFER_DESC desc;
    ib->GetDesc(&desc);
    bool index32 = desc.Format == D3DFMT_INDEX32;
    size_t indexSize = index32 ? 4 : 2;
    if ((size_t(startIndex) + size_t(primitiveCount) * 3) * indexSize > ib->Data().size()) return D3DERR_INVALIDCALL;
    return Draw(type, baseVertex, numVertices, primitiveCount, ib->Data().data() + startIndex * indexSize, index32,
                nullptr, 0);
}

// The minimum vertex index is ignored. Indices and vertices come straight from the caller, with
// vertices spaced by the given stride.
HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT, UINT numVertices, UINT primitiveCount,
                                       const void* indices, D3DFORMAT indexFormat, const void* vertices, UINT stride) {
    if (!indices || !vertices || stride == 0 || (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    // An UP draw leaves stream 0 and the index buffer unset, as Direct3D does.
    Rebind<VertexBuffer>(state_->streams[0], nullptr);
    // Stream 0's offset and stride are cleared together with its buffer.
    state_->streamOffset[0] = state_->streamStride[0] = 0;
    Rebind<IndexBuffer>(state_->indices, nullptr);
    return Draw(type, 0, numVertices, primitiveCount, indices, indexFormat == D3DFMT_INDEX32,
                static_cast<const BYTE*>(vertices), stride);
}

}  // namespace d3d9

namespace d3d9test {
// These test hooks cast the interface straight to Device, so they hold only for devices made by
// this library.
void ForceDeviceLost(IDirect3DDevice9* device) { static_cast<d3d9::Device*>(device)->ForceLost(); }
void RestoreFocus(IDirect3DDevice9* device) { static_cast<d3d9::Device*>(device)->RestoreFocus(); }
bool ReadPresentedFrame(IDirect3DDevice9* device, std::vector<DWORD>& pixels, UINT& width, UINT& height) {
    return static_cast<d3d9::Device*>(device)->ReadPresentedFrame(pixels, width, height);
}
std::vector<RECT> SentRects(IDirect3DDevice9* device) { return static_cast<d3d9::Device*>(device)->SentRects(); }
bool RedrawnRects(IDirect3DDevice9* device, std::vector<RECT>& rects) {
    return static_cast<d3d9::Device*>(device)->RedrawnRects(rects);
}
void SetDrawWhole(IDirect3DDevice9* device, bool whole) { static_cast<d3d9::Device*>(device)->SetDrawWhole(whole); }
size_t VertexStageRuns(IDirect3DDevice9* device) { return static_cast<d3d9::Device*>(device)->VertexStageRuns(); }
}  // namespace d3d9test

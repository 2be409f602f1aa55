// Adapter 0 of the software device: identifier, display modes from SDL2 (or a list a test gives),
// format checks, capabilities and device creation.
#include "direct3d.h"

#include <SDL.h>

#include <cstring>
#include <mutex>

#include "d3d9/testhooks.h"
#include "device.h"
#include "formats.h"
#include "statesizes.h"
#include "win32/user.h"

namespace d3d9 {
namespace {

// Guards g_haveTestModes and g_testModes, which SetDisplayModes writes and which DisplayModes and
// GetAdapterDisplayMode read.
std::mutex g_modesLock;
// While set, DisplayModes returns g_testModes as it stands, even when empty, and SDL is not asked.
bool g_haveTestModes = false;
std::vector<D3DDISPLAYMODE> g_testModes;

// The display's own modes as SDL2 reports them, sizes only (zero sizes dropped, duplicates kept out).
std::vector<D3DDISPLAYMODE> DisplayModes() {
    {
        // The lock covers only the test list; the SDL queries below run without it.
        std::lock_guard<std::mutex> lock(g_modesLock);
        if (g_haveTestModes) return g_testModes;
    }
    std::vector<D3DDISPLAYMODE> modes;
    // Without SDL video there are no modes, so GetAdapterModeCount gives 0 and EnumAdapterModes
    // fails for every index.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return modes;
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m;
        // Failed queries and modes with a zero or negative size are skipped.
        if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w <= 0 || m.h <= 0) continue;
        // An unknown rate, which SDL reports as zero or less, becomes 0; the format set here is
        // overwritten by Modes.
        D3DDISPLAYMODE mode{UINT(m.w), UINT(m.h), UINT(m.refresh_rate > 0 ? m.refresh_rate : 0), D3DFMT_X8R8G8B8};
        // SDL modes that differ only in pixel format collapse into one entry: 1024x768 at 60 Hz in
        // both 16 and 32 bits is listed once.
        bool seen = false;
        for (const D3DDISPLAYMODE& other : modes)
            seen |= other.Width == mode.Width && other.Height == mode.Height && other.RefreshRate == mode.RefreshRate;
        if (!seen) modes.push_back(mode);
    }
    return modes;
}

}  // namespace

// X8R8G8B8 passes unless Refuse32Bit says otherwise, R5G6B5 always passes, and every other format
// is refused.
bool Direct3D::IsBackBufferFormat(D3DFORMAT format) {
    if (format == D3DFMT_X8R8G8B8) return !Refuse32Bit();
    return format == D3DFMT_R5G6B5;
}

std::vector<D3DDISPLAYMODE> Direct3D::Modes(D3DFORMAT format) {
    std::vector<D3DDISPLAYMODE> modes;
    // A format that cannot be a back buffer gets no modes at all.
    if (!IsBackBufferFormat(format)) return modes;
    modes = DisplayModes();
    // Each size is reported in the format asked for, so the same list appears under both back
    // buffer formats.
    for (D3DDISPLAYMODE& m : modes) m.Format = format;
    return modes;
}

Direct3D::Direct3D() {
    // Video is started only when nobody has started it yet; ownsVideo_ records whether the
    // destructor must stop it.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) ownsVideo_ = win32::StartVideo();
}

Direct3D::~Direct3D() {
    // Video that lost its display is left to the process's end: stopping it would go on to the connection.
    if (ownsVideo_ && !win32::DisplayLost()) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// No interface is answered; the output is cleared so the caller does not read a stale pointer.
HRESULT Direct3D::QueryInterface(REFIID, void** object) {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
}

ULONG Direct3D::Release() {
    // The count is taken before any delete, so returning it reads nothing from the freed object.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT Direct3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* id) {
    if (adapter != 0 || !id) return D3DERR_INVALIDCALL;
    // Zeroing leaves every field that is not set below at zero, the identifying numbers among
    // them.
    std::memset(id, 0, sizeof *id);
    std::strcpy(id->Driver, "software");
    std::strcpy(id->Description, "Software rasteriser");
    std::strcpy(id->DeviceName, "\\\\.\\DISPLAY1");
    // DriverVersion holds four 16-bit parts, high word first, so these two lines give 9.1.0.1.
    id->DriverVersion.HighPart = LONG(9u << 16 | 1u);
    id->DriverVersion.LowPart = 0u << 16 | 1u;
    id->WHQLLevel = 0;
    return D3D_OK;
}

UINT Direct3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
    // Each call queries the modes again; adapters other than 0 report none.
    return adapter == 0 ? UINT(Modes(format).size()) : 0;
}

HRESULT Direct3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) {
    if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
    // The list is built anew on each call, so the index is checked against the current list.
    std::vector<D3DDISPLAYMODE> modes = Modes(format);
    if (index >= modes.size()) return D3DERR_INVALIDCALL;
    *mode = modes[index];
    return D3D_OK;
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    // Nothing is written on bad input; otherwise the mode starts at 800x600 X8R8G8B8 and keeps
    // that when no source below gives one.
    if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
    *mode = D3DDISPLAYMODE{800, 600, 0, D3DFMT_X8R8G8B8};
    {
        std::lock_guard<std::mutex> lock(g_modesLock);
        if (g_haveTestModes) {
            // With test modes set, the first one stands for the desktop; an empty test list keeps
            // the default.
            if (!g_testModes.empty()) *mode = g_testModes.front();
            return D3D_OK;
        }
    }
    SDL_DisplayMode m;
    // A 16-bit desktop is reported as R5G6B5 and any other depth as X8R8G8B8.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &m) == 0 && m.w > 0 && m.h > 0)
        *mode = D3DDISPLAYMODE{UINT(m.w), UINT(m.h), UINT(m.refresh_rate > 0 ? m.refresh_rate : 0),
                               SDL_BITSPERPIXEL(m.format) == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8};
    return D3D_OK;
}

HRESULT Direct3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT backBufferFormat, BOOL) {
    // Only adapter 0 with HAL or REF is served; the display format and windowed flag are ignored,
    // and only the back buffer format decides.
    if (adapter != 0 || (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF)) return D3DERR_INVALIDCALL;
    return IsBackBufferFormat(backBufferFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT, DWORD usage, D3DRESOURCETYPE rtype,
                                    D3DFORMAT format) {
    if (adapter != 0 || (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF)) return D3DERR_INVALIDCALL;
    return AcceptsFormat(usage, rtype, format) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

void Direct3D::FillCaps(D3DCAPS9& caps) {
    // Zeroing first makes every capability not set below read as absent.
    std::memset(&caps, 0, sizeof caps);
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_CAPS;
    caps.DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_TEXTURESYSTEMMEMORY |
                   D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2EX |
                   D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                             D3DPMISCCAPS_SEPARATEALPHABLEND;
    caps.ZCmpCaps = caps.AlphaCmpCaps = 0xFF;
    caps.SrcBlendCaps = caps.DestBlendCaps = 0x3FF;
    caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA;
    caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                             D3DPTFILTERCAPS_MAGFLINEAR;
    caps.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP;
    caps.MaxTextureWidth = caps.MaxTextureHeight = 4096;
    caps.MaxTextureRepeat = 8192;
    caps.MaxTextureAspectRatio = 4096;
    caps.MaxAnisotropy = 1;
    caps.MaxVertexW = 1e10f;
    caps.GuardBandLeft = caps.GuardBandTop = -8192.f;
    caps.GuardBandRight = caps.GuardBandBottom = 8191.f;
    caps.FVFCaps = 8;
    caps.TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                         D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_MODULATE4X | D3DTEXOPCAPS_ADD;
    caps.MaxTextureBlendStages = kTextureStageCount;
    caps.MaxSimultaneousTextures = kTextureStageCount;
    caps.MaxPointSize = 1.f;
    caps.MaxPrimitiveCount = 0xFFFFF;
    caps.MaxVertexIndex = 0xFFFFF;
    caps.MaxStreams = kStreamCount;
    caps.MaxStreamStride = 255;
    caps.VertexShaderVersion = D3DVS_VERSION(2, 0);
    caps.MaxVertexShaderConst = kVertexShaderConstCount;
    caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
    caps.PixelShader1xMaxValue = 8.f;
    caps.NumberOfAdaptersInGroup = 1;
    caps.NumSimultaneousRTs = 1;
    caps.VS20Caps.NumTemps = 12;
    caps.PS20Caps.NumTemps = 12;
    caps.PS20Caps.NumInstructionSlots = 96;
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    if (adapter != 0 || !caps || (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF)) return D3DERR_INVALIDCALL;
    FillCaps(*caps);
    // FillCaps reports HAL, so the type asked for is written back over it and REF callers see REF.
    caps->DeviceType = type;
    return D3D_OK;
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD,
                               D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapter != 0 || !params || (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF)) return D3DERR_INVALIDCALL;
    // The device window falls back to the focus window when hDeviceWindow is null.
    auto* created = new Device(this, params->hDeviceWindow ? params->hDeviceWindow : focusWindow, *params);
    // A device that could not set itself up is released here and never handed out.
    if (!created->Valid()) {
        created->Release();
        return D3DERR_INVALIDCALL;
    }
    *device = created;
    return D3D_OK;
}

}  // namespace d3d9

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    // Any SDK version other than the one compiled against gets null instead of an object.
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    return new d3d9::Direct3D();
}

// Accepts any options and does nothing.
int D3DPERF_SetOptions(DWORD) { return 0; }

namespace d3d9test {
void SetDisplayModes(const std::vector<D3DDISPLAYMODE>* modes) {
    std::lock_guard<std::mutex> lock(d3d9::g_modesLock);
    // A null pointer turns the test list off so SDL is queried again; a non-null one, even empty,
    // replaces SDL's modes with a copy.
    d3d9::g_haveTestModes = modes != nullptr;
    d3d9::g_testModes = modes ? *modes : std::vector<D3DDISPLAYMODE>{};
}
}  // namespace d3d9test

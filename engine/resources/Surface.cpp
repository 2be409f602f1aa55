// Off-screen surfaces: creation, image loading (failures go to the debugger output), locking and
// device-event handling.
#include "engine/resources/Surface.h"

#include "engine/device/D3DDevice.h"
#include "engine/files/USFile.h"
#include "engine/resources/ImageLoader.h"
#include "engine/resources/LastingManager.h"
#include "engine/util/USLogManager.h"

SurfaceManager& GetSurfaceManager() { return LastingManager<SurfaceManager>(); }

// Release frees the Direct3D surface and the palette, so destroying a surface needs no other call.
CUSSurface::~CUSSurface() {
    Release();
    name_.clear();
}

// kind_ -1 marks a surface with nothing to rebuild: OnResetDevice recreates only kind 0 (created
// empty) or kind 1 (loaded from a file).
void CUSSurface::Init() {
    surface_ = nullptr;
    pool_ = D3DPOOL_SYSTEMMEM;
    name_.clear();
    kind_ = -1;
}

void CUSSurface::ReleaseSurface() {
    if (surface_) surface_->Release();
    surface_ = nullptr;
}

// Unlike ReleaseSurface, which the device-lost callback uses, this also drops the palette and sets
// kind 0.
void CUSSurface::Release() {
    ReleaseSurface();
    kind_ = 0;
    delete[] palette_;
    palette_ = nullptr;
}

// Only default-pool surfaces are lost with the device; a created one is made again at its stored
// size and format, a loaded one is reloaded from name_ with its stored filter and palette.
void CUSSurface::OnResetDevice() {
    if (pool_ != D3DPOOL_DEFAULT) return;
    if (kind_ == 0)
        Create(width_, height_, desc_.Format, D3DPOOL_DEFAULT);
    else if (kind_ == 1)
        LoadFromFile(name_.c_str(), desc_.Format, D3DPOOL_DEFAULT, filter_, palette_);
}

// kind_ is set before the call, so a failed creation still leaves kind 0; size, description and
// pool change only on success.
HRESULT CUSSurface::Create(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool) {
    ReleaseSurface();
    kind_ = 0;
    HRESULT hr = GetD3DDevice()->CreateOffscreenPlainSurface(width, height, format, pool, &surface_, nullptr);
    if (hr < 0) return hr;
    width_ = width;
    height_ = height;
    surface_->GetDesc(&desc_);
    pool_ = pool;
    kind_ = 0;
    return hr;
}

bool CUSSurface::LoadBytes(const unsigned char* data, UINT size, UINT width, UINT height, DWORD filter,
                           const PALETTEENTRY* palette) {
    // Loads into the surface_ already created; on failure a message goes to the debugger output
    // and size, description and kind stay as they were.
    if (D3DXLoadSurfaceFromFileInMemory(surface_, palette, nullptr, data, size, nullptr, filter, 0, nullptr) < 0) {
        OutputDebugStringA(US_SYSTEM_TEXT("ファイル読み込み失敗ヽ（`Д´）ノ\n"));
        return false;
    }
    width_ = width;
    height_ = height;
    surface_->GetDesc(&desc_);
    kind_ = 1;
    filter_ = filter;
    return true;
}

// Create leaves kind 0 and only a successful LoadBytes moves it to 1, so a surface whose image
// failed to load would be rebuilt empty after a reset rather than reloaded.
bool CUSSurface::LoadFromFile(const char* name, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                              const PALETTEENTRY* palette) {
    CUSImageBuffer image;
    if (!image.LoadFile(name)) return false;
    D3DXIMAGE_INFO info = image.info;
    if (Create(info.Width, info.Height, format, pool) < 0) {
        OutputDebugStringA(US_SYSTEM_TEXT("サーフェイス作成失敗ヽ（`Д´）ノ\n"));
        return false;
    }
    // Creating the surface did no shared load, so the image bytes are still valid.
    if (!LoadBytes(image.data, image.size, info.Width, info.Height, filter, palette)) return false;
    pool_ = pool;
    name_ = name;
    return true;
}

// Loads a new image into the surface already held, without recreating it, and on success records
// the name that a reset reloads from.
bool CUSSurface::LoadImage(const char* name, DWORD filter, const PALETTEENTRY* palette) {
    if (!surface_) return false;
    CUSImageBuffer image;
    if (!image.LoadFile(name)) return false;
    if (!LoadBytes(image.data, image.size, image.info.Width, image.info.Height, filter, palette)) return false;
    name_ = name;
    return true;
}

// Locks the whole surface with no flags; E_FAIL when there is no surface.
HRESULT CUSSurface::LockRect(D3DLOCKED_RECT* locked) {
    return surface_ ? surface_->LockRect(locked, nullptr, 0) : E_FAIL;
}

// Null on a failed lock; pitch, when given, receives the row length in bytes.
void* CUSSurface::Lock(INT* pitch) {
    D3DLOCKED_RECT locked;
    if (LockRect(&locked) < 0) return nullptr;
    if (pitch) *pitch = locked.Pitch;
    return locked.pBits;
}

HRESULT CUSSurface::Unlock() { return surface_ ? surface_->UnlockRect() : E_FAIL; }

bool CreateSurface(SurfaceHandle* out, UINT width, UINT height, D3DFORMAT format) {
    auto surface = std::make_unique<CUSSurface>();
    // Surfaces made here live in system memory, so the device-lost and device-reset callbacks
    // below leave them untouched.
    if (surface->Create(width, height, format, D3DPOOL_SYSTEMMEM) < 0) return false;
    return GetSurfaceManager().Add(std::move(surface), out) != nullptr;
}

bool CreateSurfaceFromFile(SurfaceHandle* out, const char* fileName, D3DFORMAT format) {
    auto surface = std::make_unique<CUSSurface>();
    if (!surface->LoadFromFile(fileName, format, D3DPOOL_SYSTEMMEM, D3DX_FILTER_NONE, nullptr)) return false;
    return GetSurfaceManager().Add(std::move(surface), out) != nullptr;
}

CUSSurface* GetSurface(SurfaceHandle handle) { return GetSurfaceManager().Get(handle); }

void RegisterSurfaceCallbacks() {
    // Each loop walks the manager through its single First/Next cursor.
    AddDeviceLostCallback([] {
        for (auto* s = GetSurfaceManager().First(); s; s = GetSurfaceManager().Next())
            if (s->GetPool() == D3DPOOL_DEFAULT) s->ReleaseSurface();
    });
    AddDeviceResetCallback([] {
        for (auto* s = GetSurfaceManager().First(); s; s = GetSurfaceManager().Next()) s->OnResetDevice();
    });
    // On device release every surface is deleted and every handle becomes stale.
    AddDeviceReleaseCallback([] { GetSurfaceManager().ReleaseAll(); });
}

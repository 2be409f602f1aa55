// Texture creation, image loading and device-event handling.
#include "engine/resources/Texture.h"

#include <d3dx9.h>

#include "engine/device/D3DDevice.h"
#include "engine/files/FileFaults.h"
#include "engine/files/USFileArchiveSystem.h"
#include "engine/resources/LastingManager.h"

TextureManager& GetTextureManager() { return LastingManager<TextureManager>(); }

// Also drops the loader, so a texture released this way can no longer Reload.
void CUSDefoTexture::Release() {
    if (texture_) texture_->Release();
    texture_ = nullptr;
    loader_.reset();
}

// Only default-pool textures are freed on device loss; the loader and stored sizes stay, so
// OnResetDevice can rebuild them.
void CUSDefoTexture::OnLostDevice() {
    if (pool_ != D3DPOOL_DEFAULT || !texture_) return;
    texture_->Release();
    texture_ = nullptr;
}

// A loaded texture is read again through its loader; any other is created empty at its stored size
// and kind, with one mip level.
void CUSDefoTexture::OnResetDevice() {
    if (pool_ != D3DPOOL_DEFAULT) return;
    if (loader_)
        Reload();
    else
        Create(width_, height_, kind_, D3DPOOL_DEFAULT, 1);
}

// pool_ is taken from level 0's description, so it holds the pool Direct3D actually used; if level
// 0 cannot be read, the previous description's pool is kept.
void CUSDefoTexture::ReadLevelDesc() {
    IDirect3DSurface9* surface = nullptr;
    if (texture_->GetSurfaceLevel(0, &surface) >= 0 && surface) {
        surface->GetDesc(&levelDesc_);
        surface->Release();
    }
    pool_ = levelDesc_.Pool;
}

// Release runs first, so creating also drops any loader; a render target (kind 1) is forced into
// the default pool with render-target usage, and kind_ changes only on success.
HRESULT CUSDefoTexture::Create(UINT width, UINT height, UINT kind, D3DPOOL pool, UINT mipLevels) {
    Release();
    DWORD usage = 0;
    if (kind == 1) {
        usage = D3DUSAGE_RENDERTARGET;
        pool = D3DPOOL_DEFAULT;
    }
    pool_ = pool;
    HRESULT hr = D3DXCreateTexture(GetD3DDevice(), width, height, mipLevels, usage, format_, pool, &texture_);
    if (hr < 0) return hr;
    width_ = width;
    height_ = height;
    ReadLevelDesc();
    kind_ = kind;
    return hr;
}

// The loader fills texture_ and reports the source image's size, which width_ and height_ keep
// even when level 0 is larger.
bool CUSDefoTexture::LoadFromLoader() {
    if (loader_->LoadTexture(&texture_) < 0) return false;
    const D3DXIMAGE_INFO* info = loader_->GetImageInfo();
    width_ = info->Width;
    height_ = info->Height;
    ReadLevelDesc();
    kind_ = 0;
    return true;
}

bool CUSDefoTexture::CreateFromImage(std::unique_ptr<CDefoImageLoader> loader) {
    Release();
    loader_ = std::move(loader);
    return LoadFromLoader();
}

// Unlike Release, this keeps the loader, so the same image can be loaded again.
bool CUSDefoTexture::Reload() {
    if (!loader_) return false;
    if (texture_) {
        texture_->Release();
        texture_ = nullptr;
    }
    return LoadFromLoader();
}

void CUSDefoTexture::GetSize(UINT* width, UINT* height) const {
    if (width) *width = width_;
    if (height) *height = height_;
}

// The local reference from GetSurfaceLevel is released after the call; the device holds its own
// while the surface is its target.
HRESULT CUSDefoTexture::SetAsRenderTarget(UINT index) {
    if (!texture_) return E_FAIL;
    IDirect3DSurface9* surface = nullptr;
    HRESULT hr = texture_->GetSurfaceLevel(0, &surface);
    if (hr < 0) return hr;
    hr = GetD3DDevice()->SetRenderTarget(index, surface);
    surface->Release();
    return hr;
}

bool CreateTexture(TextureHandle* out, D3DFORMAT format, UINT width, UINT height, UINT kind) {
    auto texture = std::make_unique<CUSDefoTexture>();
    texture->SetFormat(format);
    // Textures that are not render targets go to the managed pool, which device loss does not
    // touch; kind 1 ends up in the default pool anyway.
    if (texture->Create(width, height, kind, D3DPOOL_MANAGED, 1) < 0) return false;
    return GetTextureManager().Add(std::move(texture), out) != nullptr;
}

bool CreateTextureFromImage(TextureHandle* out, const char* fileName, D3DFORMAT format) {
    auto texture = std::make_unique<CUSDefoTexture>();
    texture->SetFormat(format);
    // The texture owns the loader from here on, also when loading fails.
    if (!texture->CreateFromImage(std::make_unique<CImageLoaderD3DX>(fileName, format))) {
        // A file that cannot be read has been told of by the file layer; this is one read but not taken.
        if (fileName && ArchiveFileExists(fileName))
            US_FILE_FAULT("Picture %s cannot be shown (not an image this game can decode)", fileName);
        return false;
    }
    // When the table is full, Add deletes the texture and writes a null handle.
    return GetTextureManager().Add(std::move(texture), out) != nullptr;
}

CUSDefoTexture* GetTexture(TextureHandle handle) { return GetTextureManager().Get(handle); }

void RegisterTextureCallbacks() {
    AddDeviceLostCallback([] {
        for (auto* t = GetTextureManager().First(); t; t = GetTextureManager().Next()) t->OnLostDevice();
    });
    AddDeviceResetCallback([] {
        for (auto* t = GetTextureManager().First(); t; t = GetTextureManager().Next()) t->OnResetDevice();
    });
    // On device release every texture is deleted and every handle becomes stale.
    AddDeviceReleaseCallback([] { GetTextureManager().ReleaseAll(); });
}

// The movie players over the DirectShow filter graph.
#include "engine/movie/DShowMovie.h"

#include "engine/files/FileFaults.h"
#include "engine/files/USPath.h"
#include "engine/movie/USDirectShow.h"
#include "engine/util/USSingleton.h"

namespace {
constexpr int kWidePathLength = 260;
// GetEvent waits at most this long, so each IsPlaying poll holds up its caller only briefly.
constexpr DWORD kEventTimeoutMs = 4;
// Made before the program's entry, so that it outlives the shutdown callback that empties it, even
// when that callback runs from an exit handler registered before the first movie played.
MovieGrabTextureManagerType g_movieGrabTextures;

// Releases only a non-null pointer and then nulls it, so a second Release on the same member does
// nothing.
template <class T>
void ReleaseInterface(T*& object) {
    if (object) object->Release();
    object = nullptr;
}
}  // namespace

// The qualified call names this class's Release directly.
CDefoDShowMovie::~CDefoDShowMovie() { CDefoDShowMovie::Release(); }

// Stop runs while mediaControl_ is still held. The graph builder, the first interface obtained, is
// released last.
void CDefoDShowMovie::Release() {
    Stop();
    ReleaseInterface(videoWindow_);
    ReleaseInterface(mediaEvent_);
    ReleaseInterface(mediaControl_);
    ReleaseInterface(graphBuilder_);
    opened_ = 0;
}

bool CDefoDShowMovie::Play() {
    std::lock_guard<std::mutex> lock(lock_);
    // Starts only when opened_ is exactly 1; a failed Run leaves playing_ as it was.
    if (opened_ != 1 || FAILED(mediaControl_->Run())) return false;
    playing_ = 1;
    return true;
}

bool CDefoDShowMovie::Stop() {
    std::lock_guard<std::mutex> lock(lock_);
    // Refuses when not opened or not playing, so Release on a movie that was never opened or never
    // played does not touch mediaControl_.
    if (!opened_ || !playing_ || FAILED(mediaControl_->Stop())) return false;
    playing_ = 0;
    return true;
}

bool CDefoDShowMovie::IsPlaying() {
    if (!mediaEvent_) return false;
    LONG code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    HRESULT hr = mediaEvent_->GetEvent(&code, &param1, &param2, kEventTimeoutMs);
    mediaEvent_->FreeEventParams(code, param1, param2);
    // One event is taken per call; only an EC_COMPLETE event reports the end, and a timeout or any
    // other event counts as still playing.
    return !(SUCCEEDED(hr) && code == EC_COMPLETE);
}

void CDefoDShowMovie::GetVideoSize(std::uint32_t* width, std::uint32_t* height) {
    *width = videoWidth_;
    *height = videoHeight_;
}

// Succeeds only for an existing file, not a directory, whose name converts to wide characters in
// full.
bool CDefoDShowMovie::ResolvePath(const char* name, WCHAR* widePath) {
    if (!CUSSingleton<CUSDirectShow>::GetInstance()->IsInitialized()) return false;
    std::string path = BuildModulePath(name);
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    // A path too long for the buffer is refused rather than cut short.
    if (MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath, kWidePathLength) == 0) return false;
    // Runs only after every check passed, so a failed ResolvePath leaves the current movie
    // untouched.
    Release();
    return true;
}

CDShowMovieGrabTexture::~CDShowMovieGrabTexture() { CDShowMovieGrabTexture::Release(); }

void CDShowMovieGrabTexture::Release() {
    // Stops playback before the renderer and the graph interfaces are let go.
    Stop();
    // The graph holds its own reference: the renderer lives until the graph lets it go.
    if (renderer_) renderer_->Release();
    renderer_ = nullptr;
    CDefoDShowMovie::Release();
}

bool CDShowMovieGrabTexture::Open(const char* name) {
    WCHAR widePath[kWidePathLength];
    if (!ResolvePath(name, widePath)) return false;
    bool built = false;
    // All four interfaces must be obtained before the renderer is built. Any failure reaches
    // Release, which drops whatever was obtained.
    if (SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&graphBuilder_))) &&
        SUCCEEDED(graphBuilder_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&mediaControl_))) &&
        SUCCEEDED(graphBuilder_->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&mediaEvent_))) &&
        SUCCEEDED(graphBuilder_->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&videoWindow_)))) {
        HRESULT hr = E_FAIL;
        // The constructor reports its result through hr; the AddRef gives this object its own
        // reference alongside the one the graph takes in AddFilter.
        renderer_ = new CUSGrabTextureRender(&hr);
        renderer_->AddRef();
        // RenderFile connects the file's streams to the graph, using the renderer already added
        // under that name.
        built = SUCCEEDED(hr) && SUCCEEDED(graphBuilder_->AddFilter(renderer_, u"TEXTURERENDERER")) &&
                SUCCEEDED(graphBuilder_->RenderFile(widePath, nullptr));
    }
    if (!built) {
        Release();
        return false;
    }
    // Read after RenderFile has connected the video, taken from the renderer.
    videoWidth_ = static_cast<std::uint32_t>(renderer_->GetVideoWidth());
    videoHeight_ = static_cast<std::uint32_t>(renderer_->GetVideoHeight());
    opened_ = 1;
    fileName_ = name;
    return true;
}

void CDShowMovieGrabTexture::SetTexture(Handle<_tagUSTexture> texture) {
    if (renderer_) renderer_->SetTexture(texture);
}

void CDShowMovieGrabTexture::Update() {
    if (renderer_) renderer_->UpdateTexture();
}

MovieGrabTextureManagerType& MovieGrabTextureManager() { return g_movieGrabTextures; }

// On failure the fault is reported with the name (empty when null) and the player is destroyed. On
// success the manager takes ownership and writes the handle to out.
bool CreateMovieGrabTexture(Handle<_tagDShowMovieGrabTexture>* out, const char* name) {
    auto player = std::make_unique<CDShowMovieGrabTexture>();
    if (!player->Open(name)) {
        US_FILE_FAULT("Movie %s cannot be played (missing, or not a movie this game can decode)", name ? name : "");
        return false;
    }
    return MovieGrabTextureManager().Add(std::move(player), out) != nullptr;
}

CDShowMovieGrabTexture* GetMovieGrabTexture(const Handle<_tagDShowMovieGrabTexture>& handle) {
    return MovieGrabTextureManager().Get(handle);
}

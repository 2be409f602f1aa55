// The movie component: its quad and constants, opening a movie into a texture, and the forwarding
// of play, stop and the per-frame copy to the player.
#include "novel/scenes/MoviePlayerComponent.h"

#include "engine/device/AppDeviceInfo.h"
#include "engine/resources/Texture.h"
#include "engine/util/USLogManager.h"
#include "novel/render/Renderer.h"

using namespace NovelRender;

// With the render-object or constant table full (a script filled it) the movie plays unseen.
void MoviePlayerComponent::Setup() {
    const ProgramObject made = CreateProgramObject(&object_, &params_, 1, 0, 0);
    if (!made) return;
    // Puts the quad at the centre of an 800 x 600 screen, offset by half a pixel to (399.5,
    // 299.5).
    made.object->position = D3DXVECTOR3(800 / 2 - 0.5f, 600 / 2 - 0.5f, 0);
    made.object->scale = D3DXVECTOR3(1, 1, 1);
    D3DXMatrixIdentity(&made.object->rotation);
    made.object->blendState = 0;
    SetRegister(*made.params, 4, 1, 0, 0, 0);
    // Register 7 holds the colour that SetColor writes; it starts as opaque white (1, 1, 1, 1).
    SetRegister(*made.params, 7, 1, 1, 1, 1);
}

void MoviePlayerComponent::Release() {
    // Frees the quad's constants and render object, then the player and texture through Close.
    GetVSParamManager().Release(params_);
    GetRenderObjectManager().Release(object_);
    Close();
}

void MoviePlayerComponent::Close() {
    // Open calls this only after both the new player and the new texture have been made, so a
    // failed Open keeps the movie that was already open.
    MovieGrabTextureManager().Release(player_);
    GetTextureManager().Release(texture_);
}

bool MoviePlayerComponent::Open(const char* name) {
    Handle<_tagDShowMovieGrabTexture> player;
    if (!CreateMovieGrabTexture(&player, name)) {
        US_LOG("Movie: cannot play [%s]\n", name);
        return false;
    }
    std::uint32_t w = 0, h = 0;
    GetMovieGrabTexture(player)->GetVideoSize(&w, &h);
    TextureHandle texture;
    const D3DFORMAT format = CUSSingleton<CUSAppDeviceInfo>::GetInstance()->alphaTexture.GetFormat();
    if (!CreateTexture(&texture, format, w, h, 0)) {
        US_LOG("Movie: no %ux%u texture for [%s]\n", w, h, name);
        // Only the new player is released; the current movie, texture and registers are left
        // unchanged.
        MovieGrabTextureManager().Release(player);
        return false;
    }
    Close();
    player_ = player;
    texture_ = texture;
    // player_ must be assigned before this line, because Player() is called here.
    Player()->SetTexture(texture_);
    const D3DSURFACE_DESC& level = GetTexture(texture_)->GetLevelDesc();
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    if (CVSParamInfo* params = GetVSParamInfo(params_)) {
        // Register 5 gives the quad's extent around its position; for example, a 640 x 480 video
        // spans -320..320 and -240..240.
        SetRegister(*params, 5, -fw / 2, -fh / 2, fw / 2, fh / 2);
        // Register 6 gives the fraction of the texture that the video fills; for example, a 640 x
        // 480 video in a 1024 x 512 level gives 0.625 across and 0.9375 down.
        SetRegister(*params, 6, 0, fh / static_cast<float>(level.Height), fw / static_cast<float>(level.Width), 0);
    }
    // If Setup failed, the handles name nothing, so this and the register writes are skipped while
    // the movie still plays.
    if (RenderSystem::CBaseRenderObject* object = GetRenderObject(object_)) object->Stage(0).SetTexture(texture_);
    return true;
}

void MoviePlayerComponent::Play() {
    // Does nothing until a movie has been opened.
    if (CDShowMovieGrabTexture* player = Player()) player->Play();
}

void MoviePlayerComponent::Update() {
    if (CDShowMovieGrabTexture* player = Player()) player->Update();
}

void MoviePlayerComponent::Stop() {
    if (CDShowMovieGrabTexture* player = Player()) player->Stop();
}

bool MoviePlayerComponent::IsPlaying() {
    CDShowMovieGrabTexture* player = Player();
    return player && player->IsPlaying();
}

void MoviePlayerComponent::SetColor(const float* rgba) {
    // Does nothing when Setup could not make the constants.
    if (CVSParamInfo* params = GetVSParamInfo(params_)) SetRegister(*params, 7, rgba);
}

void MoviePlayerComponent::SetColor(float r, float g, float b, float a) {
    const float rgba[4] = {r, g, b, a};
    SetColor(rgba);
}

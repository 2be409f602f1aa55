// Shader loading from token files; the files' bytes are handed to the device as they are.
#include "engine/resources/Shaders.h"

#include "engine/device/D3DDevice.h"
#include <cstring>
#include <vector>

#include "engine/files/USFile.h"
#include "engine/resources/LastingManager.h"

// Each shader kind has its own manager, obtained through LastingManager.
VertexShaderManager& GetVertexShaderManager() { return LastingManager<VertexShaderManager>(); }

PixelShaderManager& GetPixelShaderManager() { return LastingManager<PixelShaderManager>(); }

namespace {

// The token stream of a shader file, copied so that it is DWORD-aligned; empty when missing.
bool ReadTokens(const char* name, std::vector<DWORD>& tokens) {
    // Files shorter than one DWORD are refused; the copy rounds up to whole DWORDs with zero fill,
    // so a 6-byte file gives two DWORDs whose last two bytes are zero.
    CUSFile file;
    if (!file.LoadShared(name) || file.size < 4) return false;
    tokens.assign((file.size + 3) / 4, 0);
    std::memcpy(tokens.data(), file.data, file.size);
    return true;
}

}  // namespace

bool LoadVertexShader(const char* fileName, VertexShaderHandle* out) {
    std::vector<DWORD> tokens;
    if (!ReadTokens(fileName, tokens)) return false;
    IDirect3DVertexShader9* shader = nullptr;
    // A negative HRESULT means the device refused the tokens, and nothing is added to the manager
    // then.
    if (GetD3DDevice()->CreateVertexShader(tokens.data(), &shader) < 0) return false;
    return GetVertexShaderManager().Add(std::make_unique<CUSVertexShaderCtrl>(shader), out) != nullptr;
}

// Always loads the same file, AlphaFade.pso; there is no file name parameter.
bool LoadPixelShader(PixelShaderHandle* out) {
    std::vector<DWORD> tokens;
    if (!ReadTokens("AlphaFade.pso", tokens)) return false;
    IDirect3DPixelShader9* shader = nullptr;
    if (GetD3DDevice()->CreatePixelShader(tokens.data(), &shader) < 0) return false;
    return GetPixelShaderManager().Add(std::make_unique<CUSPixelShaderCtrl>(shader), out) != nullptr;
}

CUSVertexShaderCtrl* GetVertexShader(VertexShaderHandle handle) { return GetVertexShaderManager().Get(handle); }
CUSPixelShaderCtrl* GetPixelShader(PixelShaderHandle handle) { return GetPixelShaderManager().Get(handle); }
// ReleaseAll deletes every shader of that kind and empties the table, so handles issued before
// then resolve to null through Get.
void ReleaseAllVertexShaders() { GetVertexShaderManager().ReleaseAll(); }
void ReleaseAllPixelShaders() { GetPixelShaderManager().ReleaseAll(); }

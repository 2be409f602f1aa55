// Text buffers: layout of Shift-JIS text into cells, glyph drawing into the atlas, the walk over
// visible cells with alignment, and the manager of all buffers.
#include "novel/text/StringRenderTexture.h"

#include <win32/codepage.h>

#include <cmath>

#include "engine/device/AppDeviceInfo.h"

namespace {

// The device's alpha texture format; each atlas, its clear functor and its pixel operator come
// from here.
CUSTextureFormatInfo& AtlasFormat() { return CUSSingleton<CUSAppDeviceInfo>::GetInstance()->alphaTexture; }

constexpr std::uint32_t kNewLine = 0x0A;
constexpr std::uint32_t kSpace = 0x20;
// The CP932 full-width (ideographic) space: the bytes 0x81, 0x40 as NextCode combines them.
constexpr std::uint32_t kFullWidthSpace = 0x8140;

// The code of the character at p, which moves past it: a lead byte and the byte after it (unless that
// ends the text), or one byte.
std::uint32_t NextCode(const unsigned char*& p) {
    std::uint32_t code = *p++;
    // A lead byte followed by the terminating zero stays a one-byte code, so the walk never steps
    // past the end of the text.
    if (win32::IsCp932LeadByte(static_cast<unsigned char>(code)) && *p) code = code << 8 | *p++;
    return code;
}

// The characters from p to the end of the text that would each take a cell: line breaks and spaces
// only move the pen.
std::uint32_t CountGlyphs(const unsigned char* p) {
    std::uint32_t n = 0;
    while (*p) {
        const std::uint32_t code = NextCode(p);
        // The comparison adds 1 for a glyph character and 0 for a line break or either kind of
        // space.
        n += code != kNewLine && code != kSpace && code != kFullWidthSpace;
    }
    return n;
}

}  // namespace

// The pass is closed first, so the atlas is unlocked before its texture is released.
CStringRenderTexture::~CStringRenderTexture() {
    DeleteDC();
    ClearChars();
    font_.DeleteFont();
    GetTextureManager().Release(texture_);
}

void CStringRenderTexture::ClearChars() {
    cells_.clear();
}

bool CStringRenderTexture::CreateFont(int size, const char* face, bool bold, bool italic, bool underline,
                                      bool strikeOut) {
    // Kept as the row step of the atlas in PlaceChar.
    fontSize_ = static_cast<float>(size);
    return font_.CreateFont(size, face, bold, italic, underline, strikeOut);
}

void CStringRenderTexture::ResetLayout() {
    ClearChars();
    lineStart_ = 0;
    notShown_ = 0;
}

bool CStringRenderTexture::CreateTexture(std::uint32_t width, std::uint32_t height) {
    boxWidth_ = static_cast<float>(width);
    boxHeight_ = static_cast<float>(height);
    GetTextureManager().Release(texture_);
    // The old atlas is released first; on failure the buffer is left with no texture and its old
    // atlas size.
    if (!::CreateTexture(&texture_, AtlasFormat().GetFormat(), width, height, 0)) return false;
    const D3DSURFACE_DESC& desc = GetTexture(texture_)->GetLevelDesc();
    // The atlas takes the size the device actually gave, which may differ from the box; UVs are
    // divided by this size.
    atlasWidth_ = static_cast<float>(desc.Width);
    atlasHeight_ = static_cast<float>(desc.Height);
    clear_ = AtlasFormat().GetClearRect();
    pixels_ = AtlasFormat().GetPixelOperator();
    return true;
}

bool CStringRenderTexture::CreateDC() {
    // Each pass starts with an empty layout; SetString itself does not empty the cells, so a pass
    // should begin here before laying out again.
    ResetLayout();
    CUSDefoTexture* texture = GetTexture(texture_);
    D3DLOCKED_RECT locked{};
    if (!texture || !texture->GetD3DTexture() || texture->GetD3DTexture()->LockRect(0, &locked, nullptr, 0) < 0)
        return false;
    bits_ = static_cast<std::uint8_t*>(locked.pBits);
    rowPitch_ = static_cast<std::uint32_t>(locked.Pitch);
    // The pixel operator writes straight into the locked bits until DeleteDC unlocks them.
    if (pixels_) pixels_->Attach(bits_, rowPitch_);
    dc_ = ::CreateCompatibleDC(nullptr);
    font_.GetTextMetrics(dc_);
    return true;
}

void CStringRenderTexture::ClearTexture() {
    if (!bits_ || !clear_) return;
    (*clear_)(0, 0, static_cast<std::uint32_t>(boxWidth_), static_cast<std::uint32_t>(boxHeight_), bits_, rowPitch_);
}

void CStringRenderTexture::DeleteDC() {
    // Both handles are nulled, so a second call does nothing.
    if (bits_) {
        if (CUSDefoTexture* texture = GetTexture(texture_)) texture->GetD3DTexture()->UnlockRect(0);
        bits_ = nullptr;
    }
    if (dc_) {
        font_.End();
        ::DeleteDC(dc_);
        dc_ = nullptr;
    }
}

void CStringRenderTexture::FinishLine(float lineWidth) {
    // Records the line's final pen position in every cell of that line; NextRenderingChar uses it
    // for right and centred alignment.
    for (std::size_t i = lineStart_; i < cells_.size(); ++i) cells_[i]->lineWidth = lineWidth;
}

void CStringRenderTexture::SetString(const char* text, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    text_ = text ? text : "";
    red_ = red;
    green_ = green;
    blue_ = blue;
    // Pen and atlas positions restart at 0, so glyphs of a new string overwrite the atlas from its
    // top-left corner.
    penX_ = penY_ = atlasX_ = atlasY_ = 0;
    notShown_ = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text_.c_str());
    // The layout ends at the first character with no room: a line break takes the pen no further than
    // a wrap does, so that no row is laid out (and drawn) below the box, over what surrounds it.
    while (*p) {
        const unsigned char* at = p;
        const std::uint32_t code = NextCode(p);
        bool placed = true;
        if (code == kNewLine) {
            placed = HasRoomForRow(penY_ + lineHeight_);
            if (placed) {
                FinishLine(penX_);
                lineStart_ = GetCharCount();
                penX_ = 0;
                penY_ += lineHeight_;
            }
        } else if (code == kSpace) {
            // Spaces only move the pen, by half or a whole pitch, whatever the fixed-pitch
            // setting; they never fail, and the next glyph wraps if they pushed the pen past the
            // box.
            penX_ += pitch_ * 0.5f;
        } else if (code == kFullWidthSpace) {
            penX_ += pitch_;
        } else {
            placed = PlaceChar(code);
        }
        if (!placed) {
            // Counted from `at`, so the character that found no room is itself counted.
            notShown_ = CountGlyphs(at);
            break;
        }
    }
    // A last line with no break after it still gets its width; a trailing line break leaves penX_
    // at 0 and no cells on that line.
    if (penX_ > 0) FinishLine(penX_);
}

bool CStringRenderTexture::PlaceChar(std::uint32_t code) {
    if (atlasWidth_ <= 0 || atlasHeight_ <= 0) return false;  // no atlas to draw into
    if (GetCharCount() >= kMaxCells) return false;
    int w = 0, h = 0, originX = 0, top = 0, advanceX = 0, advanceY = 0, stride = 0;
    const BYTE* glyph = font_.GetGlyphBitmap(code, w, h, originX, top, advanceX, advanceY, stride);
    // With fixed pitch 24, a one-byte code advances 12 and a two-byte code 24; otherwise the
    // glyph's own advance is used.
    float advance = fixedPitch_ ? (code < 0x100 ? pitch_ * 0.5f : pitch_) : static_cast<float>(advanceX);
    // The glyph must end strictly inside the box, or the line wraps first; the failing row check
    // leaves the pen at column 0 of the last row.
    if (!(boxWidth_ > penX_ + advance)) {
        FinishLine(penX_);
        penX_ = 0;
        lineStart_ = GetCharCount();
        if (!HasRoomForRow(penY_ + lineHeight_)) return false;
        penY_ += lineHeight_;
    }
    if (!(atlasWidth_ >= atlasX_ + w)) {
        // Atlas rows step by fontSize_, and a new row needs two font sizes of height: with size 24
        // and atlas height 256, a row at 216 is refused (264 > 256), while one at 200 moves on to
        // 224.
        if (!(atlasY_ + 2 * fontSize_ <= atlasHeight_)) return false;
        atlasX_ = 0;
        atlasY_ += fontSize_;
    }
    // Never a pixel outside the atlas.
    if (atlasX_ + w > atlasWidth_ || atlasY_ + h > atlasHeight_) return false;
    if (pixels_ && bits_ && w > 0 && h > 0 && glyph) {
        pixels_->SetRect(static_cast<std::uint32_t>(atlasX_), static_cast<std::uint32_t>(atlasY_),
                         static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
        pixels_->Begin();
        for (int row = 0; row < h; ++row) {
            const BYTE* coverage = glyph + row * stride;
            // The glyph's coverage byte becomes each pixel's alpha, in the string's colour.
            for (int col = 0; col < w; ++col) pixels_->WritePixel(red_, green_, blue_, coverage[col]);
            pixels_->NextRow();
        }
    }
    // A glyph with no bitmap or zero size still gets a cell, of zero size.
    auto cell = std::make_unique<CRenderingCharInfo>();
    cell->code = code;
    cell->left = penX_ + static_cast<float>(originX);
    cell->top = penY_ + static_cast<float>(top);
    cell->right = cell->left + static_cast<float>(w);
    cell->bottom = cell->top + static_cast<float>(h);
    cell->uLeft = atlasX_ / atlasWidth_;
    cell->vTop = atlasY_ / atlasHeight_;
    cell->uRight = (atlasX_ + static_cast<float>(w)) / atlasWidth_;
    cell->vBottom = (atlasY_ + static_cast<float>(h)) / atlasHeight_;
    cells_.push_back(std::move(cell));
    atlasX_ += static_cast<float>(w);
    penX_ += advance;
    return true;
}

bool CStringRenderTexture::NextRenderingChar(float* screenRect, float* textureRect) {
    if (cursor_ >= cells_.size() || visible_ <= drawn_) return false;
    const CRenderingCharInfo& c = *cells_[cursor_];
    textureRect[0] = c.uLeft;
    textureRect[1] = c.vTop;
    textureRect[2] = c.uRight;
    textureRect[3] = c.vBottom;
    float offset = 0;
    // Offsets are floored to whole pixels: with box 300 and line width 250, right alignment moves
    // by 50 and centring by 25.
    if (alignment_ == 1) offset = std::floor(boxWidth_ - c.lineWidth);
    if (alignment_ == 2) offset = std::floor((boxWidth_ - c.lineWidth) * 0.5f);
    screenRect[0] = c.left + offset;
    screenRect[1] = c.top;
    screenRect[2] = c.right + offset;
    screenRect[3] = c.bottom;
    ++cursor_;
    ++drawn_;
    return true;
}

void CStringRendererManager::DeleteAll() {
    // Every index given out before becomes invalid.
    buffers_.clear();
    pixels_ = 0;
}

std::uint32_t CStringRendererManager::CreateStringRenderTexture(int size, const char* face, int width, int height,
                                                                int pitch, int lineHeight, int alignment,
                                                                bool fixedPitch) {
    auto buffer = std::make_unique<CStringRenderTexture>();
    buffer->CreateFont(size, face, false, false, false, false);
    // Negative sizes become 0.
    const auto across = static_cast<std::uint32_t>(width > 0 ? width : 0);
    const auto down = static_cast<std::uint32_t>(height > 0 ? height : 0);
    // Its result is not checked; the buffer is added whether or not the device made its atlas.
    buffer->CreateTexture(across, down);
    // Counts the requested box size, not the atlas the device gave: 512 x 128 adds 65536.
    pixels_ += std::uint64_t{across} * down;
    buffer->SetPitch(static_cast<float>(pitch), static_cast<float>(lineHeight));
    buffer->SetFixedPitch(fixedPitch);
    if (alignment == 1) buffer->SetAlignRight();
    if (alignment == 2) buffer->SetAlignCenter();
    buffers_.push_back(std::move(buffer));
    // The new buffer's position in the list, which stays its index until DeleteAll.
    return static_cast<std::uint32_t>(buffers_.size() - 1);
}

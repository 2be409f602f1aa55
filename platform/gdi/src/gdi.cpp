// Fonts and glyph bitmaps over FreeType, faces found by fontconfig (a face that is not installed is
// drawn with one that has Japanese, and said once). Sizing follows GDI: a positive height is the cell
// (Windows ascent + descent of the face), a width is the average character width (the advance of "x");
// bold and italic are made from the outline when the face has neither.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H
#include FT_SIZES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <windows.h>

// Every GDI object of ours (only fonts are made) derives from this.
struct HGDIOBJ__ {
    HGDIOBJ__() = default;
    HGDIOBJ__(const HGDIOBJ__&) = delete;
    HGDIOBJ__& operator=(const HGDIOBJ__&) = delete;
    virtual ~HGDIOBJ__() = default;
};

struct HDC__ {
    HGDIOBJ font;
};

namespace {

struct Font final : HGDIOBJ__ {
    FT_Face face = nullptr;  // shared by the fonts of one file, each holding a reference
    FT_Size size = nullptr;  // this font's own size on the face, made active before each use
    TEXTMETRICA metrics{};
    bool syntheticBold = false;
    bool syntheticItalic = false;
    ~Font() override {
        if (size) FT_Done_Size(size);
        if (face) FT_Done_Face(face);
    }
};

std::mutex g_lock;  // FreeType objects are not thread-safe; this guards them and the object tables.
FT_Library g_library = nullptr;
std::set<HGDIOBJ> g_fonts;
std::set<HDC> g_dcs;
HGDIOBJ g_defaultFont = nullptr;

// The game's faces and the installed faces that stand in for them (CP932 names as UTF-8).
const struct {
    const char* face;
    const char* family;
} kAliases[] = {
    {"ＭＳ ゴシック", "IPAGothic"},
    {"ＭＳ 明朝", "IPAMincho"},
    {"MS Gothic", "IPAGothic"},
    {"MS Mincho", "IPAMincho"},
};

// What stands in for each family asked for, and the faces opened from each file: a game makes a font for
// every text buffer, and opening a large CJK face reads its tables again each time.
struct FaceChoice {
    enum Kind {
        kNone,      // fontconfig has no outline font at all
        kNamed,     // the family asked for
        kJapanese,  // another face, one with Japanese
        kMost,      // no face has Japanese: the one with the most CP932 characters
    } kind = kNone;
    std::string file, found;
    int index = 0;
};
std::map<std::string, FaceChoice> g_choices;
std::map<std::pair<std::string, int>, FT_Face> g_faces;  // one reference each, kept for the process
// fontconfig's set-up when StartFontLookup runs it ahead; taken (waited for) by the first face looked up.
std::future<void> g_lookupStart;
// The faces asked for whose stand-in has been reported, and where reports go besides stderr.
std::set<std::string> g_reported;
win32::FontReport g_report = nullptr;

bool Ready() {
    if (g_library) return true;
    if (FT_Init_FreeType(&g_library) != 0) {
        g_library = nullptr;
        std::fprintf(stderr, "gdi: FreeType start-up failed\n");
        return false;
    }
    return true;
}

// The Unicode character of a CP932 code, 0 when the code has none.
FT_ULong UnicodeOf(UINT code) {
    std::string bytes;
    if (code > 0xFF) bytes.push_back(static_cast<char>(code >> 8));
    bytes.push_back(static_cast<char>(code & 0xFF));
    const std::string utf8 = win32::Cp932ToUtf8(bytes);
    // Not one character: the code is not a single CP932 character.
    if (utf8.empty() || win32::Utf8Length(utf8) != utf8.size()) return 0;
    const char32_t c = win32::DecodeUtf8(utf8);
    return c == 0xFFFD ? 0 : c;
}

// Every character CP932 text can hold, made once (some 11,000 conversions) when first needed.
const FcCharSet* Cp932Characters() {
    static FcCharSet* const characters = [] {
        FcCharSet* set = FcCharSetCreate();
        for (UINT code = 0x20; code <= 0xDF; ++code)
            if (FT_ULong c = UnicodeOf(code)) FcCharSetAddChar(set, c);
        for (UINT lead = 0x81; lead <= 0xFC; ++lead) {
            if (!win32::IsCp932LeadByte(static_cast<unsigned char>(lead))) continue;
            for (UINT trail = 0x40; trail <= 0xFC; ++trail)
                if (FT_ULong c = UnicodeOf(lead << 8 | trail)) FcCharSetAddChar(set, c);
        }
        return set;
    }();
    return characters;
}

// Whether one of a font's family names is the family, in any case.
bool HasFamily(FcPattern* font, const std::string& family) {
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) return true;
    return false;
}

bool HasJapanese(FcPattern* font) {
    FcLangSet* languages = nullptr;
    return FcPatternGetLangSet(font, FC_LANG, 0, &languages) == FcResultMatch &&
           FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>("ja")) != FcLangDifferentLang;
}

// The face for a family, from fontconfig's fonts in its order of preference for the family and Japanese:
// the family itself when it comes first; else the first face with Japanese, since the game's text is
// Japanese and the name alone may lead fontconfig to any face; else the face with the most of what CP932
// text can hold (a font made for mathematics, sized by its tall line, would draw text a few pixels high).
FaceChoice FindFace(const std::string& family) {
    if (g_lookupStart.valid()) g_lookupStart.get();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcFontSet* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    FaceChoice choice;
    FcPattern* chosen = nullptr;
    unsigned most = 0;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        FcBool outline = FcFalse;
        FcChar8* file = nullptr;
        if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline ||
            FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch)
            continue;
        if (!chosen && HasFamily(font, family)) {
            choice.kind = FaceChoice::kNamed;
        } else if (HasJapanese(font)) {
            choice.kind = FaceChoice::kJapanese;
        } else {
            FcCharSet* characters = nullptr;
            const unsigned count = FcPatternGetCharSet(font, FC_CHARSET, 0, &characters) == FcResultMatch
                                       ? FcCharSetIntersectCount(characters, Cp932Characters())
                                       : 0;
            if (chosen && count <= most) continue;
            choice.kind = FaceChoice::kMost;
            chosen = font;
            most = count;
            continue;
        }
        chosen = font;
        break;
    }
    if (chosen) {
        FcChar8* file = nullptr;
        FcChar8* name = nullptr;
        FcPatternGetString(chosen, FC_FILE, 0, &file);
        choice.file = reinterpret_cast<const char*>(file);
        if (FcPatternGetInteger(chosen, FC_INDEX, 0, &choice.index) != FcResultMatch) choice.index = 0;
        if (FcPatternGetString(chosen, FC_FAMILY, 0, &name) == FcResultMatch)
            choice.found = reinterpret_cast<const char*>(name);
    }
    if (fonts) FcFontSetDestroy(fonts);
    return choice;
}

// Says what stands in for a face asked for that is not installed, once for the face: to stderr and to
// the installed receiver. Faces and font names are CP932 and UTF-8 as they come.
void ReportChoice(const std::string& requested, const FaceChoice& choice) {
    if (choice.kind == FaceChoice::kNamed || !g_reported.insert(requested).second) return;
    static const std::string kInstall =
        win32::Utf8ToCp932("a Japanese font is needed (on Debian, the packages fonts-ipafont-gothic and "
                           "fonts-ipafont-mincho)");
    const std::string face = "\"" + requested + "\"", found = "\"" + win32::Utf8ToCp932(choice.found) + "\"";
    std::string line = "gdi: ";
    switch (choice.kind) {
        case FaceChoice::kJapanese: line += "face " + face + " is not installed; drawing it with " + found; break;
        case FaceChoice::kMost:
            line += "no installed font has Japanese characters: face " + face + " is drawn with " + found +
                    ", which cannot show Japanese text; " + kInstall;
            break;
        default: line += "no font is installed to draw face " + face + "; " + kInstall; break;
    }
    line += "\n";
    OutputDebugStringA(line.c_str());
    if (g_report) g_report(line.c_str());
}

FT_Long Units(FT_Face face, FT_UInt glyph) {
    FT_Fixed advance = 0;
    FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance);
    return advance;
}

// Sizes the face as GDI sizes a font and fills its text metrics.
void SizeFont(Font& font, int height, int width) {
    FT_Face face = font.face;
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    double ascentUnits = os2 && os2->usWinAscent ? os2->usWinAscent : face->ascender;
    double descentUnits = os2 && os2->usWinAscent ? os2->usWinDescent : -face->descender;
    double cellUnits = ascentUnits + descentUnits;
    if (height == 0) height = 16;
    double em = height > 0 ? height * face->units_per_EM / cellUnits : -height;
    double scale = em / face->units_per_EM;
    FT_UInt x = FT_Get_Char_Index(face, 'x');
    double naturalAverage = (x ? Units(face, x) : face->units_per_EM / 2) * scale;
    double emX = width > 0 && naturalAverage > 0 ? em * width / naturalAverage : em;
    FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(std::lround(emX * 64)), static_cast<FT_F26Dot6>(std::lround(em * 64)),
                     72, 72);

    TEXTMETRICA& tm = font.metrics;
    tm.tmAscent = static_cast<LONG>(std::lround(ascentUnits * scale));
    tm.tmHeight = height > 0 ? height : static_cast<LONG>(std::lround(cellUnits * scale));
    tm.tmDescent = tm.tmHeight - tm.tmAscent;
    tm.tmInternalLeading = tm.tmHeight - static_cast<LONG>(std::lround(em));
    const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    double gapUnits = hhea ? hhea->Line_Gap - (cellUnits - (hhea->Ascender - hhea->Descender)) : 0;
    tm.tmExternalLeading = static_cast<LONG>(std::lround(std::max(0.0, gapUnits * scale)));
    tm.tmAveCharWidth = width > 0 ? width : static_cast<LONG>(std::lround(naturalAverage));
    tm.tmMaxCharWidth = static_cast<LONG>(std::lround(face->max_advance_width * scale * emX / em));
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFC;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmPitchAndFamily = TMPF_VECTOR | TMPF_TRUETYPE | (FT_IS_FIXED_WIDTH(face) ? 0 : TMPF_FIXED_PITCH);
}

FT_Fixed Fixed(FIXED f) { return static_cast<FT_Fixed>(f.value) * 65536 + f.fract; }

Font* FontOf(HDC dc) {
    if (!dc || !g_dcs.count(dc) || !g_fonts.count(dc->font)) return nullptr;
    return static_cast<Font*>(dc->font);
}

// A font of a face; report says what stands in for a face that is not installed (the system font a
// new device context starts with is the library's own choice, not a face anyone asked for).
HGDIOBJ MakeFont(int height, int width, int weight, bool italic, bool underline, bool strikeOut, const char* face,
                 bool report) {
    if (!Ready()) return nullptr;
    const std::string requested = face ? face : "";
    const std::string requestedUtf8 = win32::Cp932ToUtf8(requested);
    std::string family = requestedUtf8;
    for (const auto& alias : kAliases)
        if (requestedUtf8 == alias.face) family = alias.family;
    auto choice = g_choices.find(family);
    if (choice == g_choices.end()) choice = g_choices.emplace(family, FindFace(family)).first;
    if (report) ReportChoice(requested, choice->second);
    if (choice->second.kind == FaceChoice::kNone) return nullptr;
    const std::string& file = choice->second.file;
    const int index = choice->second.index;
    FT_Face& shared = g_faces[{file, index}];
    if (!shared && FT_New_Face(g_library, file.c_str(), index, &shared) != 0) {
        std::fprintf(stderr, "gdi: cannot open font file %s\n", file.c_str());
        shared = nullptr;
        g_faces.erase({file, index});
        return nullptr;
    }
    auto font = std::make_unique<Font>();
    FT_Reference_Face(shared);
    font->face = shared;
    if (FT_New_Size(shared, &font->size) != 0) {
        std::fprintf(stderr, "gdi: cannot size a font of %s\n", file.c_str());
        font->size = nullptr;
        return nullptr;
    }
    FT_Activate_Size(font->size);
    SizeFont(*font, height, width);
    font->syntheticBold = weight >= 600 && !(font->face->style_flags & FT_STYLE_FLAG_BOLD);
    font->syntheticItalic = italic && !(font->face->style_flags & FT_STYLE_FLAG_ITALIC);
    TEXTMETRICA& tm = font->metrics;
    tm.tmWeight = weight == FW_DONTCARE ? FW_NORMAL : weight;
    tm.tmItalic = italic ? 1 : 0;
    tm.tmUnderlined = underline ? 1 : 0;
    tm.tmStruckOut = strikeOut ? 1 : 0;
    tm.tmCharSet = SHIFTJIS_CHARSET;
    g_fonts.insert(font.get());
    return font.release();
}

}  // namespace

void win32::StartFontLookup() {
    std::lock_guard<std::mutex> lock(g_lock);
    static bool started = false;
    if (started) return;
    started = true;
    try {
        g_lookupStart = std::async(std::launch::async, [] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to spare: the first face looked up sets fontconfig up, as without this call.
    }
}

void win32::SetFontReport(FontReport report) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_report = report;
}

HFONT CreateFontA(int height, int width, int, int, int weight, DWORD italic, DWORD underline, DWORD strikeOut,
                  DWORD, DWORD, DWORD, DWORD, DWORD, LPCSTR face) {
    std::lock_guard<std::mutex> lock(g_lock);
    return MakeFont(height, width, weight, italic != 0, underline != 0, strikeOut != 0, face, true);
}

HDC CreateCompatibleDC(HDC) {
    std::lock_guard<std::mutex> lock(g_lock);
    // A new context has the system font selected, as on Windows.
    if (!g_defaultFont) g_defaultFont = MakeFont(16, 0, FW_NORMAL, false, false, false, "MS Gothic", false);
    HDC dc = new HDC__{g_defaultFont};
    g_dcs.insert(dc);
    return dc;
}

BOOL DeleteDC(HDC dc) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_dcs.erase(dc)) return FALSE;
    delete dc;
    return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!dc || !g_dcs.count(dc) || !g_fonts.count(object)) return HGDI_ERROR;
    HGDIOBJ previous = dc->font;
    dc->font = object;
    return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_fonts.count(object) || object == g_defaultFont) return FALSE;
    // A font still selected into a context stays alive there until it is replaced.
    for (HDC dc : g_dcs)
        if (dc->font == object) return FALSE;
    g_fonts.erase(object);
    delete object;
    return TRUE;
}

BOOL GetTextMetricsA(HDC dc, LPTEXTMETRICA metrics) {
    std::lock_guard<std::mutex> lock(g_lock);
    Font* font = FontOf(dc);
    if (!font || !metrics) return FALSE;
    *metrics = font->metrics;
    return TRUE;
}

DWORD GetGlyphOutlineA(HDC dc, UINT code, UINT format, LPGLYPHMETRICS metrics, DWORD bufferSize, LPVOID buffer,
                       const MAT2* transform) {
    std::lock_guard<std::mutex> lock(g_lock);
    Font* font = FontOf(dc);
    if (!font || !metrics || !transform || (format != GGO_GRAY8_BITMAP && format != GGO_METRICS)) return GDI_ERROR;
    FT_Face face = font->face;
    FT_Activate_Size(font->size);
    FT_ULong unicode = UnicodeOf(code);
    FT_UInt glyph = unicode ? FT_Get_Char_Index(face, unicode) : 0;  // 0: the face's replacement glyph.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return GDI_ERROR;
    FT_GlyphSlot slot = face->glyph;
    FT_Vector advance{slot->advance.x, 0};
    if (font->syntheticBold) {
        FT_Outline_EmboldenXY(&slot->outline, 64, 0);
        advance.x += 64;
    }
    if (font->syntheticItalic) {
        const FT_Matrix shear{0x10000, 0x3000, 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &shear);
    }
    FT_Matrix m{Fixed(transform->eM11), Fixed(transform->eM21), Fixed(transform->eM12), Fixed(transform->eM22)};
    if (m.xx != 0x10000 || m.xy != 0 || m.yx != 0 || m.yy != 0x10000) {
        FT_Outline_Transform(&slot->outline, &m);
        FT_Vector_Transform(&advance, &m);
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return GDI_ERROR;
    const FT_Bitmap& bitmap = slot->bitmap;
    metrics->gmCellIncX = static_cast<SHORT>((advance.x + 32) >> 6);
    metrics->gmCellIncY = static_cast<SHORT>((advance.y + 32) >> 6);
    if (bitmap.width == 0 || bitmap.rows == 0) {
        // Nothing to draw (a space): GDI reports a 1 x 1 box and no bitmap.
        metrics->gmBlackBoxX = metrics->gmBlackBoxY = 1;
        metrics->gmptGlyphOrigin = POINT{0, 0};
        return 0;
    }
    metrics->gmBlackBoxX = bitmap.width;
    metrics->gmBlackBoxY = bitmap.rows;
    metrics->gmptGlyphOrigin = POINT{slot->bitmap_left, slot->bitmap_top};
    if (format == GGO_METRICS) return 0;
    DWORD pitch = (bitmap.width + 3) & ~3u;
    DWORD size = pitch * bitmap.rows;
    if (!buffer || bufferSize == 0) return size;
    if (bufferSize < size) return GDI_ERROR;
    BYTE* out = static_cast<BYTE*>(buffer);
    std::memset(out, 0, size);
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const unsigned char* src = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        for (unsigned col = 0; col < bitmap.width; ++col)
            out[row * pitch + col] = static_cast<BYTE>((src[col] * 64 + 127) / 255);
    }
    return size;
}

// partsgen: turns a text list of parts into a parts render info file. Each line that is not blank and
// does not start with '#' holds eight numbers: the part's rectangle around its origin (left, top, right,
// bottom) and its place on the sheet in texels (left, top, right, bottom); a UTF-8 byte-order mark at the
// list's start is passed over. Given the sheet's picture, every place must lie within it. Each mistake is
// reported in the tools' one form, naming the list by the path given, and then no parts file is written.
// Usage: partsgen [--picture <sheet.png>] <list.txt> <out.parts>
#include <d3dx9.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/resources/PartsRenderInfo.h"
#include "tools/Diagnostic.h"
#include "tools/GameText.h"
#include "win32/codepage.h"

namespace {

// The numbers of a part: its rectangle, then its place on the sheet.
constexpr size_t kNumbers = 8;
constexpr size_t kPlace = 4;

void Report(const std::string& path, int line, int column, const std::string& text) {
    tools::PrintDiagnostic(path, line, column, "error", text);
}

// A word of a line and the column it starts at (from 1).
struct Field {
    std::string text;
    int column;
};

std::vector<Field> Fields(const std::string& line) {
    std::vector<Field> fields;
    for (size_t i = 0; i < line.size();) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        fields.push_back({line.substr(start, i - start), static_cast<int>(start) + 1});
    }
    return fields;
}

struct Picture {
    std::string path;
    float width;
    float height;
};

// The size of the sheet's picture, or nothing (reported) when it cannot be read as a picture.
std::optional<Picture> ReadPicture(const std::string& path) {
    const std::optional<std::string> bytes = tools::ReadInput(path, "the sheet's picture");
    D3DXIMAGE_INFO info{};
    if (!bytes) return std::nullopt;
    if (D3DXGetImageInfoFromFileInMemory(bytes->data(), static_cast<UINT>(bytes->size()), &info) < 0) {
        Report(path, 0, 0, "cannot read the sheet's picture: it is not a picture the game can decode");
        return std::nullopt;
    }
    return Picture{path, static_cast<float>(info.Width), static_cast<float>(info.Height)};
}

// The parts of a list, read line by line; each line that is not a part is reported.
class PartsReader {
public:
    PartsReader(std::string path, const std::optional<Picture>& picture) : path_(std::move(path)), picture_(picture) {}

    // False when a line was not a part.
    bool Read(const std::string& text, CPartsRenderInfo3& parts) {
        size_t start = text.starts_with(tools::kByteOrderMark) ? tools::kByteOrderMark.size() : 0;
        for (row_ = 1; start < text.size(); ++row_) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::vector<Field> fields = Fields(text.substr(start, end - start));
            start = end + 1;
            if (fields.empty() || fields[0].text[0] == '#') continue;
            const int part = part_++;
            const std::optional<std::array<float, kNumbers>> f = Numbers(fields);
            if (!f || !OnThePicture(part, *f, fields)) continue;
            CPartsInfo3* p = parts.AddPart();
            p->g0 = (*f)[0], p->g1 = (*f)[1], p->g2 = (*f)[2], p->g3 = (*f)[3];
            p->t0 = (*f)[4], p->t1 = (*f)[5], p->t2 = (*f)[6], p->t3 = (*f)[7];
        }
        return ok_;
    }

private:
    void Fail(int column, const std::string& message) {
        Report(path_, row_, column, message);
        ok_ = false;
    }

    // The eight numbers of a line, or nothing when it holds something else, or fewer or more.
    std::optional<std::array<float, kNumbers>> Numbers(const std::vector<Field>& fields) {
        std::array<float, kNumbers> f{};
        for (size_t n = 0; n < fields.size(); ++n) {
            const Field& field = fields[n];
            char* rest = nullptr;
            const float v = std::strtof(field.text.c_str(), &rest);
            if (field.text[0] == '#') {
                Fail(field.column, "a comment takes a line of its own, starting with '#'");
            } else if (*rest || !std::isfinite(v)) {
                Fail(field.column, "'" + field.text + "' is not a number");
            } else if (n == kNumbers) {
                Fail(field.column, "more than eight numbers: a part has eight, its rectangle and then its place "
                                   "on the sheet");
            } else {
                f[n] = v;
                continue;
            }
            return std::nullopt;
        }
        if (fields.size() == kNumbers) return f;
        Fail(0, "eight numbers expected, the part's rectangle and then its place on the sheet; the line has " +
                    std::to_string(fields.size()));
        return std::nullopt;
    }

    // Whether part `part`'s place on the sheet lies within the picture, when there is one.
    bool OnThePicture(int part, const std::array<float, kNumbers>& f, const std::vector<Field>& fields) {
        for (size_t i = kPlace; picture_ && i < kNumbers; ++i) {
            const float limit = i % 2 == 0 ? picture_->width : picture_->height;
            if (f[i] >= 0 && f[i] <= limit) continue;
            Fail(fields[i].column, "part " + std::to_string(part) + "'s place on the sheet (" + fields[4].text + " " +
                                       fields[5].text + " " + fields[6].text + " " + fields[7].text +
                                       ") lies outside the picture " + picture_->path + " (" +
                                       std::to_string(static_cast<int>(picture_->width)) + " by " +
                                       std::to_string(static_cast<int>(picture_->height)) + ")");
            return false;
        }
        return true;
    }

    const std::string path_;
    const std::optional<Picture>& picture_;
    int row_ = 0;   // the line being read, from 1
    int part_ = 0;  // the number of the next part, from 0
    bool ok_ = true;
};

// Writes the parts file through the game's file layer, which takes the game's own names (CP932): from the
// file's folder, by its name alone, so that the folders above it may be named in any way.
bool Save(const CPartsRenderInfo3& parts, const std::string& outPath) {
    const std::filesystem::path out(outPath);
    const std::string name = out.filename().string();
    if (const std::string fault = tools::GameNameFault(name); !fault.empty()) {
        Report(outPath, 0, 0, "cannot write the parts file: its name " + fault);
        return false;
    }
    if (out.has_parent_path() && chdir(out.parent_path().c_str()) != 0) {
        Report(outPath, 0, 0, "cannot write the parts file: its folder is not there");
        return false;
    }
    try {
        parts.Save(win32::Utf8ToCp932(name).c_str());
    } catch (const CUSFileError& e) {
        Report(outPath, 0, 0, "cannot write the parts file: " + e.GetMessage());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    std::optional<std::string> picturePath;
    if (argc > 2 && std::string(argv[1]) == "--picture") {
        picturePath = argv[2];
        arg = 3;
    }
    if (argc - arg != 2) {
        std::fprintf(stderr, "usage: partsgen [--picture <sheet.png>] <list.txt> <out.parts>\n");
        return 2;
    }
    const std::string listPath = argv[arg];
    const std::string outPath = argv[arg + 1];
    const std::optional<std::string> text = tools::ReadInput(listPath, "the list of parts");
    if (!text) return 1;
    std::optional<Picture> picture;
    if (picturePath && !(picture = ReadPicture(*picturePath))) return 1;
    CPartsRenderInfo3 parts;
    if (!PartsReader(listPath, picture).Read(*text, parts)) return 1;
    return Save(parts, outPath) ? 0 : 1;
}

// Settings record and "config.xml": read with Boost's INI reader, written by hand as six CR LF lines.
#include "settings_tool/AppSetting.h"

#include <windows.h>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <fstream>
#include <string>

#include "win32/path.h"

namespace {

// The file holds INI text, as Load reads it and Save writes it.
const char kFileName[] = "config.xml";
const char kTempName[] = "config.xml.tmp";

// Writes text to a temporary file beside target, flushes it to disk and renames it over target.
bool ReplaceFile(const char* target, const char* temp, const std::string& text) {
    // CREATE_ALWAYS truncates any temporary file left behind by an earlier failed save; share mode
    // 0 keeps other handles out while this one writes.
    HANDLE file = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // A short write counts as a failure, and the data is flushed to disk before the rename.
    bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
              written == text.size() && FlushFileBuffers(file);
    // The handle is closed even when writing failed, because the close sits to the left of the &&.
    ok = CloseHandle(file) && ok;
    ok = ok && MoveFileExA(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    // The rename is the last step, so any failure leaves the target as it was, and only the
    // temporary file is removed.
    if (!ok) DeleteFileA(temp);
    return ok;
}

}  // namespace

AppSetting::AppSetting() { SetDefaults(); }

void AppSetting::SetDefaults() {
    PlayMovie = true;
    Width = 800;
    Height = 600;
    FullWidth = 800;
    FullHeight = 600;
}

void AppSetting::Load() {
    // Cleared first, so a fault from an earlier Load does not outlive a later good one.
    loadFault_.clear();
    // No file is the usual first start: the defaults, and nothing to report.
    if (GetFileAttributesA(kFileName) == INVALID_FILE_ATTRIBUTES) {
        SetDefaults();
        return;
    }
    try {
        std::ifstream in(win32::NativePath(kFileName), std::ios::binary);
        if (!in) throw std::runtime_error("cannot open file");
        boost::property_tree::ptree tree;
        boost::property_tree::read_ini(in, tree);
        // An empty file parses to an empty tree, so this check is what reports it.
        if (!tree.get_child_optional("root")) throw std::runtime_error("no [root] section");
        // Any nonzero integer turns playback on, 2 as well as 1; a missing key gives 1.
        PlayMovie = tree.get<int>("root.PlayMovie", 1) != 0;
        // The file's Width and Height keys, which Save writes, are not read here: the window stays
        // 800 x 600.
        Width = 800;
        Height = 600;
        // The int is cast without a check, so -1 in the file becomes 4294967295.
        FullWidth = static_cast<uint32_t>(tree.get<int>("root.FullWidth", 800));
        FullHeight = static_cast<uint32_t>(tree.get<int>("root.FullHeight", 600));
    } catch (const boost::property_tree::ini_parser_error& e) {
        loadFault_ = "line " + std::to_string(e.line()) + ": " + e.message();
        SetDefaults();
    } catch (const std::exception& e) {
        loadFault_ = e.what();
        SetDefaults();
    }
}

bool AppSetting::Save() const {
    std::string text = "[root]\r\n";
    text += "PlayMovie=" + std::to_string(PlayMovie ? 1 : 0) + "\r\n";
    text += "Width=" + std::to_string(Width) + "\r\n";
    text += "Height=" + std::to_string(Height) + "\r\n";
    text += "FullWidth=" + std::to_string(FullWidth) + "\r\n";
    text += "FullHeight=" + std::to_string(FullHeight) + "\r\n";
    return ReplaceFile(kFileName, kTempName, text);
}

void AppSetting::SetFullScreenSize(uint32_t width, uint32_t height) {
    FullWidth = width;
    FullHeight = height;
}

void AppSetting::GetFullScreenSize(uint32_t& width, uint32_t& height) const {
    width = FullWidth;
    height = FullHeight;
}

void AppSetting::GetWindowSize(uint32_t& width, uint32_t& height) const {
    width = Width;
    height = Height;
}

AppSetting& GetAppSetting() {
    static AppSetting setting;
    return setting;
}

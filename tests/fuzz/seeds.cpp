// Writes the fuzz targets' seed inputs with the project's own writers: `fuzz_seeds <folder>` makes one
// sub-folder per target. Built and run by the build; the replay tests and the fuzzers read them beside
// the small committed corpora.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/files/LZSS.h"
#include "support/AudioFixtures.h"
#include "engine/resources/Mesh.h"
#include "engine/resources/PartsRenderInfo.h"
#include "fuzz/device_support.h"
#include "fuzz/game_support.h"
#include "novel/state/SaveDataManager.h"
#include "engine/save/SaveData.h"
#include "novel/novel/MessageLog.h"
#include "novel/state/ConfigDataManager.h"
#include "novel/state/GameVariables.h"
#include "novel/state/SaveFile.h"
#include "settings_tool/AppSetting.h"
#include "tools/arcpack/ArcWriter.h"
#include "tools/puppet_writer/PuppetWriter.h"
#include "tools/vnasm/Assembler.h"

namespace fs = std::filesystem;

namespace {
// Absolute output folder, set once by main before any seed is written. Every Write lands under it,
// including writes made while another folder is current.
fs::path g_out;

// Creates the target's sub-folder on demand and truncates any earlier file of that name. A failed
// stream throws, which main reports before exiting with status 1.
void Write(const std::string& target, const std::string& name, const std::string& bytes) {
    fs::create_directories(g_out / target);
    std::ofstream out(g_out / target / name, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write seed " + target + "/" + name);
}

// Returns the file's bytes unchanged; the binary mode keeps line endings as stored.
std::string ReadNative(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Copies each char of the string into a byte vector, as arcpack entries and Bytes-based inputs
// take them.
std::vector<unsigned char> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The sentence repeats itself, so a compressor has long matches to find in the archive and LZSS
// seeds.
const std::string kText =
    "The quick brown fox jumps over the lazy dog. The quick brown fox jumps over the lazy dog again.\n";

// The same three entries are packed twice, once stored plain and once compressed, so the target's
// reader meets both kinds of entry. The key must equal the archive target's kKey, or the index
// cannot be deciphered.
void ArchiveSeeds() {
    // The key the archive target mounts with.
    const std::string key = "fuzzKey1";
    // A name with a backslash folder, an entry that opens with 300 equal bytes, and a one-byte
    // entry.
    std::vector<arcpack::Entry> entries = {{"a.txt", Bytes(kText)},
                                           {"scenario\\b.bin", Bytes(std::string(300, '\x07') + kText)},
                                           {"c", Bytes("x")}};
    auto plain = arcpack::BuildArchive(entries, key, false);
    auto packed = arcpack::BuildArchive(entries, key, true);
    Write("archive", "plain.arc", std::string(plain.begin(), plain.end()));
    Write("archive", "lzss.arc", std::string(packed.begin(), packed.end()));
}

void LzssSeeds() {
    // The target reads a u32 unpacked size, then the code (an archive's compressed entry).
    CLZSS lzss;
    // Gives 96 + 96 + 100 = 292 bytes, since kText is 96 bytes long.
    const std::string text = kText + kText + std::string(100, 'z');
    std::vector<unsigned char> code;
    lzss.Encode(reinterpret_cast<const unsigned char*>(text.data()), static_cast<std::uint32_t>(text.size()), code);
    const std::uint32_t n = static_cast<std::uint32_t>(text.size());
    // The size is copied from memory, so it is in the host's byte order; 292 fills the four
    // leading bytes ahead of the code.
    std::string seed(reinterpret_cast<const char*>(&n), 4);
    seed.append(code.begin(), code.end());
    Write("lzss", "text.lz", seed);
}

std::string SavedBytes(SaveDataLoader4::SaveData& data) {
    std::ostringstream out;
    data.Save(out);
    return out.str();
}

// Serialises one save-data object into an in-memory stream and copies out exactly GetSize() bytes.
std::string Record(ISavedObject<_tagSaveData>& object) {
    USLib::binary_ostream<256> out;
    object.Save(out);
    return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

std::string Record(ISavedObject<_tagConfigData>& object) {
    USLib::binary_ostream<256> out;
    object.Save(out);
    return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

// Fills the singletons with values that differ from a fresh start, so that every record and file
// below has content to carry. The examples are config value i set to 3·i, read marks at rows 3 and
// 130, flag 65 of 70, parameter 4 set to −7 of 9, and two log lines, the second with empty name,
// voice and file.
void SaveAndConfigSeeds() {
    CConfigDataManager* config = CConfigDataManager::GetInstance();
    for (int32_t i = 0; i < USER_CFG_INDEX + 4; ++i) config->InitConfigValue(i, i * 3);
    config->GetReadedFlags().SetMessageReaded("scenario\\s01.bin", 3);
    config->GetReadedFlags().SetMessageReaded("scenario\\s02.bin", 130);
    config->GetCGShownFlags().SetShown("cg01.png");
    CGameFlagsManager::GetInstance()->AllocGameFlags(70);
    CGameFlagsManager::GetInstance()->SetFlag(65, true);
    CGameParameterManager::GetInstance()->AllocGameParam(9);
    CGameParameterManager::GetInstance()->SetParam(4, -7);
    CMessageLogManager::GetInstance()->Add("\x83\x41", "voice", "text of a line", "v001.ogg");
    CMessageLogManager::GetInstance()->Add("", "", "another line", "");

    // Saved-object records: the selector byte, then the record.
    Write("saved_objects", "flags", '\0' + Record(*CGameFlagsManager::GetInstance()));
    // A char added to a std::string yields a string whose first byte is the selector; the
    // selectors run from 0 to 5 across the six records.
    Write("saved_objects", "params", '\1' + Record(*CGameParameterManager::GetInstance()));
    Write("saved_objects", "log", '\2' + Record(*CMessageLogManager::GetInstance()));
    Write("saved_objects", "config", '\3' + Record(*config));
    Write("saved_objects", "read", '\4' + Record(config->GetReadedFlags()));
    Write("saved_objects", "cg", '\5' + Record(config->GetCGShownFlags()));

    // The configuration file as the game writes it (complemented on disk).
    const fs::path previous = fs::current_path();
    const fs::path work = g_out / "work";
    fs::create_directories(work);
    // The game's writers below use file names relative to the current folder, so the scratch
    // folder is made current until the end of this function.
    fs::current_path(work);
    CConfigDataManager::LoadConfigFile();
    CConfigDataManager::SaveConfigFile();
    // Read back from disk, so the seed has the file's on-disk form rather than the in-memory
    // record.
    Write("cfg_file", "cfg.cfg", ReadNative(work / CConfigDataManager::kFileName));

    // Containers: the configuration objects' records and the game variables' records.
    SaveDataLoader4::SaveData data;
    // SaveAll gathers every object of the configuration family, the config, read flags and CG
    // flags among them. The game family below takes the flags, parameters and log set above.
    ISavedObject<_tagConfigData>::SaveAll(data);
    Write("save_container", "config.bin", SavedBytes(data));
    SaveDataLoader4::SaveData game;
    ISavedObject<_tagSaveData>::SaveAll(game);
    Write("save_container", "game.bin", SavedBytes(game));

    // config.xml as Fenwick writes it.
    AppSetting setting;
    setting.SetFullScreenSize(1024, 768);
    setting.SetPlayMovie(false);
    // Save writes config.xml into the current folder, which is the work folder here.
    setting.Save();
    Write("config_xml", "config.xml", ReadNative(work / "config.xml"));

    // A parts file with three parts.
    CPartsRenderInfo3 parts;
    // For parts 0, 1 and 2 the first g value is 0, −10 and −20, and the t rectangle runs 0–32,
    // 8–40 and 16–48 across, each 16 high.
    for (int i = 0; i < 3; ++i) {
        CPartsInfo3* part = parts.AddPart();
        part->g0 = -10.0f * i;
        part->g1 = 4.5f;
        part->g2 = 32.0f;
        part->g3 = 16.0f;
        part->t0 = 8.0f * i;
        part->t1 = 0.0f;
        part->t2 = 8.0f * i + 32.0f;
        part->t3 = 16.0f;
    }
    parts.Save("parts.prt");
    Write("parts", "three.prt", ReadNative(work / "parts.prt"));

    // Going back first means the folder removed is no longer the current one.
    fs::current_path(previous);
    fs::remove_all(work);
}
void WavSeeds() {
    using namespace audio_fixtures;
    std::string pcm;
    // 400 bytes of i·7 kept modulo 256; for example, i = 37 gives 259, stored as 3.
    for (int i = 0; i < 400; ++i) pcm += static_cast<char>(i * 7);
    Write("wav", "mono8.wav", PcmWave(1, 8, 11025, pcm));
    // The same 400 bytes are 100 stereo 16-bit frames here. A LIST chunk of odd size (7 bytes)
    // sits between fmt and data, so the reader meets an unknown, odd-sized chunk.
    Write("wav", "stereo16.wav",
          Wave(Chunk("fmt ", PcmFormat(2, 16, 22050)) + Chunk("LIST", "INFOodd") + Chunk("data", pcm)));
}
// A text .x file with a frame, a material and a mesh with normals and texture coordinates.
const char kQuadX[] = R"(xof 0303txt 0032
Material Paper {
 1.0; 0.5; 0.25; 1.0;;
 8.0;
 0.0; 0.0; 0.0;;
 0.0; 0.0; 0.0;;
 TextureFilename { "paper.png"; }
}
Frame Root {
 FrameTransformMatrix {
  1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 10.0, 20.0, 0.0, 1.0;;
 }
 Mesh Quad {
  4;
  0.0; 0.0; 0.0;, 1.0; 0.0; 0.0;, 0.0; 1.0; 0.0;, 1.0; 1.0; 0.0;;
  1;
  4; 0, 1, 3, 2;;
  MeshNormals { 1; 0.0; 0.0; -2.0;; 1; 4; 0, 0, 0, 0;; }
  MeshTextureCoords { 4; 0.0; 0.0;, 1.0; 0.0;, 0.0; 1.0;, 1.0; 1.0;; }
  MeshMaterialList { 1; 1; 0;; { Paper } }
 }
}
)";

void MeshSeeds() {
    // The target's first byte picks the reader: 0 the engine's mesh files, 1 .x text.
    Write("mesh", "quad.x", std::string("\x01") + kQuadX);
    // The .x seed above needs no device; building and saving an engine mesh does, so the absence
    // of one stops the run.
    if (!fuzz::OpenEngineDevice()) throw std::runtime_error("no device for the mesh seeds");
    CUSMesh mesh;
    if (mesh.CreateFVF(2, 4, D3DXMESH_MANAGED, D3DFVF_XYZ | D3DFVF_TEX1) < 0) throw std::runtime_error("mesh");
    // Four vertices of five floats each, position then one texture coordinate, matching the XYZ |
    // TEX1 layout. The six indices make two triangles.
    const float vertices[] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 1, 0, 1, 1};
    const WORD indices[] = {0, 1, 2, 2, 1, 3};
    void* p = nullptr;
    mesh.GetD3DXMesh()->LockVertexBuffer(0, &p);
    std::memcpy(p, vertices, sizeof vertices);
    mesh.GetD3DXMesh()->UnlockVertexBuffer();
    mesh.GetD3DXMesh()->LockIndexBuffer(0, &p);
    std::memcpy(p, indices, sizeof indices);
    mesh.GetD3DXMesh()->UnlockIndexBuffer();
    // The mesh is written in the current folder, copied behind selector 0, then deleted.
    if (mesh.SaveFile("quad.mesh") < 0) throw std::runtime_error("mesh");
    Write("mesh", "quad.mesh", '\0' + ReadNative("quad.mesh"));
    fs::remove("quad.mesh");
}

void GameSeeds() {
    // Saves of the running demo game, early as the game writes them and a little later in the format
    // before saves were sealed: a damaged record of a sealed save is refused before the saved
    // objects' readers see it, one of the older format reaches them.
    CMainApp* game = fuzz::StartGame();
    if (!game) throw std::runtime_error("the demo game did not start");
    if (!CSaveDataManager::SaveToFile("early.sav")) throw std::runtime_error("the demo game did not save");
    Write("save_load", "early.sav", ReadNative("early.sav"));
    fuzz::RunFrames(*game, 600);
    SaveDataLoader4::SaveData later;
    // One below kSaveFormatSealed, so the container is written in the older, unsealed format.
    later.SetVersion(kSaveFormatSealed - 1);
    ISavedObject<_tagSaveData>::SaveAll(later);
    SaveFile::Write("later.sav", later);
    Write("save_load", "later.sav", ReadNative("later.sav"));
}

void MovieSeeds() {
    // The target's first byte picks the path: 0 decoding alone, 1 the engine's player.
    const fs::path movies = fs::path(MARLOWE_SOURCE_DIR) / "tests/data/movies";
    // Each clip goes through decoding alone (selector 0), including a truncated one.
    for (const char* name : {"clip.avi", "clip.mpg", "clip.wmv", "clip_sound.mpg", "clip_sound.wmv", "truncated.avi"})
        Write("movie", name, '\0' + ReadNative(movies / name));
    Write("movie", "played.avi", '\1' + ReadNative(movies / "clip_sound.avi"));
}

void ScenarioSeeds() {
    const fs::path demo = fs::path(MARLOWE_SOURCE_DIR) / "demo/scenario";
    const struct {
        const char* source;
        // Three sources are assembled for the novel machine and Scene.vns for the scene machine.
        VCOpcodes::Machine machine;
    } files[] = {{"title.vns", VCOpcodes::kNovel},
                 {"ch1.vns", VCOpcodes::kNovel},
                 {"ch2.vns", VCOpcodes::kNovel},
                 {"Scene.vns", VCOpcodes::kScene}};
    // Included files are found beside the source, as the assembler program finds them.
    auto include = [&](const std::string& name) -> std::optional<std::string> { return ReadNative(demo / name); };
    for (const auto& file : files) {
        // The include callback always returns a string and never std::nullopt.
        vnasm::Output out = vnasm::Assemble(ReadNative(demo / file.source), file.machine, include);
        if (!out.Ok()) {
            // Only the first error is reported, named with the source's full path.
            throw std::runtime_error(vnasm::Describe(out.errors.front(), (demo / file.source).string(), "error"));
        }
        // Named after the source with ".bin" appended, for example "ch1.vns.bin".
        Write("scenario", std::string(file.source) + ".bin", std::string(out.code.begin(), out.code.end()));
    }
}

void PuppetSeeds() {
    puppet_writer::ModelDescription description;
    std::string error;
    // A description that does not parse stops the run with the parser's own message.
    if (!puppet_writer::ParseDescription(ReadNative(fs::path(MARLOWE_SOURCE_DIR) / "demo/puppet/hero.txt"),
                                         description, error))
        throw std::runtime_error("demo model: " + error);
    const std::vector<std::uint8_t> bytes = puppet_writer::WriteModel(description);
    Write("puppet_model", "hero.pup", std::string(bytes.begin(), bytes.end()));
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        // Exit status 2 means wrong usage; 1 means a seed failed; 0 means every seed was written.
        return 2;
    }
    // Made absolute because SaveAndConfigSeeds changes the current folder, and a relative path
    // would then point inside the work folder.
    g_out = fs::absolute(argv[1]);
    // Earlier seeds are cleared, so no file from a previous run survives among the new ones.
    fs::remove_all(g_out);
    try {
        ArchiveSeeds();
        LzssSeeds();
        SaveAndConfigSeeds();
        WavSeeds();
        GameSeeds();
        PuppetSeeds();
        MovieSeeds();
        ScenarioSeeds();
        MeshSeeds();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}

// What both sound loaders share: millisecond conversions, loop region and count, the chunk reader
// that wraps around the loop region, and the loader table by file extension.
#include "engine/audio/SoundLoader.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "engine/audio/OggLoader.h"
#include "engine/audio/WaveLoader.h"
#include "engine/files/FileFaults.h"
#include "engine/files/USPath.h"

namespace USXAudio2 {

ISoundLoader::ISoundLoader() = default;

// MulDiv computes bytes * 1000 / nAvgBytesPerSec with a 64-bit intermediate and rounds. For
// example, 16-bit stereo at 44100 Hz has 176400 bytes per second, so 88200 bytes gives 500 ms.
std::uint32_t ISoundLoader::BytesToMsec(std::uint32_t bytes) {
    return static_cast<std::uint32_t>(MulDiv(static_cast<int>(bytes), 1000, static_cast<int>(format_.nAvgBytesPerSec)));
}

// This is the reverse of BytesToMsec. At 176400 bytes per second, 250 ms gives 44100 bytes, which
// FloorToFrame then leaves whole on a 4-byte frame.
std::uint32_t ISoundLoader::MsecToBytes(std::uint32_t msec) {
    return static_cast<std::uint32_t>(MulDiv(static_cast<int>(msec), static_cast<int>(format_.nAvgBytesPerSec), 1000));
}

std::uint32_t ISoundLoader::FloorToFrame(std::uint32_t bytes) const {
    // A zero nBlockAlign (no format read yet) leaves bytes unchanged. Otherwise 44103 with a block
    // of 4 becomes 44100.
    return format_.nBlockAlign ? bytes - bytes % format_.nBlockAlign : bytes;
}

bool ISoundLoader::SetLoopStart(std::uint32_t msec) {
    const std::uint32_t bytes = FloorToFrame(MsecToBytes(msec));
    // A loop start equal to dataSize_ is still accepted; only a position past the data is refused.
    if (bytes > dataSize_) return false;
    loopStart_ = bytes;
    return true;
}

bool ISoundLoader::SetLoopEnd(std::uint32_t msec) {
    const std::uint32_t bytes = msec == 0 ? dataSize_ : FloorToFrame(MsecToBytes(msec));
    if (bytes > dataSize_) return false;
    loopEnd_ = bytes;
    return true;
}

// The count is stored as the wraps still allowed. For example, 3 passes store 2, and 1 pass stores
// 0, so the first arrival at the loop end stops the stream.
void ISoundLoader::SetLoopCount(std::uint32_t count) { loopCount_ = count == 0 ? kEndless : count - 1; }

void ISoundLoader::DecrementLoopCount() {
    // kEndless is never counted down, and the count stops at 0.
    if (loopCount_ != 0 && loopCount_ != kEndless) --loopCount_;
}

std::uint32_t ISoundLoader::AlignToBlock(std::uint32_t bytes) {
    // Masking with 0u - nBlockAlign rounds down only for power-of-two blocks; the blocks
    // IsPlayableFormat allows are 1, 2 and 4. With a block of 4, 1001 becomes 1000.
    dataSize_ = bytes & (0u - format_.nBlockAlign);
    return dataSize_;
}

int ISoundLoader::ReadChunk(void* buffer, std::uint32_t& size) {
    // Returns without touching size.
    if (!streaming_) return 2;
    auto* out = static_cast<unsigned char*>(buffer);
    std::uint32_t filled = 0;
    bool emptyPass = false;
    // Fill up to the loop end, then wrap to the loop start; a loop region shorter than the chunk
    // wraps as often as it needs. The physical end of the data wraps like the loop end.
    while (filled < size) {
        // A position already at or past the loop end gives 0, so no read is made and the code goes
        // straight to the wrap decision.
        const std::uint32_t toLoopEnd = loopEnd_ > position_ ? loopEnd_ - position_ : 0;
        const std::uint32_t want = std::min(size - filled, toLoopEnd);
        const std::uint32_t got = want ? ReadPCM(out + filled, want) : 0;
        filled += got;
        position_ += got;
        // This continues only when the chunk's remaining space capped the read, so the while test
        // then ends the loop with the buffer full.
        if (got == want && position_ < loopEnd_) continue;
        // A pass without a single byte (an empty loop region, a loop start past the data) ends it.
        if (HasEnded() || (got == 0 && emptyPass) || !Seek(loopStart_)) {
            size = filled;
            return 1;
        }
        // Two passes in a row that yield nothing end the stream; one empty pass alone does not.
        emptyPass = got == 0;
        DecrementLoopCount();
    }
    return 0;
}

bool ISoundLoader::IsPlayableFormat(const WAVEFORMATEX& f) {
    // For example, 16-bit stereo at 44100 Hz needs nBlockAlign 4 and nAvgBytesPerSec 176400.
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
           (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
           f.nSamplesPerSec >= 1000 && f.nSamplesPerSec <= 200000 &&
           f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

void ISoundLoader::ReportToDebugger(const std::string& text) const {
    OutputDebugStringA((win32::Utf8ToCp932(text) + fileName_ + "\n").c_str());
}

void ISoundLoader::Report(const std::string& text) const {
    ReportToDebugger(text);
    // The file name goes in through %s as an argument, so a % in it is printed as it is.
    TellFileFault("%s%s", win32::Utf8ToCp932(text).c_str(), fileName_.c_str());
}

void ISoundLoader::ReportCutShort(const char* loader, const std::string& why, std::uint32_t msec) const {
    char plays[32];
    // For example, 1234 ms prints as "1.23 s".
    std::snprintf(plays, sizeof plays, "%u.%02u s", msec / 1000, msec % 1000 / 10);
    Report(std::string(loader) + " : sound cut short (" + why + "); " + plays + " of it plays : ");
}

bool ISoundLoader::OpenLooseStream(CUSFile& file, const char* loader) {
    if (file.OpenStream(fileName_.c_str())) return true;
    Report(std::string(loader) + "::OpenStream : cannot open the loose file (a stream plays only from one) : ");
    return false;
}

namespace {

enum LoaderType { kWave, kOgg };
struct LoaderRow {
    int type;
    const char* extension;
};
// The row with type -1 ends the walk. Matching is case-sensitive, so "Wav" finds no loader.
const LoaderRow kLoaders[] = {{kWave, "wav"}, {kWave, "WAV"}, {kOgg, "ogg"}, {kOgg, "OGG"}, {-1, "***"}};

}  // namespace

std::unique_ptr<ISoundLoader> CreateSoundLoader(const char* filename) {
    // A null name is looked up as an empty string and so finds no loader.
    const std::string extension = GetFileExtension(filename ? filename : "");
    for (const LoaderRow* row = kLoaders; row->type != -1; ++row) {
        if (extension != row->extension) continue;
        if (row->type == kWave) return std::make_unique<WaveLoader>();
        // Every row that is not kWave is kOgg.
        return std::make_unique<OggLoader>();
    }
    return nullptr;
}

}  // namespace USXAudio2

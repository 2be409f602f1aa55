// Ogg Vorbis loader: 16-bit little-endian PCM decoded with ov_read, whole or in chunks.
#include "engine/audio/OggLoader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace USXAudio2 {

namespace {

const char kLoader[] = "USXAudio2::OggLoader";
const char kNotVorbis[] = "USXAudio2::OggLoader : Ogg Vorbis の音声として読めない（壊れているか対応していない形式） : ";
// The last whole page of a file lies within its last two largest pages (header, lacing and data).
constexpr long kLastPagesBytes = 2 * 65307;

// True when the last whole page of these bytes (a file's end) ends its logical stream: a file cut
// short has lost that page. Pages are found by their checksums, wherever the bytes begin.
bool EndsItsStream(const unsigned char* bytes, std::size_t size) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(size));
    if (size) std::memcpy(buffer, bytes, size);
    ogg_sync_wrote(&sync, static_cast<long>(size));
    bool ends = false;
    ogg_page page;
    for (long n; (n = ogg_sync_pageseek(&sync, &page)) != 0;)
        if (n > 0) ends = ogg_page_eos(&page) != 0;
    ogg_sync_clear(&sync);
    return ends;
}

// The last pages' bytes of a loose file; the stream is left at its start.
std::vector<unsigned char> LastPages(std::FILE* stream) {
    std::vector<unsigned char> bytes;
    if (std::fseek(stream, 0, SEEK_END) == 0) {
        const long size = std::ftell(stream);
        const long from = std::max(0L, size - kLastPagesBytes);
        if (size > 0 && std::fseek(stream, from, SEEK_SET) == 0) {
            bytes.resize(static_cast<std::size_t>(size - from));
            bytes.resize(std::fread(bytes.data(), 1, bytes.size(), stream));
        }
    }
    std::rewind(stream);
    return bytes;
}

}  // namespace

OggLoader::OggLoader() { std::memset(&vorbis_, 0, sizeof(vorbis_)); }

OggLoader::~OggLoader() { Close(); }

void OggLoader::ClearDecoder() {
    ov_clear(&vorbis_);  // closes the C stream of a stream it was opened on
    std::memset(&vorbis_, 0, sizeof(vorbis_));
}

void OggLoader::Close() {
    ClearDecoder();
    imagePos_ = 0;
    image_ = nullptr;
    imageSize_ = 0;
    pcm_.clear();
    pcm_.shrink_to_fit();
    streaming_ = 0;
    cutReported_ = false;
}

size_t OggLoader::ReadImage(void* out, size_t size, size_t count, void* source) {
    auto* self = static_cast<OggLoader*>(source);
    if (!self || size == 0) return 0;
    size_t bytes = std::min(size * count, size_t(self->imageSize_ - self->imagePos_));
    std::memcpy(out, self->image_ + self->imagePos_, bytes);
    self->imagePos_ += static_cast<std::uint32_t>(bytes);
    return bytes / size;
}

int OggLoader::SeekImage(void* source, ogg_int64_t offset, int origin) {
    auto* self = static_cast<OggLoader*>(source);
    if (!self) return -1;
    ogg_int64_t base;
    switch (origin) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = self->imagePos_; break;
        case SEEK_END: base = self->imageSize_; break;
        default: return -1;
    }
    // Kept inside the image, so that later reads never leave it.
    const ogg_int64_t to = base + offset;
    if (to < 0 || to > self->imageSize_) return -1;
    self->imagePos_ = static_cast<std::uint32_t>(to);
    return 0;
}

int OggLoader::CloseImage(void* source) {
    auto* self = static_cast<OggLoader*>(source);
    if (self && self->file_.owned && self->file_.data && !self->file_.streamMode) {
        std::free(self->file_.data);
        self->file_.data = nullptr;
    }
    return -1;
}

long OggLoader::TellImage(void* source) {
    auto* self = static_cast<OggLoader*>(source);
    return self ? static_cast<long>(self->imagePos_) : -1;
}

void OggLoader::BuildFormat() {
    const vorbis_info* info = ov_info(&vorbis_, -1);
    std::memset(&format_, 0, sizeof(format_));
    format_.wFormatTag = WAVE_FORMAT_PCM;
    format_.nChannels = static_cast<WORD>(info->channels);
    format_.nSamplesPerSec = static_cast<DWORD>(info->rate);
    format_.wBitsPerSample = 16;
    format_.nBlockAlign = static_cast<WORD>(format_.nChannels * 2);
    format_.nAvgBytesPerSec = format_.nBlockAlign * format_.nSamplesPerSec;
    const double seconds = ov_time_total(&vorbis_, -1);
    // The length comes from the last page's position, which a damaged file may set to anything.
    const double bytes = format_.nAvgBytesPerSec * (seconds > 0 ? seconds : 0.0);
    AlignToBlock(bytes < 4294967295.0 ? static_cast<std::uint32_t>(std::lround(bytes)) : 0xFFFFFFFFu);
}

std::uint32_t OggLoader::ReadPCM(unsigned char* buffer, std::uint32_t size) {
    std::uint32_t done = 0;
    int section = 0;
    while (done < size) {
        const long n = ov_read(&vorbis_, reinterpret_cast<char*>(buffer + done), static_cast<int>(size - done), 0, 2, 1,
                               &section);
        if (n < 0 && !cutReported_) {
            // What plays is what decoded up to here. The decoder's own position comes from the pages'
            // positions, which a damaged file may set to anything.
            ReportCutShort(kLoader, "damaged data", BytesToMsec(position_ + done));
            cutReported_ = true;
        }
        if (n <= 0) break;  // the end of the stream, or a decoder error: decoding stops
        done += static_cast<std::uint32_t>(n);
    }
    return done;
}

void OggLoader::ReportIfCut(const unsigned char* lastPages, std::size_t size) {
    if (EndsItsStream(lastPages, size)) return;
    ReportCutShort(kLoader, "the file ends before its stream does", GetLengthMsec());
    cutReported_ = true;
}

bool OggLoader::Load(const char* filename) {
    Close();
    fileName_ = filename ? filename : "";
    if (!file_.LoadShared(filename)) {
        ReportToDebugger("USXAudio2::OggLoader::Load :ファイル読み込み失敗");
        return false;
    }
    image_ = file_.data;
    imageSize_ = file_.size;
    imagePos_ = 0;
    const std::uint32_t lastPages = std::min<std::uint32_t>(imageSize_, kLastPagesBytes);
    const ov_callbacks callbacks = {ReadImage, SeekImage, CloseImage, TellImage};
    if (ov_open_callbacks(this, &vorbis_, nullptr, 0, callbacks) != 0) {
        ClearDecoder();
        Report(kNotVorbis);
        return false;
    }
    BuildFormat();
    if (!IsPlayableFormat(format_) || dataSize_ == 0) {
        Close();
        Report(kNotVorbis);
        return false;
    }
    ReportIfCut(image_ + imageSize_ - lastPages, lastPages);
    // A stream that decodes shorter than its stated length (or fails midway) keeps what decoded. The
    // buffer grows with what decodes, never ahead to a stated length the file does not hold.
    constexpr std::uint32_t kStep = 1u << 20;
    std::uint32_t got = 0;
    while (got < dataSize_) {
        const std::uint32_t step = std::min(kStep, dataSize_ - got);
        pcm_.resize(got + step);
        position_ = got;
        const std::uint32_t n = ReadPCM(pcm_.data() + got, step);
        got += n;
        if (n < step) break;
    }
    AlignToBlock(got);
    pcm_.resize(dataSize_);
    streaming_ = 0;
    if (dataSize_ == 0) {
        Close();
        Report(kNotVorbis);
        return false;
    }
    return true;
}

bool OggLoader::OpenStream(const char* filename) {
    Close();
    fileName_ = filename ? filename : "";
    if (!OpenLooseStream(file_, kLoader)) return false;
    const std::vector<unsigned char> lastPages = LastPages(file_.stream);
    if (ov_open(file_.stream, &vorbis_, nullptr, 0) != 0) {
        ClearDecoder();  // the stream stays with the file and is closed with it
        Report(kNotVorbis);
        return false;
    }
    file_.DetachStream();  // the decoder closes it now
    BuildFormat();
    if (!IsPlayableFormat(format_) || dataSize_ == 0) {
        Close();
        Report(kNotVorbis);
        return false;
    }
    ReportIfCut(lastPages.data(), lastPages.size());
    streaming_ = 1;
    return true;
}

bool OggLoader::Seek(std::uint32_t bytePosition) {
    if (!streaming_ || bytePosition > loopEnd_) return false;
    position_ = FloorToFrame(bytePosition);
    return ov_pcm_seek(&vorbis_, position_ / format_.nBlockAlign) == 0;
}

}  // namespace USXAudio2

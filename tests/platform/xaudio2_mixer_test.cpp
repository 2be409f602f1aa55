// The XAudio2 stand-in's mixer, stepped by hand: sample-exact output of one-shots, loops, formats and
// rates, gapless resubmission from OnBufferEnd, stop/flush rules, volume ramps and refused input;
// then the threaded mixer on its clock.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xaudio2.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

using Samples = std::vector<std::int16_t>;

// Bytes per frame is channels times bytes per sample, so stereo 16-bit gives 2 × 2 = 4, and 48000
// Hz then gives 192000 average bytes per second. Every field not set here stays zero.
WAVEFORMATEX Format(WORD channels, WORD bits, DWORD rate) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.wBitsPerSample = bits;
    f.nSamplesPerSec = rate;
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// Two bytes per 16-bit sample, so 700 samples give 1400 bytes. The buffer points into pcm rather
// than holding a copy, so pcm must outlive the buffer's playback. Play and loop fields stay zero:
// the whole buffer plays once.
XAUDIO2_BUFFER Buffer(const Samples& pcm, void* context = nullptr) {
    XAUDIO2_BUFFER b{};
    b.AudioBytes = static_cast<UINT32>(pcm.size() * 2);
    b.pAudioData = reinterpret_cast<const BYTE*>(pcm.data());
    b.pContext = context;
    return b;
}

// Left channel of interleaved stereo output.
Samples Left(const Samples& stereo) {
    // Step returns interleaved stereo, left then right, so the even indices form the left channel.
    Samples l;
    for (size_t i = 0; i < stereo.size(); i += 2) l.push_back(stereo[i]);
    return l;
}

// Consecutive values from first, e.g. Iota(5, 41) gives 41..45; a dropped or repeated frame then
// shows up as a break in the run.
Samples Iota(size_t n, std::int16_t first) {
    Samples s(n);
    std::iota(s.begin(), s.end(), first);
    return s;
}

// Logs each callback in the order it arrives, naming the buffer by its context read as a C string,
// or "-" when the context is null. onBufferEnd runs after the "end" entry is logged, so a test can
// queue its next buffer from inside the callback.
struct Recorder : IXAudio2VoiceCallback {
    std::vector<std::string> events;
    std::function<void(void*)> onBufferEnd;
    void OnVoiceProcessingPassStart(UINT32) override {}
    void OnVoiceProcessingPassEnd() override {}
    void OnStreamEnd() override { events.push_back("stream end"); }
    void OnBufferStart(void* c) override { events.push_back("start " + Name(c)); }
    void OnBufferEnd(void* c) override {
        events.push_back("end " + Name(c));
        if (onBufferEnd) onBufferEnd(c);
    }
    void OnLoopEnd(void* c) override { events.push_back("loop " + Name(c)); }
    void OnVoiceError(void*, HRESULT) override { events.push_back("error"); }
    static std::string Name(void* c) { return c ? static_cast<const char*>(c) : "-"; }
};

class MixerTest : public ::testing::Test {
protected:
    // Manual mixing is turned on before the engine is created, so these tests advance the mix
    // themselves through Step. TearDown turns it off again after releasing the engine, leaving the
    // setting as the MixerThread tests below expect it.
    void SetUp() override {
        xaudio2::hooks::SetManualMixing(true);
        ASSERT_EQ(XAudio2Create(&engine_), S_OK);
        ASSERT_EQ(engine_->CreateMasteringVoice(&master_), S_OK);
    }
    void TearDown() override {
        master_->DestroyVoice();
        engine_->Release();
        xaudio2::hooks::SetManualMixing(false);
    }
    // No flags and the default frequency ratio; a failed creation is reported by EXPECT_EQ and
    // returns whatever v holds, nullptr.
    IXAudio2SourceVoice* Voice(const WAVEFORMATEX& f, IXAudio2VoiceCallback* cb = nullptr) {
        IXAudio2SourceVoice* v = nullptr;
        EXPECT_EQ(engine_->CreateSourceVoice(&v, &f, 0, XAUDIO2_DEFAULT_FREQ_RATIO, cb), S_OK);
        return v;
    }
    // Mixes the given number of output frames and returns them as interleaved stereo, two samples
    // per frame.
    Samples Step(UINT32 frames) { return xaudio2::hooks::Step(engine_, frames); }
    // BuffersQueued from the voice state; the flush tests rely on flushed buffers still counting
    // here until a mixing pass reports them.
    UINT32 Queued(IXAudio2SourceVoice* v) {
        XAUDIO2_VOICE_STATE s{};
        v->GetState(&s);
        return s.BuffersQueued;
    }

    IXAudio2* engine_ = nullptr;
    IXAudio2MasteringVoice* master_ = nullptr;
};

TEST_F(MixerTest, OneShotPlaysItsSamplesOnceOnBothChannelsThenReportsItsEnd) {
    Recorder rec;
    IXAudio2SourceVoice* v = Voice(Format(1, 16, 48000), &rec);
    const Samples pcm = Iota(700, -300);  // longer than one mixing period
    XAUDIO2_BUFFER b = Buffer(pcm, const_cast<char*>("a"));
    b.Flags = XAUDIO2_END_OF_STREAM;
    ASSERT_EQ(v->SubmitSourceBuffer(&b), S_OK);
    ASSERT_EQ(v->Start(0), S_OK);
    // 1000 frames run past the 700-sample buffer, so the last 300 frames must be silence, hence
    // the zero padding of expected.
    const Samples out = Step(1000);
    Samples expected = pcm;
    expected.resize(1000, 0);
    EXPECT_EQ(Left(out), expected);
    // Mono input must reach both channels equally, checked frame by frame.
    for (size_t i = 0; i < out.size(); i += 2) ASSERT_EQ(out[i], out[i + 1]) << "frame " << i / 2;
    // XAUDIO2_END_OF_STREAM on the buffer adds "stream end" after its own "end a".
    EXPECT_EQ(rec.events, (std::vector<std::string>{"start a", "end a", "stream end"}));
    XAUDIO2_VOICE_STATE s{};
    v->GetState(&s);
    EXPECT_EQ(s.BuffersQueued, 0u);
    // SamplesPlayed counts the 700 source frames played, not the 1000 output frames mixed.
    EXPECT_EQ(s.SamplesPlayed, 700u);
    v->DestroyVoice();
}

TEST_F(MixerTest, LoopRegionsRepeatTheGivenNumberOfTimes) {
    struct Case {
        const char* what;
        // A zero PlayLength means to the end of the buffer and a zero LoopLength to the end of the
        // play region. Traced: play 1 + 5 covers values 2..6, loop from index 3 (value 4) to its
        // end once, giving 2,3,4,5,6 then 4,5,6; loop 2 + 3 covers values 3,4,5, played once and
        // repeated twice.
        UINT32 playBegin = 0, playLength = 0, loopBegin = 0, loopLength = 0, loopCount = 0;
        Samples expected;  // of the source 1..8
    };
    const Case cases[] = {
        {.what = "no loop", .expected = {1, 2, 3, 4, 5, 6, 7, 8}},
        {.what = "whole buffer twice more",
         .loopCount = 2,
         .expected = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8}},
        {.what = "inner region",
         .loopBegin = 2,
         .loopLength = 3,
         .loopCount = 2,
         .expected = {1, 2, 3, 4, 5, 3, 4, 5, 3, 4, 5, 6, 7, 8}},
        {.what = "play region with loop to its end",
         .playBegin = 1,
         .playLength = 5,
         .loopBegin = 3,
         .loopCount = 1,
         .expected = {2, 3, 4, 5, 6, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder rec;
        IXAudio2SourceVoice* v = Voice(Format(1, 16, 48000), &rec);
        const Samples pcm = Iota(8, 1);
        XAUDIO2_BUFFER b = Buffer(pcm);
        b.PlayBegin = c.playBegin;
        b.PlayLength = c.playLength;
        b.LoopBegin = c.loopBegin;
        b.LoopLength = c.loopLength;
        b.LoopCount = c.loopCount;
        ASSERT_EQ(v->SubmitSourceBuffer(&b), S_OK);
        v->Start(0);
        Samples expected = c.expected;
        // 40 frames exceed the longest expected run (24), so silence must follow every case.
        expected.resize(40, 0);
        EXPECT_EQ(Left(Step(40)), expected);
        // One unnamed loop event per repeat, since Buffer leaves the context null.
        EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "loop -"), c.loopCount);
        v->DestroyVoice();
    }
}

TEST_F(MixerTest, EndlessLoopKeepsPlaying) {
    IXAudio2SourceVoice* v = Voice(Format(1, 16, 48000));
    const Samples pcm = Iota(3, 1);
    XAUDIO2_BUFFER b = Buffer(pcm);
    b.LoopCount = XAUDIO2_LOOP_INFINITE;
    v->SubmitSourceBuffer(&b);
    v->Start(0);
    const Samples out = Left(Step(3000));
    // 3000 frames of 1,2,3 repeating: the loop wraps with no gap or extra frame.
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], static_cast<std::int16_t>(i % 3 + 1)) << i;
    // An endless loop never ends, so its buffer stays queued.
    EXPECT_EQ(Queued(v), 1u);
    v->DestroyVoice();
}

TEST_F(MixerTest, SampleFormatsAndRatesReachTheOutput) {
    struct Case {
        const char* what;
        WAVEFORMATEX format;
        std::vector<BYTE> bytes;
        Samples expected;  // interleaved stereo output
    };
    // 8-bit is unsigned around 0x80, scaled by 256: 0xFF gives 127 × 256 = 32512, 0x00 gives
    // -32768. 16-bit is little-endian signed: bytes F0 FF are -16. Mono input appears on both
    // channels.
    const Case cases[] = {
        {"8-bit unsigned mono", Format(1, 8, 48000), {0x80, 0xFF, 0x00}, {0, 0, 32512, 32512, -32768, -32768}},
        {"8-bit stereo", Format(2, 8, 48000), {0x00, 0xC0}, {-32768, 16384}},
        {"16-bit stereo", Format(2, 16, 48000), {0x10, 0x00, 0xF0, 0xFF}, {16, -16}},
        // Half the output rate: every other frame is interpolated halfway.
        {"24 kHz mono", Format(1, 16, 24000), {0, 0, 100, 0, 200, 0}, {0, 0, 50, 50, 100, 100, 150, 150, 200, 200}},
        // Twice the output rate: every other frame is dropped.
        {"96 kHz mono", Format(1, 16, 96000), {1, 0, 2, 0, 3, 0, 4, 0}, {1, 1, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IXAudio2SourceVoice* v = Voice(c.format);
        XAUDIO2_BUFFER b{};
        b.AudioBytes = static_cast<UINT32>(c.bytes.size());
        b.pAudioData = c.bytes.data();
        ASSERT_EQ(v->SubmitSourceBuffer(&b), S_OK);
        v->Start(0);
        // The expected vector is stereo, so its size halved is the frame count.
        Samples out = Step(static_cast<UINT32>(c.expected.size() / 2));
        EXPECT_EQ(out, c.expected);
        v->DestroyVoice();
    }
}

TEST_F(MixerTest, ResampledLongBufferFollowsTheLineThroughout) {
    // Source frame k holds 2k: the output frame at source position p holds 2p exactly.
    const Samples pcm = [] {
        Samples s(3000);
        for (size_t k = 0; k < s.size(); ++k) s[k] = static_cast<std::int16_t>(2 * k);
        return s;
    }();
    struct Case {
        DWORD rate;
        // Output frame i lies at source position i × rate / 48000, and 2 × that position is i ×
        // rate / 24000, so perFrame is rate / 24000.
        int perFrame;  // output frame i holds perFrame * i
    } cases[] = {{24000, 1}, {72000, 3}, {96000, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        IXAudio2SourceVoice* v = Voice(Format(1, 16, c.rate));
        XAUDIO2_BUFFER b = Buffer(pcm);
        v->SubmitSourceBuffer(&b);
        v->Start(0);
        // Keeps the last output position inside the buffer: at 96 kHz, 2 × 2999 / 4 = 1499 frames,
        // the last at position 1498 × 2 = 2996 ≤ 2999; at 24 kHz, 5998 frames, the last at 2998.5.
        const UINT32 frames = static_cast<UINT32>(2 * (pcm.size() - 1) / c.perFrame);
        const Samples out = Left(Step(frames));
        for (UINT32 i = 0; i < frames; ++i) ASSERT_EQ(out[i], c.perFrame * static_cast<int>(i)) << "frame " << i;
        v->DestroyVoice();
    }
}

TEST_F(MixerTest, BufferSubmittedFromOnBufferEndPlaysOnWithoutAGap) {
    // A stream of 2000 frames fed in chunks of 7 frames, one queued at a time, at two rates.
    for (DWORD rate : {48000u, 24000u}) {
        SCOPED_TRACE(rate);
        const Samples stream = Iota(2000, -1000);
        size_t next = 0;
        Recorder rec;
        IXAudio2SourceVoice* v = Voice(Format(1, 16, rate), &rec);
        // Queues the next 7 source frames; once next has passed the stream's end, nothing more is
        // queued.
        auto submit = [&] {
            if (next >= stream.size()) return;
            XAUDIO2_BUFFER b{};
            b.AudioBytes = 7 * 2;
            b.pAudioData = reinterpret_cast<const BYTE*>(stream.data() + next);
            next += 7;
            ASSERT_EQ(v->SubmitSourceBuffer(&b), S_OK);
        };
        // Each chunk is queued from the previous chunk's end callback, so only one is ever queued
        // at a time; a late resubmission would show up as zero frames in the output.
        rec.onBufferEnd = [&](void*) { submit(); };
        submit();
        v->Start(0);
        // 1900 source frames either way: 1900 output frames at 48 kHz, 3800 at 24 kHz.
        const Samples out = Left(Step(1900 * 48000 / rate));
        for (size_t i = 0; i < out.size(); ++i) {
            // At 24 kHz odd output frames lie halfway between two source frames (a step of 1).
            const int expected = rate == 48000 ? stream[i] : stream[i / 2] + int(i % 2) / 2;
            ASSERT_NEAR(out[i], expected, rate == 48000 ? 0 : 1) << "frame " << i;
        }
        v->DestroyVoice();
    }
}

TEST_F(MixerTest, StopKeepsPositionAndFlushEndsBuffersThroughTheCallback) {
    Recorder rec;
    IXAudio2SourceVoice* v = Voice(Format(1, 16, 48000), &rec);
    const Samples pcm = Iota(100, 1);
    XAUDIO2_BUFFER first = Buffer(pcm, const_cast<char*>("a"));
    XAUDIO2_BUFFER second = Buffer(pcm, const_cast<char*>("b"));
    v->SubmitSourceBuffer(&first);
    v->SubmitSourceBuffer(&second);
    v->Start(0);
    // 40 frames of the first buffer: values 1..40.
    EXPECT_EQ(Left(Step(40)), Iota(40, 1));
    v->Stop(0);
    // A stopped voice gives silence and keeps its place in the buffer.
    EXPECT_EQ(Left(Step(30)), Samples(30, 0));
    v->Start(0);
    // Resumed, it goes on at value 41, where it stopped.
    EXPECT_EQ(Left(Step(10)), Iota(10, 41));

    // Stopped: flushing removes both buffers, which count as queued until the mixer reports them.
    v->Stop(0);
    v->FlushSourceBuffers();
    // Both buffers still count as queued until the next mixing pass reports them.
    EXPECT_EQ(Queued(v), 2u);
    Step(10);
    EXPECT_EQ(Queued(v), 0u);
    // Only "a" ever started; both get their end callback from the flush.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"start a", "end a", "end b"}));

    // A restart after a flush plays the new buffer from its beginning.
    v->SubmitSourceBuffer(&first);
    v->Start(0);
    EXPECT_EQ(Left(Step(5)), Iota(5, 1));
    v->DestroyVoice();
}

TEST_F(MixerTest, FlushWithoutCallbackEmptiesAtOnceAndStartedVoiceKeepsItsBuffer) {
    IXAudio2SourceVoice* v = Voice(Format(1, 16, 48000));
    const Samples pcm = Iota(100, 1);
    XAUDIO2_BUFFER b = Buffer(pcm);
    v->SubmitSourceBuffer(&b);
    v->SubmitSourceBuffer(&b);
    v->Start(0);
    Step(10);
    // The started voice keeps the buffer it is playing; without a callback, the second buffer goes
    // at once.
    v->FlushSourceBuffers();
    EXPECT_EQ(Queued(v), 1u);
    // The playing buffer finishes from value 11 (after 10 stepped frames), then silence follows,
    // the flushed second buffer never sounding.
    EXPECT_EQ(Left(Step(100)), [&] {
        Samples rest = Iota(90, 11);
        rest.resize(100, 0);
        return rest;
    }());
    v->Stop(0);
    // Stopped, with no callback, a flush empties the queue at once, without a Step.
    v->SubmitSourceBuffer(&b);
    v->FlushSourceBuffers();
    EXPECT_EQ(Queued(v), 0u);
    v->DestroyVoice();
}

TEST_F(MixerTest, VolumeRampsOverOnePeriodAndAmplifiesWithClipping) {
    IXAudio2SourceVoice* v = Voice(Format(1, 16, 48000));
    // 4800 samples of 10000 loop endlessly, so any change in the output comes from the volume
    // alone.
    const Samples pcm(4800, 10000);
    XAUDIO2_BUFFER b = Buffer(pcm);
    b.LoopCount = XAUDIO2_LOOP_INFINITE;
    v->SubmitSourceBuffer(&b);
    v->Start(0);
    EXPECT_EQ(Left(Step(480)), Samples(480, 10000));
    v->SetVolume(0.5f);
    // The change is spread over the next 480 frames: non-increasing, starting near 10000 and
    // ending at exactly 5000.
    Samples ramp = Left(Step(480));
    EXPECT_TRUE(std::is_sorted(ramp.rbegin(), ramp.rend()));
    EXPECT_GT(ramp.front(), 9900);
    EXPECT_EQ(ramp.back(), 5000);
    EXPECT_EQ(Left(Step(480)), Samples(480, 5000));
    // At 4.0, 10000 becomes 40000, clipped to 32767; the first 480 frames after setting it are the
    // ramp and are skipped.
    v->SetVolume(4.0f);
    Step(480);
    EXPECT_EQ(Left(Step(480)), Samples(480, 32767));
    float volume = 0;
    v->GetVolume(&volume);
    // GetVolume gives the volume set, not a point on the ramp.
    EXPECT_EQ(volume, 4.0f);
    v->DestroyVoice();
}

// The master volume ramps only while a voice sounds: set while nothing sounds, it holds from the first
// frame of the next voice, however long the mixer has not run.
TEST_F(MixerTest, MasterVolumeRampsOnlyWhileAVoiceSounds) {
    const Samples pcm(4800, 10000);
    IXAudio2SourceVoice* v = Voice(Format(1, 16, 48000));
    XAUDIO2_BUFFER b = Buffer(pcm);
    b.LoopCount = XAUDIO2_LOOP_INFINITE;
    v->SubmitSourceBuffer(&b);
    // Set before the voice starts: the first frames are already at 5000, with no ramp from 10000.
    master_->SetVolume(0.5f);
    v->Start(0);
    EXPECT_EQ(Left(Step(480)), Samples(480, 5000)) << "set while nothing sounded";
    master_->SetVolume(0.25f);
    const Samples ramp = Left(Step(480));
    EXPECT_TRUE(std::is_sorted(ramp.rbegin(), ramp.rend()));
    EXPECT_GT(ramp.front(), 4900);
    EXPECT_EQ(ramp.back(), 2500);
    // Volume changed while the voice is stopped takes effect in full on the restart.
    v->Stop(0);
    master_->SetVolume(1.0f);
    v->Start(0);
    EXPECT_EQ(Left(Step(480)), Samples(480, 10000)) << "set while the voice was stopped";
    v->DestroyVoice();
}

TEST_F(MixerTest, RefusesFormatsAndBuffersItCannotPlay) {
    IXAudio2SourceVoice* v = nullptr;
    // 24-bit samples, three channels, a 500 Hz rate and a non-PCM tag are each refused at voice
    // creation.
    WAVEFORMATEX formats[] = {Format(1, 24, 48000), Format(3, 16, 48000), Format(1, 16, 500), Format(2, 16, 48000)};
    formats[3].wFormatTag = 3;  // IEEE float
    for (const WAVEFORMATEX& f : formats)
        EXPECT_EQ(engine_->CreateSourceVoice(&v, &f), XAUDIO2_E_INVALID_CALL) << f.nChannels << " " << f.wBitsPerSample;

    v = Voice(Format(2, 16, 48000));
    // Each case is refused for one reason against 10 stereo frames (40 bytes): 6 bytes is not
    // whole 4-byte frames; play 5 + 6 reaches frame 11; LoopBegin without a LoopCount; loop 2 + 4
    // ends past a play region of 5; a loop at 0 begins before play begins at 5.
    const Samples pcm(20, 0);  // 10 frames
    struct Case {
        const char* what;
        UINT32 bytes, playBegin, playLength, loopBegin, loopLength, loopCount;
    };
    const Case cases[] = {
        {"empty", 0, 0, 0, 0, 0, 0},
        {"part of a frame", 6, 0, 0, 0, 0, 0},
        {"play region past the end", 40, 5, 6, 0, 0, 0},
        {"loop fields without a loop", 40, 0, 0, 2, 0, 0},
        {"loop count above the limit", 40, 0, 0, 0, 0, 300},
        {"loop past the play region", 40, 0, 5, 2, 4, 1},
        {"loop before the play region", 40, 5, 0, 0, 4, 1},
    };
    for (const Case& c : cases) {
        XAUDIO2_BUFFER b = Buffer(pcm);
        b.AudioBytes = c.bytes;
        b.PlayBegin = c.playBegin;
        b.PlayLength = c.playLength;
        b.LoopBegin = c.loopBegin;
        b.LoopLength = c.loopLength;
        b.LoopCount = c.loopCount;
        EXPECT_EQ(v->SubmitSourceBuffer(&b), XAUDIO2_E_INVALID_CALL) << c.what;
    }
    // Refused buffers are not queued.
    EXPECT_EQ(Queued(v), 0u);
    v->DestroyVoice();
}

// The threaded mixer (dummy audio driver or its own clock): voices finish so GetState polling ends,
// callbacks come from the mixer's thread, and a voice fed from its callback can be destroyed from
// the main thread at any time.
TEST(MixerThread, VoicesFinishAndCallbacksRunOnTheMixerThread) {
    // Manual mixing off: the engine mixes on its own thread, as in the MixerTest fixture's
    // TearDown state.
    xaudio2::hooks::SetManualMixing(false);
    IXAudio2* engine = nullptr;
    ASSERT_EQ(XAudio2Create(&engine), S_OK);
    IXAudio2MasteringVoice* master = nullptr;
    ASSERT_EQ(engine->CreateMasteringVoice(&master), S_OK);

    // Resubmits its 480 samples at every buffer end, so the voice never runs dry, and clears
    // foreignThread if a callback runs on the thread that built it.
    struct Feeder : IXAudio2VoiceCallback {
        IXAudio2SourceVoice* voice = nullptr;
        Samples pcm = Samples(480, 1000);
        std::atomic<int> ends{0};
        std::atomic<bool> foreignThread{true};
        std::thread::id mainThread = std::this_thread::get_id();
        void OnVoiceProcessingPassStart(UINT32) override {}
        void OnVoiceProcessingPassEnd() override {}
        void OnStreamEnd() override {}
        void OnBufferStart(void*) override {}
        void OnBufferEnd(void*) override {
            if (std::this_thread::get_id() == mainThread) foreignThread = false;
            ++ends;
            XAUDIO2_BUFFER b = Buffer(pcm);
            voice->SubmitSourceBuffer(&b);
        }
        void OnLoopEnd(void*) override {}
        void OnVoiceError(void*, HRESULT) override {}
    } feeder;

    IXAudio2SourceVoice* oneShot = nullptr;
    const Samples pcm(4800, 500);
    const WAVEFORMATEX mono = Format(1, 16, 48000);
    ASSERT_EQ(engine->CreateSourceVoice(&oneShot, &mono), S_OK);
    // A frequency ratio of 2.0 uses 480 source frames per 240 output frames, so the feeder's
    // buffers end twice as often.
    ASSERT_EQ(engine->CreateSourceVoice(&feeder.voice, &mono, 0, 2.0f, &feeder), S_OK);
    XAUDIO2_BUFFER b = Buffer(pcm);
    oneShot->SubmitSourceBuffer(&b);
    oneShot->Start(0);
    XAUDIO2_BUFFER f = Buffer(feeder.pcm);
    feeder.voice->SubmitSourceBuffer(&f);
    feeder.voice->Start(0);

    XAUDIO2_VOICE_STATE s{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls until the 4800-frame one-shot has played out, up to 10 seconds.
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        oneShot->GetState(&s);
    } while (s.BuffersQueued != 0 && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(s.BuffersQueued, 0u);
    // 4800 output frames hold about 20 feeder buffers at ratio 2.0, so more than 3 ends shows the
    // feeder kept being fed.
    EXPECT_GT(feeder.ends.load(), 3);
    EXPECT_TRUE(feeder.foreignThread);

    feeder.voice->DestroyVoice();  // while it is being fed
    oneShot->DestroyVoice();
    master->DestroyVoice();
    engine->Release();
}

// The mixer thread sleeps while nothing sounds: starting a voice, or flushing a stopped voice's buffers,
// must wake it, however long it has slept, or the sound never plays and its end is never reported.
TEST(MixerThread, WakesForVoicesStartedOrFlushedWhileSilent) {
    xaudio2::hooks::SetManualMixing(false);
    IXAudio2* engine = nullptr;
    ASSERT_EQ(XAudio2Create(&engine), S_OK);
    IXAudio2MasteringVoice* master = nullptr;
    ASSERT_EQ(engine->CreateMasteringVoice(&master), S_OK);
    struct Ends : IXAudio2VoiceCallback {
        std::atomic<int> ends{0};
        void OnVoiceProcessingPassStart(UINT32) override {}
        void OnVoiceProcessingPassEnd() override {}
        void OnStreamEnd() override {}
        void OnBufferStart(void*) override {}
        void OnBufferEnd(void*) override { ++ends; }
        void OnLoopEnd(void*) override {}
        void OnVoiceError(void*, HRESULT) override {}
    } counter;
    IXAudio2SourceVoice* voice = nullptr;
    const WAVEFORMATEX mono = Format(1, 16, 48000);
    ASSERT_EQ(engine->CreateSourceVoice(&voice, &mono, 0, XAUDIO2_DEFAULT_FREQ_RATIO, &counter), S_OK);
    const Samples pcm(480, 700);
    // Waits up to 10 seconds for n buffer ends and returns the count reached, so a failure prints
    // it.
    auto endsReach = [&](int n) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (counter.ends < n && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return counter.ends.load();
    };
    // Two ends per round: one from the 480 samples played out, one from flushing the buffer queued
    // while stopped.
    for (int round = 0; round < 3; ++round) {
        XAUDIO2_BUFFER b = Buffer(pcm);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // long enough for the mixer to go quiet
        voice->SubmitSourceBuffer(&b);
        voice->Start(0);
        EXPECT_EQ(endsReach(2 * round + 1), 2 * round + 1) << "a start after silence, round " << round;
        voice->Stop(0);
        voice->SubmitSourceBuffer(&b);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        voice->FlushSourceBuffers();
        EXPECT_EQ(endsReach(2 * round + 2), 2 * round + 2) << "a flush after silence, round " << round;
    }
    voice->DestroyVoice();
    master->DestroyVoice();
    engine->Release();
}

// Through a real SDL2 device: the "disk" driver (paced like a sound card) records what the mixer
// queued, in order and without gaps, up to the last sample when the engine is released right after.
// The device opens only when the voice starts: until a voice sounds there is no device (and no
// device thread waking the process).
TEST(MixerThread, DeviceOutputCarriesTheVoicesSamples) {
    // The pid keeps recordings of parallel test processes apart.
    const std::string recording = ::testing::TempDir() + "xaudio2_disk_" + std::to_string(::getpid()) + ".raw";
    // The SDL driver and output file are set in the environment before the engine is created.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
    xaudio2::hooks::SetManualMixing(false);
    IXAudio2* engine = nullptr;
    ASSERT_EQ(XAudio2Create(&engine), S_OK);
    IXAudio2MasteringVoice* master = nullptr;
    ASSERT_EQ(engine->CreateMasteringVoice(&master), S_OK);
    IXAudio2SourceVoice* voice = nullptr;
    const WAVEFORMATEX mono = Format(1, 16, 48000);
    ASSERT_EQ(engine->CreateSourceVoice(&voice, &mono), S_OK);
    const Samples pcm = Iota(3000, 1);
    XAUDIO2_BUFFER b = Buffer(pcm);
    voice->SubmitSourceBuffer(&b);
    for (float volume : {0.5f, 1.0f}) {  // a master volume change alone opens no device either
        master->SetVolume(volume);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(std::filesystem::exists(recording)) << "the device opened before any voice sounded";
    }
    voice->Start(0);
    XAUDIO2_VOICE_STATE s{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        voice->GetState(&s);
    } while (s.BuffersQueued != 0 && std::chrono::steady_clock::now() < deadline);
    // The voice is destroyed first, then the master, and the engine is released last, right after
    // the voice has played out.
    voice->DestroyVoice();
    master->DestroyVoice();
    engine->Release();
    // Later tests in the process get the dummy driver again.
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    // The device plays in real time: on a busy machine it may play silence while the mixer thread waits for
    // its turn. The voice's samples (none of them 0) must all arrive, in order; silence between them is left out.
    std::ifstream in(recording, std::ios::binary);
    Samples left;
    // Reads stereo frames of two 16-bit samples and keeps the nonzero left samples; the source is
    // 1..3000, so none of its samples is dropped.
    for (std::int16_t v[2]; in.read(reinterpret_cast<char*>(v), sizeof v);)
        if (v[0] != 0) left.push_back(v[0]);
    std::remove(recording.c_str());
    // Finds where the voice begins (value 1) and compares the 3000 values from there with the
    // source.
    const auto first = std::find(left.begin(), left.end(), 1);
    ASSERT_GE(left.end() - first, 3000);
    const Samples got(first, first + 3000);
    const auto diff = std::mismatch(got.begin(), got.end(), pcm.begin());
    EXPECT_EQ(diff.first, got.end()) << "first difference at frame " << (diff.first - got.begin()) << ": "
                                     << (diff.first != got.end() ? *diff.first : 0);
}

}  // namespace

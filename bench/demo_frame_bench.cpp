// The demo's novel frame: the background, both characters, the message window with a whole line and
// the speaker's name, composed by the novel scene's render process and presented at 800x600, with one
// and with two rasteriser threads, each frame drawn anew or the same frame again; and its busiest, the
// same frame with the demo's rain falling behind the window's frame and the characters (its direction
// script stepped and its streaks moved every frame), in the window's own size, in a window that the
// window manager made 1920x1080 (each frame scaled into it with bars) and full screen at 1920x1080 through
// the resolution adjuster (drawn scaled onto the back buffer, with bars). The same frame again is what the
// game shows while it waits for a click, so its time over the 1/60 s frame period is that wait's share
// of one core.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <d3d9/testhooks.h>
#include <windows.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>

#include "demo_frame.h"
#include "environment.h"
#include "novel/script/ASRendererDirManager.h"
#include "support/RenderDevice.h"

namespace {

// The device of one benchmark run, its rasteriser taking the run's first argument's threads (one again
// afterwards), prepared for a full screen of fullWidth x fullHeight (the display's one mode); the run is
// skipped when the device cannot be made.
struct BenchDevice {
    explicit BenchDevice(benchmark::State& state, UINT fullWidth = 800, UINT fullHeight = 600)
        : modes{D3DDISPLAYMODE{fullWidth, fullHeight, 60, D3DFMT_X8R8G8B8}} {
        d3d9test::SetWorkerThreads(static_cast<unsigned>(state.range(0)));
        d3d9test::SetDisplayModes(&modes);
        device = std::make_unique<testsupport::RenderDevice>(fullWidth, fullHeight);
        if (!device->Ok()) state.SkipWithError("no device");
    }
    ~BenchDevice() {
        device.reset();
        d3d9test::SetDisplayModes(nullptr);
        d3d9test::SetWorkerThreads(1);
    }
    std::vector<D3DDISPLAYMODE> modes;
    std::unique_ptr<testsupport::RenderDevice> device;
};

// Presents a frame queued by queue for each iteration, and gives the CPU time of one frame (all threads)
// as a share of the 1/60 s frame period: the game's use of one core while it shows such frames.
template <class Queue>
void PresentFrames(benchmark::State& state, testsupport::RenderDevice& device, Queue queue) {
    const std::clock_t start = std::clock();
    for (auto _ : state) device.Present(queue);
    const double cpuPerFrame =
        static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC / static_cast<double>(state.iterations());
    state.counters["core_percent_at_60fps"] = cpuPerFrame * 60.0 * 100.0;
}

void BM_DemoBusiestFrame(benchmark::State& state) {
    BenchDevice bench(state);
    if (!bench.device->Ok()) return;
    demobench::DemoFrame frame;
    // Drawn: Haru shifts a pixel back and forth, so no frame repeats the one before it.
    const bool drawn = state.range(1) != 0;
    IRenderer* haru = frame.renderers.GetRenderer(20);
    int n = 0;
    PresentFrames(state, *bench.device, [&] {
        if (drawn) haru->SetPosition(250.0f + static_cast<float>(++n & 1), 300, 0);
        frame.renderers.RenderAll();
    });
}
// Arguments: rasteriser threads; 1 every frame drawn anew, 0 the same frame again (waiting for a click).
BENCHMARK(BM_DemoBusiestFrame)
    ->ArgsProduct({{1, 2}, {1, 0}})
    ->ArgNames({"threads", "drawn"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Apply(benchenv::FramesFromEnvironment);

// The rain of the demo's first chapter over that frame, as the scenario starts it: the streak sheet as
// parts texture 1 and "AS\Rain.as" as resident direction 0, read from the game folder, falling behind
// the window's frame (its six parts of parts texture 2); each frame the direction takes its step and
// its billboards are drawn with the renderers.
void BM_DemoRainFrame(benchmark::State& state) {
    constexpr int kScreenWidth = 1920, kScreenHeight = 1080;
    BenchDevice bench(state, kScreenWidth, kScreenHeight);
    if (!bench.device->Ok()) return;
    if (state.range(1) == 1) {
        SDL_SetWindowSize(win32::SdlWindowOf(bench.device->Window()), kScreenWidth, kScreenHeight);
        win32::PumpEvents();
    }
    if (state.range(1) == 2 && !bench.device->FullScreen()) return state.SkipWithError("no full screen");
    demobench::DemoFrame frame;
    CASRendererDirManager rain;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(MARLOWE_GAME_DIR);
    auto& sheets = frame.sources.partsTextures;
    sheets.Allocate(3);
    const bool ok = sheets.GetSource(1)->Create("ui\\rain.png", D3DFMT_A8R8G8B8, "ui\\rain.parts") &&
                    sheets.GetSource(2)->Create("ui\\window_frame.png", D3DFMT_A8R8G8B8, "ui\\window_frame.parts") &&
                    rain.Initialize(&frame.renderers, &frame.sources);
    frame.WindowFrame(2);
    rain.SetResidentModuleCacheSize(2);
    rain.AllocateResidentSlots(2);
    rain.StartResidentDirection(0, "AS\\Rain.as");
    std::filesystem::current_path(previous);
    if (!ok || !rain.IsResidentActive(0)) {
        state.SkipWithError("the rain's sheet or script did not set up");
    } else {
        rain.Update();  // the streaks' first places
        PresentFrames(state, *bench.device, [&] {
            rain.Update();
            frame.renderers.RenderAll();
            rain.Render();
        });
    }
    rain.Release();
    sheets.Allocate(0);
}
// Arguments: rasteriser threads; the screen: 0 the window at its own size, 1 the window sized 1920x1080
// by the window manager, 2 full screen at 1920x1080 through the resolution adjuster.
BENCHMARK(BM_DemoRainFrame)
    ->ArgsProduct({{1, 2}, {0, 1, 2}})
    ->ArgNames({"threads", "screen"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Apply(benchenv::FramesFromEnvironment);

}  // namespace

int main(int argc, char** argv) {
    // Frames go to a window, as the game's do (of the dummy video driver unless another is asked for):
    // Present then compares each frame with the last and sends only what changed.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Script time of renderer directions per frame: 32 running directions, each moving and fading its own
// renderer every frame (the goal is under 0.5 ms per frame on one core); a frame of directions that
// never give the frame back, each held to its slice (1, 4 or 16 of them, a loop of plain statements or of
// calls on its renderer); and how long a function the game waits for runs before the guard stops it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>

#include "novel/render/RendererManager.h"
#include "novel/script/ASRendererDirManager.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kMove = R"(
void Update() {
    uint32 id = GetIntParam(0);
    float t = 0;
    while (true) {
        t += 1;
        float x, y, z;
        GetPosition(id, x, y, z);
        SetPosition(id, x + 1, 300 + sin(t * 0.1f) * 50, 0);
        SetColor(id, 1, 1, 1, 0.5f + 0.5f * cos(t * 0.05f));
        Wait(1);
    }
}
)";

// Loops that never give the frame back: statements of the script's own, and calls on a renderer.
constexpr const char* kSpin = R"(
void Update() {
    int n = 0;
    while (true) { n = n * 31 + 1; }
}
)";
constexpr const char* kSpinCalls = R"(
void Update() {
    uint32 id = GetIntParam(0);
    while (true) { SetColor(id, 1, 1, 1, 0.5f); }
}
)";

// Clean-ups that never return, which the game waits for: a loop of plain statements, of calls on a
// renderer, or of a dear call (a Puppet model looked for in the game's files, which has none by that name,
// a search of the folder each time).
constexpr const char* kEndlessCleanUps[] = {
    "void Update() {}\nvoid CleanUp() {\n    int n = 0;\n    while (true) { n = n * 31 + 1; }\n}\n",
    "void Update() {}\nvoid CleanUp() {\n    while (true) { SetColor(100, 1, 1, 1, 0.5f); }\n}\n",
    "void Update() {}\nvoid CleanUp() {\n    while (true) { LoadPuppetModel(100, 'model\\\\none.pup'); }\n}\n",
};

// The scripts in a scratch folder that is the current directory while the benchmark runs.
class ScratchScript {
public:
    ScratchScript() {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd)) previous_ = cwd;
        std::string pattern = (fs::temp_directory_path() / "marlowe_bench_XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
        fs::create_directories(fs::path(path_) / "AS");
        std::ofstream(fs::path(path_) / "AS" / "Move.as") << kMove;
        std::ofstream(fs::path(path_) / "AS" / "Spin.as") << kSpin;
        std::ofstream(fs::path(path_) / "AS" / "SpinCalls.as") << kSpinCalls;
        fs::create_directories(fs::path(path_) / "model");
        for (std::size_t i = 0; i < std::size(kEndlessCleanUps); ++i)
            std::ofstream(fs::path(path_) / "AS" / ("Endless" + std::to_string(i) + ".as")) << kEndlessCleanUps[i];
        ok_ = ::chdir(path_.c_str()) == 0;
    }
    ~ScratchScript() {
        if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) return;
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    bool Ok() const { return ok_; }

private:
    std::string previous_, path_;
    bool ok_ = false;
};

// The direction manager over n single-texture renderers (ids 100 on), in the scripts' scratch folder.
struct Directions {
    explicit Directions(int n) {
        ok = folder.Ok() && manager.Initialize(&renderers, &sources);
        manager.SetModuleCacheSize(4);
        for (int i = 0; i < n; ++i) renderers.CreateSingleTextureRenderer(100 + i);
    }
    ~Directions() {
        manager.EndAllDirections();
        manager.Release();
    }
    // Starts the script once for each renderer, its id the direction's int parameter 0.
    void Run(const char* script, int n) {
        for (int i = 0; i < n; ++i) {
            manager.ClearParams();
            manager.AddIntParam(100 + i);
            manager.RunDirection(script);
        }
    }

    ScratchScript folder;
    CRendererManager renderers;
    RenderSource::CRenderSourceManager sources;
    CASRendererDirManager manager;
    bool ok = false;
};

void BM_ThirtyTwoDirectionsMovingRenderers(benchmark::State& state) {
    Directions directions(32);
    if (!directions.ok) {
        state.SkipWithError("no direction engine");
        return;
    }
    directions.Run("AS\\Move.as", 32);
    directions.manager.Update();
    if (directions.manager.GetDirections().size() != 32) {
        state.SkipWithError("directions did not start");
        return;
    }
    for (auto _ : state) directions.manager.Update();
    state.SetLabel("one frame of 32 directions");
}
BENCHMARK(BM_ThirtyTwoDirectionsMovingRenderers)->Unit(benchmark::kMicrosecond);

// One frame of n looping directions; they start again every 50 frames, before the guard would stop them.
void BM_LoopingDirections(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Directions directions(n);
    if (!directions.ok) {
        state.SkipWithError("no direction engine");
        return;
    }
    const char* script = state.range(1) ? "AS\\SpinCalls.as" : "AS\\Spin.as";
    int frame = 0;
    for (auto _ : state) {
        if (frame++ % 50 == 0) {
            state.PauseTiming();
            directions.manager.EndAllDirections();
            directions.Run(script, n);
            state.ResumeTiming();
        }
        directions.manager.Update();
    }
    if (directions.manager.GetDirections().size() != static_cast<size_t>(n)) state.SkipWithError("a direction ended");
    state.SetLabel(std::string("one frame of ") + std::to_string(n) + (state.range(1) ? " calling" : " plain") +
                   " looping directions");
}
BENCHMARK(BM_LoopingDirections)->ArgsProduct({{1, 4, 16}, {0, 1}})->Unit(benchmark::kMicrosecond);

// A direction whose CleanUp never returns, run until the guard stops it at its allowance of steps or of
// processor time: plain statements (0), calls on its renderer (1), a dear call (2). Once only: a function
// stopped is not run again.
void BM_WaitedFunctionStopped(benchmark::State& state) {
    Directions directions(1);
    if (!directions.ok) {
        state.SkipWithError("no direction engine");
        return;
    }
    const std::string script = "AS\\Endless" + std::to_string(state.range(0)) + ".as";
    for (auto _ : state) {
        directions.Run(script.c_str(), 1);
        directions.manager.Update();
    }
    static const char* const kKinds[] = {"plain statements", "calls on a renderer", "a dear call"};
    state.SetLabel(std::string("a clean-up of ") + kKinds[state.range(0)] + " to its stop");
}
BENCHMARK(BM_WaitedFunctionStopped)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

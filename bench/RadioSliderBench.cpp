// The cost of one slider frame against the floor cost of talking to the host.
//
// BM_DrawFrame runs the module's frame routine with the strip shown and at
// rest; BM_BaselineSpriteCalls makes the same renderer calls straight to the
// same null host with everything precomputed. After the run the ratio of the
// two real times is printed.
//
// --count-allocations instead runs 1,000,000 frames with the strip shown and
// counts the calls of operator new among them; the exit status is 1 when
// there were any.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "NullHost.h"
#include "settings/SliderSettings.h"
#include "slider/RadioSlider.h"

namespace {

constexpr int kWarmUpFrames = 100;
constexpr std::uint64_t kCountedFrames = 1'000'000;
constexpr const char* kCountAllocationsFlag = "--count-allocations";

// Renderer calls of one frame of the shown strip at rest, as the null host
// counted them in the last warm-up frame.
NullHost::Counters callsPerFrame{};

// Binds the null host, keeps the strip wanted for good and lets it fade in
// and come to rest. Returns whether the last warm-up frame drew anything.
bool PrepareShownStrip() {
    if (!NullHost::Bind()) {
        std::fputs("radio-slider-bench: the kit did not bind the null host\n", stderr);
        return false;
    }
    theSettings.RadioSliderTimeout = 1 << 30;
    theRadioSlider = RadioSlider{};
    for (int frame = 1; frame < kWarmUpFrames; ++frame) theRadioSlider.DrawFrame();
    NullHost::ClearCounters();
    theRadioSlider.DrawFrame();
    callsPerFrame = NullHost::counters;
    if (callsPerFrame.spriteCalls == 0 || theRadioSlider.fade != 1.0f) {
        std::fputs("radio-slider-bench: the strip is not shown after the warm-up\n", stderr);
        return false;
    }
    return true;
}

void BM_DrawFrame(benchmark::State& state) {
    for (auto _ : state) theRadioSlider.DrawFrame();
}
BENCHMARK(BM_DrawFrame);

void BM_BaselineSpriteCalls(benchmark::State& state) {
    const std::size_t sprites = callsPerFrame.spriteCalls;
    const std::size_t renderStates = callsPerFrame.renderStateCalls;
    std::vector<HostLinkSprite> slots(sprites);
    std::vector<float> rects(sprites * 4);
    std::vector<std::uint8_t> colours(sprites * 4);
    for (std::size_t i = 0; i < sprites; ++i) {
        const float x = 100.0f * static_cast<float>(i);
        const float corners[4] = {x, 130.0f, x + 60.0f, 50.0f};
        const std::uint8_t rgba[4] = {255, 255, 255, static_cast<std::uint8_t>(64 * i)};
        std::memcpy(&rects[i * 4], corners, sizeof corners);
        std::memcpy(&colours[i * 4], rgba, sizeof rgba);
    }
    const HostLink& host = NullHost::link;
    for (auto _ : state) {
        for (std::size_t i = 0; i < renderStates; ++i)
            host.setRenderState(static_cast<std::int32_t>(i), 1);
        for (std::size_t i = 0; i < sprites; ++i) host.drawSprite(&slots[i], &rects[i * 4], &colours[i * 4]);
    }
}
BENCHMARK(BM_BaselineSpriteCalls);

// The console report, keeping the mean real time per iteration of each
// benchmark function as it goes by.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) Keep(run);
        ConsoleReporter::ReportRuns(runs);
    }

    // Mean seconds per iteration of the function, or 0 when it did not run.
    double SecondsPerIteration(const std::string& function) const {
        const Total& total = function == "BM_DrawFrame" ? drawFrame_ : baseline_;
        return total.runs == 0 ? 0.0 : total.seconds / static_cast<double>(total.runs);
    }

private:
    struct Total {
        double seconds = 0.0;
        int runs = 0;
    };

    void Keep(const Run& run) {
        if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) return;
        Total* total = run.run_name.function_name == "BM_DrawFrame"             ? &drawFrame_
                       : run.run_name.function_name == "BM_BaselineSpriteCalls" ? &baseline_
                                                                                : nullptr;
        if (total == nullptr) return;
        total->seconds += run.real_accumulated_time / static_cast<double>(run.iterations);
        ++total->runs;
    }

    Total drawFrame_;
    Total baseline_;
};

int PrintRatio(const RatioReporter& reporter) {
    const double frame = reporter.SecondsPerIteration("BM_DrawFrame");
    const double baseline = reporter.SecondsPerIteration("BM_BaselineSpriteCalls");
    if (frame == 0.0 || baseline == 0.0) {
        std::puts("DrawFrame / baseline: not measured (both benchmarks must run)");
        return 0;
    }
    std::printf("renderer calls per frame: %llu sprites, %llu render states\n",
                static_cast<unsigned long long>(callsPerFrame.spriteCalls),
                static_cast<unsigned long long>(callsPerFrame.renderStateCalls));
    std::printf("DrawFrame: %.2f ns, baseline: %.2f ns\n", frame * 1e9, baseline * 1e9);
    std::printf("DrawFrame / baseline: %.2f\n", frame / baseline);
    return 0;
}

int CountAllocations() {
    if (!PrepareShownStrip()) return 2;
    AllocationCounter::Start();
    for (std::uint64_t frame = 0; frame < kCountedFrames; ++frame) theRadioSlider.DrawFrame();
    const std::uint64_t allocations = AllocationCounter::Stop();
    std::printf("allocations over %llu frames: %llu\n", static_cast<unsigned long long>(kCountedFrames),
                static_cast<unsigned long long>(allocations));
    return allocations == 0 ? 0 : 1;
}

bool WantsAllocationCount(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], kCountAllocationsFlag) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (WantsAllocationCount(argc, argv)) return CountAllocations();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!PrepareShownStrip()) return 2;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return PrintRatio(reporter);
}

// The cost of one slider frame against the floor cost of talking to the host,
// and the cost of loading an icon dictionary against the floor cost of
// reading its file.
//
// BM_DrawFrame runs the module's frame routine with the strip shown and at
// rest; BM_BaselineSpriteCalls makes the same renderer calls straight to the
// same null host with everything precomputed.
//
// BM_LoadDictionary reads a dictionary of 26 icons of 128x128 (as many as SA
// has) from a temporary file and decodes every texture, once for 8888 rasters
// and once for DXT5; BM_ReadFileBytes only reads the same file's bytes into
// memory with fopen/fread. The files are written at start-up with txd::Write
// from generated images and removed at exit.
//
// After the run the ratio of the real times of each pair is printed.
//
// --count-allocations instead runs 1,000,000 frames with the strip shown and
// counts the calls of operator new among them; the exit status is 1 when
// there were any.
//
// --count-instructions KIND runs frames of one kind under callgrind
// (valgrind --tool=callgrind --collect-atstart=no) with collection switched
// on around those frames only, and prints "counted frames: N"; the
// instruction total of the callgrind output divided by N is the cost of one
// frame. KIND is "drawn" (the strip shown and at rest, as BM_DrawFrame),
// "gated" (the player on foot: the frame stops at the gates) or "bare" (the
// renderer calls of one drawn frame made straight to the null host, as
// BM_BaselineSpriteCalls). bench/count-instructions.sh runs the three.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>
#include <valgrind/callgrind.h>

#include "AllocationCounter.h"
#include "NullHost.h"
#include "settings/SliderSettings.h"
#include "slider/RadioSlider.h"
#include "sim/txd/TextureDictionary.h"
#include "tools/ProgramVersion.h"

namespace {

constexpr int kWarmUpFrames = 100;
constexpr std::uint64_t kCountedFrames = 1'000'000;
constexpr std::uint64_t kInstructionCountFrames = 1'000;
constexpr const char* kCountAllocationsFlag = "--count-allocations";
constexpr const char* kCountInstructionsFlag = "--count-instructions";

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

// The renderer calls of one drawn frame, made straight to the null host from
// precomputed sprites, corners and colours.
class BareRendererCalls {
public:
    explicit BareRendererCalls(const NullHost::Counters& calls)
        : renderStates_(calls.renderStateCalls),
          slots_(calls.spriteCalls),
          rects_(calls.spriteCalls * 4),
          colours_(calls.spriteCalls * 4) {
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            const float x = 100.0f * static_cast<float>(i);
            const float corners[4] = {x, 130.0f, x + 60.0f, 50.0f};
            const std::uint8_t rgba[4] = {255, 255, 255, static_cast<std::uint8_t>(64 * i)};
            std::memcpy(&rects_[i * 4], corners, sizeof corners);
            std::memcpy(&colours_[i * 4], rgba, sizeof rgba);
        }
    }

    void Make() {
        const HostLink& host = NullHost::link;
        for (std::size_t i = 0; i < renderStates_; ++i) host.setRenderState(static_cast<std::int32_t>(i), 1);
        for (std::size_t i = 0; i < slots_.size(); ++i) host.drawSprite(&slots_[i], &rects_[i * 4], &colours_[i * 4]);
    }

private:
    std::size_t renderStates_;
    std::vector<HostLinkSprite> slots_;
    std::vector<float> rects_;
    std::vector<std::uint8_t> colours_;
};

void BM_BaselineSpriteCalls(benchmark::State& state) {
    BareRendererCalls calls(callsPerFrame);
    for (auto _ : state) calls.Make();
}
BENCHMARK(BM_BaselineSpriteCalls);

constexpr int kDictionaryIcons = 26;  // SA's icon count
constexpr std::uint32_t kIconSide = 128;

// One dictionary file of the load benchmarks: written before the run,
// removed after it.
struct DictionaryFile {
    const char* label;
    txd::Encoding encoding;
    std::string path;
    std::size_t bytes = 0;
};

DictionaryFile dictionaryFiles[] = {
    {"8888", txd::Encoding::B8G8R8A8, {}},
    {"DXT5", txd::Encoding::DXT5, {}},
};

// Icons "icon00".."icon25": a gradient crossed by a pattern of its own and a
// round alpha edge, so that no two icons and no two blocks are alike.
std::vector<txd::Image> MakeIcons() {
    std::vector<txd::Image> icons(kDictionaryIcons);
    for (int i = 0; i < kDictionaryIcons; ++i) {
        txd::Image& icon = icons[static_cast<std::size_t>(i)];
        char name[8];
        std::snprintf(name, sizeof name, "icon%02d", i);
        icon.name = name;
        icon.width = icon.height = kIconSide;
        icon.rgba.resize(std::size_t{kIconSide} * kIconSide * 4);
        for (std::uint32_t y = 0; y < kIconSide; ++y) {
            for (std::uint32_t x = 0; x < kIconSide; ++x) {
                const int dx = static_cast<int>(x) - 64, dy = static_cast<int>(y) - 64;
                const int distance2 = dx * dx + dy * dy;
                std::uint8_t* pixel = &icon.rgba[(std::size_t{y} * kIconSide + x) * 4];
                pixel[0] = static_cast<std::uint8_t>(x * 2 + static_cast<std::uint32_t>(i) * 9);
                pixel[1] = static_cast<std::uint8_t>(y * 2);
                pixel[2] = static_cast<std::uint8_t>(((x ^ y) * static_cast<std::uint32_t>(i + 1)) & 0xFF);
                constexpr int kInner = 56 * 56, kOuter = 64 * 64;
                pixel[3] = distance2 < kInner   ? 255
                           : distance2 < kOuter ? static_cast<std::uint8_t>((kOuter - distance2) * 255 / (kOuter - kInner))
                                                : 0;
            }
        }
    }
    return icons;
}

// Writes each dictionary file into the temporary directory and checks that it
// loads back whole. False with a message otherwise.
bool WriteDictionaryFiles() {
    const std::vector<txd::Image> icons = MakeIcons();
    std::error_code ec;
    const std::filesystem::path directory = std::filesystem::temp_directory_path(ec);
    if (ec) {
        std::fprintf(stderr, "radio-slider-bench: no temporary directory: %s\n", ec.message().c_str());
        return false;
    }
    for (DictionaryFile& file : dictionaryFiles) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (!txd::Write(icons, Edition::SA, file.encoding, false, &bytes, &error)) {
            std::fprintf(stderr, "radio-slider-bench: cannot write the %s dictionary: %s\n", file.label, error.c_str());
            return false;
        }
        const std::string name = "radio-slider-bench-" + std::to_string(getpid()) + "-" + file.label + ".txd";
        file.path = (directory / name).string();
        std::FILE* out = std::fopen(file.path.c_str(), "wb");
        bool written = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        if (out != nullptr && std::fclose(out) != 0) written = false;
        if (!written) {
            std::fprintf(stderr, "radio-slider-bench: cannot write %s\n", file.path.c_str());
            return false;
        }
        file.bytes = bytes.size();
        txd::Dictionary dictionary;
        std::vector<std::string> warnings;
        if (!txd::ReadFile(file.path, &dictionary, &error, &warnings) ||
            dictionary.textures.size() != static_cast<std::size_t>(kDictionaryIcons) || !warnings.empty()) {
            std::fprintf(stderr, "radio-slider-bench: the %s dictionary does not load back whole\n", file.label);
            return false;
        }
    }
    return true;
}

void RemoveDictionaryFiles() {
    for (DictionaryFile& file : dictionaryFiles) {
        if (!file.path.empty()) std::remove(file.path.c_str());
        file.path.clear();
    }
}

void BM_LoadDictionary(benchmark::State& state, const DictionaryFile* file) {
    for (auto _ : state) {
        txd::Dictionary dictionary;
        std::string error;
        std::vector<std::string> warnings;
        if (!txd::ReadFile(file->path, &dictionary, &error, &warnings)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(dictionary.textures.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file->bytes));
}
BENCHMARK_CAPTURE(BM_LoadDictionary, 8888, &dictionaryFiles[0]);
BENCHMARK_CAPTURE(BM_LoadDictionary, DXT5, &dictionaryFiles[1]);

void BM_ReadFileBytes(benchmark::State& state, const DictionaryFile* file) {
    for (auto _ : state) {
        std::FILE* in = std::fopen(file->path.c_str(), "rb");
        if (in == nullptr) {
            state.SkipWithError("cannot open the dictionary file");
            break;
        }
        std::vector<std::uint8_t> bytes;
        long size = -1;
        if (std::fseek(in, 0, SEEK_END) == 0) size = std::ftell(in);
        const bool read = size >= 0 && std::fseek(in, 0, SEEK_SET) == 0 &&
                          (bytes.resize(static_cast<std::size_t>(size)),
                           std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size());
        std::fclose(in);
        if (!read) {
            state.SkipWithError("cannot read the dictionary file");
            break;
        }
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file->bytes));
}
BENCHMARK_CAPTURE(BM_ReadFileBytes, 8888, &dictionaryFiles[0]);
BENCHMARK_CAPTURE(BM_ReadFileBytes, DXT5, &dictionaryFiles[1]);

// The console report, keeping the mean real time per iteration of each
// benchmark (by name, e.g. "BM_DrawFrame" or "BM_LoadDictionary/DXT5") as it
// goes by.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) Keep(run);
        ConsoleReporter::ReportRuns(runs);
    }

    // Mean seconds per iteration of the benchmark, or 0 when it did not run.
    double SecondsPerIteration(const std::string& function) const {
        const auto found = totals_.find(function);
        if (found == totals_.end() || found->second.runs == 0) return 0.0;
        return found->second.seconds / static_cast<double>(found->second.runs);
    }

private:
    struct Total {
        double seconds = 0.0;
        int runs = 0;
    };

    void Keep(const Run& run) {
        if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) return;
        Total& total = totals_[run.run_name.function_name];
        total.seconds += run.real_accumulated_time / static_cast<double>(run.iterations);
        ++total.runs;
    }

    std::map<std::string, Total> totals_;
};

void PrintDrawFrameRatio(const RatioReporter& reporter) {
    const double frame = reporter.SecondsPerIteration("BM_DrawFrame");
    const double baseline = reporter.SecondsPerIteration("BM_BaselineSpriteCalls");
    if (frame == 0.0 || baseline == 0.0) {
        std::puts("DrawFrame / baseline: not measured (both benchmarks must run)");
        return;
    }
    std::printf("renderer calls per frame: %llu sprites, %llu render states\n",
                static_cast<unsigned long long>(callsPerFrame.spriteCalls),
                static_cast<unsigned long long>(callsPerFrame.renderStateCalls));
    std::printf("DrawFrame: %.2f ns, baseline: %.2f ns\n", frame * 1e9, baseline * 1e9);
    std::printf("DrawFrame / baseline: %.2f\n", frame / baseline);
}

void PrintLoadRatio(const RatioReporter& reporter, const DictionaryFile& file) {
    const std::string label = file.label;
    const double load = reporter.SecondsPerIteration("BM_LoadDictionary/" + label);
    const double baseline = reporter.SecondsPerIteration("BM_ReadFileBytes/" + label);
    if (load == 0.0 || baseline == 0.0) {
        std::printf("LoadDictionary(%s) / read file bytes: not measured (both benchmarks must run)\n", file.label);
        return;
    }
    std::printf("dictionary file (%s): %d textures of %ux%u, %zu bytes\n", file.label, kDictionaryIcons, kIconSide,
                kIconSide, file.bytes);
    std::printf("LoadDictionary(%s): %.2f us, read file bytes: %.2f us\n", file.label, load * 1e6, baseline * 1e6);
    std::printf("LoadDictionary(%s) / read file bytes: %.2f\n", file.label, load / baseline);
}

int PrintRatio(const RatioReporter& reporter) {
    PrintDrawFrameRatio(reporter);
    for (const DictionaryFile& file : dictionaryFiles) PrintLoadRatio(reporter, file);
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

// The player gets out and walks: from here on every frame stops at the gates.
void PutPlayerOnFoot() {
    constexpr std::int32_t kOnFootState = 1;
    for (std::uint32_t i = 0; i < sizeof kOnFootState; ++i)
        NullHost::storage.character[NullHost::kCharacterStateOffset + i] =
            static_cast<std::uint8_t>(kOnFootState >> (8 * i));
}

// Runs the frames of the count with callgrind's collection on around them only.
template <typename Frame>
void CountedFrames(Frame&& frame) {
    CALLGRIND_TOGGLE_COLLECT;
    for (std::uint64_t i = 0; i < kInstructionCountFrames; ++i) frame();
    CALLGRIND_TOGGLE_COLLECT;
}

int CountInstructions(const char* kind) {
    if (RUNNING_ON_VALGRIND == 0) {
        std::fprintf(stderr, "radio-slider-bench: %s counts only under valgrind --tool=callgrind --collect-atstart=no\n",
                     kCountInstructionsFlag);
        return 2;
    }
    if (!PrepareShownStrip()) return 2;
    NullHost::ClearCounters();
    std::uint64_t expectedSprites = 0;
    if (std::strcmp(kind, "drawn") == 0) {
        CountedFrames([] { theRadioSlider.DrawFrame(); });
        expectedSprites = kInstructionCountFrames * callsPerFrame.spriteCalls;
    } else if (std::strcmp(kind, "gated") == 0) {
        PutPlayerOnFoot();
        CountedFrames([] { theRadioSlider.DrawFrame(); });
    } else if (std::strcmp(kind, "bare") == 0) {
        BareRendererCalls calls(callsPerFrame);
        CountedFrames([&calls] { calls.Make(); });
        expectedSprites = kInstructionCountFrames * callsPerFrame.spriteCalls;
    } else {
        std::fprintf(stderr, "radio-slider-bench: %s takes drawn, gated or bare, not \"%s\"\n", kCountInstructionsFlag,
                     kind);
        return 2;
    }
    if (NullHost::counters.spriteCalls != expectedSprites) {
        std::fprintf(stderr, "radio-slider-bench: the %s frames made %llu sprite calls, not %llu\n", kind,
                     static_cast<unsigned long long>(NullHost::counters.spriteCalls),
                     static_cast<unsigned long long>(expectedSprites));
        return 2;
    }
    std::printf("counted frames: %llu\n", static_cast<unsigned long long>(kInstructionCountFrames));
    return 0;
}

// The value after a flag of the command line; null when the flag is not
// there, the empty string when it is the last argument.
const char* FlagValue(int argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], flag) == 0) return i + 1 < argc ? argv[i + 1] : "";
    return nullptr;
}

bool WantsAllocationCount(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], kCountAllocationsFlag) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (PrintedVersion(argc, argv, "radio-slider-bench")) return 0;
    if (WantsAllocationCount(argc, argv)) return CountAllocations();
    if (const char* kind = FlagValue(argc, argv, kCountInstructionsFlag)) return CountInstructions(kind);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!PrepareShownStrip()) return 2;
    if (!WriteDictionaryFiles()) {
        RemoveDictionaryFiles();
        return 2;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    RemoveDictionaryFiles();
    return PrintRatio(reporter);
}

// GetPinyin and PinyinCompare, each against an ICU baseline over the same input:
// ICU's "Han-Latin; Latin-ASCII" transliterator and its zh (pinyin) collator.
// After the runs it prints how many times faster each one is than its baseline,
// and exits non-zero when one misses its aim or a benchmark failed.
#include <benchmark/benchmark.h>
#include <unicode/coll.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/Gbk.h"
#include "pinyin/Pinyin.h"

namespace {

// Builds one fixed set of names, then times each pinyin function against its ICU counterpart over
// it, one pass over all kNames names per iteration. TestNames makes the names once from a fixed
// seed, in GBK, UTF-8 and ICU form, so every benchmark gets identical input. RatioReporter stores
// each benchmark's CPU time by name while RunSpecifiedBenchmarks runs. Only after that call
// returns does main divide each baseline's time by its counterpart's time and compare the result
// with the aim.
constexpr int kNames = 100000;

struct Names {
    std::vector<std::string> gbk;
    std::vector<std::string> utf8;
    std::vector<icu::UnicodeString> icu;
};

// A GB2312 character: mostly level 1 (common), one in six from level 2.
std::string RandomIdeograph(std::mt19937& rng) {
    // One draw of level in six is 0, which picks rows 56..87; the other five pick rows 16..54.
    std::uniform_int_distribution<int> level(0, 5), column(1, 94);
    const int row = level(rng) == 0 ? std::uniform_int_distribution<int>(56, 87)(rng)
                                    : std::uniform_int_distribution<int>(16, 54)(rng);
    // Row and column are each offset by 0xA0 into two bytes, e.g. row 16, column 1 gives 0xB0
    // 0xA1.
    return {static_cast<char>(row + 0xA0), static_cast<char>(column(rng) + 0xA0)};
}

// Mixed names as a contact list holds them: two or three ideographs, some with
// Latin letters or digits, a few Latin only.
const Names& TestNames() {
    static const Names names = [] {
        Names n;
        // The fixed seed gives the same names on every run, so runs can be compared.
        std::mt19937 rng(20240);
        std::uniform_int_distribution<int> kind(0, 9), length(2, 3);
        const char* const latin[] = {"Tom", "Amy", "Li", "2", "Jack", "-Work", "Kefu"};
        std::uniform_int_distribution<int> pick(0, 6);
        for (int i = 0; i < kNames; ++i) {
            std::string gbk;
            // k is 0 in one name of ten, which is then two Latin pieces only, e.g. "Tom" + "2".
            // When k is 1 a Latin piece is put before the ideographs, and when k is 2 after them.
            const int k = kind(rng);
            if (k == 0) {
                gbk = std::string(latin[pick(rng)]) + latin[pick(rng)];
            } else {
                for (int c = length(rng); c > 0; --c) gbk += RandomIdeograph(rng);
                if (k == 1) gbk = latin[pick(rng)] + gbk;
                if (k == 2) gbk += latin[pick(rng)];
            }
            n.gbk.push_back(gbk);
            // The names are converted here, once and outside timing, so the UTF-8 and ICU
            // benchmarks do not pay for the conversion.
            n.utf8.push_back(Gbk::ToUtf8(gbk));
            n.icu.push_back(icu::UnicodeString::fromUTF8(n.utf8.back()));
        }
        return n;
    }();
    return names;
}

void BM_GetPinyin(benchmark::State& state) {
    const Names& names = TestNames();
    for (auto _ : state) {
        // GetPinyin takes the GBK form, while BM_SpellName takes UTF-8.
        for (const std::string& name : names.gbk) benchmark::DoNotOptimize(GetPinyin(name));
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_GetPinyin)->Unit(benchmark::kMillisecond);

// GetPinyin with the conversion from UTF-8 the program does before it.
void BM_SpellName(benchmark::State& state) {
    const Names& names = TestNames();
    for (auto _ : state) {
        for (const std::string& name : names.utf8) benchmark::DoNotOptimize(SpellName(name));
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_SpellName)->Unit(benchmark::kMillisecond);

void BM_IcuHanLatin(benchmark::State& state) {
    const Names& names = TestNames();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(
        icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) {
        state.SkipWithError("no Han-Latin transliterator");
        return;
    }
    for (auto _ : state) {
        for (const icu::UnicodeString& name : names.icu) {
            // transliterate rewrites its argument in place, so it works on a copy. Without the
            // copy, later iterations would transliterate text that is already Latin.
            icu::UnicodeString s = name;
            t->transliterate(s);
            benchmark::DoNotOptimize(s.getBuffer());
        }
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_IcuHanLatin)->Unit(benchmark::kMillisecond);

void BM_PinyinCompare(benchmark::State& state) {
    const Names& names = TestNames();
    for (auto _ : state) {
        for (int i = 0; i < kNames; ++i) {
            const std::string& a = names.utf8[i];
            // Each name is compared with the next one, and the last wraps to the first: index
            // 99999 pairs with 0.
            const std::string& b = names.utf8[(i + 1) % kNames];
            benchmark::DoNotOptimize(
                PinyinCompare(static_cast<int>(a.size()), a.data(), static_cast<int>(b.size()), b.data()));
        }
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_PinyinCompare)->Unit(benchmark::kMillisecond);

void BM_IcuCollator(benchmark::State& state) {
    const Names& names = TestNames();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale("zh"), status));
    if (U_FAILURE(status)) {
        state.SkipWithError("no zh collator");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kNames; ++i) {
            const std::string& a = names.utf8[i];
            const std::string& b = names.utf8[(i + 1) % kNames];
            benchmark::DoNotOptimize(collator->compareUTF8(a, b, status));
        }
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_IcuCollator)->Unit(benchmark::kMillisecond);

// Keeps the CPU time of every run so that main can print the ratios (CPU time, as
// the machine may be shared with other work while the benchmarks run).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colour is used only when stdout is a terminal; otherwise the output stays tabular without
    // colour codes.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Any run with an error marks the whole program as failed, even if it is an aggregate
            // run.
            if (run.error_occurred) failed = true;
            // Only per-iteration runs are stored, not aggregates. A repeated name overwrites the
            // earlier time.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
    }
    std::map<std::string, double> times;
    bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const struct {
        const char* ours;
        const char* baseline;
        double aim;
    } ratios[] = {{"BM_GetPinyin", "BM_IcuHanLatin", 100},
                  {"BM_SpellName", "BM_IcuHanLatin", 0},
                  {"BM_PinyinCompare", "BM_IcuCollator", 3}};
    // A failed benchmark already sets the status to 1, even when every ratio meets its aim.
    int status = reporter.failed ? 1 : 0;
    for (const auto& r : ratios) {
        auto ours = reporter.times.find(r.ours);
        auto baseline = reporter.times.find(r.baseline);
        // A pair is skipped when either time is absent (filtered out or errored) or ours is zero,
        // which avoids dividing by zero. A skipped pair does not change the status.
        if (ours == reporter.times.end() || baseline == reporter.times.end() || ours->second <= 0) continue;
        // For example, a baseline of 500 ms and ours of 4 ms give 125x, which meets an aim of 100.
        const double faster = baseline->second / ours->second;
        std::printf("%s is %.1fx faster than %s", r.ours, faster, r.baseline);
        // An aim of 0, as for BM_SpellName, only prints the ratio. A positive ratio can never fall
        // below it.
        if (r.aim > 0) std::printf(" (aim: %.0fx)%s", r.aim, faster >= r.aim ? "" : "  AIM MISSED");
        std::printf("\n");
        if (faster < r.aim) status = 1;
    }
    if (reporter.failed) std::printf("a benchmark failed: nothing it measured can hold its aim\n");
    return status;
}

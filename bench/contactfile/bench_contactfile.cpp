// Reading a vCard file is linear in its folded lines: each shape is read as a
// file of 200,000 folded lines and as the same cards with every fold undone (the
// baseline), in the same run.
//
//   VCard/Notes/<form>      10,000 cards, each with a note folded at 75 octets
//                           over 20 continuation lines
//   VCard/Picture/<form>    one card whose picture data (lines without a property
//                           name, each piece ending in "=") continues over 200,000
//                           folded lines: a line that only ends at its colon
//
// <form> is Folded or Unfolded. The program prints each Folded/Unfolded ratio of
// the medians (CPU time) and exits non-zero when one is above 2 or a read failed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "contactfile/ContactFile.h"

namespace {

constexpr int kFolds = 200000;

// `pieces` joined by folds (CRLF and a space), or run together.
std::string Joined(const std::string& head, const std::string& piece, int pieces, bool folded) {
    std::string line = head;
    for (int i = 0; i < pieces; ++i) {
        if (folded && i > 0) line += "\r\n ";
        line += piece;
    }
    return line + "\r\n";
}

std::string Notes(bool folded) {
    const int cards = 10000;
    const int pieces = kFolds / cards + 1;
    std::string text;
    for (int i = 0; i < cards; ++i) {
        text += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:联系人" + std::to_string(i) + "\r\nTEL;TYPE=CELL:131" +
                std::to_string(10000000 + i) + "\r\n";
        text += Joined("NOTE:", "备注文字备注文字备注文字备注文字备注文字xxxxxxxxxx", pieces, folded);
        text += "END:VCARD\r\n";
    }
    return text;
}

std::string Picture(bool folded) {
    return "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:甲\r\nTEL:13100002222\r\nPHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n" +
           Joined("", "QUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFB=", kFolds + 1,
                  folded) +
           "END:VCARD\r\n";
}

void Read(benchmark::State& state, std::string (*make)(bool), bool folded, size_t cards) {
    const std::string text = make(folded);
    for (auto _ : state) {
        const ContactFileContent content = ContactFile::Parse(text, ContactFileFormat::VCard);
        if (!content.ok || content.cards.size() != cards) {
            state.SkipWithError(("not read: " + content.error).c_str());
            break;
        }
        benchmark::DoNotOptimize(content.cards.data());
    }
    state.counters["bytes"] = double(text.size());
}

#define READ(shape, form, folded, cards)                       \
    BENCHMARK_CAPTURE(Read, shape##form, shape, folded, cards) \
        ->Name("VCard/" #shape "/" #form)                      \
        ->Unit(benchmark::kMillisecond)                        \
        ->Repetitions(5)                                       \
        ->ReportAggregatesOnly(true)
READ(Notes, Unfolded, false, 10000);
READ(Notes, Folded, true, 10000);
READ(Picture, Unfolded, false, 1);
READ(Picture, Folded, true, 1);

// Keeps the medians' CPU times for main.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) failed = true;
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            std::string name = run.run_name.str();
            const size_t repeats = name.find("/repeats:");
            if (repeats != std::string::npos) name.erase(repeats);
            cpu[name] = run.GetAdjustedCPUTime();
        }
    }
    std::map<std::string, double> cpu;
    bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    int status = reporter.failed ? 1 : 0;
    for (const char* shape : {"Notes", "Picture"}) {
        const std::string folded = std::string("VCard/") + shape + "/Folded";
        const std::string unfolded = std::string("VCard/") + shape + "/Unfolded";
        if (!reporter.cpu.count(folded) || !reporter.cpu.count(unfolded)) {
            std::printf("%s: not measured  AIM MISSED\n", folded.c_str());
            status = 1;
            continue;
        }
        const double ratio = reporter.cpu[folded] / reporter.cpu[unfolded];
        std::printf("%s / %s = %.3g (CPU time); aim: at most 2%s\n", folded.c_str(), unfolded.c_str(), ratio,
                    ratio <= 2 ? "" : "  AIM MISSED");
        if (ratio > 2) status = 1;
    }
    if (reporter.failed) std::printf("a benchmark failed: nothing it measured can hold its aim\n");
    return status;
}

// Storage benchmarks; every figure is reported against a baseline measured in the
// same run:
//   ContactList/PINYIN vs ContactList/BINARY: "order by nickName COLLATE PINYIN"
//     over 10,000 contacts against the same query under the built-in BINARY order.
//   AreaCodeFill/OpenAreaCodeDb vs AreaCodeFill/Autocommit (the same 323 inserts,
//     one transaction each, as the engine does without "BEGIN;") and
//     AreaCodeFill/CopyFilledFile (a plain copy of an already filled file, flushed
//     to disk like the fill's commit).
// Exits non-zero when PINYIN takes more than twice BINARY's CPU time, or a
// benchmark failed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "sqlite/AreaCodes.h"
#include "sqlite/SqliteDB.h"

namespace {

namespace fs = std::filesystem;

// A private folder for the benchmark files, removed at exit.
struct WorkFolder {
    fs::path path;
    WorkFolder() {
        std::string pattern = (fs::temp_directory_path() / "quelmi-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
    }
    ~WorkFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& WorkDir() {
    static const WorkFolder folder;
    return folder.path;
}

// 10,000 contacts with names of two or three common ideographs, in a fixed
// pseudo-random order, plus a few Latin names.
SqliteDB& ContactDb() {
    static SqliteDB* db = [] {
        auto* created = new SqliteDB;
        if (!created->OpenContactDb((WorkDir() / "contact.db").string())) std::abort();
        static const char* const surnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                               "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗"};
        static const char* const given[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋",
                                            "勇", "艳", "杰", "娟", "涛", "明", "超", "秀", "霞", "平",
                                            "刚", "桂", "英", "华", "玉", "萍", "红", "飞", "鹏", "建"};
        std::mt19937 random(20240521);
        sqlite3* handle = created->Handle();
        sqlite3_exec(handle, "BEGIN;", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(handle, "insert into contact (userGroup, nickName) values('user', ?)", -1, &insert,
                           nullptr);
        for (int i = 1; i < 10000; ++i) {  // with the seeded contact: 10,000
            std::string name;
            if (i % 50 == 0) {
                name = "Tom" + std::to_string(random() % 1000);
            } else {
                name = surnames[random() % std::size(surnames)];
                const int length = 1 + static_cast<int>(random() % 2);
                for (int k = 0; k < length; ++k) name += given[random() % std::size(given)];
            }
            sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(handle, "COMMIT;", nullptr, nullptr, nullptr);
        return created;
    }();
    return *db;
}

void ContactList(benchmark::State& state, const char* collation) {
    sqlite3* db = ContactDb().Handle();
    const std::string sql =
        std::string("select id, nickName, defaultPhone from contact order by nickName COLLATE ") + collation;
    int64_t rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
        rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 1));
            ++rows;
        }
        sqlite3_finalize(stmt);
    }
    if (rows != 10000) state.SkipWithError("the contact list does not hold 10,000 rows");
    state.counters["rows"] = static_cast<double>(rows);
}
// Medians of nine runs each: a single run of either swings with the machine.
BENCHMARK_CAPTURE(ContactList, BINARY, "BINARY")
    ->Name("ContactList/BINARY")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(ContactList, PINYIN, "PINYIN")
    ->Name("ContactList/PINYIN")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

std::string FreshPath(const char* name) {
    const fs::path path = WorkDir() / name;
    std::error_code ec;
    fs::remove(path, ec);
    fs::remove(path.string() + "-journal", ec);
    return path.string();
}

void AreaCodeFillOpen(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = FreshPath("areaCode.db");
        state.ResumeTiming();
        SqliteDB db;
        if (!db.OpenAreaCodeDb(path)) state.SkipWithError("the fill failed");
        db.Close();
    }
}
BENCHMARK(AreaCodeFillOpen)->Name("AreaCodeFill/OpenAreaCodeDb")->Unit(benchmark::kMillisecond);

void AreaCodeFillAutocommit(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = FreshPath("autocommit.db");
        state.ResumeTiming();
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_exec(db,
                     "create table [areaCode]([id] integer primary key, [province] varchar(20) not null, "
                     "[city] varchar(20) not null, [code] varchar(10))",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "insert into areaCode values(NULL, ?, ?, ?)", -1, &insert, nullptr);
        for (const AreaCodeRow& row : AreaCodes::Rows()) {
            sqlite3_bind_text(insert, 1, row.province, -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, row.city, -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, row.code, -1, SQLITE_STATIC);
            if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError("an insert failed");
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }
}
BENCHMARK(AreaCodeFillAutocommit)->Name("AreaCodeFill/Autocommit")->Unit(benchmark::kMillisecond);

void AreaCodeFillCopy(benchmark::State& state) {
    const std::string filled = FreshPath("filled.db");
    {
        SqliteDB db;
        if (!db.OpenAreaCodeDb(filled)) state.SkipWithError("the fill failed");
    }
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = FreshPath("copy.db");
        state.ResumeTiming();
        fs::copy_file(filled, path);
        // The fill ends with the file on disk; so does the copy.
        const int fd = ::open(path.c_str(), O_RDONLY);
        ::fsync(fd);
        ::close(fd);
    }
}
BENCHMARK(AreaCodeFillCopy)->Name("AreaCodeFill/CopyFilledFile")->Unit(benchmark::kMillisecond);

// Keeps the real and CPU time of every benchmark so that main can print the
// ratios: the median when the runs are repeated, else the single run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Times {
        double real = 0;
        double cpu = 0;
    };
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                failed = true;
                continue;
            }
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && run.repetitions <= 1)) {
                // Without the "/repeats:N" that repetitions set in the code add.
                std::string name = run.run_name.str();
                const size_t repeats = name.find("/repeats:");
                if (repeats != std::string::npos) name.erase(repeats);
                times[name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            }
        }
    }
    std::map<std::string, Times> times;
    bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
    bool filtered = false;  // only some benchmarks asked for
    for (int i = 1; i < argc; ++i)
        filtered = filtered || std::string(argv[i]).rfind("--benchmark_filter", 0) == 0;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The aim is on CPU time (the machine may be busy with other work); 0: no aim.
    const struct {
        const char* ours;
        const char* baseline;
        double aim;
    } ratios[] = {
        {"ContactList/PINYIN", "ContactList/BINARY", 2},
        {"AreaCodeFill/OpenAreaCodeDb", "AreaCodeFill/Autocommit", 0},
        {"AreaCodeFill/OpenAreaCodeDb", "AreaCodeFill/CopyFilledFile", 0},
    };
    int status = reporter.failed ? 1 : 0;
    for (const auto& r : ratios) {
        const auto ours = reporter.times.find(r.ours);
        const auto baseline = reporter.times.find(r.baseline);
        if (ours == reporter.times.end() || baseline == reporter.times.end()) {
            // Filtered out of this run; an aim that was not measured is not held.
            if (r.aim > 0 && !filtered) {
                std::printf("%s / %s: not measured  AIM MISSED\n", r.ours, r.baseline);
                status = 1;
            }
            continue;
        }
        const double cpu = ours->second.cpu / baseline->second.cpu;
        std::printf("%s / %s = %.3g (real time), %.3g (CPU time)", r.ours, r.baseline,
                    ours->second.real / baseline->second.real, cpu);
        if (r.aim > 0) std::printf("; aim: at most %g%s", r.aim, cpu <= r.aim ? "" : "  AIM MISSED");
        std::printf("\n");
        if (r.aim > 0 && cpu > r.aim) status = 1;
    }
    if (reporter.failed) std::printf("a benchmark failed: nothing it measured can hold its aim\n");
    return status;
}

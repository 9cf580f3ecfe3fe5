// The call history page (CHistoryDlg) over a generated "contact.db" holding
// 10,000 contacts and 10,000 history rows, on the offscreen platform. Each
// figure is the page's whole refill as the user waits for it: SearchProc (its
// own connection, the statement, the 100 rows into the list) and the repaint of
// the page that follows.
//   FirstFill/*            the page created inside its parent and painted (its
//                          first SearchProc with the empty text)
//   Keystroke/<text>/*     SearchProc for each text of the typed sequence "1",
//                          "13", "138", "1380", the pinyin search "Zhang", and
//                          (shipped only) the initials "zw" and the mixed form "zhangw"
//   Store/<text>/*         the history store's search alone (HistoryStore::Search
//                          for the same texts, the rows only counted): what the
//                          page adds on top of it is the list and the repaint
// Every benchmark runs twice on the same file: "/Shipped" as the program runs
// it (`like`, case-insensitive for ASCII) and "/BINARY", the baseline, with
// PRAGMA case_sensitive_like=ON so that `like` compares bytes (BINARY). The
// history's order (by startTime) is BINARY in both. The page and the
// measurement reach the matching rule only through the store
// (HistoryStore::Matching). Exits non-zero when a shipped refill takes more than
// 16 ms (wall time, its repaint verified), or a benchmark failed.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "LoggedIn.h"
#include "PaintCounter.h"
#include "app/QuelmiApp.h"
#include "controls/ListCtrlEx.h"
#include "history/HistoryDlg.h"
#include "pinyin/Pinyin.h"
#include "stores/HistoryStore.h"

namespace {

namespace fs = std::filesystem;

constexpr int kContacts = 10000;
constexpr int kHistoryRows = 10000;

enum Mode { kShipped = 0, kBinary = 1 };

HistoryStore::Matching MatchingFor(int mode) {
    return mode == kBinary ? HistoryStore::Matching::Bytewise : HistoryStore::Matching::Caseless;
}

std::string RandomMobile(std::mt19937& random) {
    static const char* const prefixes[] = {"13", "15", "18", "17", "14"};
    std::string number = prefixes[random() % 5];
    for (int i = 0; i < 9; ++i) number += char('0' + random() % 10);
    return number;
}

std::string RandomLandline(std::mt19937& random) {
    static const char* const areas[] = {"010", "020", "021", "0755", "0571", "028"};
    std::string number = areas[random() % 6];
    for (int i = 0; i < 8; ++i) number += char('0' + random() % 10);
    return number;
}

// Fills a new "contact.db": 10,000 contacts (with the seeded one) with names of
// two or three common ideographs and one or two numbers, and 10,000 history
// rows, two in three of them calls to a contact's number (with its name and
// pinyin), the rest to numbers of no contact; the calls spread over a year.
void MakeFixture(SqliteDB& db) {
    static const char* const surnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                           "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗"};
    static const char* const given[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋",
                                        "勇", "艳", "杰", "娟", "涛", "明", "超", "秀", "霞", "平",
                                        "刚", "桂", "英", "华", "玉", "萍", "红", "飞", "鹏", "建"};
    static const char* const cities[] = {"广东深圳", "北京", "上海", "浙江杭州", "四川成都", ""};
    struct Contact {
        int id;
        std::string name, spell, number, city;
    };
    std::vector<Contact> contacts;
    std::mt19937 random(20241215);
    sqlite3* handle = db.Handle();
    sqlite3_exec(handle, "BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(
        handle,
        "insert into contact(userGroup, nickName, spell, defaultCity, defaultPhone, phone1, city1, "
        "phone2, city2) values('user', ?1, ?2, ?3, ?4, ?4, ?3, ?5, ?3)",
        -1, &insert, nullptr);
    for (int i = 1; i < kContacts; ++i) {
        Contact c;
        c.name = surnames[random() % std::size(surnames)];
        const int length = 1 + static_cast<int>(random() % 2);
        for (int k = 0; k < length; ++k) c.name += given[random() % std::size(given)];
        c.spell = SpellName(c.name);
        c.number = random() % 5 == 0 ? RandomLandline(random) : RandomMobile(random);
        c.city = cities[random() % std::size(cities)];
        const std::string second = random() % 3 == 0 ? RandomMobile(random) : std::string();
        const std::string* texts[] = {&c.name, &c.spell, &c.city, &c.number, &second};
        for (int k = 0; k < 5; ++k) {
            sqlite3_bind_text(insert, k + 1, texts[k]->c_str(), -1, SQLITE_TRANSIENT);
        }
        sqlite3_step(insert);
        sqlite3_reset(insert);
        c.id = static_cast<int>(sqlite3_last_insert_rowid(handle));
        contacts.push_back(std::move(c));
    }
    sqlite3_finalize(insert);

    sqlite3_prepare_v2(handle,
                       "insert into history(contactId, nickName, number, spell, city, startTime, duration) "
                       "values(?, ?, ?, ?, ?, ?, '00:01:05')",
                       -1, &insert, nullptr);
    const QDateTime start = QDateTime::currentDateTime().addDays(-365);
    for (int i = 0; i < kHistoryRows; ++i) {
        Contact row{0, "", "", "", ""};
        if (random() % 3 != 0) {
            row = contacts[random() % contacts.size()];
        } else {
            row.number = random() % 5 == 0 ? RandomLandline(random) : RandomMobile(random);
            row.city = cities[random() % std::size(cities)];
        }
        const std::string when = start.addSecs(static_cast<qint64>(random() % (365 * 24 * 3600)))
                                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                     .toStdString();
        sqlite3_bind_int(insert, 1, row.id);
        const std::string* texts[] = {&row.name, &row.number, &row.spell, &row.city, &when};
        for (int k = 0; k < 5; ++k) {
            sqlite3_bind_text(insert, k + 2, texts[k]->c_str(), -1, SQLITE_TRANSIENT);
        }
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(handle, "COMMIT;", nullptr, nullptr, nullptr);
}

// The page's parent, shown once, as the call page holds it.
QWidget& Host() {
    static QWidget* host = [] {
        auto* created = new QWidget;
        created->resize(434, 610);
        created->show();
        QApplication::processEvents();  // the window is mapped: repaints reach the screen
        return created;
    }();
    return *host;
}

void FirstFill(benchmark::State& state, int mode) {
    int rows = 0;
    int64_t painted = 0;
    for (auto _ : state) {
        CHistoryDlg page(TestSession(), &Host(), MatchingFor(mode));
        PaintCounter counter(page.List()->viewport());
        page.show();
        page.repaint();
        rows = page.List()->GetItemCount();
        painted += counter.paints > 0 ? 1 : 0;
    }
    if (rows != 100) state.SkipWithError("the first fill did not list 100 rows");
    if (painted != state.iterations()) state.SkipWithError("a fill was not painted");
    state.counters["rows"] = rows;
}

// The typed sequence, and a pinyin search written as the spelling is stored, so
// that the bytewise baseline finds the same rows.
const char* const kTexts[] = {"1", "13", "138", "1380", "Zhang"};
// Initials and a mixed form: only names spell them, so they run as shipped alone
// (the bytewise baseline is the literal match and finds nothing).
const char* const kSpelled[] = {"zw", "zhangw"};

void Keystroke(benchmark::State& state, const char* typed, int mode) {
    const QString text = QString::fromUtf8(typed);
    CHistoryDlg page(TestSession(), &Host(), MatchingFor(mode));
    page.show();
    PaintCounter counter(page.List()->viewport());
    int rows = 0;
    for (auto _ : state) {
        page.SearchProc(text);
        page.repaint();
        rows = page.List()->GetItemCount();
    }
    if (rows == 0) state.SkipWithError("the search found nothing");
    if (counter.paints < state.iterations()) state.SkipWithError("a refill was not painted");
    state.counters["rows"] = rows;
}

// The store's search alone over the same file, each row only counted.
void StoreSearch(benchmark::State& state, const char* typed, int mode) {
    const HistoryStore store(CQuelmiApp::Instance()->session().contactDb());
    const std::string text = typed;
    int rows = 0;
    for (auto _ : state) {
        rows = 0;
        if (store.Search(
                text, [&rows](const HistoryListRow&) { ++rows; }, MatchingFor(mode)) != ReadResult::Ok)
            state.SkipWithError("the store's search failed");
    }
    if (rows == 0) state.SkipWithError("the search found nothing");
    state.counters["rows"] = rows;
}

std::string ModeName(int mode) {
    return mode == kBinary ? "BINARY" : "Shipped";
}

void Register() {
    for (int mode : {kShipped, kBinary}) {
        benchmark::RegisterBenchmark(("FirstFill/" + ModeName(mode)).c_str(), FirstFill, mode)
            ->Unit(benchmark::kMillisecond);
    }
    for (const char* text : kTexts) {
        for (int mode : {kShipped, kBinary}) {
            benchmark::RegisterBenchmark(("Keystroke/" + std::string(text) + "/" + ModeName(mode)).c_str(),
                                         Keystroke, text, mode)
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const char* text : kTexts) {
        for (int mode : {kShipped, kBinary}) {
            benchmark::RegisterBenchmark(("Store/" + std::string(text) + "/" + ModeName(mode)).c_str(),
                                         StoreSearch, text, mode)
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const char* text : kSpelled) {
        benchmark::RegisterBenchmark(("Keystroke/" + std::string(text) + "/" + ModeName(kShipped)).c_str(),
                                     Keystroke, text, kShipped)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Store/" + std::string(text) + "/" + ModeName(kShipped)).c_str(),
                                     StoreSearch, text, kShipped)
            ->Unit(benchmark::kMillisecond);
    }
}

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
                std::string name = run.run_name.function_name;  // without "/real_time" etc.
                times[name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            }
        }
    }
    std::map<std::string, Times> times;
    bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string pattern = (fs::temp_directory_path() / "quelmi-bench-history-XXXXXX").string();
    std::vector<char> folder(pattern.begin(), pattern.end());
    folder.push_back('\0');
    if (mkdtemp(folder.data()) == nullptr) return 1;
    setenv("HOME", folder.data(), 1);
    setenv("QUELMI_CONFIG", (std::string(folder.data()) + "/none.conf").c_str(), 1);

    int status = 0;
    {
        CQuelmiApp app(argc, argv);
        ErrorLog log(std::string(folder.data()) + "/Quelmi.log");
        ErrorLog::SetInstance(&log);
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv) ||
            !app.session().contactDb().OpenContactDb(std::string(folder.data()) + "/contact.db")) {
            status = 1;
        } else {
            MakeFixture(app.session().contactDb());
            Register();
            RatioReporter reporter;
            benchmark::RunSpecifiedBenchmarks(&reporter);
            benchmark::Shutdown();
            constexpr double kRefillAimMs = 16;
            std::printf("\nper refill (real time, ms), shipped vs BINARY baseline; aim: at most %.0f ms\n",
                        kRefillAimMs);
            for (const auto& [name, times] : reporter.times) {
                const std::string suffix = "/Shipped";
                if (name.size() < suffix.size() ||
                    name.compare(name.size() - suffix.size(), suffix.size(), suffix))
                    continue;
                const std::string stem = name.substr(0, name.size() - suffix.size());
                const auto baseline = reporter.times.find(stem + "/BINARY");
                const bool held = times.real <= kRefillAimMs;
                if (baseline == reporter.times.end()) {  // spelled by names only: no baseline
                    std::printf("%-20s %7.2f ms  (no baseline)%s\n", stem.c_str(), times.real,
                                held ? "" : "  AIM MISSED");
                    if (!held) status = 1;
                    continue;
                }
                std::printf("%-20s %7.2f ms  BINARY %7.2f ms  ratio %.3g (real), %.3g (CPU)%s\n",
                            stem.c_str(), times.real, baseline->second.real,
                            times.real / baseline->second.real, times.cpu / baseline->second.cpu,
                            held ? "" : "  AIM MISSED");
                if (!held) status = 1;
            }
            if (reporter.failed) {
                std::printf("a benchmark failed: nothing it measured can hold its aim\n");
                status = 1;
            }
            delete &Host();
        }
        app.session().contactDb().Close();
        ErrorLog::SetInstance(nullptr);
    }
    std::error_code ignored;
    fs::remove_all(folder.data(), ignored);
    return status;
}

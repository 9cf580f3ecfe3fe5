// The contacts page's refill, measured the way the user meets it: one call of
// CContactDlg::SearchContact (the query on a short-lived connection and the
// whole refill of the list rows) followed by one repaint of the list, on the
// offscreen platform, over a generated "contact.db" of 10,000 contacts and
// 10,000 history rows.
//
//   Contacts/FirstFill/<order>     the empty search into an empty list: every contact
//   Contacts/Type/<text>/<order>   one keystroke of typing "zhang" (from the list the
//                                  previous keystroke left), "138" (after "13"), and
//                                  "(emptied)": the box emptied after "z", every contact
//                                  "zw" and "zwei": initials and a mixed form (after "z",
//                                  "zwe"; 张伟 and the like)
//   Contacts/Index/<order>         the index letter "Z" (from the whole list)
//   Contacts/Store/<text>/<order>  the contact store's search alone (ContactStore::Search,
//                                  the rows only counted) for the empty text, each typed
//                                  text and the index letter "Z": what the page adds on
//                                  top of it is the list rows and the repaint
//
// <order> is PINYIN (as the program runs) or BINARY (the baseline: the same
// refill with the list ordered by the built-in collation). The page and the
// measurement reach the order only through the store (ContactStore::Order). After
// the table the program prints each PINYIN/BINARY ratio and the worst time per
// keystroke, in wall time, each refill's repaint verified; it exits non-zero when
// a keystroke takes more than 16 ms, a refill was not painted, or a benchmark failed.
//
// Initials and keypad digits against the full-pinyin search the contacts page ran
// before names could be spelled, in the same run over the same 10,000 contacts:
//   Contacts/LIKE/zhang            the baseline: that search reproduced, its statement
//                                  (`like '%zhang%'` over nickName, phone1-phone5 and
//                                  spell, ordered by PINYIN) on a short-lived connection,
//                                  each row read as the store reads it
//   Contacts/Store/<text>/PINYIN   the store's search (above) by initials and mixed
//                                  forms "zw", "zwei", "zhangw"
//   Contacts/Keypad/<digits>       the dial pad's search (DialSearch, built once, the
//                                  contacts and the history rows of the file) for the
//                                  same forms on the keys: "94", "9934", "942649"
//   Contacts/Store/zw/changed      "zw" on the first search after a commit, when the
//                                  store reads its rows again (shown, not judged)
// Each of these is repeated many times; the medians are compared in CPU time (the
// searches run on one thread; CPU time is steadier on a shared machine), wall time
// is shown beside. The program prints each ratio (search / LIKE) and exits non-zero
// when one is above 1.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <QEvent>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ContactFixture.h"
#include "LoggedIn.h"
#include "PaintCounter.h"
#include "PrivateHome.h"
#include "app/QuelmiApp.h"
#include "calls/DialSearchList.h"
#include "contacts/ContactDlg.h"
#include "controls/FlatButton.h"
#include "controls/ListCtrlEx.h"
#include "pinyin/Pinyin.h"
#include "search/DialSearch.h"
#include "search/DialSearchSource.h"
#include "sqlite/SqliteDB.h"
#include "stores/ContactStore.h"

namespace {

namespace fs = std::filesystem;

CContactDlg* g_page = nullptr;

bool FillFixture(SqliteDB& db) {
    return FillContactFixture(db, 10000, 10000);
}

// Times `search` and one repaint; before each run, untimed, the page is put
// back where the keystroke finds it (`before`: the previous keystroke's text).
void Refill(benchmark::State& state, CContactDlg::ListOrder order, const QString& before,
            const std::function<void()>& search) {
    g_page->SetListOrder(order);
    PaintCounter counter(g_page->List()->viewport());
    int unpainted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        g_page->SearchContact(before);
        const int paintsBefore = counter.paints;
        state.ResumeTiming();
        search();
        g_page->List()->viewport()->repaint();
        if (counter.paints == paintsBefore) ++unpainted;
    }
    g_page->SetListOrder(CContactDlg::ListOrder::Pinyin);
    if (unpainted > 0) state.SkipWithError("a refill was not painted");
    state.counters["rows"] = g_page->List()->GetItemCount();
}

// The store's search alone over the same file, each row only counted.
void StoreSearch(benchmark::State& state, ContactStore::Order order, const std::string& text,
                 ContactStore::Match match) {
    const ContactStore store(CQuelmiApp::Instance()->session().contactDb(), "contact");
    int rows = 0;
    for (auto _ : state) {
        rows = 0;
        if (store.Search(
                text, match, [&rows](const ContactListRow&) { ++rows; }, order) != ReadResult::Ok)
            state.SkipWithError("the store's search failed");
    }
    state.counters["rows"] = rows;
}

// Repetitions of the judged searches, of which the medians count.
constexpr int kJudgedRepetitions = 21;

// The full-pinyin search as the contacts page ran it before names could be spelled.
void LikeSearch(benchmark::State& state, const std::string& text) {
    const std::string path = CQuelmiApp::Instance()->session().contactDb().GetPath();
    const std::string pattern = "%" + text + "%";  // letters only: nothing to escape
    int rows = 0;
    for (auto _ : state) {
        sqlite3* db = SqliteDB::OpenShortLived(path, "contact");
        if (db == nullptr) {
            state.SkipWithError("the file did not open");
            break;
        }
        sqlite3_exec(db, "PRAGMA mmap_size=67108864;", nullptr, nullptr, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(
            db,
            "select id, nickName, defaultPhone, defaultCity from contact where nickName like ?1 "
            "escape '\\' or phone1 like ?1 escape '\\' or phone2 like ?1 escape '\\' or "
            "phone3 like ?1 escape '\\' or phone4 like ?1 escape '\\' or phone5 like ?1 "
            "escape '\\' or spell like ?1 escape '\\' order by nickName COLLATE PINYIN",
            -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
        rows = 0;
        ContactListRow listed;
        int stepped;
        while ((stepped = sqlite3_step(stmt)) == SQLITE_ROW) {
            listed.id = sqlite3_column_int(stmt, 0);
            for (int c = 1; c <= 3; ++c) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                (c == 1   ? listed.name
                 : c == 2 ? listed.defaultPhone
                          : listed.defaultCity) = t != nullptr ? t : "";
            }
            benchmark::DoNotOptimize(listed);
            ++rows;
        }
        sqlite3_finalize(stmt);
        sqlite3_close_v2(db);
        if (stepped != SQLITE_DONE) state.SkipWithError("the LIKE statement failed");
    }
    state.counters["rows"] = rows;
}

// The dial pad's search for `digits`, over an index built once from the file.
void KeypadSearch(benchmark::State& state, const std::string& digits) {
    static DialSearch* search = [] {
        DialSearchRows rows;
        auto* built = new DialSearch();
        if (DialSearchSource::Load(CQuelmiApp::Instance()->session().contactDb().GetPath(), rows))
            built->Build(std::move(rows));
        return built;
    }();
    if (search->ContactCount() < 9999) {
        state.SkipWithError("the dial pad's rows were not read");
        return;
    }
    size_t rows = 0;
    for (auto _ : state) rows = search->Search(digits, CDialSearchList::kMaxRows).size();
    state.counters["rows"] = static_cast<double>(rows);
}

// "zw" after a commit on the page's connection: the store reads its rows again.
void StoreSearchAfterChange(benchmark::State& state) {
    SqliteDB& db = CQuelmiApp::Instance()->session().contactDb();
    const ContactStore store(db, "contact");
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool written = db.Exec("update contact set defaultCity=defaultCity where id=1");
        state.ResumeTiming();
        rows = 0;
        if (!written || store.Search("zw", ContactStore::Match::Anywhere,
                                     [&rows](const ContactListRow&) { ++rows; }) != ReadResult::Ok)
            state.SkipWithError("the store's search failed");
    }
    state.counters["rows"] = rows;
}

void RegisterJudged() {
    benchmark::RegisterBenchmark("Contacts/LIKE/zhang", [](benchmark::State& s) { LikeSearch(s, "zhang"); })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(kJudgedRepetitions)
        ->ReportAggregatesOnly(true);
    for (const char* digits : {"94", "9934", "942649"}) {
        const std::string d = digits;
        benchmark::RegisterBenchmark((std::string("Contacts/Keypad/") + digits).c_str(),
                                     [d](benchmark::State& s) { KeypadSearch(s, d); })
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(kJudgedRepetitions)
            ->ReportAggregatesOnly(true);
    }
    benchmark::RegisterBenchmark("Contacts/Store/zw/changed", StoreSearchAfterChange)
        ->Unit(benchmark::kMillisecond);
}

void Register() {
    using Order = CContactDlg::ListOrder;
    const std::pair<const char*, ContactStore::Order> storeOrders[] = {
        {"BINARY", ContactStore::Order::Binary}, {"PINYIN", ContactStore::Order::Pinyin}};
    for (const auto& [orderName, order] : storeOrders) {
        const ContactStore::Order o = order;
        const std::pair<std::string, std::string> searches[] = {
            {"(emptied)", ""},  {"z", "z"},     {"zh", "zh"}, {"zha", "zha"},   {"zhan", "zhan"},
            {"zhang", "zhang"}, {"138", "138"}, {"zw", "zw"}, {"zwei", "zwei"}, {"zhangw", "zhangw"}};
        for (const auto& [label, text] : searches) {
            const std::string t = text;
            auto* b = benchmark::RegisterBenchmark(
                (std::string("Contacts/Store/") + label + "/" + orderName).c_str(),
                [o, t](benchmark::State& s) { StoreSearch(s, o, t, ContactStore::Match::Anywhere); });
            b->Unit(benchmark::kMillisecond);
            const bool judged =
                o == ContactStore::Order::Pinyin && (t == "zw" || t == "zwei" || t == "zhangw");
            if (judged) b->Repetitions(kJudgedRepetitions)->ReportAggregatesOnly(true);
        }
        benchmark::RegisterBenchmark(
            (std::string("Contacts/Store/Index/") + orderName).c_str(),
            [o](benchmark::State& s) { StoreSearch(s, o, "Z", ContactStore::Match::SpellPrefix); })
            ->Unit(benchmark::kMillisecond);
    }
    const std::pair<const char*, Order> orders[] = {{"BINARY", Order::Binary}, {"PINYIN", Order::Pinyin}};
    for (const auto& [orderName, order] : orders) {
        const Order o = order;
        // The first fill meets an empty list; emptying the box after "z" lists everything again.
        benchmark::RegisterBenchmark((std::string("Contacts/FirstFill/") + orderName).c_str(),
                                     [o](benchmark::State& s) {
                                         Refill(s, o, QStringLiteral("no such contact"),
                                                [] { g_page->SearchContact(QString()); });
                                     })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Contacts/Type/(emptied)/") + orderName).c_str(),
                                     [o](benchmark::State& s) {
                                         Refill(s, o, QStringLiteral("z"),
                                                [] { g_page->SearchContact(QString()); });
                                     })
            ->Unit(benchmark::kMillisecond);
        for (const char* text : {"z", "zh", "zha", "zhan", "zhang", "138", "zw", "zwei"}) {
            const QString typed = QString::fromUtf8(text);
            benchmark::RegisterBenchmark((std::string("Contacts/Type/") + text + "/" + orderName).c_str(),
                                         [o, typed](benchmark::State& s) {
                                             Refill(s, o, typed.chopped(1),
                                                    [typed] { g_page->SearchContact(typed); });
                                         })
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark((std::string("Contacts/Index/") + orderName).c_str(),
                                     [o](benchmark::State& s) {
                                         Refill(s, o, QString(),
                                                [] { g_page->IndexButton(QStringLiteral("Z"))->click(); });
                                     })
            ->Unit(benchmark::kMillisecond);
    }
}

// Keeps every run's wall time per iteration by name, to print the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> realMs;
    std::map<std::string, double> cpuMs;
    bool failed = false;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                failed = true;
                continue;
            }
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            if (run.run_type == Run::RT_Iteration && run.repetitions > 1) continue;
            std::string name = run.run_name.function_name;
            realMs[name] = run.GetAdjustedRealTime();  // kMillisecond units
            cpuMs[name] = run.GetAdjustedCPUTime();
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const PrivateHome privateHome("contacts");
    if (!privateHome.Ok()) return 1;
    const fs::path& home = privateHome.Path();

    int result = 0;
    {
        CQuelmiApp app(argc, argv);
        app.SetDataDir((home / "data").string());
        fs::create_directories(app.dataDir());
        if (!app.session().contactDb().OpenContactDb((home / "contact.db").string()) ||
            !FillFixture(app.session().contactDb())) {
            std::fprintf(stderr, "cannot build the fixture\n");
            result = 1;
        } else {
            CContactDlg page{TestSession()};
            page.show();
            if (!QTest::qWaitForWindowExposed(&page)) std::fprintf(stderr, "the page was not exposed\n");
            g_page = &page;
            if (page.List()->GetItemCount() != 10000) {
                std::fprintf(stderr, "the first fill lists %d rows, not 10,000\n",
                             page.List()->GetItemCount());
                result = 1;
            } else {
                Register();
                RegisterJudged();
                benchmark::Initialize(&argc, argv);
                RatioReporter reporter;
                benchmark::RunSpecifiedBenchmarks(&reporter);
                benchmark::Shutdown();
                std::printf("\nPINYIN / BINARY (wall time per refill incl. one verified repaint):\n");
                double worstKeystroke = 0;
                for (const auto& [name, ms] : reporter.realMs) {
                    const auto at = name.rfind("/PINYIN");
                    if (at == std::string::npos) continue;
                    const std::string base = name.substr(0, at);
                    const auto binary = reporter.realMs.find(base + "/BINARY");
                    if (binary == reporter.realMs.end()) continue;
                    std::printf("  %-28s %8.2f ms vs %8.2f ms  ratio %.2f\n", base.c_str(), ms,
                                binary->second, ms / binary->second);
                    if (base.rfind("Contacts/FirstFill", 0) != 0 && ms > worstKeystroke) worstKeystroke = ms;
                }
                constexpr double kKeystrokeAimMs = 16;
                const bool held = worstKeystroke <= kKeystrokeAimMs;
                std::printf("worst keystroke (PINYIN): %.2f ms (aim: at most %.0f ms)%s\n", worstKeystroke,
                            kKeystrokeAimMs, held ? "" : "  AIM MISSED");
                // Initials (the search box) and keypad digits (the dial pad) against the
                // full-pinyin LIKE search, medians, judged in CPU time.
                bool initialsHeld = true;
                const double likeCpu = reporter.cpuMs["Contacts/LIKE/zhang"];
                const double likeWall = reporter.realMs["Contacts/LIKE/zhang"];
                std::printf(
                    "\nsearch / full-pinyin LIKE \"zhang\" (medians of %d repetitions; LIKE %.3f ms CPU, "
                    "%.3f ms wall):\n",
                    kJudgedRepetitions, likeCpu, likeWall);
                for (const char* name : {"Contacts/Store/zw/PINYIN", "Contacts/Store/zwei/PINYIN",
                                         "Contacts/Store/zhangw/PINYIN", "Contacts/Keypad/94",
                                         "Contacts/Keypad/9934", "Contacts/Keypad/942649"}) {
                    const double cpu = reporter.cpuMs[name];
                    const double wall = reporter.realMs[name];
                    const double ratio = likeCpu > 0 ? cpu / likeCpu : 0;
                    const bool ok = likeCpu > 0 && cpu > 0 && ratio <= 1.0;
                    std::printf(
                        "  %-30s %8.3f ms CPU  ratio %.3f (aim: at most 1.0)%s   wall %8.3f ms  ratio %.3f\n",
                        name, cpu, ratio, ok ? "" : "  AIM MISSED", wall,
                        likeWall > 0 ? wall / likeWall : 0.0);
                    initialsHeld = initialsHeld && ok;
                }
                for (const char* name : {"Contacts/Store/zhang/PINYIN", "Contacts/Store/zw/changed"}) {
                    std::printf("  %-30s %8.3f ms CPU  ratio %.3f (shown, not judged)\n", name,
                                reporter.cpuMs[name], likeCpu > 0 ? reporter.cpuMs[name] / likeCpu : 0.0);
                }
                if (reporter.failed)
                    std::printf("a benchmark failed: nothing it measured can hold its aim\n");
                if (!held || !initialsHeld || reporter.failed) result = 1;
            }
            g_page = nullptr;
        }
        app.session().contactDb().Close();
    }
    return result;
}

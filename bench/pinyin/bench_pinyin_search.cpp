// Searching 10,000 contacts by pinyin initials and by keypad digits with
// PinyinSearchIndex, against the search the contacts page runs today over the same
// rows: full pinyin typed into the search box, matched with LIKE in SQLite (names,
// the five numbers and the spelling, ordered by PINYIN). Every benchmark types a few
// words one keystroke at a time and reports the wall time per keystroke (of five
// repetitions, the fastest, as the machine may be busy with other work). Also the
// dial pad's keystroke: keypad digits against 10,000 contacts and 10,000 history rows.
//
// Aims, checked after the runs (the exit status is 1 when one is missed):
// - initials and keypad search over the contacts take no longer per keystroke than
//   the LIKE search does (ratio >= 1);
// - the dial pad's keystroke (contacts and history) takes well under the 16 ms a frame
//   has: at most 8 ms of wall time, leaving the other half for the list's repaint,
//   even on a machine busy with other work.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "pinyin/Pinyin.h"
#include "pinyin/PinyinSearch.h"
#include "sqlite/PinyinCollation.h"

namespace {

constexpr int kContacts = 10000;
constexpr int kHistory = 10000;
constexpr int kRepetitions = 5;

// Common surnames (with two read in two ways) and given-name characters, some of
// them outside GB2312.
const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵",  "吴", "周", "徐",
                                 "孙", "马", "朱", "胡", "郭", "何", "高", "林",  "罗", "郑", "梁",
                                 "谢", "宋", "唐", "许", "韩", "冯", "邓", "曹",  "彭", "曾", "肖",
                                 "田", "董", "袁", "潘", "于", "蒋", "蔡", "余",  "杜", "叶", "程",
                                 "苏", "魏", "吕", "丁", "任", "沈", "单", "欧阳"};
const char* const kGiven[] = {"伟", "芳", "娜", "秀", "英", "敏", "静", "丽", "强", "磊", "军", "洋",
                              "勇", "艳", "杰", "娟", "涛", "明", "超", "霞", "平", "刚", "桂", "兰",
                              "玉", "萍", "红", "鹏", "华", "飞", "鑫", "波", "斌", "宇", "浩", "凯",
                              "健", "俊", "帆", "帅", "旭", "宁", "龙", "林", "欢", "佳", "阳", "建",
                              "国", "文", "玥", "珺", "堃", "喆", "赟", "彧", "祎", "晨", "婷", "雪",
                              "琳", "晶", "博", "思", "怡", "梓", "涵", "轩", "睿", "泽"};
const char* const kLatin[] = {"Tom", "Amy", "Jack", "Lucy", "Kevin", "Mary", "David", "Emma"};

struct Person {
    std::string name;
    std::string spell;
    std::vector<std::string> numbers;
};

std::string Mobile(std::mt19937& rng) {
    std::uniform_int_distribution<int> digit(0, 9), second(3, 9);
    std::string n = "1" + std::to_string(second(rng));
    for (int i = 0; i < 9; ++i) n += static_cast<char>('0' + digit(rng));
    return n;
}

std::vector<Person> MakePeople(int count, int maxNumbers, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<size_t> surname(0, std::size(kSurnames) - 1),
        given(0, std::size(kGiven) - 1), latin(0, std::size(kLatin) - 1);
    std::uniform_int_distribution<int> kind(0, 19), length(1, 2), numbers(1, maxNumbers);
    std::vector<Person> people;
    for (int i = 0; i < count; ++i) {
        Person p;
        const int k = kind(rng);
        if (k == 0) {
            p.name = std::string(kLatin[latin(rng)]) + " " + kLatin[latin(rng)];
        } else {
            p.name = kSurnames[surname(rng)];
            for (int c = length(rng); c > 0; --c) p.name += kGiven[given(rng)];
            if (k == 1) p.name += kLatin[latin(rng)];
        }
        p.spell = SpellName(p.name);
        for (int n = numbers(rng); n > 0; --n) p.numbers.push_back(Mobile(rng));
        people.push_back(std::move(p));
    }
    return people;
}

const std::vector<Person>& Contacts() {
    static const std::vector<Person> people = MakePeople(kContacts, 3, 18);
    return people;
}

const std::vector<Person>& History() {
    static const std::vector<Person> people = MakePeople(kHistory, 1, 1818);
    return people;
}

// The contacts page's database and statement as they are today.
class LikeSearch {
public:
    LikeSearch() {
        sqlite3_open(":memory:", &db_);
        RegisterPinyinCollation(db_);
        sqlite3_exec(
            db_,
            "create table contact(id integer primary key, nickName varchar(20), spell varchar(50), "
            "defaultPhone varchar(15), defaultCity varchar(50), phone1 varchar(15), phone2 varchar(15), "
            "phone3 varchar(15), phone4 varchar(15), phone5 varchar(15))",
            nullptr, nullptr, nullptr);
        sqlite3_exec(db_, "begin", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(
            db_,
            "insert into contact(nickName, spell, defaultPhone, defaultCity, phone1, phone2, phone3, "
            "phone4, phone5) values(?1, ?2, ?3, '', ?3, ?4, ?5, '', '')",
            -1, &insert, nullptr);
        for (const Person& p : Contacts()) {
            sqlite3_bind_text(insert, 1, p.name.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, p.spell.c_str(), -1, SQLITE_STATIC);
            for (int n = 0; n < 3; ++n) {
                const char* number = n < static_cast<int>(p.numbers.size()) ? p.numbers[n].c_str() : "";
                sqlite3_bind_text(insert, 3 + n, number, -1, SQLITE_STATIC);
            }
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db_, "commit", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(
            db_,
            "select id, nickName, defaultPhone, defaultCity from contact where nickName like ?1 "
            "escape '\\' or phone1 like ?1 escape '\\' or phone2 like ?1 escape '\\' or phone3 like "
            "?1 escape '\\' or phone4 like ?1 escape '\\' or phone5 like ?1 escape '\\' or spell "
            "like ?1 escape '\\' order by nickName COLLATE PINYIN",
            -1, &select_, nullptr);
    }
    ~LikeSearch() {
        sqlite3_finalize(select_);
        sqlite3_close(db_);
    }
    bool Ready() const { return select_ != nullptr; }

    // The rows found for the typed text (letters only here: nothing to escape).
    int Search(const std::string& typed) {
        const std::string pattern = "%" + typed + "%";
        sqlite3_reset(select_);
        sqlite3_bind_text(select_, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
        int rows = 0;
        while (sqlite3_step(select_) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(select_, 1));
            ++rows;
        }
        return rows;
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
};

PinyinSearchIndex MakeIndex(const std::vector<Person>& people) {
    PinyinSearchIndex index;
    int64_t id = 0;
    for (const Person& p : people) index.Add(++id, p.name, p.numbers);
    return index;
}

// Words typed one keystroke at a time: each entry's prefixes are the keystrokes.
const char* const kFullPinyin[] = {"zhangwei", "lijun", "wangfang", "chenjie", "zengyu"};
const char* const kInitials[] = {"zw", "lj", "wf", "cj", "zy"};
const char* const kKeypad[] = {"99", "55", "93", "25", "99"};
const char* const kKeypadDigits[] = {"9426", "545", "9264", "139", "9364"};

template <size_t N>
std::vector<std::string> Keystrokes(const char* const (&words)[N]) {
    std::vector<std::string> typed;
    for (const char* w : words) {
        const std::string word = w;
        for (size_t n = 1; n <= word.size(); ++n) typed.push_back(word.substr(0, n));
    }
    return typed;
}

void BM_ContactsLikeFullPinyin(benchmark::State& state) {
    LikeSearch like;
    if (!like.Ready()) {
        state.SkipWithError("the LIKE statement did not prepare");
        return;
    }
    const auto typed = Keystrokes(kFullPinyin);
    int64_t found = 0;
    for (auto _ : state) {
        for (const std::string& t : typed) found += like.Search(t);
    }
    state.counters["rows/keystroke"] = static_cast<double>(found) / state.iterations() / typed.size();
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(typed.size()));
}
BENCHMARK(BM_ContactsLikeFullPinyin)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);

void SearchContacts(benchmark::State& state, const std::vector<std::string>& typed,
                    SearchQuery::Source source) {
    const PinyinSearchIndex index = MakeIndex(Contacts());
    int64_t found = 0;
    for (auto _ : state) {
        for (const std::string& t : typed) found += index.Search(SearchQuery(t, source), index.Size()).size();
    }
    state.counters["rows/keystroke"] = static_cast<double>(found) / state.iterations() / typed.size();
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(typed.size()));
}

void BM_ContactsFullPinyin(benchmark::State& state) {
    SearchContacts(state, Keystrokes(kFullPinyin), SearchQuery::Source::Text);
}
BENCHMARK(BM_ContactsFullPinyin)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);

void BM_ContactsInitials(benchmark::State& state) {
    SearchContacts(state, Keystrokes(kInitials), SearchQuery::Source::Text);
}
BENCHMARK(BM_ContactsInitials)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);

void BM_ContactsKeypad(benchmark::State& state) {
    SearchContacts(state, Keystrokes(kKeypad), SearchQuery::Source::Keypad);
}
BENCHMARK(BM_ContactsKeypad)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);

// The dial pad: the best ten of the contacts and ten of the history rows per keystroke.
void BM_DialPadKeystroke(benchmark::State& state) {
    const PinyinSearchIndex contacts = MakeIndex(Contacts());
    const PinyinSearchIndex history = MakeIndex(History());
    const auto typed = Keystrokes(kKeypadDigits);
    for (auto _ : state) {
        for (const std::string& t : typed) {
            const SearchQuery query(t, SearchQuery::Source::Keypad);
            benchmark::DoNotOptimize(contacts.Search(query, 10));
            benchmark::DoNotOptimize(history.Search(query, 10));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(typed.size()));
}
BENCHMARK(BM_DialPadKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);

// Building the keys once, as a store does when it loads its rows.
void BM_BuildKeys(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(MakeIndex(Contacts()).Size());
        benchmark::DoNotOptimize(MakeIndex(History()).Size());
    }
}
BENCHMARK(BM_BuildKeys)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the wall time and the CPU time per keystroke of every benchmark's fastest repetition.
class KeystrokeReporter : public benchmark::ConsoleReporter {
public:
    KeystrokeReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            // items_per_second is keystrokes per second of wall time.
            auto items = run.counters.find("items_per_second");
            if (items == run.counters.end() || items->second.value <= 0) continue;
            // Of the repetitions, the fastest: the machine may be busy with other work.
            const double wall = 1000.0 / items->second.value;
            auto kept = wallMs.find(run.benchmark_name());
            if (kept != wallMs.end() && kept->second <= wall) continue;
            wallMs[run.benchmark_name()] = wall;
            const double keystrokes = items->second.value * run.GetAdjustedRealTime() / 1000.0;
            if (keystrokes > 0) cpuMs[run.benchmark_name()] = run.GetAdjustedCPUTime() / keystrokes;
        }
    }
    std::map<std::string, double> wallMs, cpuMs;
};

// The figure of the benchmark whose name starts with `name`, or -1.
double Find(const std::map<std::string, double>& figures, const std::string& name) {
    for (const auto& [run, value] : figures) {
        if (run.rfind(name, 0) == 0) return value;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    KeystrokeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool missed = false;
    const double baseline = Find(reporter.wallMs, "BM_ContactsLikeFullPinyin");
    for (const char* ours : {"BM_ContactsInitials", "BM_ContactsKeypad", "BM_ContactsFullPinyin"}) {
        const double t = Find(reporter.wallMs, ours);
        if (t <= 0) continue;
        if (baseline <= 0) {
            std::printf("%s: no LIKE baseline measured to compare with (aim MISSED)\n", ours);
            missed = true;
            continue;
        }
        const double ratio = baseline / t;
        const bool aimed = std::string(ours) != "BM_ContactsFullPinyin";
        std::printf(
            "%s: %.3f ms per keystroke (CPU %.3f ms), LIKE full pinyin %.3f ms (CPU %.3f ms): %.1fx as "
            "fast%s\n",
            ours, t, Find(reporter.cpuMs, ours), baseline, Find(reporter.cpuMs, "BM_ContactsLikeFullPinyin"),
            ratio, aimed ? (ratio >= 1 ? " (aim: >= 1x, met)" : " (aim: >= 1x, MISSED)") : "");
        if (aimed && ratio < 1) missed = true;
    }
    const double dialPad = Find(reporter.wallMs, "BM_DialPadKeystroke");
    if (dialPad > 0) {
        std::printf(
            "BM_DialPadKeystroke: %.3f ms per keystroke (CPU %.3f ms) over %d contacts and %d history "
            "rows (aim: <= 8 ms wall, %s)\n",
            dialPad, Find(reporter.cpuMs, "BM_DialPadKeystroke"), kContacts, kHistory,
            dialPad <= 8 ? "met" : "MISSED");
        if (dialPad > 8) missed = true;
    }
    return missed ? 1 : 0;
}

// The dial pad's search list measured the way the user meets it: on the offscreen
// platform, a key pressed in the number entry of a shown CDialDlg, then the event
// loop run until the list has received the rows of that key's digits and painted
// them (its paint counter moved after the rows arrived). The rows come from a
// generated "contact.db" of 10,000 contacts and 10,000 distinct history numbers,
// read and indexed on the list's worker thread when the pad shows (reported apart).
//
// Five words are typed a digit at a time, five times each; every key's wall time
// from before the key event to the painted list is kept. The baseline, measured on
// the same keys, is the time to the entry's own repaint (the digit shown).
// Aim: the median key at most 16 ms (one frame at 60 Hz) and no key's median of its
// five repetitions over 16 ms. The exit status is 1 when the aim is missed, or when
// a key showed no rows or no repaint.
#include <sqlite3.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "LoggedIn.h"
#include "PrivateHome.h"
#include "app/QuelmiApp.h"
#include "calls/DialDlg.h"
#include "calls/DialSearchList.h"
#include "calls/DialingDlg.h"
#include "controls/ButtonEdit.h"
#include "pinyin/Pinyin.h"
#include "search/DialSearch.h"
#include "search/DialSearchSource.h"

namespace {

namespace fs = std::filesystem;

constexpr int kContacts = 10000;
constexpr int kHistory = 10000;
constexpr int kRepetitions = 5;
constexpr double kAimMs = 16.0;
const char* const kWords[] = {"9426", "545", "1391", "9364", "5426"};

bool FillFixture(sqlite3* db) {
    static const char* const surnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐",
                                           "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗", "曾", "单"};
    static const char* const given[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋",
                                        "勇", "艳", "杰", "娟", "涛", "明", "超", "秀", "霞", "平",
                                        "刚", "桂", "英", "华", "玉", "萍", "红", "飞", "鹏", "建"};
    std::mt19937 random(20261215);
    auto mobile = [&random] {
        std::string number = "1" + std::to_string(3 + random() % 7);
        for (int i = 0; i < 9; ++i) number += char('0' + random() % 10);
        return number;
    };
    sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_stmt* contact = nullptr;
    sqlite3_prepare_v2(
        db,
        "insert into contact (userGroup, nickName, spell, defaultPhone, phone1, phone2, phone3) "
        "values ('user', ?1, ?2, ?3, ?3, ?4, ?5)",
        -1, &contact, nullptr);
    sqlite3_stmt* history = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into history (contactId, nickName, number, spell, startTime, duration) "
                       "values (0, ?1, ?2, ?3, datetime('2026-12-01 10:00:00', ?4), '00:01:00')",
                       -1, &history, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < kContacts; ++i) {
        std::string name;
        if (i % 50 == 0) {
            name = "Tom" + std::to_string(random() % 1000);
        } else {
            name = surnames[random() % std::size(surnames)];
            for (int k = 1 + static_cast<int>(random() % 2); k > 0; --k)
                name += given[random() % std::size(given)];
        }
        const std::string spell = SpellName(name);
        const int count = 1 + static_cast<int>(random() % 3);
        const std::string phones[3] = {mobile(), count > 1 ? mobile() : "", count > 2 ? mobile() : ""};
        sqlite3_bind_text(contact, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(contact, 2, spell.c_str(), -1, SQLITE_TRANSIENT);
        for (int p = 0; p < 3; ++p)
            sqlite3_bind_text(contact, 3 + p, phones[p].c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(contact) != SQLITE_DONE) return false;
        sqlite3_reset(contact);
        names.push_back(name);
    }
    // Distinct numbers (a counter in the last digits), three in four under a contact's name.
    for (int i = 0; i < kHistory; ++i) {
        std::string number = mobile().substr(0, 7);
        char tail[8];
        std::snprintf(tail, sizeof tail, "%04d", i);
        number += tail;
        const std::string name = random() % 4 != 0 ? names[random() % names.size()] : std::string();
        const std::string spell = SpellName(name);
        const std::string offset = "+" + std::to_string(i) + " minutes";
        sqlite3_bind_text(history, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(history, 2, number.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(history, 3, spell.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(history, 4, offset.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(history) != SQLITE_DONE) return false;
        sqlite3_reset(history);
    }
    sqlite3_finalize(contact);
    sqlite3_finalize(history);
    return sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Runs the event loop until `done` (at most two seconds); false when it never was.
template <typename Done>
bool Spin(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 2000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

double Median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Counts the paints of a widget (the entry, for the baseline).
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const PrivateHome privateHome("dial");
    if (!privateHome.Ok()) return 1;
    const fs::path& home = privateHome.Path();

    int result = 0;
    {
        CQuelmiApp app(argc, argv);
        app.SetDataDir((home / "data").string());
        fs::create_directories(app.dataDir());
        if (!app.session().contactDb().OpenContactDb((home / "contact.db").string()) ||
            !FillFixture(app.session().contactDb().Handle())) {
            std::fprintf(stderr, "cannot build the fixture\n");
            return 1;
        }
        // The first key's parts, measured apart: reading the rows and building the index.
        {
            QElapsedTimer timer;
            timer.start();
            DialSearchRows rows;
            const bool read = DialSearchSource::Load(app.session().contactDb().GetPath(), rows);
            const double readMs = timer.nsecsElapsed() / 1e6;
            const size_t contacts = rows.contacts.size(), history = rows.history.size();
            timer.restart();
            DialSearch search;
            search.Build(std::move(rows));
            std::printf(
                "reading the rows: %.1f ms (%zu contacts, %zu history numbers%s); building the index: %.1f "
                "ms\n",
                readMs, contacts, history, read ? "" : ", FAILED", timer.nsecsElapsed() / 1e6);
            if (!read || contacts != kContacts || history != kHistory) result = 1;
        }
        CDialDlg pad{TestSession()};
        pad.show();
        if (!QTest::qWaitForWindowExposed(&pad)) std::fprintf(stderr, "the dial pad was not exposed\n");
        pad.Entry()->setFocus();
        CDialSearchList* list = pad.SearchList();
        PaintCounter entryPaints;
        pad.Entry()->installEventFilter(&entryPaints);
        QSignalSpy shown(list, &CDialSearchList::resultsShown);

        // Showing the pad starts reading and indexing the rows; a key at once may wait for them.
        QElapsedTimer first;
        first.start();
        QTest::keyClick(pad.Entry(), '9');
        const bool built = Spin([&] { return shown.count() > 0; });
        const double firstMs = first.nsecsElapsed() / 1e6;
        if (!built || !list->isVisible()) {
            std::fprintf(stderr, "the first key showed no rows\n");
            result = 1;
        }
        std::printf(
            "first key as soon as the pad is exposed, to its rows painted (the %d contacts and %d history "
            "rows read and indexed meanwhile): %.1f ms\n",
            kContacts, kHistory, firstMs);

        std::vector<double> keys, baseline;
        std::vector<std::vector<double>> perKey;  // per key position of all words: the repetitions
        for (int rep = 0; rep < kRepetitions && result == 0; ++rep) {
            size_t position = 0;
            for (const char* word : kWords) {
                pad.ClearEntry();
                Spin([&] { return !list->isVisible(); });
                for (const char* d = word; *d != '\0' && result == 0; ++d, ++position) {
                    const int shownBefore = shown.count();
                    int paintsAfterRows = -1;
                    QObject::connect(
                        list, &CDialSearchList::resultsShown, list,
                        [&] { paintsAfterRows = list->PaintCount(); }, Qt::SingleShotConnection);
                    QElapsedTimer timer;
                    timer.start();
                    QTest::keyClick(pad.Entry(), *d);
                    const int entryBefore = entryPaints.paints;
                    double entryMs = -1;
                    const bool painted = Spin([&] {
                        if (entryMs < 0 && entryPaints.paints > entryBefore)
                            entryMs = timer.nsecsElapsed() / 1e6;
                        return shown.count() > shownBefore && paintsAfterRows >= 0 &&
                               list->PaintCount() > paintsAfterRows;
                    });
                    const double ms = timer.nsecsElapsed() / 1e6;
                    if (!painted || !list->isVisible() || list->RowCount() == 0) {
                        std::fprintf(stderr, "key %c of %s: no rows painted\n", *d, word);
                        result = 1;
                        break;
                    }
                    keys.push_back(ms);
                    if (entryMs >= 0) baseline.push_back(entryMs);
                    if (perKey.size() <= position) perKey.resize(position + 1);
                    perKey[position].push_back(ms);
                }
            }
        }
        if (result == 0) {
            double worstKeyMedian = 0;
            for (const auto& reps : perKey) worstKeyMedian = std::max(worstKeyMedian, Median(reps));
            std::vector<double> sorted = keys;
            std::sort(sorted.begin(), sorted.end());
            const double median = Median(keys);
            const double p90 = sorted[sorted.size() * 9 / 10];
            const double worst = sorted.back();
            const double base = Median(baseline);
            std::printf(
                "key to painted list, %zu keys (%d x %zu key positions): median %.2f ms, 90%% %.2f ms, "
                "worst %.2f ms, worst key position's median %.2f ms\n",
                keys.size(), kRepetitions, perKey.size(), median, p90, worst, worstKeyMedian);
            std::printf(
                "baseline, the same keys to the entry's own repaint (the digit shown): median %.2f ms "
                "(%zu keys); the list follows %.2f ms later\n",
                base, baseline.size(), median - base);
            const bool met = median <= kAimMs && worstKeyMedian <= kAimMs;
            std::printf("aim: median and every key position's median <= %.0f ms: %s\n", kAimMs,
                        met ? "met" : "MISSED");
            if (!met) result = 1;
        }
        app.session().contactDb().Close();
    }
    return result;
}

/*
 * Tests the history page over a contact database that ContactDbTest provides. Each test writes
 * rows straight into the history table through sqlite, then opens a CHistoryDlg whose clock is
 * pinned to kNow, and checks the list, the widgets' visibility, the ContactEvents signals and what
 * is left in the table. The page does not notice writes to the table by itself: rows must be
 * inserted before Open, or SearchProc or ContactEvents::HistoryChanged must reload the page
 * afterwards. Message boxes are answered from a timer by BoxAnswerer, and the context menu by a
 * timer in its own test, because both block inside their own event loops.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ContactDbTest.h"
#include "FullDisk.h"
#include "LoggedIn.h"
#include "TestFiles.h"
#include "app/ErrorLog.h"
#include "app/Gbk.h"
#include "app/QuelmiApp.h"
#include "controls/ButtonEdit.h"
#include "controls/ColorButton.h"
#include "controls/DlgMessage.h"
#include "controls/FlatButton.h"
#include "controls/GdipButton.h"
#include "controls/ListCtrlEx.h"
#include "controls/StaticEx.h"
#include "history/HistoryDlg.h"
#include "shared/ContactEvents.h"

// Readable failure messages for texts.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// "Now" for every test: 2024-03-01 09:30, so that yesterday lies in another month.
const QDateTime kNow(QDate(2024, 3, 1), QTime(9, 30));

// One history row as Insert writes it; contactId 0 marks a number attached to no contact, and
// startTime uses the yyyy-MM-dd HH:mm:ss form that TimeText reads.
struct HistoryRow {
    int contactId;
    std::string nickName;
    std::string number;
    std::string spell;
    std::string city;
    std::string startTime;
};

// Answers the next message box with its OK button (or Cancel) and records what it showed.
class BoxAnswerer {
public:
    // The timer fires every 10 ms from whatever event loop is running, including a box's own modal
    // loop, so it answers a box while the code that opened it is still blocked.
    explicit BoxAnswerer(bool accept) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, accept] {
            auto* box = qobject_cast<CDlgMessage*>(QApplication::activeModalWidget());
            // Nothing to do between boxes or before a box is shown; the timer keeps running, so
            // each visible CDlgMessage box opened during the answerer's life gets answered.
            if (box == nullptr || !box->isVisible()) return;
            // Four entries per box (title, text, OK text, Cancel text), so two boxes give eight.
            shown << box->TitleLabel()->text() << box->TextLabel()->text() << box->OkButton()->text()
                  << box->CancelButton()->text();
            box->done(accept ? CDlgMessage::Ok : CDlgMessage::Cancel);
        });
        timer_.start();
    }
    QStringList shown;

private:
    // Destroyed with the answerer, which ends the answering.
    QTimer timer_;
};

class HistoryPageTest : public ContactDbTest {
protected:
    void TearDown() override {
        // The page is destroyed before the base fixture's teardown runs.
        page.reset();
        ContactDbTest::TearDown();
    }

    void Insert(const std::vector<HistoryRow>& rows) {
        sqlite3* db = CQuelmiApp::Instance()->session().contactDb().Handle();
        for (const HistoryRow& r : rows) {
            sqlite3_stmt* stmt = nullptr;
            // A failed ASSERT here only returns from Insert; the calling test carries on.
            ASSERT_EQ(sqlite3_prepare_v2(db,
                                         "insert into history(contactId, nickName, number, spell, city, "
                                         "startTime, duration) values(?, ?, ?, ?, ?, ?, '00:00:10')",
                                         -1, &stmt, nullptr),
                      SQLITE_OK);
            sqlite3_bind_int(stmt, 1, r.contactId);
            // Bound to parameters 2 to 6 in this order; the statement itself fixes the duration.
            const std::string* texts[] = {&r.nickName, &r.number, &r.spell, &r.city, &r.startTime};
            for (int i = 0; i < 5; ++i) {
                // SQLITE_TRANSIENT makes sqlite copy each text.
                sqlite3_bind_text(stmt, i + 2, texts[i]->c_str(), -1, SQLITE_TRANSIENT);
            }
            EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
            sqlite3_finalize(stmt);
        }
    }

    // The numbers left in the table, sorted.
    std::vector<std::string> StoredNumbers() const {
        std::vector<std::string> numbers;
        sqlite3_stmt* stmt = nullptr;
        // Sorted by sqlite, so the result can be compared with a sorted vector regardless of
        // insertion or page order.
        sqlite3_prepare_v2(CQuelmiApp::Instance()->session().contactDb().Handle(),
                           "select number from history order by number", -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            numbers.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
        sqlite3_finalize(stmt);
        return numbers;
    }

    void Open() {
        // Each call makes a new page. The pinned clock makes the today and yesterday texts depend
        // on kNow alone, and SearchProc with an empty text fills the list before the page is
        // shown.
        page = std::make_unique<CHistoryDlg>(TestSession());
        page->SetClock([] { return kNow; });
        page->SearchProc(QString());
        page->show();
    }

    // The listed rows' numbers, top to bottom.
    std::vector<std::string> ListedNumbers() const {
        std::vector<std::string> numbers;
        for (int row = 0; row < page->List()->GetItemCount(); ++row) {
            numbers.push_back(page->RowNumber(row).toStdString());
        }
        return numbers;
    }

    // Index of the first listed row with that number, counting from the top, or -1.
    int Find(const std::string& number) const {
        for (int row = 0; row < page->List()->GetItemCount(); ++row) {
            if (page->RowNumber(row).toStdString() == number) return row;
        }
        return -1;
    }

    // The search runs on the text change itself: tests read the list straight after this, with no
    // events processed.
    void Type(const QString& text) { page->SearchBox()->setText(text); }

    std::unique_ptr<CHistoryDlg> page;
};

// A small history: two rows of contact 7 (张三), one detached row, one plain row.
std::vector<HistoryRow> SmallHistory() {
    // Relative to kNow: today, the day before (in the previous month), the same day a month back,
    // and the same day a year back, so each time-text form appears once.
    return {
        {7, "张三", "13800001111", "ZhangSan", "广东深圳", "2024-03-01 08:15:00"},
        {7, "张三", "075512345678", "ZhangSan", "广东深圳", "2024-02-29 23:50:10"},
        {0, "", "13912345678", "", "北京", "2024-02-01 09:30:00"},
        {0, "", "02087654321", "", "", "2023-03-01 10:00:00"},
    };
}

}  // namespace

TEST(HistoryTimeText, TodayYesterdayAndOlderCalls) {
    // today is passed in rather than read from a clock, and seconds are dropped: 08:15:42 becomes
    // 08:15.
    struct Case {
        const char* start;
        QDate today;
        const char* expected;
    } cases[] = {
        {"2024-03-01 08:15:42", QDate(2024, 3, 1), "今天 08:15"},
        {"2024-02-29 23:50:00", QDate(2024, 3, 1), "昨天 23:50"},   // across a month end (leap year)
        {"2023-12-31 00:05:00", QDate(2024, 1, 1), "昨天 00:05"},   // across a year end
        {"2024-02-01 09:30:00", QDate(2024, 3, 1), "02-01 09:30"},  // same day of the previous month
        {"2023-03-01 10:00:00", QDate(2024, 3, 1), "03-01 10:00"},  // same date a year before
        {"2024-03-02 07:00:00", QDate(2024, 3, 1), "03-02 07:00"},  // a clock that went back
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CHistoryDlg::TimeText(QString::fromUtf8(c.start), c.today).toStdString(), c.expected)
            << c.start;
    }
}

TEST_F(HistoryPageTest, ListsTheHundredLatestCallsLatestFirst) {
    // 120 calls, inserted out of order; only the 100 latest are listed, latest first.
    std::vector<HistoryRow> rows;
    for (int i = 0; i < 120; ++i) {
        // 37 and 120 share no factor, so n covers 0..119 once each: i = 1, 2, 3, 4 give 37, 74,
        // 111, 28.
        const int n = (i * 37) % 120;  // a permutation of 0..119
        // Call n starts n hours after the base midnight and its number ends in 1000 + n, so the
        // number and the time rank the rows alike.
        const QString start = QDateTime(QDate(2024, 1, 1), QTime(0, 0))
                                  .addSecs(n * 3600)
                                  .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        rows.push_back({0, "", "1380000" + std::to_string(1000 + n), "", "", start.toStdString()});
    }
    Insert(rows);
    Open();

    ASSERT_EQ(page->List()->GetItemCount(), 100);
    // Row r must be call 119 - r: row 0 is n = 119 and row 99 is n = 20, so calls 0 to 19, the
    // oldest twenty, are cut off.
    for (int row = 0; row < 100; ++row) {
        EXPECT_EQ(page->RowNumber(row).toStdString(), "1380000" + std::to_string(1000 + 119 - row)) << row;
    }
    // n = 119 lies 119 hours, that is four days and 23 hours, after the base midnight; that day is
    // neither today nor yesterday for kNow, so the month-day form is shown.
    EXPECT_EQ(page->List()->GetItemText(0, CHistoryDlg::kTimeColumn), QStringLiteral("01-05 23:00"));
    EXPECT_TRUE(page->EditButton()->isEnabled());
    EXPECT_FALSE(page->NoRecordLabel()->isVisible());
}

TEST_F(HistoryPageTest, RowsShowNameNumberCityAndTime) {
    Insert(SmallHistory());
    Open();
    CListCtrlEx* list = page->List();
    // Latest first: today, the day before, a month back, a year back.
    ASSERT_EQ(ListedNumbers(),
              (std::vector<std::string>{"13800001111", "075512345678", "13912345678", "02087654321"}));

    // A contact's row: name above, number and location below.
    EXPECT_EQ(list->GetItemText(0, 0), QStringLiteral("张三"));
    // Checked for null before the dereference, so a missing line fails the test instead of
    // crashing it.
    ASSERT_NE(list->FindSecondRowText(0, 0), nullptr);
    EXPECT_EQ(list->FindSecondRowText(0, 0)->text, QStringLiteral("13800001111"));
    ASSERT_NE(list->FindThirdText(0, 0), nullptr);
    EXPECT_EQ(list->FindThirdText(0, 0)->text, QStringLiteral("广东深圳"));
    EXPECT_EQ(list->GetItemText(0, CHistoryDlg::kTimeColumn), QStringLiteral("今天 08:15"));
    // The row keeps its contact id in its own column, and 0 for an unattached number, as row 3
    // below shows.
    EXPECT_EQ(list->GetItemText(0, CHistoryDlg::kContactIdColumn), QStringLiteral("7"));
    EXPECT_EQ(list->GetItemText(1, CHistoryDlg::kTimeColumn), QStringLiteral("昨天 23:50"));

    // A number without contact: the number above, the location below (none when empty).
    EXPECT_EQ(list->GetItemText(2, 0), QStringLiteral("13912345678"));
    ASSERT_NE(list->FindSecondRowText(2, 0), nullptr);
    EXPECT_EQ(list->FindSecondRowText(2, 0)->text, QStringLiteral("北京"));
    EXPECT_EQ(list->GetItemText(2, CHistoryDlg::kTimeColumn), QStringLiteral("02-01 09:30"));
    // Row 3's city is empty, so it has no second line at all.
    EXPECT_EQ(list->FindSecondRowText(3, 0), nullptr);
    EXPECT_EQ(list->GetItemText(3, CHistoryDlg::kContactIdColumn), QStringLiteral("0"));
    EXPECT_GT(list->GetItemText(3, CHistoryDlg::kIdColumn).toInt(), 0);
}

TEST_F(HistoryPageTest, SearchFiltersByNumberNameAndPinyin) {
    Insert(SmallHistory());
    // A fifth row, for contact 9, whose pinyin spelling is the only column that the LIS case
    // matches.
    Insert({{9, "李四", "13612340000", "LiSi", "上海", "2024-01-10 12:00:00"}});
    Open();
    struct Case {
        const char* typed;
        std::vector<std::string> listed;
    } cases[] = {
        {"138", {"13800001111"}},
        {"5678", {"075512345678", "13912345678"}},
        {"张", {"13800001111", "075512345678"}},
        {"zhang", {"13800001111", "075512345678"}},  // pinyin, either case
        {"LIS", {"13612340000"}},
        {"  1361  ", {"13612340000"}},  // blanks at the ends do not count
        {"wang", {}},
    };
    for (const Case& c : cases) {
        // Each case replaces the previous text, so the filters do not stack.
        Type(QString::fromUtf8(c.typed));
        EXPECT_EQ(ListedNumbers(), c.listed) << c.typed;
        // The clear button shows for any non-empty text, including one with no matches, as in the
        // last case.
        EXPECT_TRUE(page->ClearButton()->isVisible()) << c.typed;
    }
    // Emptying the box lists everything again.
    Type(QString());
    // All five rows: the four of SmallHistory and contact 9's.
    EXPECT_EQ(ListedNumbers().size(), 5u);
    EXPECT_TRUE(page->SearchBox()->IsHintShown());
    EXPECT_FALSE(page->ClearButton()->isVisible());
}

TEST_F(HistoryPageTest, SearchCharactersMatchLiterally) {
    Insert({
        {0, "100%满意", "10086", "100%ManYi", "", "2024-01-01 10:00:00"},
        {0, "1000", "10010", "1000", "", "2024-01-01 11:00:00"},
        {0, "a_b", "95555", "a_b", "", "2024-01-01 12:00:00"},
        {0, "axb", "95566", "axb", "", "2024-01-01 13:00:00"},
        {0, "O'Neil", "12345", "O'Neil", "", "2024-01-01 14:00:00"},
        {0, "back\\slash", "12306", "back\\slash", "", "2024-01-01 15:00:00"},
    });
    Open();
    // Each character must match only itself. If % and _ acted as wildcards, 0% would also list
    // 10010 (name 1000) and a_ would also list 95566 (axb); the quote and backslash texts must
    // find just their own rows, and the last text, with a quote, a comment marker and an
    // always-true condition, must list nothing.
    struct Case {
        const char* typed;
        std::vector<std::string> listed;
    } cases[] = {
        {"%", {"10086"}}, {"0%", {"10086"}},  {"_", {"95555"}},  {"a_", {"95555"}},
        {"'", {"12345"}}, {"O'N", {"12345"}}, {"\\", {"12306"}}, {"%' or 1=1 --", {}},
    };
    for (const Case& c : cases) {
        Type(QString::fromUtf8(c.typed));
        EXPECT_EQ(ListedNumbers(), c.listed) << c.typed;
    }
}

TEST_F(HistoryPageTest, EmptyHistoryAndEmptySearchShowTheirTexts) {
    Open();
    // With no rows at all, the empty-history label and tip show and there is nothing to edit.
    EXPECT_FALSE(page->List()->isVisible());
    EXPECT_TRUE(page->NoRecordLabel()->isVisible());
    EXPECT_TRUE(page->NoRecordTip()->isVisible());
    EXPECT_FALSE(page->NoResultLabel()->isVisible());
    EXPECT_FALSE(page->EditButton()->isEnabled());

    Insert(SmallHistory());
    // The page sees the insert only once it is reloaded.
    page->SearchProc(QString());
    EXPECT_TRUE(page->List()->isVisible());
    EXPECT_FALSE(page->NoRecordLabel()->isVisible());
    EXPECT_TRUE(page->EditButton()->isEnabled());

    // No match: the no-result label replaces the empty-history ones, and edit stays off because
    // nothing is listed.
    Type(QStringLiteral("nobody"));
    EXPECT_FALSE(page->List()->isVisible());
    EXPECT_TRUE(page->NoResultLabel()->isVisible());
    EXPECT_FALSE(page->NoRecordLabel()->isVisible());
    EXPECT_FALSE(page->NoRecordTip()->isVisible());
    EXPECT_FALSE(page->EditButton()->isEnabled());

    // The clear button puts the hint back and lists everything.
    ASSERT_TRUE(page->ClearButton()->isVisible());
    // The click both clears the text and reloads: four rows, and the list is visible again.
    page->ClearButton()->click();
    EXPECT_TRUE(page->SearchBox()->IsHintShown());
    EXPECT_FALSE(page->ClearButton()->isVisible());
    EXPECT_FALSE(page->NoResultLabel()->isVisible());
    EXPECT_EQ(page->List()->GetItemCount(), 4);
    EXPECT_TRUE(page->List()->isVisible());
}

TEST_F(HistoryPageTest, HoverIconsOpenTheContactOrAddTheNumber) {
    Insert(SmallHistory());
    Open();
    // Spies on the application-wide ContactEvents signals, through which the page's open and add
    // requests are checked.
    QSignalSpy open(ContactEvents::Instance(), &ContactEvents::openContactRequested);
    QSignalSpy add(ContactEvents::Instance(), &ContactEvents::addToContactRequested);
    CListCtrlEx* list = page->List();
    const int contactRow = 1;   // 张三, 075512345678
    const int detachedRow = 2;  // 13912345678

    // The mouse moves over the rows: the details icon for a contact's row, the add icon otherwise.
    QWidget* viewport = list->viewport();
    // Synthetic events go straight to the viewport, so no real pointer or window manager is
    // needed.
    const auto moveTo = [viewport](const QPoint& pos) {
        QMouseEvent move(QEvent::MouseMove, pos, viewport->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    };
    const auto clickAt = [viewport](const QPoint& pos) {
        // Press, then release, at the same point; the buttons argument is the held-button state,
        // LeftButton during the press and none after it.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, pos, viewport->mapToGlobal(pos), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
        }
    };
    struct Case {
        int row;
        int picture;
    } cases[] = {{contactRow, 205}, {detachedRow, 206}};
    for (const Case& c : cases) {
        // A point in the row's time cell rather than on the icon, so the hover state is set before
        // the icon's rectangle is read.
        moveTo(list->CellRect(c.row, CHistoryDlg::kTimeColumn).center() + QPoint(0, 2));
        const CListCtrlEx::HoverImage& hover = list->GetHoverImage();
        EXPECT_TRUE(hover.set);
        EXPECT_EQ(hover.item, c.row);
        EXPECT_EQ(hover.column, CHistoryDlg::kTimeColumn);
        EXPECT_EQ(hover.id, c.picture);
        ASSERT_FALSE(list->HoverImageRect().isEmpty());
        // Moves onto the icon first, as a real pointer would, before pressing on it.
        moveTo(list->HoverImageRect().center());
        clickAt(list->HoverImageRect().center());
    }
    // One signal from each row: the contact's id from row 1 and the bare number from row 2; the
    // last click also leaves row 2 current.
    ASSERT_EQ(open.count(), 1);
    EXPECT_EQ(open.at(0).at(0).toInt(), 7);
    ASSERT_EQ(add.count(), 1);
    EXPECT_EQ(add.at(0).at(0).toString(), QStringLiteral("13912345678"));
    EXPECT_EQ(page->CurrentRow(), detachedRow);
}

TEST_F(HistoryPageTest, RowIconCallsTheNumber) {
    Insert(SmallHistory());
    Open();
    QSignalSpy call(ContactEvents::Instance(), &ContactEvents::callRequested);
    page->OnListImageClick(0);  // a contact's row: its number, not its name
    page->OnListImageClick(3);
    ASSERT_EQ(call.count(), 2);
    EXPECT_EQ(call.at(0).at(0).toString(), QStringLiteral("13800001111"));
    EXPECT_EQ(call.at(1).at(0).toString(), QStringLiteral("02087654321"));
    // Outside edit mode the icon only calls: nothing leaves the list or the table.
    EXPECT_EQ(page->List()->GetItemCount(), 4);
    EXPECT_EQ(StoredNumbers().size(), 4u);
}

TEST_F(HistoryPageTest, ContextMenuOffersWhatTheRowAllows) {
    Insert(SmallHistory());
    Open();
    const auto enabled = [](QMenu* menu) {
        // Pairs of command id and enabled flag, in menu order, with separators skipped.
        std::vector<std::pair<int, bool>> states;
        for (QAction* a : menu->actions()) {
            if (!a->isSeparator()) states.emplace_back(a->data().toInt(), a->isEnabled());
        }
        return states;
    };
    using S = std::vector<std::pair<int, bool>>;
    // Row 0 belongs to contact 7: details on, add off.
    EXPECT_EQ(enabled(page->CreateContextMenu(0).get()), (S{{CHistoryDlg::kCall, true},
                                                            {CHistoryDlg::kDetails, true},
                                                            {CHistoryDlg::kAddToContact, false},
                                                            {CHistoryDlg::kDeleteRecord, true},
                                                            {CHistoryDlg::kClearRecords, true}}));
    // Row 2 is unattached: details off, add on; the other entries are enabled for both rows.
    EXPECT_EQ(enabled(page->CreateContextMenu(2).get()), (S{{CHistoryDlg::kCall, true},
                                                            {CHistoryDlg::kDetails, false},
                                                            {CHistoryDlg::kAddToContact, true},
                                                            {CHistoryDlg::kDeleteRecord, true},
                                                            {CHistoryDlg::kClearRecords, true}}));
    // Out of range on either side: -1, and 4, one past the last of four rows, give no menu.
    EXPECT_EQ(page->CreateContextMenu(-1), nullptr);
    EXPECT_EQ(page->CreateContextMenu(4), nullptr);

    // A right click opens the menu; choosing "呼叫" calls the row's number.
    QSignalSpy call(ContactEvents::Instance(), &ContactEvents::callRequested);
    QStringList seen;
    QTimer chooser;
    chooser.setInterval(10);
    // The menu runs its own event loop inside OnNMRClickListHistory; this timer reaches it from
    // there, records its entries and sends Return on the call action.
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        // Stopped at once, so the menu is handled a single time.
        chooser.stop();
        QAction* choice = nullptr;
        for (QAction* a : menu->actions()) {
            if (!a->isSeparator()) seen << a->text();
            if (a->data().toInt() == CHistoryDlg::kCall) choice = a;
        }
        // Without a call entry nothing is chosen, and the guard below closes the menu.
        if (choice == nullptr) return;
        menu->setActiveAction(choice);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(menu, &enter);
    });
    chooser.start();
    QTimer guard;  // never hang: a menu nobody chose from is closed after a while
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    guard.start(20000);
    // Returns only after the menu has closed, so the checks below see the chosen command's effect.
    page->OnNMRClickListHistory(1, page->mapToGlobal(QPoint(50, 100)));
    chooser.stop();
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("呼叫"), QStringLiteral("详细信息"), QStringLiteral("添加到联系人"),
                           QStringLiteral("删除该记录"), QStringLiteral("清空所有记录")}));
    ASSERT_EQ(call.count(), 1);
    EXPECT_EQ(call.at(0).at(0).toString(), QStringLiteral("075512345678"));
    // The right-clicked row became current, and the call used its number.
    EXPECT_EQ(page->CurrentRow(), 1);
}

TEST_F(HistoryPageTest, MenuCommandsReachTheOtherWindows) {
    Insert(SmallHistory());
    Open();
    QSignalSpy call(ContactEvents::Instance(), &ContactEvents::callRequested);
    QSignalSpy open(ContactEvents::Instance(), &ContactEvents::openContactRequested);
    QSignalSpy add(ContactEvents::Instance(), &ContactEvents::addToContactRequested);
    // The hover-icon click itself acts: on row 0 it emits the first open request for contact 7,
    // and on row 3 below it emits the only add request.
    page->OnListHotTrackImageClick(0);  // current row 0: 张三
    page->OnMenuCommand(CHistoryDlg::kDetails);
    page->OnMenuCommand(CHistoryDlg::kAddToContact);  // not offered for a contact's row: nothing
    page->OnListHotTrackImageClick(3);                // current row 3: 02087654321
    page->OnMenuCommand(CHistoryDlg::kDetails);       // not offered for a detached row: nothing
    page->OnMenuCommand(CHistoryDlg::kCall);
    // Two opens, from the hover icon on row 0 and from kDetails; the two commands not offered
    // emitted nothing.
    ASSERT_EQ(open.count(), 2);
    EXPECT_EQ(open.at(0).at(0).toInt(), 7);
    EXPECT_EQ(open.at(1).at(0).toInt(), 7);
    ASSERT_EQ(add.count(), 1);
    EXPECT_EQ(add.at(0).at(0).toString(), QStringLiteral("02087654321"));
    ASSERT_EQ(call.count(), 1);
    EXPECT_EQ(call.at(0).at(0).toString(), QStringLiteral("02087654321"));
}

TEST_F(HistoryPageTest, DeleteRemovesEveryRowOfThatContactAndNumber) {
    Insert(SmallHistory());
    Insert({
        {7, "张三", "13800001111", "ZhangSan", "广东深圳", "2024-01-01 08:00:00"},  // same contact and number
        {0, "", "13800001111", "", "", "2024-01-02 08:00:00"},                      // same number, no contact
        {0, "", "13912345678", "", "北京", "2023-05-05 08:00:00"},                  // detached, same number
    });
    Open();
    // Seven rows: the four of SmallHistory and three more that share their numbers.
    ASSERT_EQ(page->List()->GetItemCount(), 7);

    // A contact's row: that contact's rows of the number go, the unattached one stays.
    page->OnListHotTrackImageClick(Find("13800001111"));
    page->OnMenuCommand(CHistoryDlg::kDeleteRecord);
    // Both of contact 7's rows for that number are gone from the table, while the unattached row
    // with the same number stays.
    EXPECT_EQ(StoredNumbers(), (std::vector<std::string>{"02087654321", "075512345678", "13800001111",
                                                         "13912345678", "13912345678"}));
    // The list matches the table without SearchProc having been called.
    EXPECT_EQ(ListedNumbers(), (std::vector<std::string>{"075512345678", "13912345678", "13800001111",
                                                         "13912345678", "02087654321"}));

    // An unattached row: every unattached row of the number goes, from the table and the list.
    page->OnListHotTrackImageClick(Find("13912345678"));
    page->OnMenuCommand(CHistoryDlg::kDeleteRecord);
    EXPECT_EQ(StoredNumbers(), (std::vector<std::string>{"02087654321", "075512345678", "13800001111"}));
    EXPECT_EQ(ListedNumbers(), (std::vector<std::string>{"075512345678", "13800001111", "02087654321"}));
    // A deletion leaves no current row.
    EXPECT_EQ(page->CurrentRow(), -1);
    // A full reload gives the same three rows the list already showed.
    page->SearchProc(QString());
    EXPECT_EQ(ListedNumbers().size(), 3u);
}

TEST_F(HistoryPageTest, EditModeDeletesWithOneClickAndEndsWithTheLastRow) {
    Insert({{0, "", "13912345678", "", "北京", "2024-02-01 09:30:00"},
            {0, "", "02087654321", "", "", "2023-03-01 10:00:00"}});
    Open();
    QSignalSpy call(ContactEvents::Instance(), &ContactEvents::callRequested);

    // Edit mode swaps the search box and the edit button for a title, a clear-all button and a
    // done button.
    page->EditButton()->click();
    EXPECT_TRUE(page->InEditMode());
    EXPECT_TRUE(page->TitleLabel()->isVisible());
    EXPECT_TRUE(page->ClearAllButton()->isVisible());
    EXPECT_TRUE(page->ClearAllButton()->isEnabled());
    EXPECT_TRUE(page->DoneButton()->isVisible());
    EXPECT_FALSE(page->EditButton()->isVisible());
    EXPECT_FALSE(page->SearchBox()->isVisible());

    // "完成" goes back; the icons call again.
    page->DoneButton()->click();
    EXPECT_FALSE(page->InEditMode());
    EXPECT_TRUE(page->EditButton()->isVisible());
    EXPECT_TRUE(page->EditButton()->isEnabled());
    EXPECT_TRUE(page->SearchBox()->isVisible());
    EXPECT_FALSE(page->DoneButton()->isVisible());
    page->OnListImageClick(0);
    EXPECT_EQ(call.count(), 1);
    EXPECT_EQ(page->List()->GetItemCount(), 2);

    // In edit mode a click on the icon deletes at once, without a question.
    page->EditButton()->click();
    // Row 0 is the later call, 13912345678; it is deleted straight away with no call made, and no
    // answerer is set up here.
    page->OnListImageClick(0);
    EXPECT_EQ(call.count(), 1);
    EXPECT_EQ(ListedNumbers(), (std::vector<std::string>{"02087654321"}));
    EXPECT_EQ(StoredNumbers(), (std::vector<std::string>{"02087654321"}));
    EXPECT_TRUE(page->InEditMode());

    // The last row: edit mode ends by itself.
    page->OnListImageClick(0);
    EXPECT_TRUE(StoredNumbers().empty());
    EXPECT_FALSE(page->InEditMode());
    EXPECT_FALSE(page->List()->isVisible());
    EXPECT_TRUE(page->NoRecordLabel()->isVisible());
    EXPECT_TRUE(page->NoRecordTip()->isVisible());
    EXPECT_TRUE(page->EditButton()->isVisible());
    EXPECT_FALSE(page->EditButton()->isEnabled());
    EXPECT_TRUE(page->SearchBox()->isVisible());
    EXPECT_FALSE(page->TitleLabel()->isVisible());
    EXPECT_FALSE(page->ClearAllButton()->isVisible());
    EXPECT_FALSE(page->DoneButton()->isVisible());

    // A later fill brings rows back with their call icons.
    Insert({{0, "", "13912345678", "", "北京", "2024-02-01 09:30:00"}});
    page->SearchProc(QString());
    // With edit mode over, the icon calls again and the row stays.
    page->OnListImageClick(0);
    EXPECT_EQ(call.count(), 2);
    EXPECT_EQ(StoredNumbers().size(), 1u);
}

// In edit mode, after a wheel turn over a still pointer, the icon under it
// deletes the row now shown there.
TEST_F(HistoryPageTest, EditModeDeleteAfterAWheelTurnTakesTheRowUnderThePointer) {
    std::vector<HistoryRow> rows;
    // One row per day, days 10 + i, so the top row is i = 19 and the list is long enough to
    // scroll.
    for (int i = 0; i < 20; ++i) {
        rows.push_back({0, "", "1380000" + std::to_string(1000 + i), "", "",
                        "2024-01-" + std::to_string(10 + i) + " 09:00:00"});
    }
    Insert(rows);
    Open();
    // Geometry and scrolling need a shown, exposed window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    page->EditButton()->click();
    CListCtrlEx* list = page->List();
    // Centre of row 1's cell in column 4, where the edit-mode icon sits, as the next assertion
    // checks.
    const QPoint icon = list->CellRect(1, 4).center();
    QTest::mouseMove(list->viewport(), icon);
    ASSERT_TRUE(list->ColumnImageRect().contains(icon));
    // One notch downwards (angle delta -120) while the pointer stays put.
    QWheelEvent wheel(icon, list->viewport()->mapToGlobal(icon), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &wheel);
    const int under = list->ItemAt(icon);
    // The list must have scrolled, so that another row now lies under the pointer.
    ASSERT_GT(under, 1);
    const std::string doomed = page->RowNumber(under).toStdString();
    const std::string before = page->RowNumber(1).toStdString();
    // The click, at the same point, must delete the row now under it, not row 1, which it hovered
    // before the turn.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, icon);
    EXPECT_EQ(Find(doomed), -1);
    EXPECT_NE(Find(before), -1);
    EXPECT_EQ(StoredNumbers().size(), 19u);
}

TEST_F(HistoryPageTest, DoneAlwaysEndsEditMode) {
    // The history emptied while in edit mode (another window deleted it):
    // "完成" must still end edit mode, so that rows listed later do not delete on a click.
    Insert({{0, "", "13912345678", "", "北京", "2024-02-01 09:30:00"}});
    Open();
    page->EditButton()->click();
    // Written through the database directly, so only the following SearchProc shows the page an
    // empty history while it is in edit mode.
    CQuelmiApp::Instance()->session().contactDb().Exec("delete from history");
    page->SearchProc(QString());
    page->DoneButton()->click();
    EXPECT_FALSE(page->InEditMode());
    // With nothing listed, the edit button stays disabled after edit mode ends.
    EXPECT_FALSE(page->EditButton()->isEnabled());

    Insert({{0, "", "02087654321", "", "", "2024-02-01 09:30:00"}});
    page->SearchProc(QString());
    QSignalSpy call(ContactEvents::Instance(), &ContactEvents::callRequested);
    // A call rather than a delete shows that edit mode really ended.
    page->OnListImageClick(0);
    EXPECT_EQ(call.count(), 1);
    EXPECT_EQ(StoredNumbers().size(), 1u);
}

TEST_F(HistoryPageTest, ClearAllAsksFirst) {
    Insert(SmallHistory());
    Open();
    {
        // Cancel: the box's four texts are recorded and nothing is deleted.
        BoxAnswerer refuse(false);
        page->OnMenuCommand(CHistoryDlg::kClearRecords);
        EXPECT_EQ(refuse.shown, (QStringList{QStringLiteral("清空通话记录列表"),
                                             QStringLiteral("确定要清空通话记录列表吗？"),
                                             QStringLiteral("清空"), QStringLiteral("取消")}));
    }
    EXPECT_EQ(StoredNumbers().size(), 4u);
    EXPECT_EQ(page->List()->GetItemCount(), 4);

    // The clear-all button of edit mode asks the same question; once accepted, it clears the table
    // and leaves edit mode.
    page->EditButton()->click();
    {
        BoxAnswerer accept(true);
        page->ClearAllButton()->click();
        EXPECT_EQ(accept.shown.size(), 4);
    }
    EXPECT_TRUE(StoredNumbers().empty());
    EXPECT_EQ(page->List()->GetItemCount(), 0);
    EXPECT_FALSE(page->List()->isVisible());
    EXPECT_TRUE(page->NoRecordLabel()->isVisible());
    EXPECT_TRUE(page->NoRecordTip()->isVisible());
    EXPECT_FALSE(page->InEditMode());
    EXPECT_FALSE(page->ClearAllButton()->isVisible());
    EXPECT_TRUE(page->EditButton()->isVisible());
    EXPECT_FALSE(page->EditButton()->isEnabled());
}

// A delete or a clearing the database refuses (the disk is full) is told, and
// every row stays: on the page and in the file.
TEST_F(HistoryPageTest, RefusedDeleteOrClearIsToldAndKeepsTheRows) {
    struct Case {
        const char* name;
        std::function<void(CHistoryDlg&)> act;
        QStringList shown;  // title, text, OK and Cancel of each box, in order
    };
    // The failure box that each case ends with.
    const QStringList failed = {QStringLiteral("提示"), QStringLiteral("删除失败，请稍后再试"),
                                QStringLiteral("确定"), QStringLiteral("取消")};
    const QStringList ask = {QStringLiteral("清空通话记录列表"), QStringLiteral("确定要清空通话记录列表吗？"),
                             QStringLiteral("清空"), QStringLiteral("取消")};
    // The clear-all case answers two boxes in a row, the question and then the failure, so eight
    // texts are expected.
    const std::vector<Case> cases = {
        {"menu delete",
         [](CHistoryDlg& p) {
             p.OnListHotTrackImageClick(0);
             p.OnMenuCommand(CHistoryDlg::kDeleteRecord);
         },
         failed},
        {"edit-mode icon",
         [](CHistoryDlg& p) {
             p.EditButton()->click();
             p.OnListImageClick(0);
         },
         failed},
        {"clear all", [](CHistoryDlg& p) { p.OnMenuCommand(CHistoryDlg::kClearRecords); }, ask + failed},
    };
    FullDisk disk;
    ASSERT_TRUE(disk.Registered());
    SqliteDB& db = CQuelmiApp::Instance()->session().contactDb();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db.Close();  // opened again through the disk that fills up
        ASSERT_TRUE(db.OpenContactDb(Path("contact.db")) || db.IsOpen());
        // Each case starts from exactly SmallHistory's four rows, whatever the previous case left
        // behind.
        db.Exec("delete from history");
        Insert(SmallHistory());
        Open();
        const std::vector<std::string> listed = ListedNumbers();
        ASSERT_EQ(listed.size(), 4u);
        // The disk is full only for the action; Fill(false) below ends that before the checks.
        disk.Fill(true);
        {
            // Every box is accepted, the failure box included, so none stays open.
            BoxAnswerer accept(true);
            c.act(*page);
            EXPECT_EQ(accept.shown, c.shown);
        }
        disk.Fill(false);
        EXPECT_EQ(ListedNumbers(), listed);
        EXPECT_EQ(StoredNumbers().size(), 4u);
        // The database's own error text reaches the log.
        EXPECT_NE(LogText().find("database or disk is full"), std::string::npos);
        // A new page for each case, made after the database is reopened.
        page.reset();
    }
}

TEST_F(HistoryPageTest, HistoryChangedReloadsAfterTheSendersHandler) {
    Insert(SmallHistory());
    Open();
    Type(QStringLiteral("138"));
    // The filter 138 leaves one row.
    ASSERT_EQ(page->List()->GetItemCount(), 1);

    Insert({{0, "", "13700000000", "", "", "2024-03-01 09:00:00"}});
    // Announces the change the way another window would after writing the table.
    ContactEvents::HistoryChanged();
    EXPECT_EQ(page->List()->GetItemCount(), 1);  // posted: nothing yet inside the sender's handler
    QApplication::processEvents();
    // After the posted reload: all five rows, the new 09:00 call on top, and the search text
    // cleared.
    EXPECT_EQ(page->List()->GetItemCount(), 5);
    EXPECT_EQ(page->RowNumber(0), QStringLiteral("13700000000"));
    EXPECT_TRUE(page->SearchBox()->IsHintShown());
    EXPECT_FALSE(page->ClearButton()->isVisible());
}

TEST_F(HistoryPageTest, DatabaseOpenFailureIsLogged) {
    // Closed, then reopened at a path whose folders do not exist, so the open fails.
    CQuelmiApp::Instance()->session().contactDb().Close();
    const std::string path = Path("missing/folder/contact.db");
    CQuelmiApp::Instance()->session().contactDb().OpenContactDb(path);
    Open();
    // The log entry names the historyDlg source and the path that failed.
    EXPECT_NE(LogText().find("文件名：historyDlg  行数："), std::string::npos) << LogText();
    EXPECT_NE(LogText().find("出错原因：open sqlite database failed:" + path), std::string::npos)
        << LogText();
    // No rows and no state label: the page does not claim an empty history it could not read.
    EXPECT_EQ(page->List()->GetItemCount(), 0);
    // Nothing else changes: neither "无记录" nor "无结果" shows.
    EXPECT_FALSE(page->NoRecordLabel()->isVisible());
    EXPECT_FALSE(page->NoResultLabel()->isVisible());
}

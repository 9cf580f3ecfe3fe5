#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "CallsTestSupport.h"
#include "LoggedIn.h"
#include "app/QuelmiApp.h"
#include "calls/DialDlg.h"
#include "calls/DialSearchList.h"
#include "calls/DialingDlg.h"
#include "controls/ButtonEdit.h"
#include "controls/ColorButton.h"
#include "controls/FlatButton.h"
#include "controls/GdipButton.h"
#include "controls/StaticEx.h"
#include "history/HistoryDlg.h"
#include "shared/ContactEvents.h"
#include "telephony/PjsuaApp.h"

namespace {

// The dial pad's search list over a small address book and history.
class DialSearchTest : public CallsTest {
protected:
    void SetUp() override {
        CallsTest::SetUp();
        ASSERT_TRUE(CQuelmiApp::Instance()->session().contactDb().Exec(
            "insert into contact(nickName, spell, phone1, phone2) values"
            "('李四', 'lisi', '13600000002', ''),"
            "('张三', 'zhangsan', '13800000001', '01087654321'),"
            "('周舒', 'zhoushu', '18900000009', ''),"
            "('错号', 'cuohao', '97123', '');"
            "insert into history(nickName, number, startTime) values"
            "('', '13512345678', '2026-12-03 09:00:00');"));
    }

    // Types `keys` into the entry and waits for the list to show the rows of the text.
    static bool Type(CDialDlg& pad, const char* keys) {
        QSignalSpy shown(pad.SearchList(), &CDialSearchList::resultsShown);
        QTest::keyClicks(pad.Entry(), keys);
        return WaitUntil([&] { return shown.count() > 0 && pad.SearchList()->isVisible(); });
    }

    static std::vector<QString> Rows(const CDialSearchList* list) {
        std::vector<QString> rows;
        for (int r = 0; r < list->RowCount(); ++r)
            rows.push_back(list->RowName(r) + ":" + list->RowNumber(r));
        return rows;
    }
};

TEST_F(DialSearchTest, DigitsFindInitialsAndNumbersWhileTheEntryKeepsTheKeys) {
    CDialDlg pad{TestSession()};
    pad.show();
    pad.Entry()->setFocus();
    ASSERT_TRUE(Type(pad, "97"));
    const CDialSearchList* list = pad.SearchList();
    // 张三 and 周舒 by their initials Z-S, then the number holding 97.
    EXPECT_EQ(Rows(list), (std::vector<QString>{"张三:13800000001", "周舒:18900000009", "错号:97123"}));
    EXPECT_EQ(pad.EntryText(), QStringLiteral("97"));
    EXPECT_EQ(QApplication::focusWidget(), pad.Entry());
    EXPECT_GT(list->geometry().top(), pad.Entry()->geometry().bottom());

    // A changed number replaces the rows: the digits of a contact's second number.
    pad.ClearEntry();
    EXPECT_FALSE(list->isVisible());
    ASSERT_TRUE(Type(pad, "8765"));
    EXPECT_EQ(Rows(list), (std::vector<QString>{"张三:01087654321"}));
    // A recent number without a name shows the number.
    pad.ClearEntry();
    ASSERT_TRUE(Type(pad, "1351"));
    EXPECT_EQ(Rows(list), (std::vector<QString>{":13512345678"}));

    // Digits nothing holds: no list.
    QSignalSpy shown(list, &CDialSearchList::resultsShown);
    QTest::keyClicks(pad.Entry(), "0");
    ASSERT_TRUE(WaitUntil([&] { return shown.count() > 0; }));
    EXPECT_FALSE(list->isVisible());
}

// The suggestions never cover a key or the call button: a click anywhere on a key enters its
// digit and calls nothing, however many rows show and however tall the pad is.
TEST_F(DialSearchTest, SuggestionsLeaveTheKeysAndTheCallButtonUncovered) {
    enum Where { Centre, TopEdge, BottomEdge };
    const struct {
        const char* typed;
        int height;  // of the pad
        int digit;
        Where where;
        int rows;  // shown
    } cases[] = {
        {"1", 610, 5, Centre, 5},     {"1", 610, 2, TopEdge, 5},   {"1", 610, 0, BottomEdge, 5},
        {"1351", 610, 2, TopEdge, 1}, {"1351", 610, 8, Centre, 1}, {"1", 500, 9, BottomEdge, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " height " + std::to_string(c.height) + " key " +
                     std::to_string(c.digit));
        CDialDlg pad{TestSession()};
        pad.resize(435, c.height);
        pad.show();
        pad.Entry()->setFocus();
        ASSERT_TRUE(Type(pad, c.typed));
        CDialSearchList* list = pad.SearchList();
        EXPECT_EQ(list->RowCount(), c.rows);
        QWidget* covered[] = {pad.Key(0),       pad.Key(1), pad.Key(2),      pad.Key(3),
                              pad.Key(4),       pad.Key(5), pad.Key(6),      pad.Key(7),
                              pad.Key(8),       pad.Key(9), pad.AddButton(), pad.BackspaceButton(),
                              pad.CallButton(), pad.Entry()};
        for (QWidget* control : covered) EXPECT_FALSE(list->geometry().intersects(control->geometry()));
        EXPECT_LE(list->geometry().bottom(), pad.height());

        QSignalSpy chosen(list, &CDialSearchList::numberChosen);
        MessageWatcher watcher;  // a call placed by mistake would be refused here: no engine
        // The click goes to whatever is on top at that point of the key, as a pointer's would.
        const QRect key = pad.Key(c.digit)->geometry();
        const QPoint at = c.where == Centre    ? key.center()
                          : c.where == TopEdge ? QPoint(key.center().x(), key.top() + 2)
                                               : QPoint(key.center().x(), key.bottom() - 2);
        QWidget* target = pad.childAt(at);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(&pad, at));
        EXPECT_EQ(pad.EntryText(), QString::fromLatin1(c.typed) + QString::number(c.digit));
        EXPECT_EQ(chosen.count(), 0);
        EXPECT_TRUE(watcher.texts.empty());
        EXPECT_EQ(pad.CallWindow(), nullptr);
    }
}

TEST_F(DialSearchTest, EscapeDismissesAndEnterKeepsItsMeaningWithoutASelection) {
    CDialDlg pad{TestSession()};
    pad.show();
    pad.Entry()->setFocus();
    ASSERT_TRUE(Type(pad, "97"));
    QTest::keyClick(pad.Entry(), Qt::Key_Escape);
    EXPECT_FALSE(pad.SearchList()->isVisible());
    EXPECT_EQ(pad.EntryText(), QStringLiteral("97"));

    // Shown again on the next digit; Down chooses the first row, 错号's invalid
    // number, and Enter calls it through the call button's check.
    ASSERT_TRUE(Type(pad, "1"));
    ASSERT_EQ(Rows(pad.SearchList()), (std::vector<QString>{"错号:97123"}));
    QTest::keyClick(pad.Entry(), Qt::Key_Down);
    EXPECT_EQ(pad.SearchList()->Selected(), 0);
    {
        MessageWatcher watcher;
        QTest::keyClick(pad.Entry(), Qt::Key_Return);
        ASSERT_EQ(watcher.texts.size(), 1u);
        EXPECT_EQ(watcher.texts[0], QStringLiteral("号码格式不正确"));
    }
    EXPECT_FALSE(pad.SearchList()->isVisible());
    EXPECT_EQ(pad.CallWindow(), nullptr);

    // With the list shown but no row chosen (the pointer over one only marks it), Enter
    // checks the typed number as before.
    pad.ClearEntry();
    ASSERT_TRUE(Type(pad, "1380"));
    CDialSearchList* list = pad.SearchList();
    const QPoint over = list->RowRect(0).center();
    QMouseEvent move(QEvent::MouseMove, over, list->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(list, &move);
    EXPECT_EQ(list->Hot(), 0);
    EXPECT_EQ(list->Selected(), -1);
    MessageWatcher watcher;
    QTest::keyClick(pad.Entry(), Qt::Key_Return);
    ASSERT_EQ(watcher.texts.size(), 1u);
    EXPECT_EQ(watcher.texts[0], QStringLiteral("号码格式不正确"));
    EXPECT_EQ(pad.EntryText(), QStringLiteral("1380"));
}

TEST_F(DialSearchTest, ContactChangesReachTheShownRows) {
    CDialDlg pad{TestSession()};
    pad.show();
    pad.Entry()->setFocus();
    ASSERT_TRUE(Type(pad, "547"));  // 李四 by L-I-S
    EXPECT_EQ(Rows(pad.SearchList()), (std::vector<QString>{"李四:13600000002"}));
    ASSERT_TRUE(CQuelmiApp::Instance()->session().contactDb().Exec(
        "insert into contact(nickName, spell, phone1) values('刘爽', 'liushuang', '13900000007')"));
    QSignalSpy shown(pad.SearchList(), &CDialSearchList::resultsShown);
    ContactEvents::ContactAdded();
    ASSERT_TRUE(WaitUntil([&] { return shown.count() > 0; }));
    EXPECT_EQ(Rows(pad.SearchList()), (std::vector<QString>{"李四:13600000002", "刘爽:13900000007"}));
}

// A number deleted from the history page, or cleared with the whole history, is no longer suggested.
TEST_F(DialSearchTest, NumbersRemovedFromTheHistoryAreNoLongerSuggested) {
    const struct {
        const char* name;
        bool clear;
    } cases[] = {{"deleted", false}, {"cleared", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(CQuelmiApp::Instance()->session().contactDb().Exec(
            "delete from history; insert into history(contactId, nickName, number, startTime) values"
            "(0, '', '13512345678', '2026-12-03 09:00:00')"));
        CHistoryDlg history{TestSession()};
        CDialDlg pad{TestSession()};
        pad.show();
        pad.Entry()->setFocus();
        ASSERT_TRUE(Type(pad, "1351"));
        ASSERT_EQ(Rows(pad.SearchList()), (std::vector<QString>{":13512345678"}));
        pad.ClearEntry();

        ASSERT_EQ(history.RowNumber(0), QStringLiteral("13512345678"));
        if (c.clear) {
            MessageWatcher watcher;
            history.ClearRecord();
            ASSERT_EQ(watcher.texts.size(), 1u);
        } else {
            history.EditButton()->click();
            ASSERT_TRUE(history.InEditMode());
            history.OnListImageClick(0);
        }
        ASSERT_EQ(CQuelmiApp::Instance()->session().contactDb().SelectInt("count(*)", "history", "1"), 0);
        // The same digits, asked for at once, find nothing now: the rows were read again first.
        QSignalSpy shown(pad.SearchList(), &CDialSearchList::resultsShown);
        pad.Entry()->setText(QStringLiteral("1351"));
        ASSERT_TRUE(WaitUntil([&] { return shown.count() > 0; }));
        EXPECT_EQ(pad.SearchList()->RowCount(), 0);
        EXPECT_FALSE(pad.SearchList()->isVisible());
    }
}

TEST_F(DialSearchTest, ClickOnARowCallsItsNumber) {
    QUELMI_REQUIRE_COMPONENT(network != nullptr, "Kamailio");
    UseEngine(true, true);
    ASSERT_TRUE(
        WaitUntil([&] { return CQuelmiApp::Instance()->pjsuaApp()->RegistrationStatus() == 200; }, kWaitMs));
    CDialDlg pad{TestSession()};
    pad.show();
    pad.Entry()->setFocus();
    ASSERT_TRUE(Type(pad, "94"));  // 张三 by Z-H
    CDialSearchList* list = pad.SearchList();
    ASSERT_EQ(list->RowNumber(0), QStringLiteral("13800000001"));
    QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, list->RowRect(0).center());
    EXPECT_FALSE(list->isVisible());
    ASSERT_TRUE(pad.InCall());
    ASSERT_NE(pad.CallWindow(), nullptr);
    EXPECT_EQ(pad.CallWindow()->NameLine()->text(), QStringLiteral("张三"));  // the number's contact
    EXPECT_NE(network->WaitForRegistrarLine({"INVITE", "to=013800000001"}, kWaitMs), "");
    QTest::mouseClick(pad.CallWindow()->HangupButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !pad.InCall() && pad.CallWindow() == nullptr; }, kWaitMs));
}

}  // namespace

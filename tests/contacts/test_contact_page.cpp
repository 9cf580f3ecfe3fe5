/*
 * Tests the contacts page against a real per-test database. Each test writes rows through Add or
 * AddSample and then builds the page with MakePage, so the first fill sees them; rows written
 * later only show after a ContactEvents call refills the list. Tests act through list clicks,
 * synthetic key events on the search box, and the polling menu and message-box answerers, which
 * must exist before the action that opens the popup. Checks read the list's text, icons and
 * colours, QSignalSpy counts on the page and ContactEvents signals, database counts and the error
 * log.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "ContactDbTest.h"
#include "ContactsTestSupport.h"
#include "LoggedIn.h"
#include "TestFiles.h"
#include "app/ErrorLog.h"
#include "app/Gbk.h"
#include "app/QuelmiApp.h"
#include "contacts/ContactDlg.h"
#include "controls/ButtonEdit.h"
#include "controls/FlatButton.h"
#include "controls/GdipButton.h"
#include "shared/ContactEvents.h"

namespace {

using Names = std::vector<std::string>;

// The name colour expected only for the seeded customer-service row; every other row is checked
// for black.
const QColor kPurple(0x84, 0x1D, 0x88);

// A fresh "contact.db" (with its seeded customer-service contact) and error
// log per test; the page is built when the test has written its rows.
class ContactPageTest : public ContactDbTest {
protected:
    // The page goes first, while the per-test database and log that the base teardown handles
    // still exist.
    void TearDown() override {
        page.reset();
        ContactDbTest::TearDown();
    }

    SqliteDB& Db() { return CQuelmiApp::Instance()->session().contactDb(); }
    // Ids must be above 1, since id 1 is the seeded customer-service contact; a failed insert
    // returns 0 and fails here with the name in the message.
    int Add(const ContactRow& row) {
        const int id = InsertContact(Db(), row);
        EXPECT_GT(id, 1) << row.name;
        return id;
    }
    // 张三, 李四, 王小明, 赵六 and two Latin names, one of which sorts before "Quelmi客服".
    void AddSample() {
        zhangSan = Add({"张三", "13912345678", "广东深圳"});
        // 李四 gets a third number, 13800001111, held only in phone3, which the "138" searches rely
        // on.
        liSi = Add({"李四", "02087654321", "广东广州", "13800001111"});
        wang = Add({"王小明", "13700002222", ""});
        zhao = Add({"赵六", "075512345678", "广东深圳"});
        alice = Add({"Alice", "13600003333", ""});
        abc = Add({"abc", "13500004444", ""});
    }
    // The page is made only after rows are written, since its first fill reads the database then.
    // ASSERT inside this void helper ends only the helper, not the calling test.
    void MakePage() {
        page = std::make_unique<CContactDlg>(TestSession());
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    CListCtrlEx* List() const { return page->List(); }
    Names Listed() const { return ListNames(page->List()); }
    // The centre of a cell; tests use column 2 for the dial icon and column 0 for the row body.
    QPoint RowPoint(int row, int column = 0) const { return List()->CellRect(row, column).center(); }
    void ClickRow(int row) { QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, RowPoint(row)); }
    void RightClick(const QPoint& at) { QTest::mouseClick(List()->viewport(), Qt::RightButton, {}, at); }
    // Types `text` into an emptied search box, key by key.
    void Type(const QString& text) {
        // Clearing first makes each case start from an empty box, so looped cases never append to
        // each other.
        page->SearchBox()->setText(QString());
        TypeOn(text);
    }
    // Key presses carrying each character (also those no key of QTest names).
    void TypeOn(const QString& text) {
        for (const QChar ch : text) {
            // Sent straight to the search box with sendEvent, so the box needs no focus; the text
            // carries Chinese or symbols such as % and backslash.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(page->SearchBox(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(page->SearchBox(), &release);
        }
    }
    // Returns count(*) of rows in `table` meeting the SQL `condition`, e.g. Count("contact",
    // "id=1") is 1 while the service contact exists.
    int Count(const std::string& table, const std::string& condition) {
        return Db().SelectInt("count(*)", table, condition);
    }

    std::unique_ptr<CContactDlg> page;
    // Ids set by AddSample; they stay 0 in tests that don't call it.
    int zhangSan = 0, liSi = 0, wang = 0, zhao = 0, alice = 0, abc = 0;
};

TEST_F(ContactPageTest, ListsInPinyinOrderWithTheServiceContactFirst) {
    AddSample();
    MakePage();
    // "Alice" sorts before "Quelmi客服" and stays below it; the Chinese names follow
    // their pinyin (李 王 张 赵), not their code points (张 李 王 赵).
    EXPECT_EQ(Listed(), (Names{"Quelmi客服", "Alice", "abc", "李四", "王小明", "张三", "赵六"}));
    // Column 1 holds the contact id: row 0 is id 1, the seeded service contact, and row 6 is 赵六's
    // id.
    EXPECT_EQ(List()->GetItemText(0, 1), QStringLiteral("1"));
    EXPECT_EQ(List()->GetItemText(6, 1), QString::number(zhao));
    ASSERT_NE(List()->FindIcon(0, 0), nullptr);
    // Icon 211 marks only the service contact; the loop below expects 212 on every other row.
    EXPECT_EQ(List()->FindIcon(0, 0)->id, 211);
    EXPECT_EQ(List()->CellTextColor(0, 0), kPurple);
    for (int row = 1; row < List()->GetItemCount(); ++row) {
        ASSERT_NE(List()->FindIcon(row, 0), nullptr);
        EXPECT_EQ(List()->FindIcon(row, 0)->id, 212) << row;
        EXPECT_EQ(List()->CellTextColor(row, 0), QColor(Qt::black)) << row;
    }
    // Second line: the default number, and the location when there is one.
    EXPECT_EQ(List()->FindSecondRowText(6, 0)->text, QStringLiteral("075512345678"));
    ASSERT_NE(List()->FindThirdText(6, 0), nullptr);
    EXPECT_EQ(List()->FindThirdText(6, 0)->text, QStringLiteral("广东深圳"));
    // Row 4 is 王小明 in the order above, added with an empty city.
    EXPECT_EQ(List()->FindThirdText(4, 0), nullptr);  // 王小明 has no location
    // The list selects row 0 at start, yet the page has no current row until a click, so nothing
    // is shown yet.
    EXPECT_EQ(List()->GetSelectedItem(), 0);
    EXPECT_EQ(page->CurrentRow(), -1);
    EXPECT_TRUE(page->ClearButton()->isHidden());
    EXPECT_TRUE(page->NoResultLabel()->isHidden());
}

// Only 李四 has a number containing 138, so an ordinary contact lands in row 0; icon and colour
// follow the contact, not the row index.
TEST_F(ContactPageTest, FirstRowHoldingAnOrdinaryContactIsBlackWith212) {
    AddSample();
    MakePage();
    Type(QStringLiteral("138"));
    EXPECT_EQ(Listed(), Names{"李四"});
    EXPECT_EQ(List()->FindIcon(0, 0)->id, 212);
    EXPECT_EQ(List()->CellTextColor(0, 0), QColor(Qt::black));
}

TEST_F(ContactPageTest, SearchMatchesNamesPinyinAndNumbersLiterally) {
    AddSample();
    // Names with %, _, a quote and a backslash sit beside near-matches such as 500元 and axb, which
    // a search reading % or _ as wildcards would also list.
    Add({"50%折扣", "", ""});
    Add({"500元", "", ""});
    Add({"a_b", "", ""});
    Add({"axb", "", ""});
    Add({"O'Brien", "", ""});
    Add({"back\\slash", "", ""});
    Add({"backXslash", "", ""});
    MakePage();
    const struct {
        const char* typed;
        Names expected;
    } cases[] = {
        {"张", {"张三"}},      {"zhang", {"张三"}},      {"ZHANG", {"张三"}},
        {"xiaom", {"王小明"}}, {"138", {"李四"}},  // phone3 only
        {"075512", {"赵六"}},  {"kefu", {"Quelmi客服"}}, {"50%", {"50%折扣"}},
        {"a_b", {"a_b"}},      {"O'Brien", {"O'Brien"}}, {"k\\s", {"back\\slash"}},
    };
    // Each case retypes into an emptied box; for every hit the clear button shows and the
    // no-result label stays hidden.
    for (const auto& c : cases) {
        Type(QString::fromUtf8(c.typed));
        EXPECT_EQ(Listed(), c.expected) << c.typed;
        EXPECT_FALSE(page->ClearButton()->isHidden()) << c.typed;
        EXPECT_TRUE(page->NoResultLabel()->isHidden()) << c.typed;
    }
    // No query error is logged for any of the special characters.
    EXPECT_EQ(LogText(), "");
}

TEST_F(ContactPageTest, NoResultShowsUntilSomethingMatchesAndEmptyingListsAll) {
    AddSample();
    MakePage();
    const size_t all = Listed().size();
    // zhangx matches nothing; one backspace then leaves zhang, which matches 张三 only.
    Type(QStringLiteral("zhangx"));
    EXPECT_TRUE(Listed().empty());
    EXPECT_FALSE(page->NoResultLabel()->isHidden());
    QTest::keyClick(page->SearchBox(), Qt::Key_Backspace);
    EXPECT_EQ(Listed(), Names{"张三"});
    EXPECT_TRUE(page->NoResultLabel()->isHidden());
    // Blanks only: nothing found, but nothing was really asked for.
    Type(QStringLiteral("  "));
    EXPECT_TRUE(Listed().empty());
    EXPECT_TRUE(page->NoResultLabel()->isHidden());
    // Emptying the box key by key lists everything and hides the clear button.
    Type(QStringLiteral("zz"));
    QTest::keyClick(page->SearchBox(), Qt::Key_Backspace);
    QTest::keyClick(page->SearchBox(), Qt::Key_Backspace);
    EXPECT_TRUE(page->SearchBox()->IsHintShown());
    EXPECT_EQ(Listed().size(), all);
    EXPECT_TRUE(page->ClearButton()->isHidden());
    // The clear button puts the hint back and lists everything.
    Type(QStringLiteral("nothing"));
    ASSERT_FALSE(page->NoResultLabel()->isHidden());
    QTest::mouseClick(page->ClearButton(), Qt::LeftButton);
    EXPECT_TRUE(page->SearchBox()->IsHintShown());
    EXPECT_EQ(Listed().size(), all);
    EXPECT_TRUE(page->ClearButton()->isHidden());
    EXPECT_TRUE(page->NoResultLabel()->isHidden());
}

TEST_F(ContactPageTest, IndexLetterIsAPrefixOfTheSpellingInEitherCase) {
    AddSample();
    Add({"李子", "", ""});                // LiZi: holds a z, does not start with one
    Add({"zoe", "", ""});                 // lower-case spelling
    Add({"周末", "", "", "", "zhouMo"});  // spelling stored with a lower-case start
    MakePage();
    // An index letter lists spellings that start with Z or z, so zoe, 张三, 赵六 and 周末 match, but 李子
    // does not, though its spelling holds a z.
    QTest::mouseClick(page->IndexButton(QStringLiteral("Z")), Qt::LeftButton);
    EXPECT_EQ(Listed(), (Names{"zoe", "张三", "赵六", "周末"}));
    // The letter is put in the box, so the clear button shows as for a typed search.
    EXPECT_EQ(page->SearchBox()->text(), QStringLiteral("Z"));
    EXPECT_FALSE(page->ClearButton()->isHidden());
    // The letter flag is spent: typing on searches substrings again.
    TypeOn(QStringLiteral("i"));
    EXPECT_EQ(Listed(), Names{"李子"});

    // Each of * and # lists all ten contacts: the service contact, six sample ones and the three
    // added here, with the hint back in the box.
    for (const char* all : {"*", "#"}) {
        QTest::mouseClick(page->IndexButton(QStringLiteral("Z")), Qt::LeftButton);
        // Z first, so each check starts from the filtered list of four.
        ASSERT_EQ(Listed().size(), 4u);
        QTest::mouseClick(page->IndexButton(QString::fromUtf8(all)), Qt::LeftButton);
        EXPECT_EQ(Listed().size(), 10u) << all;
        EXPECT_EQ(Listed().front(), "Quelmi客服") << all;
        EXPECT_TRUE(page->SearchBox()->IsHintShown()) << all;
        EXPECT_TRUE(page->ClearButton()->isHidden()) << all;
    }
    // No spelling starts with X, though 王小明's holds one, so the list is empty and the no-result
    // label shows.
    QTest::mouseClick(page->IndexButton(QStringLiteral("X")), Qt::LeftButton);
    EXPECT_TRUE(Listed().empty());
    EXPECT_FALSE(page->NoResultLabel()->isHidden());
}

TEST_F(ContactPageTest, ClickingARowShowsItsContactOrTheServicePage) {
    AddSample();
    MakePage();
    QSignalSpy contact(page.get(), &CContactDlg::showContactRequested);
    QSignalSpy service(page.get(), &CContactDlg::showCustomerServiceRequested);
    // Row 5 is 张三 in pinyin order; the click makes it current and asks once to show it by id.
    ClickRow(5);
    EXPECT_EQ(page->CurrentRow(), 5);
    ASSERT_EQ(contact.count(), 1);
    EXPECT_EQ(contact.at(0).at(0).toInt(), zhangSan);
    // Row 0 asks for the service page, never for a contact page.
    ClickRow(0);
    EXPECT_EQ(service.count(), 1);
    EXPECT_EQ(contact.count(), 1);
    // Empty space below the rows: no current row, nothing shown.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, QPoint(50, List()->viewport()->height() - 5));
    EXPECT_EQ(page->CurrentRow(), -1);
    // Two signals in all: clicking empty space emits neither.
    EXPECT_EQ(contact.count() + service.count(), 2);
}

TEST_F(ContactPageTest, DialIconAndMenuCallTheDefaultNumber) {
    AddSample();
    MakePage();
    QSignalSpy calls(ContactEvents::Instance(), &ContactEvents::callRequested);
    // Row 6 is 赵六; the pointer is moved onto its dial icon and checked to lie in the icon rect, so
    // the click hits the icon rather than the row body.
    const QPoint icon = RowPoint(6, 2);
    QTest::mouseMove(List()->viewport(), icon);
    ASSERT_TRUE(List()->ColumnImageRect().contains(icon));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, icon);
    ASSERT_EQ(calls.count(), 1);
    EXPECT_EQ(calls.at(0).at(0).toString(), QStringLiteral("075512345678"));
    // The icon click also makes its row current.
    EXPECT_EQ(page->CurrentRow(), 6);

    // Made before the right-click: its 10 ms timer answers the menu while the click is still being
    // handled, choosing 呼叫联系人.
    MenuAnswerer menu(QStringLiteral("呼叫联系人"));
    RightClick(RowPoint(3));
    ASSERT_EQ(calls.count(), 2);
    EXPECT_EQ(calls.at(1).at(0).toString(), QStringLiteral("02087654321"));  // defaultPhone, not phone3
}

// A wheel turn over a still pointer: the dial icon under it calls the contact now
// shown there, not the one that was there before the turn.
TEST_F(ContactPageTest, DialIconAfterAWheelTurnCallsTheContactUnderThePointer) {
    // Twenty contacts with distinct numbers, so the call shows which row was under the pointer.
    for (int i = 0; i < 20; ++i)
        Add({"联系人" + std::to_string(10 + i), "1390000" + std::to_string(1000 + i), ""});
    MakePage();
    QSignalSpy calls(ContactEvents::Instance(), &ContactEvents::callRequested);
    const QPoint icon = RowPoint(1, 2);
    QTest::mouseMove(List()->viewport(), icon);
    ASSERT_TRUE(List()->ColumnImageRect().contains(icon));
    // One notch down (angle delta -120) with no button pressed; the pointer stays where it was.
    QWheelEvent wheel(icon, List()->viewport()->mapToGlobal(icon), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(List()->viewport(), &wheel);
    const int under = List()->ItemAt(icon);
    // The turn must have scrolled, so a later row now lies under the pointer.
    ASSERT_GT(under, 1);
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, icon);
    ASSERT_EQ(calls.count(), 1);
    // The number called is the second line of the row now under the pointer, that contact's
    // default number.
    EXPECT_EQ(calls.at(0).at(0).toString(), List()->FindSecondRowText(under, 0)->text);
    EXPECT_EQ(page->CurrentRow(), under);
}

TEST_F(ContactPageTest, MenuItemsFollowWhereTheClickWas) {
    MakePage();  // only the seeded contact
    ASSERT_EQ(Listed(), Names{"Quelmi客服"});
    EXPECT_EQ(List()->FindIcon(0, 0)->id, 211);
    EXPECT_EQ(List()->CellTextColor(0, 0), kPurple);
    using Items = std::vector<std::pair<std::string, bool>>;
    {
        // With no item to choose, the answerer notes the items and closes the menu with Escape.
        MenuAnswerer menu;
        RightClick(RowPoint(0));
        EXPECT_EQ(menu.items, (Items{{"呼叫联系人", true},
                                     {"添加联系人", true},
                                     {"详细信息", true},
                                     {"删除联系人", false},
                                     {"导入联系人…", true},
                                     {"导出联系人…", true}}));
        EXPECT_EQ(page->CurrentRow(), 0);
    }
    Add({"张三", "13912345678", ""});
    // A row written after the page was built shows only once ContactAdded refills the list.
    ContactEvents::ContactAdded();
    ASSERT_EQ(Listed(), (Names{"Quelmi客服", "张三"}));
    {
        MenuAnswerer menu;
        QSignalSpy shown(page.get(), &CContactDlg::showContactRequested);
        RightClick(RowPoint(1));
        EXPECT_EQ(menu.items, (Items{{"呼叫联系人", true},
                                     {"添加联系人", true},
                                     {"详细信息", true},
                                     {"删除联系人", true},
                                     {"导入联系人…", true},
                                     {"导出联系人…", true}}));
        EXPECT_EQ(shown.count(), 1);  // the row is shown before the menu opens
    }
    {
        MenuAnswerer menu(QStringLiteral("添加联系人"));
        QSignalSpy add(page.get(), &CContactDlg::addContactRequested);
        // Right-click on empty space: only add, import and export stay enabled, no row is current,
        // and choosing 添加联系人 emits addContactRequested once.
        RightClick(QPoint(50, List()->viewport()->height() - 5));
        EXPECT_EQ(menu.items, (Items{{"呼叫联系人", false},
                                     {"添加联系人", true},
                                     {"详细信息", false},
                                     {"删除联系人", false},
                                     {"导入联系人…", true},
                                     {"导出联系人…", true}}));
        EXPECT_EQ(page->CurrentRow(), -1);
        EXPECT_EQ(add.count(), 1);
    }
    QSignalSpy add(page.get(), &CContactDlg::addContactRequested);
    // The add button emits the same request as the menu item.
    QTest::mouseClick(page->AddButton(), Qt::LeftButton);
    EXPECT_EQ(add.count(), 1);
}

// Only the customer-service contact is kept from "删除联系人", wherever a search lists it.
TEST_F(ContactPageTest, DeleteIsOfferedForEveryRowButTheServiceContact) {
    AddSample();
    MakePage();
    const struct {
        const char* typed;  // empty: everything listed
        int row;
        bool deletable;
    } cases[] = {
        {"", 0, false}, {"", 1, true}, {"zhang", 0, true}, {"kefu", 0, false}, {"138", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " row " + std::to_string(c.row));
        Type(QString::fromUtf8(c.typed));
        ASSERT_GT(List()->GetItemCount(), c.row);
        MenuAnswerer menu;
        RightClick(RowPoint(c.row));
        // Items come in a fixed order of six, with 删除联系人 at index 3.
        ASSERT_EQ(menu.items.size(), 6u);
        EXPECT_EQ(menu.items[3], std::make_pair(std::string("删除联系人"), c.deletable));
    }
    // Asked for it by the menu command anyway, the customer-service contact stays.
    Type(QStringLiteral("kefu"));
    ClickRow(0);
    BoxAnswerer box(true);
    // Called directly, past the disabled menu item; even with a confirming answerer no box appears
    // and id 1 remains.
    page->OnMenuCommand(CContactDlg::DeleteCommand);
    EXPECT_TRUE(box.seen.empty());
    EXPECT_EQ(Count("contact", "id=1"), 1);
}

// The list always shows what the search box says, also after a contact changed or was added.
TEST_F(ContactPageTest, RefillsKeepTheListAndTheSearchBoxTogether) {
    AddSample();
    MakePage();
    Type(QStringLiteral("zhang"));
    ClickRow(0);
    QSignalSpy shown(page.get(), &CContactDlg::showContactRequested);
    // Renamed but still matching zhang: the refill keeps the search, row 0 stays current and is
    // shown again.
    ASSERT_TRUE(Db().Exec("update contact set nickName='张三丰', spell='ZhangSanFeng' where id=" +
                          std::to_string(zhangSan)));
    ContactEvents::ContactChanged(zhangSan);
    EXPECT_EQ(Listed(), Names{"张三丰"});
    EXPECT_EQ(page->SearchBox()->text(), QStringLiteral("zhang"));
    EXPECT_EQ(page->CurrentRow(), 0);
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).toInt(), zhangSan);

    // Renamed out of the search: it leaves the list, and no row acts on it.
    ASSERT_TRUE(
        Db().Exec("update contact set nickName='孙七', spell='SunQi' where id=" + std::to_string(zhangSan)));
    // Now spelled SunQi, it no longer matches zhang, so the list empties and no row is current.
    ContactEvents::ContactChanged(zhangSan);
    EXPECT_TRUE(Listed().empty());
    EXPECT_EQ(page->SearchBox()->text(), QStringLiteral("zhang"));
    EXPECT_EQ(page->CurrentRow(), -1);

    // A new contact is listed with everything, and the box says so.
    Add({"周八", "13300006666", ""});
    // ContactAdded clears the search: eight contacts, the service one, six sample ones with 张三 now
    // 孙七, and 周八.
    ContactEvents::ContactAdded();
    EXPECT_EQ(Listed().size(), 8u);
    EXPECT_TRUE(page->SearchBox()->IsHintShown());
    EXPECT_TRUE(page->ClearButton()->isHidden());
}

TEST_F(ContactPageTest, DeleteAfterConfirmationDetachesTheHistory) {
    AddSample();
    // Two history rows for 李四 and one for 张三, to check that only the deleted contact's rows are
    // detached.
    InsertHistory(Db(), liSi, "李四", "02087654321");
    InsertHistory(Db(), liSi, "李四", "13800001111");
    InsertHistory(Db(), zhangSan, "张三", "13912345678");
    MakePage();
    QSignalSpy shown(page.get(), &CContactDlg::showContactRequested);
    QSignalSpy history(ContactEvents::Instance(), &ContactEvents::historyChanged);
    {
        // Refused: nothing changes.
        BoxAnswerer box(false);
        MenuAnswerer menu(QStringLiteral("删除联系人"));
        // Row 3 is 李四; the menu picks delete and the box refuses, so nothing changes.
        RightClick(RowPoint(3));
        ASSERT_EQ(box.seen.size(), 1u);
        EXPECT_EQ(box.seen[0].first, QStringLiteral("删除联系人"));
        EXPECT_EQ(box.seen[0].second, QStringLiteral("确定删除联系人'李四'吗？"));
    }
    EXPECT_EQ(Listed().size(), 7u);
    EXPECT_EQ(Count("contact", "id=" + std::to_string(liSi)), 1);
    EXPECT_EQ(history.count(), 0);
    // Cleared so the checks below count only the confirmed delete.
    shown.clear();
    {
        BoxAnswerer box(true);
        MenuAnswerer menu(QStringLiteral("删除联系人"));
        RightClick(RowPoint(3));
        ASSERT_EQ(box.seen.size(), 1u);
    }
    EXPECT_EQ(Listed(), (Names{"Quelmi客服", "Alice", "abc", "王小明", "张三", "赵六"}));
    EXPECT_EQ(Count("contact", "id=" + std::to_string(liSi)), 0);
    // Detached history keeps both 李四 rows but zeroes their contact id and empties name and
    // spelling, while 张三's row stays linked.
    EXPECT_EQ(Count("history", "contactId=0 and nickName='' and spell=''"), 2);
    EXPECT_EQ(Count("history", "contactId=" + std::to_string(zhangSan) + " and nickName='张三'"), 1);
    EXPECT_EQ(history.count(), 1);
    // Shown first when the menu opened, then the contact that moved into the row.
    ASSERT_EQ(shown.count(), 2);
    // After the delete 王小明 moves up into row 3, which stays selected and is shown.
    EXPECT_EQ(shown.at(1).at(0).toInt(), wang);
    EXPECT_EQ(List()->GetSelectedItem(), 3);
}

TEST_F(ContactPageTest, DeletingTheLastRowShowsAnEmptyContact) {
    AddSample();
    MakePage();
    ClickRow(6);
    QSignalSpy shown(page.get(), &CContactDlg::showContactRequested);
    BoxAnswerer box(true);
    ContactEvents::DeleteContact(zhao);  // the edit page's delete button
    ASSERT_EQ(box.seen.size(), 1u);
    EXPECT_EQ(box.seen[0].second, QStringLiteral("确定删除联系人'赵六'吗？"));
    ASSERT_EQ(shown.count(), 1);
    // 赵六 held the last row, so no contact moves into it and id 0, an empty contact, is shown.
    EXPECT_EQ(shown.at(0).at(0).toInt(), 0);
    EXPECT_EQ(Listed().size(), 6u);
    EXPECT_EQ(Count("contact", "id=" + std::to_string(zhao)), 0);
}

// The edit page's "删除联系人" names its contact by id: after an add or a search
// refilled the list, the contact deleted is still the one the page showed.
TEST_F(ContactPageTest, EditPageDeleteTakesTheContactShownAfterTheListWasRefilled) {
    AddSample();
    MakePage();
    ClickRow(4);  // 王小明, shown in the edit page
    ASSERT_EQ(page->CurrentRow(), 4);
    // An add puts "阿明" (A...) above him: row 4 now holds another contact.
    const int added = Add({"阿明", "13900009999", ""});
    ContactEvents::ContactAdded();
    ASSERT_NE(List()->GetItemText(4, 1), QString::number(wang));
    const Names before = Listed();
    // 王小明's row after the add moved him down, and the id of the contact below him, which moves
    // into his row once he is deleted.
    const int wangRow = int(std::find(before.begin(), before.end(), "王小明") - before.begin());
    ASSERT_LT(wangRow + 1, int(before.size()));
    Names expected = before;
    expected.erase(expected.begin() + wangRow);
    const int next = List()->GetItemText(wangRow + 1, 1).toInt();
    QSignalSpy shown(page.get(), &CContactDlg::showContactRequested);
    {
        BoxAnswerer box(true);
        ContactEvents::DeleteContact(wang);
        ASSERT_EQ(box.seen.size(), 1u);
        EXPECT_EQ(box.seen[0].second, QStringLiteral("确定删除联系人'王小明'吗？"));
    }
    EXPECT_EQ(Count("contact", "id=" + std::to_string(wang)), 0);
    // 李四 now holds row 4, where 王小明 was when shown; both he and the added contact stay, so the
    // delete went by id, not by row.
    EXPECT_EQ(Count("contact", "id=" + std::to_string(liSi)), 1);
    EXPECT_EQ(Count("contact", "id=" + std::to_string(added)), 1);
    EXPECT_EQ(Listed(), expected);
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).toInt(), next);  // the contact that moved into its row

    // A search that leaves the shown contact out of the list: still deleted by id.
    Type(QStringLiteral("赵"));
    ASSERT_EQ(Listed(), (Names{"赵六"}));
    {
        BoxAnswerer box(true);
        // 张三 is not in the filtered list, yet the delete still reaches him, and the list keeps the
        // search.
        ContactEvents::DeleteContact(zhangSan);
        ASSERT_EQ(box.seen.size(), 1u);
        EXPECT_EQ(box.seen[0].second, QStringLiteral("确定删除联系人'张三'吗？"));
    }
    EXPECT_EQ(Count("contact", "id=" + std::to_string(zhangSan)), 0);
    EXPECT_EQ(Count("contact", "id=" + std::to_string(zhao)), 1);
    EXPECT_EQ(Listed(), (Names{"赵六"}));
}

TEST_F(ContactPageTest, FailedDeleteIsShownAndTheRowStays) {
    AddSample();
    MakePage();
    ClickRow(6);
    // query_only makes every write fail, so the confirmed delete fails.
    ASSERT_EQ(sqlite3_exec(Db().Handle(), "PRAGMA query_only = 1;", nullptr, nullptr, nullptr), SQLITE_OK);
    QSignalSpy history(ContactEvents::Instance(), &ContactEvents::historyChanged);
    {
        BoxAnswerer box(true);
        ContactEvents::DeleteContact(zhao);
        // Two boxes: the confirmation first, then the failure notice.
        ASSERT_EQ(box.seen.size(), 2u);
        EXPECT_EQ(box.seen[1].first, QStringLiteral("提示"));
        EXPECT_EQ(box.seen[1].second, QStringLiteral("删除失败，请稍后再试"));
    }
    // Writes are allowed again before the checks and teardown.
    sqlite3_exec(Db().Handle(), "PRAGMA query_only = 0;", nullptr, nullptr, nullptr);
    EXPECT_EQ(Count("contact", "id=" + std::to_string(zhao)), 1);
    EXPECT_EQ(Listed().size(), 7u);
    // 赵六 keeps the last row, and no history change is announced.
    EXPECT_EQ(List()->GetItemText(6, 1), QString::number(zhao));
    EXPECT_EQ(history.count(), 0);
}

TEST_F(ContactPageTest, SelectContactFoundAndNotFound) {
    AddSample();
    MakePage();
    QSignalSpy shown(page.get(), &CContactDlg::showContactRequested);
    // 王小明 is row 4; selecting him makes the row current and shows him once.
    page->SelectContact(wang);
    EXPECT_EQ(page->CurrentRow(), 4);
    EXPECT_EQ(List()->GetSelectedItem(), 4);
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).toInt(), wang);

    // An unknown id moves the list's selection to row 0, but the current row stays 4 and nothing
    // is shown.
    page->SelectContact(9999);
    EXPECT_EQ(page->CurrentRow(), 4);
    EXPECT_EQ(List()->GetSelectedItem(), 0);
    EXPECT_EQ(shown.count(), 1);

    QSignalSpy service(page.get(), &CContactDlg::showCustomerServiceRequested);
    // Id 1 asks for the service page.
    page->SelectContact(1);
    EXPECT_EQ(service.count(), 1);
}

TEST_F(ContactPageTest, ContactEventsRefillAndFollowARenamedContact) {
    AddSample();
    MakePage();
    // 阿大's spelling starts with A, so it sorts above 李四.
    const int added = Add({"阿大", "13300005555", ""});
    ContactEvents::ContactAdded();
    EXPECT_EQ(Listed(), (Names{"Quelmi客服", "Alice", "abc", "阿大", "李四", "王小明", "张三", "赵六"}));

    ClickRow(6);  // 张三
    QSignalSpy shown(page.get(), &CContactDlg::showContactRequested);
    ASSERT_TRUE(
        Db().Exec("update contact set nickName='安三', spell='AnSan' where id=" + std::to_string(zhangSan)));
    // Renamed to 安三 (AnSan), the contact moves from row 6 to row 4, and the page follows it there.
    ContactEvents::ContactChanged(zhangSan);
    EXPECT_EQ(Listed(), (Names{"Quelmi客服", "Alice", "abc", "阿大", "安三", "李四", "王小明", "赵六"}));
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).toInt(), zhangSan);
    // The page's current row is the renamed contact, so a delete from its edit page hits it.
    EXPECT_EQ(page->CurrentRow(), 4);
    EXPECT_EQ(List()->GetSelectedItem(), 4);

    // Without an id: refilled, the same index selected again, nothing shown.
    ContactEvents::ContactChanged(0);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(List()->GetSelectedItem(), 4);
    EXPECT_GT(added, 0);
}

TEST_F(ContactPageTest, DatabaseThatCannotBeOpenedLeavesTheListEmptyAndIsLogged) {
    AddSample();
    CQuelmiApp::Instance()->session().contactDb().Close();
    const std::string missing = Path("no-such-folder/contact.db");
    // The open fails because the folder does not exist, so the page is built on a closed database.
    EXPECT_FALSE(CQuelmiApp::Instance()->session().contactDb().OpenContactDb(missing));
    MakePage();
    EXPECT_TRUE(Listed().empty());
    const std::string text = LogText();
    EXPECT_NE(text.find("文件名：contact  行数："), std::string::npos) << text;
    // The logged reason names the path that failed to open.
    EXPECT_NE(text.find("出错原因：open sqlite database failed:" + missing), std::string::npos) << text;
}

TEST_F(ContactPageTest, QueryThatCannotBePreparedLeavesTheListEmptyAndIsLogged) {
    // Without the table the page's query cannot be prepared, and sqlite's message ends up in the
    // log.
    ASSERT_TRUE(Db().Exec("drop table contact"));
    MakePage();
    EXPECT_TRUE(Listed().empty());
    // The no-result label stays hidden, since nothing was searched.
    EXPECT_TRUE(page->NoResultLabel()->isHidden());
    const std::string text = LogText();
    EXPECT_NE(text.find("文件名：contact  行数："), std::string::npos) << text;
    EXPECT_NE(text.find("出错原因：no such table: contact"), std::string::npos) << text;
}

TEST_F(ContactPageTest, EnterAndEscapeCloseNothing) {
    MakePage();
    QDialog dialog;
    // Inside a QDialog, Escape would normally reject it and Return could trigger a default button;
    // the dialog must stay visible.
    page->setParent(&dialog);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(page.get(), Qt::Key_Escape);
    QTest::keyClick(page->SearchBox(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    // Detached before the stack dialog is destroyed, since a parent deletes its children and the
    // unique_ptr also owns the page.
    page->setParent(nullptr);
}

}  // namespace

/*
 * Tests the add-contact dialog and the add-to-contact dialog against the test contact database.
 * Each test builds a dialog on the test session, fills its edits and clicks its OK button while a
 * DialogAnswerer answers and records every message box. It then waits until no ServiceTask is
 * outstanding and flushes posted events before it checks contact rows, history links and the
 * Added, Changed and History signals that EventLog counts. Parameterised suites cover refused
 * input, both answers to the overwrite question, and saves that fail under a WriteBlocker and
 * succeed once it is released.
 */
#include <QKeyEvent>
#include <QRadioButton>

#include "ContactTestSupport.h"
#include "LoggedIn.h"
#include "contacts/AddContactDlg.h"
#include "contacts/AddToContact.h"
#include "contacts/ContactDlg.h"
#include "contacts/DlgContactInfo.h"
#include "contacts/DlgShowContactInfo.h"
#include "controls/ButtonEdit.h"
#include "controls/ColorButton.h"
#include "controls/ListCtrlEx.h"
#include "controls/StaticEx.h"
#include "main/MainContactDlg.h"
#include "service/ServiceTask.h"

namespace {

class AddContactTest : public ContactDbTest {
protected:
    // The dialog is built after the base SetUp has prepared the database and destroyed in TearDown
    // before the base tears it down.
    void SetUp() override {
        ContactDbTest::SetUp();
        dialog = std::make_unique<CAddContactDlg>(TestSession());
        dialog->show();
    }
    void TearDown() override {
        dialog.reset();
        ContactDbTest::TearDown();
    }
    // Edit i receives numbers[i], so an empty string leaves that slot empty while later numbers
    // keep their positions; edits past the vector's end are not touched.
    void Fill(const std::string& name, const std::vector<std::string>& numbers) {
        dialog->NameEdit()->setText(QString::fromStdString(name));
        for (size_t i = 0; i < numbers.size(); ++i)
            dialog->NumberEdit(int(i))->setText(QString::fromStdString(numbers[i]));
    }
    // Presses "确定" with every question answered as `accept` says; the boxes seen.
    std::vector<SeenBox> PressOk(bool accept = true) {
        // The answerer must exist before the click so that boxes opened during the click are
        // answered and recorded.
        DialogAnswerer answerer(accept);
        dialog->OkButton()->click();
        // A mobile number's location comes off the GUI thread; the save follows it.
        EXPECT_TRUE(QTest::qWaitFor([] { return ServiceTask::Outstanding() == 0; }, 30000));
        // Delivers what the worker posted back, so the save and its signals are finished before
        // the caller checks anything.
        QCoreApplication::sendPostedEvents();
        return answerer.seen;
    }

    // Created in SetUp and reset in TearDown.
    std::unique_ptr<CAddContactDlg> dialog;
};

// Two history rows share the mobile number so that only the first can be shown to be linked; the
// fourth number is never entered in the dialog.
TEST_F(AddContactTest, NewContactGetsSpellDefaultLocationsAndFirstHistoryRowOfEachNumber) {
    const int first = AddHistory(kBeijingMobile);
    const int second = AddHistory(kBeijingMobile);
    const int landline = AddHistory(kShenzhenLandline);
    const int other = AddHistory("13900000000");
    EventLog events;

    Fill("张三", {kBeijingMobile, "", kShenzhenLandline});
    EXPECT_TRUE(PressOk().empty());

    // ContactId must find a new row; an id of 0 or 1 would not be the contact just added.
    const int id = ContactId("张三");
    ASSERT_GT(id, 1);
    const ContactRow row = Contact(id);
    EXPECT_EQ(row.group, "user");
    EXPECT_EQ(row.spell, "ZhangSan");
    EXPECT_EQ(row.defaultPhone, kBeijingMobile);
    EXPECT_EQ(row.defaultCity, "北京");
    EXPECT_EQ(row.phones[0], kBeijingMobile);
    EXPECT_EQ(row.cities[0], "北京");
    EXPECT_EQ(row.phones[1], "");  // number 2 left empty: the third number stays in slot 3
    EXPECT_EQ(row.cities[1], "");
    EXPECT_EQ(row.phones[2], kShenzhenLandline);
    EXPECT_EQ(row.cities[2], "广东深圳");

    const HistoryRow linked = History(first);
    EXPECT_EQ(linked.contactId, id);
    EXPECT_EQ(linked.name, "张三");
    EXPECT_EQ(linked.spell, "ZhangSan");
    EXPECT_EQ(History(landline).contactId, id);
    EXPECT_EQ(History(second).contactId, 0);  // only the first row of a number is attached
    EXPECT_EQ(History(other).contactId, 0);

    // Two numbers were linked to history, yet there is one History signal for the whole save.
    EXPECT_EQ(events.Added().count(), 1);
    EXPECT_EQ(events.Changed().count(), 0);
    EXPECT_EQ(events.History().count(), 1);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

// One refused input: what names the instance, name and numbers are typed, label picks the error
// label that must show message.
struct InputCase {
    const char* what;
    std::string name;
    std::vector<std::string> numbers;
    int label;  // -1: the name's label, else the number's
    const char* message;
};

class AddContactInputTest : public AddContactTest, public testing::WithParamInterface<InputCase> {};

TEST_P(AddContactInputTest, RefusedInputNamesTheFieldAndWritesNothing) {
    const InputCase& c = GetParam();
    EventLog events;
    Fill(c.name, c.numbers);
    EXPECT_TRUE(PressOk().empty());

    // Only the expected label may hold text; the loop walks index -1 for the name's label and 0 to
    // 4 for the five number labels, skipping the expected one.
    CStaticEx* label = c.label < 0 ? dialog->NameError() : dialog->NumberError(c.label);
    EXPECT_EQ(label->text().toStdString(), c.message);
    for (int i = -1; i < 5; ++i) {
        CStaticEx* other = i < 0 ? dialog->NameError() : dialog->NumberError(i);
        if (other != label) {
            EXPECT_TRUE(other->text().isEmpty()) << i;
        }
    }
    // Still only the contact present after set-up.
    EXPECT_EQ(ContactCount(), 1);
    EXPECT_EQ(events.Added().count() + events.Changed().count() + events.History().count(), 0);
    // result() keeps 0, its value before any accept, because the dialog stays open.
    EXPECT_EQ(dialog->result(), 0);
}

// Refusals include a second digit of 2, an eight-digit number with no area code, area code 00, and
// a ten-digit number in the fourth field while the first is valid.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddContactInputTest,
    testing::Values(InputCase{"no name", "", {kBeijingMobile}, -1, "请输入联系人"},
                    InputCase{"blank name", "   ", {kBeijingMobile}, -1, "请输入联系人"},
                    InputCase{"no number", "张三", {}, 0, "请输入号码"},
                    InputCase{"second digit 2", "张三", {"12800138000"}, 0, "号码格式不正确"},
                    InputCase{"local landline", "张三", {"62345678"}, 0, "号码格式不正确"},
                    InputCase{"area code 00", "张三", {"00123456789"}, 0, "号码格式不正确"},
                    InputCase{
                        "short fourth", "张三", {kBeijingMobile, "", "", "1380013800"}, 3, "号码格式不正确"}),
    [](const testing::TestParamInfo<InputCase>& info) {
        // Test names may hold only letters, digits and underscores, so "no name" becomes
        // "no_name".
        std::string name = info.param.what;
        for (char& c : name)
            if (c == ' ') c = '_';
        return name;
    });

// Types the text one character at a time, as key presses carrying that character.
void Type(QWidget* widget, const QString& text) {
    // Each character goes in as its own KeyPress carrying that text, so whatever limit the edit
    // applies to typed keys is exercised.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

// 26 ASCII letters stop at 20 because each is one byte; 12 Chinese characters stop at 10 because
// each takes two bytes in GBK, and 10 × 2 = 20.
TEST_F(AddContactTest, NameFieldTakesTwentyBytesOfGbk) {
    Type(dialog->NameEdit(), QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
    EXPECT_EQ(dialog->NameEdit()->text(), QStringLiteral("abcdefghijklmnopqrst"));
    dialog->NameEdit()->setText(QString());
    Type(dialog->NameEdit(), QStringLiteral("张三李四王五赵六钱七孙八"));
    EXPECT_EQ(dialog->NameEdit()->text(), QStringLiteral("张三李四王五赵六钱七"));
}

class OverwriteTest : public AddContactTest, public testing::WithParamInterface<bool> {};

// The existing 李四 has three numbers and a history row linked to the first; typing the same name
// with one new number must raise the overwrite question, answered as the parameter says.
TEST_P(OverwriteTest, SameNameAsksBeforeReplacingEveryNumber) {
    const bool accept = GetParam();
    const int id = AddContact("李四", {"13811112222", "13811113333", kShenzhenLandline});
    const int oldHistory = AddHistory("13811112222", id, "李四");
    const int newHistory = AddHistory(kBeijingLandline);
    const ContactRow before = Contact(id);
    EventLog events;

    Fill("李四", {kBeijingLandline});
    const std::vector<SeenBox> seen = PressOk(accept);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title.toStdString(), "提示");
    EXPECT_EQ(seen[0].text.toStdString(), "该联系人已经存在，确定要覆盖原联系人吗？");
    // No new row is made whichever answer is given.
    EXPECT_EQ(ContactCount(), 2);
    EXPECT_EQ(events.Added().count(), 0);

    const ContactRow after = Contact(id);
    // Refused: the stored contact, its history link and the open dialog are all as before.
    if (!accept) {
        EXPECT_EQ(after.phones[0], before.phones[0]);
        EXPECT_EQ(after.phones[2], kShenzhenLandline);
        EXPECT_EQ(History(oldHistory).contactId, id);
        EXPECT_EQ(events.Changed().count() + events.History().count(), 0);
        EXPECT_EQ(dialog->result(), 0);
        EXPECT_TRUE(dialog->isVisible());
        return;
    }
    EXPECT_EQ(after.name, "李四");
    EXPECT_EQ(after.spell, "x");  // name, pinyin and group stay
    EXPECT_EQ(after.defaultPhone, kBeijingLandline);
    EXPECT_EQ(after.defaultCity, "北京");
    EXPECT_EQ(after.phones[0], kBeijingLandline);
    // Overwriting replaces every number rather than merging, so slots 2 to 5 and their cities are
    // cleared.
    for (int slot = 1; slot < 5; ++slot) {
        EXPECT_EQ(after.phones[slot], "") << slot;
        EXPECT_EQ(after.cities[slot], "") << slot;
    }
    // The history row of a number the contact no longer holds is detached and its name cleared.
    const HistoryRow detached = History(oldHistory);
    EXPECT_EQ(detached.contactId, 0);
    EXPECT_EQ(detached.name, "");
    EXPECT_EQ(History(newHistory).contactId, id);
    ASSERT_EQ(events.Changed().count(), 1);
    EXPECT_EQ(events.Changed().at(0).at(0).toInt(),
              id);  // the overwritten contact is shown with its new numbers
    EXPECT_EQ(events.History().count(), 1);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

INSTANTIATE_TEST_SUITE_P(Answers, OverwriteTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Accepted" : "Refused";
                         });

// The bool goes to WriteBlocker and names the instances through BlockName.
class FailedAddTest : public AddContactTest, public testing::WithParamInterface<bool> {};

TEST_P(FailedAddTest, FailedWriteIsShownAndTheDialogKeepsWhatWasTyped) {
    const int id = AddContact("李四", {"13811112222"});
    EventLog events;
    WriteBlocker blocker(Db(), path, GetParam());
    ASSERT_TRUE(blocker.Held());
    // The first pass adds a new contact; the second uses the existing name, so it also goes
    // through the overwrite question.
    for (const std::string name : {"张三", "李四"}) {  // a new contact, then one replacing 李四's numbers
        SCOPED_TRACE(name);
        Fill(name, {kBeijingMobile});
        const std::vector<SeenBox> seen = PressOk();
        ASSERT_EQ(seen.size(), name == "李四" ? 2u : 1u);  // 李四: the overwrite question first
        EXPECT_EQ(seen.back().title.toStdString(), "提示");
        EXPECT_EQ(seen.back().text.toStdString(), "保存失败，请稍后再试");
        EXPECT_EQ(dialog->NameEdit()->text().toStdString(), name);
        EXPECT_EQ(dialog->NumberEdit(0)->text().toStdString(), kBeijingMobile);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), 0);
    }
    // Neither failed save sent a signal.
    EXPECT_EQ(events.Added().count() + events.Changed().count() + events.History().count(), 0);
    blocker.Release();
    // Neither failed attempt left a row behind.
    EXPECT_EQ(ContactCount(), 2);
    EXPECT_EQ(Contact(id).phones[0], "13811112222");

    // With the file free again the same dialog saves what it kept.
    EXPECT_EQ(PressOk().size(), 1u);
    // The name edit still holds 李四, so the one box seen was the overwrite question, answered yes,
    // and the kept number replaced 李四's.
    EXPECT_EQ(Contact(id).phones[0], kBeijingMobile);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

INSTANTIATE_TEST_SUITE_P(Blocks, FailedAddTest, testing::Bool(), BlockName);

// "O'Brien Jr" is what "O'Brien%" would match as a LIKE pattern, so an overwrite question here
// would show the name compared as a pattern.
TEST_F(AddContactTest, NamesWithQuotesAndWildcardsAreStoredAndComparedAsText) {
    AddContact("O'Brien Jr", {"13811112222"});  // what "O'Brien%" would match as a pattern
    EventLog events;
    Fill("O'Brien%", {kBeijingLandline});
    EXPECT_TRUE(PressOk().empty());  // no question: no contact has exactly this name
    const int id = ContactId("O'Brien%");
    ASSERT_GT(id, 1);
    // For this name the stored spell is the name as typed.
    EXPECT_EQ(Contact(id).spell, "O'Brien%");
    // The set-up contact, O'Brien Jr and the new one.
    EXPECT_EQ(ContactCount(), 3);
    EXPECT_EQ(events.Added().count(), 1);
}

class AddToContactTest : public ContactDbTest {
protected:
    // The dialog is built for one number and shown; the caller owns it.
    std::unique_ptr<CAddToContact> Open(const std::string& number) {
        auto dialog = std::make_unique<CAddToContact>(TestSession(), QString::fromStdString(number));
        dialog->show();
        return dialog;
    }
    // Same steps as AddContactTest::PressOk, but every question is answered yes.
    std::vector<SeenBox> PressOk(CAddToContact& dialog) {
        DialogAnswerer answerer;
        dialog.OkButton()->click();
        EXPECT_TRUE(QTest::qWaitFor([] { return ServiceTask::Outstanding() == 0; }, 30000));
        QCoreApplication::sendPostedEvents();
        return answerer.seen;
    }
};

// With only the set-up contact there is nothing to list, so the existing-contact choice is
// disabled and only a new contact can be made.
TEST_F(AddToContactTest, OnlyTheCustomerServiceContactLeavesOnlyANewContact) {
    const int history = AddHistory(kShenzhenMobile);
    auto dialog = Open(kShenzhenMobile);
    EXPECT_EQ(dialog->TitleLabel()->text().toStdString(), "添加" + kShenzhenMobile + "到联系人");
    EXPECT_EQ(dialog->ContactList()->GetItemCount(), 0);
    EXPECT_TRUE(dialog->NewContactRadio()->isChecked());
    EXPECT_TRUE(dialog->NameEdit()->isEnabled());
    EXPECT_FALSE(dialog->ExistingContactRadio()->isEnabled());
    EXPECT_FALSE(dialog->ContactList()->isEnabled());

    EventLog events;
    // An empty name is refused through the dialog's label, with no box and no row written.
    EXPECT_TRUE(PressOk(*dialog).empty());
    EXPECT_EQ(dialog->NameError()->text().toStdString(), "请输入联系人名称");
    EXPECT_EQ(ContactCount(), 1);

    dialog->NameEdit()->setText(QStringLiteral("王五"));
    EXPECT_TRUE(PressOk(*dialog).empty());
    const int id = ContactId("王五");
    ASSERT_GT(id, 1);
    const ContactRow row = Contact(id);
    EXPECT_EQ(row.spell, "WangWu");
    EXPECT_EQ(row.defaultPhone, kShenzhenMobile);
    EXPECT_EQ(row.defaultCity, "广东深圳");
    EXPECT_EQ(row.phones[0], kShenzhenMobile);
    EXPECT_EQ(row.cities[0], "广东深圳");
    // The history row of the number is linked to the new contact and takes its spell.
    EXPECT_EQ(History(history).contactId, id);
    EXPECT_EQ(History(history).spell, "WangWu");
    EXPECT_EQ(events.Added().count(), 1);
    EXPECT_EQ(events.History().count(), 1);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

// 李四 already holds two numbers, so the landline goes into slot 3 and the default number stays as
// it was.
TEST_F(AddToContactTest, ExistingContactTakesTheNumberInItsFirstFreeSlot) {
    const int li = AddContact("李四", {"13811112222", "13811113333"});
    AddContact("O'Neil", {"13811114444"});
    const int history = AddHistory(kBeijingLandline);
    auto dialog = Open(kBeijingLandline);
    ASSERT_EQ(dialog->ContactList()->GetItemCount(), 2);  // never the customer-service contact
    EXPECT_EQ(dialog->ContactList()->GetItemText(0, 0), QStringLiteral("李四"));
    EXPECT_EQ(dialog->ContactList()->GetItemText(1, 0), QStringLiteral("O'Neil"));
    EXPECT_TRUE(dialog->ExistingContactRadio()->isEnabled());
    // The list stays disabled until the existing-contact radio is checked, which in turn disables
    // the name edit.
    EXPECT_FALSE(dialog->ContactList()->isEnabled());

    dialog->ExistingContactRadio()->setChecked(true);
    EXPECT_TRUE(dialog->ContactList()->isEnabled());
    EXPECT_FALSE(dialog->NameEdit()->isEnabled());
    EventLog events;
    EXPECT_TRUE(PressOk(*dialog).empty());  // nothing selected: nothing happens
    EXPECT_EQ(dialog->result(), 0);
    EXPECT_EQ(events.History().count(), 0);

    dialog->ContactList()->SetSelectedItem(0);
    EXPECT_TRUE(PressOk(*dialog).empty());
    const ContactRow row = Contact(li);
    EXPECT_EQ(row.phones[2], kBeijingLandline);
    EXPECT_EQ(row.cities[2], "北京");
    EXPECT_EQ(row.defaultPhone, "13811112222");
    EXPECT_EQ(History(history).contactId, li);
    EXPECT_EQ(History(history).name, "李四");
    EXPECT_EQ(events.Added().count(), 0);
    EXPECT_EQ(events.History().count(), 1);
    // No row added: the number joined 李四.
    EXPECT_EQ(ContactCount(), 3);
}

// The contacts tab shows the contact that took the number with its new numbers at once.
TEST_F(AddToContactTest, TheContactShownFollowsTheNumberAdded) {
    // The details page shows 李四 with one number, so the second number row starts hidden.
    const int li = AddContact("李四", {"13811112222"});
    CMainContactDlg tab{TestSession()};
    tab.show();
    tab.Contacts()->SelectContact(li);
    CDlgShowContactInfo* details = tab.Info()->DetailsPage();
    ASSERT_FALSE(details->isHidden());
    ASSERT_TRUE(details->NumberLabel(1)->isHidden());
    {
        auto dialog = Open(kBeijingLandline);
        dialog->ExistingContactRadio()->setChecked(true);
        dialog->ContactList()->SetSelectedItem(0);
        EXPECT_TRUE(PressOk(*dialog).empty());
    }
    EXPECT_EQ(details->ContactId(), li);
    EXPECT_FALSE(details->NumberLabel(1)->isHidden());
    EXPECT_EQ(details->NumberLabel(1)->text().toStdString(), kBeijingLandline);
    EXPECT_EQ(details->CityLabel(1)->text(), QStringLiteral("北京"));
}

// Typing the name of an existing contact adds the number to it with no question; doing it again
// with a number it already holds must not add a second copy.
TEST_F(AddToContactTest, TypedNameOfAnExistingContactAddsWithoutAsking) {
    const int id = AddContact("O'Neil", {"13811114444"});
    {
        auto dialog = Open(kBeijingMobile);
        dialog->NameEdit()->setText(QStringLiteral("O'Neil"));
        EXPECT_TRUE(PressOk(*dialog).empty());
    }
    EXPECT_EQ(Contact(id).phones[1], kBeijingMobile);
    EXPECT_EQ(Contact(id).cities[1], "北京");
    {
        auto dialog = Open(kBeijingMobile);  // a number the contact already has changes nothing
        dialog->NameEdit()->setText(QStringLiteral("O'Neil"));
        EXPECT_TRUE(PressOk(*dialog).empty());
    }
    const ContactRow row = Contact(id);
    EXPECT_EQ(row.phones[1], kBeijingMobile);
    EXPECT_EQ(row.phones[2], "");
    EXPECT_EQ(ContactCount(), 2);
}

class FailedAddToTest : public AddToContactTest, public testing::WithParamInterface<bool> {};

TEST_P(FailedAddToTest, FailedWriteIsShownAndTheDialogStaysAsItWas) {
    const int id = AddContact("李四", {"13811112222"});
    EventLog events;
    auto dialog = Open(kBeijingMobile);
    // The blocker is taken after Open, so the dialog's contact list was loaded first.
    WriteBlocker blocker(Db(), path, GetParam());
    ASSERT_TRUE(blocker.Held());
    // A new contact typed, then the typed name of an existing one (its number joins it).
    for (const std::string name : {"张三", "李四"}) {
        SCOPED_TRACE(name);
        dialog->NameEdit()->setText(QString::fromStdString(name));
        const std::vector<SeenBox> seen = PressOk(*dialog);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].title.toStdString(), "提示");
        EXPECT_EQ(seen[0].text.toStdString(), "保存失败，请稍后再试");
        EXPECT_EQ(dialog->NameEdit()->text().toStdString(), name);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), 0);
    }
    // Neither failed attempt sent a signal.
    EXPECT_EQ(events.Added().count() + events.History().count(), 0);
    blocker.Release();
    EXPECT_EQ(ContactCount(), 2);
    // Slot 2 is still empty: nothing was written.
    EXPECT_EQ(Contact(id).phones[1], "");

    // The name edit still holds 李四 from the last pass, so the retry adds the number to that
    // contact without a question.
    EXPECT_TRUE(PressOk(*dialog).empty());
    EXPECT_EQ(Contact(id).phones[1], kBeijingMobile);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

INSTANTIATE_TEST_SUITE_P(Blocks, FailedAddToTest, testing::Bool(), BlockName);

}  // namespace

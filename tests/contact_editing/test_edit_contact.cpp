/*
 * Tests the edit page inside its container, from loading a contact and editing its number rows to
 * saving. A save runs on a worker thread, so Finish clicks "完成" and processes events until either
 * a Changed signal or a message box appears. FileLock holds the database file through a second
 * SQLite connection to keep the worker waiting; WriteBlocker and a history trigger make saves
 * fail. Each test checks the rows written, the signals sent, and whether the page stays open with
 * its texts.
 */
#include <QDeadlineTimer>
#include <QRadioButton>

#include "ContactTestSupport.h"
#include "LoggedIn.h"
#include "contacts/CustomerInfoDlg.h"
#include "contacts/DlgContactInfo.h"
#include "contacts/DlgEditContact.h"
#include "contacts/DlgShowContactInfo.h"
#include "controls/ButtonEdit.h"
#include "controls/ColorButton.h"
#include "controls/GdipButton.h"

namespace {

// Processes events until `done` holds or 15 s pass; the caller asserts on `done` itself.
template <typename Predicate>
void WaitUntil(Predicate done) {
    // Checks every 5 ms while processing events, so results the worker posts back are delivered;
    // it gives up after 15000 ms.
    QDeadlineTimer deadline(15000);
    while (!done() && !deadline.hasExpired()) QTest::qWait(5);
}

// The edit page inside its container, reached through the details page's "编辑联系人".
class EditContactTest : public ContactDbTest {
protected:
    void SetUp() override {
        ContactDbTest::SetUp();
        info = std::make_unique<CDlgContactInfo>(TestSession());
        info->show();
    }
    void TearDown() override {
        info.reset();
        ContactDbTest::TearDown();
    }
    // The page belongs to the container and is gone once info is reset.
    CDlgEditContact* Edit(int id) {
        info->ShowContact(id);
        info->DetailsPage()->EditButton()->click();
        return info->EditPage();
    }
    // Only visible rows are collected, in row order, so an empty slot leaves no gap: slots {a, "",
    // b} give {a, b}.
    QStringList Shown(CDlgEditContact* page) {
        QStringList shown;
        for (int row = 0; row < 5; ++row) {
            if (!page->NumberEdit(row)->isHidden()) shown << page->NumberEdit(row)->text();
        }
        return shown;
    }
    // "完成", with notices answered; true when the save reached the pages.
    bool Finish(CDlgEditContact* page, EventLog& events, DialogAnswerer& answerer) {
        page->FinishButton()->click();
        // A refused or failed save shows a box and sends no Changed, so either outcome ends the
        // wait; only Changed counts as success.
        WaitUntil([&] { return events.Changed().count() > 0 || !answerer.seen.empty(); });
        QCoreApplication::sendPostedEvents();
        return events.Changed().count() > 0;
    }

    std::unique_ptr<CDlgContactInfo> info;
};

TEST_F(EditContactTest, LoadsTheContactAndSwitchesPages) {
    // Slot 2 is empty, so the default number, stored in slot 3, shows in the second visible row.
    const int id = AddContact("赵六", {"13811112222", "", "13811113333"}, "13811113333");
    EXPECT_FALSE(info->CustomerPage()->isHidden());
    CDlgEditContact* page = Edit(id);
    EXPECT_TRUE(info->CustomerPage()->isHidden());
    EXPECT_TRUE(info->DetailsPage()->isHidden());
    EXPECT_FALSE(page->isHidden());
    EXPECT_EQ(page->NameEdit()->text(), QStringLiteral("赵六"));
    EXPECT_EQ(Shown(page), (QStringList{"13811112222", "13811113333"}));
    EXPECT_TRUE(page->DefaultRadio(1)->isChecked());
    // Each number row adds 60: two rows give 190, four give 310 and five give 370.
    EXPECT_EQ(page->AddRowTop(), 190);
    EXPECT_TRUE(page->DeleteButton(0)->isEnabled());

    // Cancel returns to the details page of the same contact.
    page->CancelButton()->click();  // nothing saved
    EXPECT_FALSE(info->DetailsPage()->isHidden());
    EXPECT_TRUE(page->isHidden());
    EXPECT_EQ(info->DetailsPage()->ContactId(), id);
}

TEST_F(EditContactTest, DeletesAndAddsNumbersWithinTheLimits) {
    const int id = AddContact("赵六", {"13811112222"});
    CDlgEditContact* page = Edit(id);
    // With a single number the delete button is disabled, and calling the handler directly is
    // refused with a box.
    EXPECT_FALSE(page->DeleteButton(0)->isEnabled());
    {
        DialogAnswerer answerer;
        page->OnDeleteNumber(0);  // the button is disabled; the page refuses all the same
        ASSERT_EQ(answerer.seen.size(), 1u);
        EXPECT_EQ(answerer.seen[0].title.toStdString(), "删除号码");
        EXPECT_EQ(answerer.seen[0].text.toStdString(), "当前只有一个号码，不能删除");
        EXPECT_EQ(Shown(page).size(), 1);
    }
    {
        DialogAnswerer answerer;
        page->AddButton()->click();
        EXPECT_TRUE(page->AddButton()->isHidden());
        EXPECT_FALSE(page->NewNumberEdit()->isHidden());
        // An invalid new number is refused with a box and its edit stays open for correction.
        page->NewNumberEdit()->setText(QStringLiteral("12345"));
        page->NewNumberOk()->click();
        ASSERT_EQ(answerer.seen.size(), 1u);
        EXPECT_EQ(answerer.seen[0].text.toStdString(), "号码格式不正确");
        EXPECT_FALSE(page->NewNumberEdit()->isHidden());
    }
    // An eight-digit local number, a landline with area code and two more numbers are accepted,
    // filling all five rows.
    for (const char* number : {"62345678", "075526881234", "13811113333", "01062345678"}) {
        page->AddButton()->click();
        page->NewNumberEdit()->setText(QString::fromLatin1(number));
        page->NewNumberOk()->click();
        EXPECT_FALSE(page->AddButton()->isHidden());
    }
    EXPECT_EQ(Shown(page),
              (QStringList{"13811112222", "62345678", "075526881234", "13811113333", "01062345678"}));
    EXPECT_EQ(page->AddRowTop(), 370);
    EXPECT_TRUE(page->DeleteButton(0)->isEnabled());
    {
        DialogAnswerer answerer;
        // A sixth number is refused before any edit opens.
        page->AddButton()->click();
        ASSERT_EQ(answerer.seen.size(), 1u);
        EXPECT_EQ(answerer.seen[0].title.toStdString(), "提示");
        EXPECT_EQ(answerer.seen[0].text.toStdString(), "号码数已达上限，不能再添加");
        EXPECT_FALSE(page->AddButton()->isHidden());
    }
    // Deleting the second row removes 62345678.
    page->DeleteButton(1)->click();
    EXPECT_EQ(Shown(page), (QStringList{"13811112222", "075526881234", "13811113333", "01062345678"}));
    EXPECT_EQ(page->AddRowTop(), 310);
    EXPECT_EQ(Contact(id).phones[1], "");  // nothing written before "完成"

    EventLog events;
    DialogAnswerer answerer;
    ASSERT_TRUE(Finish(page, events, answerer));
    const ContactRow row = Contact(id);
    // Saved in the order shown, with no gaps: the landline moves into slot 2 and slot 5 is
    // emptied.
    EXPECT_EQ(row.phones[1], "075526881234");
    EXPECT_EQ(row.cities[1], "广东深圳");
    EXPECT_EQ(row.phones[3], "01062345678");
    EXPECT_EQ(row.cities[3], "北京");
    EXPECT_EQ(row.phones[4], "");
}

// deleteRow is the row whose delete button is clicked, chooseRow the radio checked first,
// savedDefault the expected stored default.
struct DefaultCase {
    const char* what;
    int deleteRow;  // -1: none
    int chooseRow;  // -1: keep the radios as they are
    const char* savedDefault;
};

class DefaultNumberTest : public EditContactTest, public testing::WithParamInterface<DefaultCase> {};

// The contact starts with the second of three numbers as its default.
TEST_P(DefaultNumberTest, TheDefaultIsAlwaysANumberOfTheContact) {
    const DefaultCase& c = GetParam();
    const int id = AddContact("钱七", {"13811112222", "075526881234", "13811113333"}, "075526881234");
    CDlgEditContact* page = Edit(id);
    ASSERT_TRUE(page->DefaultRadio(1)->isChecked());
    if (c.chooseRow >= 0) page->DefaultRadio(c.chooseRow)->setChecked(true);
    if (c.deleteRow >= 0) page->DeleteButton(c.deleteRow)->click();

    EventLog events;
    DialogAnswerer answerer;
    ASSERT_TRUE(Finish(page, events, answerer));
    const ContactRow row = Contact(id);
    EXPECT_EQ(row.defaultPhone, c.savedDefault);
    // Here only the landline default is expected to carry a city; the mobile defaults are expected
    // with an empty one.
    const std::string expectedCity = row.defaultPhone == "075526881234" ? "广东深圳" : "";
    EXPECT_EQ(row.defaultCity, expectedCity);
}

INSTANTIATE_TEST_SUITE_P(Cases, DefaultNumberTest,
                         testing::Values(DefaultCase{"kept", -1, -1, "075526881234"},
                                         DefaultCase{"chosen", -1, 2, "13811113333"},
                                         DefaultCase{"default_deleted", 1, -1, "13811112222"},
                                         DefaultCase{"row_above_deleted", 0, -1, "075526881234"},
                                         DefaultCase{"row_below_deleted", 2, -1, "075526881234"}),
                         [](const testing::TestParamInfo<DefaultCase>& info) {
                             return std::string(info.param.what);
                         });

// field is the number edit to overwrite with number; notice is the text of the single box
// expected.
struct RefusalCase {
    const char* what;
    std::string name;
    int field;  // the number field to change, -1 none
    const char* number;
    const char* notice;
};

class EditRefusalTest : public EditContactTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(EditRefusalTest, RefusedSaveWritesNothing) {
    const RefusalCase& c = GetParam();
    // 孙八 exists so that renaming to it can be refused.
    AddContact("孙八", {"13811114444"});
    const int id = AddContact("赵六", {"13811112222", "13811113333"});
    CDlgEditContact* page = Edit(id);
    page->NameEdit()->setText(QString::fromStdString(c.name));
    if (c.field >= 0) page->NumberEdit(c.field)->setText(QString::fromLatin1(c.number));

    EventLog events;
    DialogAnswerer answerer;
    EXPECT_FALSE(Finish(page, events, answerer));
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].title.toStdString(), "提示");
    EXPECT_EQ(answerer.seen[0].text.toStdString(), c.notice);
    const ContactRow row = Contact(id);
    // The stored name and second number are unchanged, and the page stays open.
    EXPECT_EQ(row.name, "赵六");
    EXPECT_EQ(row.phones[1], "13811113333");
    EXPECT_EQ(events.History().count(), 0);
    EXPECT_FALSE(page->isHidden());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditRefusalTest,
    testing::Values(RefusalCase{"another_contacts_name", "孙八", -1, "", "该联系人已存在，请从新输入"},
                    RefusalCase{"blank_name", "  ", -1, "", "联系人名称不能为空"},
                    RefusalCase{"empty_first_number", "赵六", 0, "", "号码格式不正确"},
                    RefusalCase{"bad_second_number", "赵六", 1, "1381111333", "号码格式不正确"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.what); });

// The spaces around the name are trimmed, while %, _ and ' are stored as plain text; history of a
// number still held is relinked to the new name, and history of a number the contact no longer
// holds is detached.
TEST_F(EditContactTest, RenameRelinksHistoryAndKeepingTheNameIsAccepted) {
    const int id = AddContact("赵六", {"13811112222", "13811113333"});
    const int own = AddHistory("13811113333", id, "赵六");
    const int gone = AddHistory("13900000000", id, "赵六");  // a number the contact no longer has
    CDlgEditContact* page = Edit(id);
    page->NameEdit()->setText(QStringLiteral(" 50%_off's "));
    {
        EventLog events;
        DialogAnswerer answerer;
        ASSERT_TRUE(Finish(page, events, answerer));
        EXPECT_TRUE(answerer.seen.empty());
        EXPECT_EQ(events.Changed().at(0).at(0).toInt(), id);
        EXPECT_EQ(events.History().count(), 1);
    }
    ContactRow row = Contact(id);
    EXPECT_EQ(row.name, "50%_off's");
    EXPECT_EQ(row.spell, "50%_off's");
    const HistoryRow linked = History(own);
    EXPECT_EQ(linked.contactId, id);
    EXPECT_EQ(linked.name, "50%_off's");
    EXPECT_EQ(History(gone).contactId, 0);
    EXPECT_EQ(History(gone).name, "");
    // The details page shows the saved contact.
    EXPECT_FALSE(info->DetailsPage()->isHidden());
    EXPECT_TRUE(page->isHidden());
    EXPECT_EQ(info->DetailsPage()->NameLabel()->text(), QStringLiteral("50%_off's"));

    // Saving again under the contact's own name is not refused as a clash.
    page = Edit(id);  // the same name again is not "another contact's name"
    EventLog events;
    DialogAnswerer answerer;
    EXPECT_TRUE(Finish(page, events, answerer));
    EXPECT_TRUE(answerer.seen.empty());
}

// Holds an exclusive lock on the database file, so that the worker's first statement waits.
class FileLock {
public:
    // BEGIN EXCLUSIVE on a second connection locks the whole file; held_ records whether it
    // succeeded.
    explicit FileLock(const std::string& path) {
        sqlite3_open(path.c_str(), &db_);
        held_ = sqlite3_exec(db_, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~FileLock() { Release(); }
    bool Held() const { return held_; }
    // The rollback writes nothing; db_ is set to null so the destructor does nothing after an
    // explicit Release.
    void Release() {
        if (db_ == nullptr) return;
        sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
    }

private:
    // Owned by this object and closed in Release.
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

// The lock is taken before the click, so the worker's first statement waits while the GUI thread
// stays free.
TEST_F(EditContactTest, SavesOffTheGuiThreadAndReportsOnIt) {
    const int id = AddContact("赵六", {"13811112222"});
    CDlgEditContact* page = Edit(id);
    page->NameEdit()->setText(QStringLiteral("周九"));
    page->NumberEdit(0)->setText(QString::fromStdString(kBeijingMobile));

    EventLog events;
    DialogAnswerer answerer;
    FileLock lock(path);
    ASSERT_TRUE(lock.Held());
    page->FinishButton()->click();
    // The GUI thread is free while the worker waits for the database.
    QTest::qWait(50);
    EXPECT_EQ(events.Changed().count(), 0);
    EXPECT_FALSE(page->isHidden());
    lock.Release();

    WaitUntil([&] { return events.Changed().count() > 0; });
    ASSERT_EQ(events.Changed().count(), 1);
    // The Changed signal must arrive on the GUI thread even though the save ran on the worker.
    EXPECT_TRUE(events.changedOnGuiThread);
    // The History signal comes through a posted event after Changed.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(events.History().count(), 1);
    const ContactRow row = Contact(id);
    EXPECT_EQ(row.name, "周九");
    EXPECT_EQ(row.spell, "ZhouJiu");
    EXPECT_EQ(row.defaultPhone, kBeijingMobile);
    EXPECT_EQ(row.defaultCity, "北京");
    EXPECT_FALSE(info->DetailsPage()->isHidden());
    EXPECT_EQ(info->DetailsPage()->NumberLabel(0)->text().toStdString(), kBeijingMobile);
}

// The container and its pages are destroyed while the worker waits on the lock; the save must
// still complete and send its signals.
TEST_F(EditContactTest, PageClosedWhileSavingStillSavesAndTellsThePages) {
    const int id = AddContact("赵六", {"13811112222"});
    CDlgEditContact* page = Edit(id);
    page->NameEdit()->setText(QStringLiteral("吴十"));
    EventLog events;
    FileLock lock(path);
    ASSERT_TRUE(lock.Held());
    page->FinishButton()->click();
    info.reset();  // the container and its pages go away mid-save
    lock.Release();

    WaitUntil([&] { return events.Changed().count() > 0; });
    ASSERT_EQ(events.Changed().count(), 1);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(events.History().count(), 1);
    EXPECT_EQ(Contact(id).name, "吴十");
}

TEST_F(EditContactTest, DeleteContactAsksTheContactsPageForTheContactShown) {
    AddContact("张三", {"13811110000"});
    const int id = AddContact("赵六", {"13811112222"});
    CDlgEditContact* page = Edit(id);
    EventLog events;
    page->DeleteContactButton()->click();
    // The delete request is posted, so it is counted only after posted events are delivered.
    EXPECT_EQ(events.Deletes().count(), 0);  // posted, not sent
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(events.Deletes().count(), 1);
    EXPECT_EQ(events.Deletes().at(0).at(0).toInt(), id);
}

// Without a contact there is nothing to edit: the details page offers no "编辑联系人", and an edit
// page whose contact was deleted meanwhile says its save failed instead of losing what was typed.
TEST_F(EditContactTest, NoContactNoEditAndAContactGoneMeanwhileIsNotSavedSilently) {
    // gone is removed by plain SQL, so showing it, like showing id 0, gives no edit button and a
    // ContactId of 0.
    const int kept = AddContact("李四", {"13811112222"});
    const int gone = AddContact("赵六", {"13811113333"});
    Run("delete from contact where id=" + std::to_string(gone));
    const struct {
        int id;
        bool editable;
    } cases[] = {{kept, true}, {0, false}, {gone, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        info->ShowContact(c.id);
        EXPECT_EQ(!info->DetailsPage()->EditButton()->isHidden(), c.editable);
        EXPECT_EQ(info->DetailsPage()->ContactId(), c.editable ? c.id : 0);
    }

    CDlgEditContact* page = Edit(kept);
    ASSERT_FALSE(page->isHidden());
    // The contact is deleted behind an open edit page; saving must report failure and keep the
    // typed name.
    Run("delete from contact where id=" + std::to_string(kept));
    page->NameEdit()->setText(QStringLiteral("周九"));
    EventLog events;
    DialogAnswerer answerer;
    EXPECT_FALSE(Finish(page, events, answerer));
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].text.toStdString(), "保存失败，请稍后再试");
    EXPECT_FALSE(page->isHidden());
    EXPECT_EQ(page->NameEdit()->text(), QStringLiteral("周九"));
    // One row left: the contact from set-up.
    EXPECT_EQ(ContactCount(), 1);
}

// The worker writes through its own connection: the file locked past the busy
// timeout, or a write that fails half-way (the history refuses to be re-linked
// after the contact row was already updated).
class FailedEditTest : public EditContactTest, public testing::WithParamInterface<bool> {};

// Locked: a WriteBlocker holds the file. Otherwise a trigger aborts every update of history, which
// the save makes after updating the contact row, so that earlier update must be undone too.
TEST_P(FailedEditTest, FailedSaveIsShownAndThePageKeepsWhatWasTyped) {
    const bool locked = GetParam();
    const int id = AddContact("赵六", {"13811112222"});
    const int call = AddHistory("13811112222", id, "赵六");
    CDlgEditContact* page = Edit(id);
    page->NameEdit()->setText(QStringLiteral("周九"));
    page->NumberEdit(0)->setText(QString::fromStdString(kBeijingMobile));
    EventLog events;
    {
        DialogAnswerer answerer;
        std::unique_ptr<WriteBlocker> blocker;
        if (locked) {
            blocker = std::make_unique<WriteBlocker>(Db(), path, true);
            ASSERT_TRUE(blocker->Held());
        } else {
            Run("create trigger refuse before update on history begin select raise(abort, 'refused'); end");
        }
        EXPECT_FALSE(Finish(page, events, answerer));
        ASSERT_EQ(answerer.seen.size(), 1u);
        EXPECT_EQ(answerer.seen[0].title.toStdString(), "提示");
        EXPECT_EQ(answerer.seen[0].text.toStdString(), "保存失败，请稍后再试");
        // The trigger is dropped so the retry below can succeed.
        if (!locked) Run("drop trigger refuse");
    }
    // Nothing written, nothing announced, the page still open with the typed texts.
    EXPECT_EQ(events.Changed().count() + events.History().count(), 0);
    EXPECT_FALSE(page->isHidden());
    EXPECT_EQ(page->NameEdit()->text(), QStringLiteral("周九"));
    EXPECT_EQ(page->NumberEdit(0)->text().toStdString(), kBeijingMobile);
    EXPECT_EQ(Contact(id).name, "赵六");
    EXPECT_EQ(Contact(id).phones[0], "13811112222");
    EXPECT_EQ(History(call).contactId, id);

    // The next "完成" with the file free saves the same texts.
    DialogAnswerer answerer;
    EXPECT_TRUE(Finish(page, events, answerer));
    EXPECT_EQ(Contact(id).name, "周九");
    // The number changed, so the history row of the old number is detached by the retry.
    EXPECT_EQ(History(call).contactId, 0);
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedEditTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             // Instance names follow the two failure modes.
                             return info.param ? "Locked" : "RefusedHalfWay";
                         });

}  // namespace

/*
 * Drives the contact tab's import dialog and the export call end to end against the test database.
 * Each test starts from a shown CMainContactDlg whose database holds two contacts, one of them
 * inserted by SetUp. ImportAnswerer polls from a timer while the test waits in QTest::qWaitFor, so
 * it can start an import in the dialog the menu opened and read the outcome. After each action the
 * tests read the row count and the list's names to see what reached the database and the view.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QProgressBar>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "ContactDbTest.h"
#include "ContactsTestSupport.h"
#include "LoggedIn.h"
#include "app/ErrorLog.h"
#include "app/QuelmiApp.h"
#include "contactfile/ContactFile.h"
#include "contacts/ContactDlg.h"
#include "contacts/ContactExport.h"
#include "contacts/ImportContactDlg.h"
#include "controls/ColorButton.h"
#include "main/MainContactDlg.h"

namespace {

using Names = std::vector<std::string>;

// Finds the import dialog when it shows, has it import `file`, notes what it
// shows once the import is over and closes it. Every wait is bounded by the
// test's own time-out.
class ImportAnswerer : public QObject {
public:
    // The 10 ms timer belongs to the object, so polling ends when the answerer goes out of scope;
    // it only fires while some event loop processes events.
    explicit ImportAnswerer(QString file) : file_(std::move(file)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start();
    }
    // Result label text read once the dialog stops being busy; it stays empty until then, and the
    // waiting code treats empty as not done yet.
    QString result;
    int busyTicks = 0;
    // Set when the dialog is gone right after reject() during the import; the caller expects it
    // false.
    bool closedWhileBusy = false;

private:
    void Poll() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<CImportContactDlg*>(widget);
            // Skips every other top-level widget and any dialog not yet visible, so the import
            // starts only once the dialog is on screen.
            if (dialog == nullptr || !dialog->isVisible()) continue;
            if (!started_) {
                started_ = true;
                // Starts the import; reject() follows at once, while the import is running, to
                // check that closing is refused in that state.
                dialog->ImportFile(file_);
                // Closing during the import is refused.
                dialog->reject();
                closedWhileBusy = !dialog->isVisible();
                // The first tick only starts the import; the outcome is read on later ticks.
                return;
            }
            if (dialog->Busy()) {
                ++busyTicks;
                return;
            }
            // Reached on a tick after the import ends while the dialog is still visible; the click
            // closes it, and a closed dialog is skipped from then on.
            result = dialog->ResultLabel()->text();
            QTest::mouseClick(dialog->DoneButton(), Qt::LeftButton);
        }
    }
    QString file_;
    bool started_ = false;
    QTimer timer_;
};

// The import dialog on screen, or null.
CImportContactDlg* ShownImportDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<CImportContactDlg*>(widget);
        // Returns the first visible one; a hidden dialog counts as none.
        if (dialog != nullptr && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

// A file of `count` cards with new numbers, written as the program writes one.
QString BigFile(const QTemporaryDir& dir, int count) {
    std::vector<ContactCard> cards;
    // Numbers are 131 followed by 10000000 + i, e.g. i = 0 gives 13110000000, so every card's name
    // and number differ from the others and from the seeded contact.
    for (int i = 0; i < count; ++i)
        cards.push_back({"联系人" + std::to_string(i), {"131" + std::to_string(10000000 + i)}});
    const QString path = dir.path() + QStringLiteral("/big.vcf");
    std::string error;
    // EXPECT rather than ASSERT because the function returns a value; the path is returned even
    // when writing failed.
    EXPECT_TRUE(
        ContactFile::Write(QFile::encodeName(path).toStdString(), cards, ContactFileFormat::VCard, error))
        << error;
    return path;
}

class ImportDialogTest : public ContactDbTest {
protected:
    void SetUp() override {
        ContactDbTest::SetUp();
        // Stops if the base fixture already failed, since the lines below need its database.
        if (HasFatalFailure()) return;
        // The result must exceed 1; the tests afterwards count two contacts, this one and one
        // already there.
        ASSERT_GT(InsertContact(CQuelmiApp::Instance()->session().contactDb(), {"老张", "13812345678", ""}),
                  1);
        // Built after the insert, so the list shows both contacts from the start.
        tab = std::make_unique<CMainContactDlg>(TestSession());
        tab->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tab.get()));
    }
    void TearDown() override {
        // The tab goes first, before the base fixture tears down the session it was built from.
        tab.reset();
        ContactDbTest::TearDown();
    }
    CListCtrlEx* List() const { return tab->Contacts()->List(); }
    // Chooses a context-menu item below the rows.
    void Choose(const QString& item) {
        // The answerer exists before the right click, so it is in place when the menu opens.
        MenuAnswerer menu(item);
        // Five pixels above the viewport's bottom edge is below the rows, so no contact row is
        // under the click.
        QTest::mouseClick(List()->viewport(), Qt::RightButton, {},
                          QPoint(50, List()->viewport()->height() - 5));
    }
    // Imports through the menu's dialog; what the dialog showed at the end.
    QString ImportThroughMenu(const QString& file) {
        // Kept alive across the click and the wait below, since the import only finishes while
        // qWaitFor processes events.
        ImportAnswerer answer(file);
        Choose(QStringLiteral("导入联系人…"));
        // Waits up to 60 s for both a result and a closed dialog, because the result is read just
        // before the close click.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !answer.result.isEmpty() && ShownImportDialog() == nullptr; }, 60000));
        EXPECT_FALSE(answer.closedWhileBusy);
        return answer.result;
    }
    int Contacts() {
        // Counts every row of the contact table, including the one already there.
        return CQuelmiApp::Instance()->session().contactDb().SelectInt("count(*)", "contact", "1=1");
    }

    std::unique_ptr<CMainContactDlg> tab;
};

TEST_F(ImportDialogTest, MenuOpensTheDialogThatImportsAndTheListShowsTheNewContacts) {
    // Two new contacts plus the two already present give the count of 4 below.
    const QString result = ImportThroughMenu(QStringLiteral(CONTACT_FIXTURES "/phone_v30.vcf"));
    // 张三's first number is 老张's: merged, not doubled.
    EXPECT_EQ(result, QStringLiteral("导入完成：新增 2 个联系人，合并 1 个，跳过 1 个。"));
    EXPECT_EQ(Contacts(), 4);
    EXPECT_EQ(ListNames(List()), (Names{"Quelmi客服", "John Smith", "老张", "欧阳娜娜"}));
}

TEST_F(ImportDialogTest, ABadFileIsRefusedAndNothingIsImported) {
    // Both files go into the same database, so the second file also checks that the first left
    // nothing behind.
    for (const char* file : {CONTACT_FIXTURES "/bad_no_end.vcf", CONTACT_FIXTURES "/bad_no_name.csv"}) {
        const QString result = ImportThroughMenu(QString::fromUtf8(file));
        // The refusal line is followed by a line starting with 第, the detail of where the file is
        // wrong.
        EXPECT_TRUE(result.startsWith(QStringLiteral("文件格式不正确，未导入任何联系人。\n第")))
            << file << ": " << result.toStdString();
        EXPECT_EQ(Contacts(), 2) << file;
        EXPECT_EQ(ListNames(List()), (Names{"Quelmi客服", "老张"}));
    }
}

// The dialog holds no other window back, and "取消" stops an import with nothing filed.
TEST_F(ImportDialogTest, AnImportLeavesOtherWindowsFreeAndCanBeCancelled) {
    // Five thousand cards keep the import busy long enough for the cancel click to land while it
    // runs.
    const QString file = BigFile(dir, 5000);
    // A modal dialog (which would hold this test in its loop) is noted and closed.
    bool modal = false;
    QTimer guard;
    guard.setInterval(50);
    // Every 50 ms any modal widget is noted and closed, so a modal dialog's own loop cannot hold
    // the test.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QWidget* blocking = QApplication::activeModalWidget()) {
            modal = true;
            blocking->close();
        }
    });
    guard.start();
    // With a non-modal dialog this click returns while the dialog stays open.
    Choose(QStringLiteral("导入联系人…"));
    EXPECT_FALSE(modal) << "the import dialog is modal";
    CImportContactDlg* dialog = ShownImportDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    dialog->ImportFile(file);
    // Busy straight after ImportFile: the import goes on after the call returns.
    ASSERT_TRUE(dialog->Busy());
    EXPECT_EQ(dialog->DoneButton()->text(), QStringLiteral("取消"));
    // While busy, the done button cancels; the wait below allows 120 s for the import to stop.
    QTest::mouseClick(dialog->DoneButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->Busy(); }, 120000));
    EXPECT_EQ(dialog->ResultLabel()->text(), QStringLiteral("已取消导入，未导入任何联系人。"));
    EXPECT_EQ(dialog->DoneButton()->text(), QStringLiteral("关闭"));
    EXPECT_EQ(Contacts(), 2);
    EXPECT_EQ(ListNames(List()), (Names{"Quelmi客服", "老张"}));
    // Once idle, the same button closes the dialog.
    QTest::mouseClick(dialog->DoneButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([] { return ShownImportDialog() == nullptr; }, 5000));
}

TEST_F(ImportDialogTest, ExportWritesTheUsersContactsAndSaysHowMany) {
    const QString out = dir.path() + QStringLiteral("/导出.csv");
    BoxAnswerer box(true);
    // Only one contact is exported although the table holds two.
    EXPECT_TRUE(ContactExport::To(tab.get(), CQuelmiApp::Instance()->session().contactDb().GetPath(), out));
    ASSERT_EQ(box.seen.size(), 1u);
    EXPECT_EQ(box.seen[0].second, QStringLiteral("已导出 1 个联系人"));
    const ContactFileContent back = ContactFile::Read(QFile::encodeName(out).toStdString());
    ASSERT_TRUE(back.ok) << back.error;
    ASSERT_EQ(back.cards.size(), 1u);
    EXPECT_EQ(back.cards[0].name, "老张");

    // A file in a folder that does not exist cannot be written, so To returns false and a second
    // box reports it.
    EXPECT_FALSE(ContactExport::To(tab.get(), CQuelmiApp::Instance()->session().contactDb().GetPath(),
                                   dir.path() + "/none/x.vcf"));
    ASSERT_EQ(box.seen.size(), 2u);
    EXPECT_EQ(box.seen[1].second, QStringLiteral("导出失败：无法写入文件"));
}

}  // namespace

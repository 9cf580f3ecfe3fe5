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
    explicit ImportAnswerer(QString file) : file_(std::move(file)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start();
    }
    QString result;
    int busyTicks = 0;
    bool closedWhileBusy = false;

private:
    void Poll() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<CImportContactDlg*>(widget);
            if (dialog == nullptr || !dialog->isVisible()) continue;
            if (!started_) {
                started_ = true;
                dialog->ImportFile(file_);
                // Closing during the import is refused.
                dialog->reject();
                closedWhileBusy = !dialog->isVisible();
                return;
            }
            if (dialog->Busy()) {
                ++busyTicks;
                return;
            }
            result = dialog->ResultLabel()->text();
            QTest::mouseClick(dialog->DoneButton(), Qt::LeftButton);
        }
    }
    QString file_;
    bool started_ = false;
    QTimer timer_;
};

class ImportDialogTest : public ContactDbTest {
protected:
    void SetUp() override {
        ContactDbTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_GT(InsertContact(CQuelmiApp::Instance()->session().contactDb(), {"老张", "13812345678", ""}),
                  1);
        tab = std::make_unique<CMainContactDlg>(TestSession());
        tab->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tab.get()));
    }
    void TearDown() override {
        tab.reset();
        ContactDbTest::TearDown();
    }
    CListCtrlEx* List() const { return tab->Contacts()->List(); }
    // Chooses a context-menu item below the rows.
    void Choose(const QString& item) {
        MenuAnswerer menu(item);
        QTest::mouseClick(List()->viewport(), Qt::RightButton, {},
                          QPoint(50, List()->viewport()->height() - 5));
    }
    int Contacts() {
        return CQuelmiApp::Instance()->session().contactDb().SelectInt("count(*)", "contact", "1=1");
    }

    std::unique_ptr<CMainContactDlg> tab;
};

TEST_F(ImportDialogTest, MenuOpensTheDialogThatImportsAndTheListShowsTheNewContacts) {
    ImportAnswerer answer(QStringLiteral(CONTACT_FIXTURES "/phone_v30.vcf"));
    Choose(QStringLiteral("导入联系人…"));
    EXPECT_FALSE(answer.closedWhileBusy);
    // 张三's first number is 老张's: merged, not doubled.
    EXPECT_EQ(answer.result, QStringLiteral("导入完成：新增 2 个联系人，合并 1 个，跳过 1 个。"));
    EXPECT_EQ(Contacts(), 4);
    EXPECT_EQ(ListNames(List()), (Names{"Quelmi客服", "John Smith", "老张", "欧阳娜娜"}));
}

TEST_F(ImportDialogTest, ABadFileIsRefusedAndNothingIsImported) {
    for (const char* file : {CONTACT_FIXTURES "/bad_no_end.vcf", CONTACT_FIXTURES "/bad_no_name.csv"}) {
        ImportAnswerer answer(QString::fromUtf8(file));
        Choose(QStringLiteral("导入联系人…"));
        EXPECT_TRUE(answer.result.startsWith(QStringLiteral("文件格式不正确，未导入任何联系人。\n第")))
            << file << ": " << answer.result.toStdString();
        EXPECT_EQ(Contacts(), 2) << file;
        EXPECT_EQ(ListNames(List()), (Names{"Quelmi客服", "老张"}));
    }
}

TEST_F(ImportDialogTest, ExportWritesTheUsersContactsAndSaysHowMany) {
    const QString out = dir.path() + QStringLiteral("/导出.csv");
    BoxAnswerer box(true);
    EXPECT_TRUE(ContactExport::To(tab.get(), CQuelmiApp::Instance()->session().contactDb().GetPath(), out));
    ASSERT_EQ(box.seen.size(), 1u);
    EXPECT_EQ(box.seen[0].second, QStringLiteral("已导出 1 个联系人"));
    const ContactFileContent back = ContactFile::Read(QFile::encodeName(out).toStdString());
    ASSERT_TRUE(back.ok) << back.error;
    ASSERT_EQ(back.cards.size(), 1u);
    EXPECT_EQ(back.cards[0].name, "老张");

    EXPECT_FALSE(ContactExport::To(tab.get(), CQuelmiApp::Instance()->session().contactDb().GetPath(),
                                   dir.path() + "/none/x.vcf"));
    ASSERT_EQ(box.seen.size(), 2u);
    EXPECT_EQ(box.seen[1].second, QStringLiteral("导出失败：无法写入文件"));
}

}  // namespace

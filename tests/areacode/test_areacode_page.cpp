/*
 * Drives the area-code settings page under offscreen Qt: each test types a code into the edit,
 * clicks OK, then checks the error label, the settings' areaCode, the bytes of user.ini, the
 * areaCodeChanged signal and any message box text. Every test gets a fresh temporary folder and
 * settings loaded from its user.ini, so no save carries over between tests. A MessageBoxAnswerer
 * must exist before the click that raises a box, because it answers from a running timer.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <sstream>

#include "TestFiles.h"
#include "app/UserSettings.h"
#include "controls/ButtonEdit.h"
#include "controls/ColorButton.h"
#include "controls/DlgMessage.h"
#include "controls/StaticEx.h"
#include "settings/AreaCodeDlg.h"

namespace {

// Answers the next message box with OK and records its text.
class MessageBoxAnswerer {
public:
    // Polling every 10 ms picks up a modal box from inside its own event loop, where the click
    // that opened it is still waiting; done() then ends that loop with Ok.
    MessageBoxAnswerer() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<CDlgMessage*>(QApplication::activeModalWidget())) {
                texts_ << box->TextLabel()->text();
                box->done(CDlgMessage::Ok);
            }
        });
        timer_.start();
    }
    const QStringList& Texts() const { return texts_; }

private:
    QTimer timer_;
    QStringList texts_;
};

class AreaCodePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The path is in an empty folder, so the ini content the tests compare against is only
        // what the page's saves write.
        settings.Load(dir.path().toStdString() + "/user.ini");
        page = std::make_unique<CAreaCodeDlg>(settings);
        page->show();
    }
    // setText replaces the whole text, so nothing from an earlier try joins the new code.
    void Enter(const QString& text) {
        page->CodeEdit()->setFocus();
        page->CodeEdit()->setText(text);
        QTest::mouseClick(page->OkButton(), Qt::LeftButton);
    }

    QTemporaryDir dir;
    UserSettings settings;
    std::unique_ptr<CAreaCodeDlg> page;
};

TEST_F(AreaCodePageTest, OpensWithTheHintAndNoError) {
    EXPECT_TRUE(page->CodeEdit()->IsHintShown());
    EXPECT_EQ(page->CodeEdit()->text(), "本地区号");
    EXPECT_TRUE(page->ErrorLabel()->text().isEmpty());
}

TEST_F(AreaCodePageTest, RefusedCodesShowTheErrorAndChangeNothing) {
    // Three- and four-digit strings that start with 0 sit among wrong lengths, letters and blanks;
    // each one must leave areaCode empty.
    const QString refused[] = {"009", "030", "1000", "02", "0101", "07a5", "   "};
    for (const QString& code : refused) {
        Enter(code);
        EXPECT_EQ(page->ErrorLabel()->text(), "请输入正确的区号，如010、0755等") << code.toStdString();
        EXPECT_EQ(settings.areaCode, "") << code.toStdString();
    }
    // Nothing typed: the hint itself is refused.
    page->ResetInput();
    QTest::mouseClick(page->OkButton(), Qt::LeftButton);
    EXPECT_EQ(page->ErrorLabel()->text(), "请输入正确的区号，如010、0755等");
    // The file still holds an empty areaCode with CRLF line ends, so none of the refused tries was
    // saved.
    EXPECT_EQ(ReadFile(settings.iniPath), "[user]\r\nareaCode=\r\n");
}

TEST_F(AreaCodePageTest, AcceptedCodesAreSavedAnnouncedAndThePageResets) {
    struct Case {
        QString typed;
        std::string stored;
    } cases[] = {{"010", "010"},   {"021", "021"},   {"029", "029"},
                 {"0311", "0311"}, {"0999", "0999"}, {" 0755 ", "0755"}};
    for (const Case& c : cases) {
        // A spy and an answerer per case, so the counts and texts belong to that one entry.
        QSignalSpy changed(page.get(), &CAreaCodeDlg::areaCodeChanged);
        MessageBoxAnswerer answerer;
        Enter(c.typed);
        EXPECT_EQ(changed.count(), 1) << c.typed.toStdString();
        EXPECT_EQ(settings.areaCode, c.stored);
        EXPECT_EQ(ReadFile(settings.iniPath), "[user]\r\nareaCode=" + c.stored + "\r\n");
        EXPECT_EQ(answerer.Texts(), QStringList{"设置区号成功"});
        EXPECT_TRUE(page->CodeEdit()->IsHintShown());
        EXPECT_TRUE(page->ErrorLabel()->text().isEmpty());
    }
}

TEST_F(AreaCodePageTest, AnErrorIsClearedByTheNextGoodCode) {
    Enter("1000");
    ASSERT_FALSE(page->ErrorLabel()->text().isEmpty());
    MessageBoxAnswerer answerer;
    Enter("0755");
    EXPECT_TRUE(page->ErrorLabel()->text().isEmpty());
    EXPECT_EQ(settings.areaCode, "0755");
}

// user.ini cannot be replaced (its sibling ".tmp" is a folder, which no one,
// root included, can open for writing): the page says so and the old code stays.
TEST_F(AreaCodePageTest, AFailedSaveIsToldAndKeepsTheOldCode) {
    {
        // Scoped so this answerer stops before the failing try and its text is not counted there.
        MessageBoxAnswerer answerer;
        Enter("0755");
        ASSERT_EQ(answerer.Texts(), QStringList{"设置区号成功"});
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir("user.ini.tmp"));
    QSignalSpy changed(page.get(), &CAreaCodeDlg::areaCodeChanged);
    MessageBoxAnswerer answerer;
    Enter("010");
    EXPECT_EQ(answerer.Texts(), QStringList{"设置区号失败，请稍后再试"});
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(settings.areaCode, "0755");
    EXPECT_EQ(ReadFile(settings.iniPath), "[user]\r\nareaCode=0755\r\n");
    EXPECT_EQ(page->CodeEdit()->text(), "010");  // still there to try again
}

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication is made, so the widgets need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

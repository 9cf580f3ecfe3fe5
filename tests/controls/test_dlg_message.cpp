/*
 * Tests CDlgMessage, a box with a title band, a text and one or two buttons: where the text is
 * placed and how it wraps, the fixed layout of its parts, its colours and the result each way of
 * closing gives. TextRect is checked as a static rule; the other tests build a box, call
 * SetMessage, and read geometry, pixels or the finished result.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <functional>

#include "ControlsTestSupport.h"
#include "controls/ColorButton.h"
#include "controls/DlgMessage.h"
#include "controls/GdipButton.h"
#include "controls/StaticEx.h"

namespace {

struct PlacementCase {
    const char* name;
    QString text;
    bool centred;
    // Expected text rectangle in a box 320 px wide.
    QRect rect;
};

// 6 px per byte of the text in code page 936 (a Chinese character is two
// bytes); centred while that fits within 320 - 30 = 290 px.
TEST(DlgMessageTest, TextPlacementRule) {
    const std::vector<PlacementCase> cases = {
        {"short Chinese text", QStringLiteral("确定删除吗？"), true, QRect(124, 50, 72, 50)},  // 12 bytes
        {"24 Chinese characters: 288 px still fit", QString(24, QChar(0x4E2D)), true, QRect(16, 50, 288, 50)},
        {"one more byte does not fit", QString(24, QChar(0x4E2D)) + "a", false, QRect(15, 50, 290, 50)},
        {"40 ASCII characters are 40 bytes", QString(40, QLatin1Char('x')), true, QRect(40, 50, 240, 50)},
        {"40 Chinese characters are 80 bytes", QString(40, QChar(0x4E2D)), false, QRect(15, 50, 290, 50)},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts opposite to the expected value, so the check proves TextRect writes it.
        bool centred = !c.centred;
        EXPECT_EQ(CDlgMessage::TextRect(c.text, 320, &centred), c.rect);
        EXPECT_EQ(centred, c.centred);
    }
}

TEST(DlgMessageTest, LongTextIsLeftAlignedInTheBox) {
    CDlgMessage box;
    box.SetMessage(QStringLiteral("提示"), QString(40, QChar(0x4E2D)));
    // The box uses the rule's left-aligned rectangle as the label's geometry.
    EXPECT_EQ(box.TextLabel()->geometry(), QRect(15, 50, 290, 50));
    EXPECT_TRUE(box.TextLabel()->alignment() & Qt::AlignLeft);
}

// Texts longer than a line wrap, and the box grows until every line shows
// above the buttons: the damaged address book's notice keeps its path whole.
TEST(DlgMessageTest, LongTextsStayWholeAboveTheButtons) {
    const QString path =
        QStringLiteral("/home/user/Documents/Quelmi/10001/contact.db.damaged-20261218-040000");
    struct Case {
        const char* name;
        QString text;
        // Third argument of SetMessage; true gives the layout without the cancel button, as
        // SingleAndTwoButtonLayouts shows.
        bool singleButton;
    };
    const std::vector<Case> cases = {
        {"short text", QStringLiteral("设置区号成功"), true},
        {"damaged address book",
         QStringLiteral("通讯录文件已损坏，已另存为") + path + QStringLiteral("，并新建了通讯录"), true},
        {"a path alone", path + path, false},
        {"line breaks",
         QStringLiteral("文件格式不正确，未导入任何联系人。\n第3行：缺少姓名\n第9行：号码无效"), true},
        {"a hundred characters", QString(100, QChar(0x4E2D)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDlgMessage box;
        box.SetMessage(QStringLiteral("提示"), c.text, c.singleButton);
        box.show();
        const QRect label = box.TextLabel()->geometry();
        // No layout needs fewer lines than one that breaks anywhere at all.
        QString reference = c.text;
        // Height of the text when it may break between any two characters, the fewest lines at
        // this width; the label must be at least that tall.
        const int least =
            QFontMetrics(box.TextLabel()->font())
                .boundingRect(QRect(0, 0, label.width(), 100000), Qt::TextWrapAnywhere, reference)
                .height();
        EXPECT_GE(label.height(), least);
        EXPECT_GE(label.left(), 15);
        EXPECT_LE(label.right(), box.width() - 15);
        // The lines, centred in the label, end above the buttons.
        EXPECT_LE(label.top() + (label.height() + least) / 2, box.OkButton()->geometry().top());
        EXPECT_LE(box.OkButton()->geometry().bottom(), box.height() - 1);
        // bottom() is inclusive, so height - 16 leaves 15 px under the buttons.
        EXPECT_EQ(box.OkButton()->geometry().bottom(), box.height() - 16);  // 15 px below the buttons
        EXPECT_EQ(box.width(), 320);
        if (c.text.size() < 10) {
            EXPECT_EQ(box.height(), 140);  // a one-line text keeps the usual box
        }
        // Ink of the last line: the text is drawn down to its end.
        const QImage shot = box.grab().toImage();
        bool inkNearBottom = false;
        const int lastLine = QFontMetrics(box.TextLabel()->font()).height();
        // Scans a band one line tall at the label's bottom for a pixel with grey below 128, that
        // is, drawn text.
        for (int y = label.bottom() - lastLine; y <= label.bottom() && !inkNearBottom; ++y)
            for (int x = label.left(); x <= label.right() && !inkNearBottom; ++x)
                inkNearBottom = qGray(shot.pixel(x, y)) < 128;
        // Labels left at the usual height of 50 are exempt from the ink check.
        EXPECT_TRUE(inkNearBottom || label.height() == 50);
    }
}

TEST(DlgMessageTest, SingleAndTwoButtonLayouts) {
    CDlgMessage box;
    box.SetMessage(QStringLiteral("提示"), QStringLiteral("登录失败"), true);
    box.show();
    EXPECT_EQ(box.size(), QSize(320, 140));
    EXPECT_EQ(box.TitleLabel()->geometry(), QRect(10, 5, 150, 25));
    EXPECT_EQ(box.CloseButton()->geometry(), QRect(294, 3, 24, 24));
    // The single button is 120 wide at x = 100, centred on the box's middle at 160.
    EXPECT_EQ(box.OkButton()->geometry(), QRect(100, 90, 120, 35));
    EXPECT_EQ(box.OkButton()->text(), QStringLiteral("确定"));
    EXPECT_FALSE(box.CancelButton()->isVisible());
    EXPECT_TRUE(box.TextLabel()->alignment() & Qt::AlignHCenter);  // a short text is centred

    // SetMessage again on the same box switches it to two buttons with the new title and texts.
    box.SetMessage(QStringLiteral("删除联系人"), QStringLiteral("确定删除联系人'张三'吗？"), false,
                   QStringLiteral("删除"), QStringLiteral("取消"));
    EXPECT_EQ(box.OkButton()->geometry(), QRect(80, 90, 70, 35));
    // Two 70 px buttons, the first ending at 150 and the second starting at 165, 15 px apart.
    EXPECT_EQ(box.CancelButton()->geometry(), QRect(165, 90, 70, 35));
    EXPECT_TRUE(box.CancelButton()->isVisible());
    EXPECT_EQ(box.OkButton()->text(), QStringLiteral("删除"));
    EXPECT_EQ(box.TitleLabel()->text(), QStringLiteral("删除联系人"));
    // The look of the two buttons.
    EXPECT_EQ(box.OkButton()->BkColor(CColorButton::Normal), QColor(131, 75, 114));
    EXPECT_EQ(box.OkButton()->TextColor(CColorButton::Hover), QColor(Qt::white));
    EXPECT_EQ(box.CancelButton()->BkColor(CColorButton::Pressed), QColor(190, 167, 183));
    EXPECT_EQ(box.CancelButton()->TextColor(CColorButton::Normal), QColor(Qt::black));
    // The band, the frame and the white page.
    const QImage shot = box.grab().toImage();
    // One pixel in the title band, one on the left frame, and one just inside it on the white
    // page.
    EXPECT_EQ(shot.pixelColor(200, 15), QColor(139, 43, 143));
    EXPECT_EQ(shot.pixelColor(0, 120), QColor(139, 43, 143));
    EXPECT_EQ(shot.pixelColor(5, 120), QColor(Qt::white));
}

struct ResultCase {
    const char* name;
    std::function<void(CDlgMessage&)> act;
    int result;
};

TEST(DlgMessageTest, ResultOfEachWayOut) {
    const std::vector<ResultCase> cases = {
        {"Enter", [](CDlgMessage& b) { QTest::keyClick(&b, Qt::Key_Return); }, CDlgMessage::Ok},
        {"Enter while Cancel has the focus",
         [](CDlgMessage& b) {
             b.CancelButton()->setFocus();
             QTest::keyClick(b.CancelButton(), Qt::Key_Enter);
         },
         CDlgMessage::Ok},
        {"OK button", [](CDlgMessage& b) { QTest::mouseClick(b.OkButton(), Qt::LeftButton); },
         CDlgMessage::Ok},
        {"Cancel button", [](CDlgMessage& b) { QTest::mouseClick(b.CancelButton(), Qt::LeftButton); },
         CDlgMessage::Cancel},
        {"close button", [](CDlgMessage& b) { QTest::mouseClick(b.CloseButton(), Qt::LeftButton); },
         CDlgMessage::Cancel},
        {"Escape", [](CDlgMessage& b) { QTest::keyClick(&b, Qt::Key_Escape); }, CDlgMessage::Cancel},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDlgMessage box;
        box.SetMessage(QStringLiteral("提示"), QStringLiteral("是否退出当前账号?"));
        int finished = -1;
        // finished carries the result code; -1 stays if the box never finishes.
        QObject::connect(&box, &QDialog::finished, [&finished](int r) { finished = r; });
        box.show();
        c.act(box);
        EXPECT_EQ(finished, c.result);
        // Every way out also hides the box.
        EXPECT_FALSE(box.isVisible());
    }
}

TEST(DlgMessageTest, ExecReturnsOkForEnter) {
    CDlgMessage box;
    box.SetMessage(QStringLiteral("提示"), QStringLiteral("注册成功"), true);
    // A zero-time shot fires once exec's loop runs, so the key reaches the box while exec waits.
    QTimer::singleShot(0, &box, [&box] { QTest::keyClick(&box, Qt::Key_Enter); });
    // Ending with -1 makes the comparison below fail if Enter was lost.
    QTimer::singleShot(10000, &box, [&box] { box.done(-1); });  // bound: never hang
    EXPECT_EQ(box.exec(), CDlgMessage::Ok);
}

}  // namespace

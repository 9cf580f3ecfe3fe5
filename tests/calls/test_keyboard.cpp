// The dial pad and the in-call window from the keyboard alone.
#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "CallsTestSupport.h"
#include "LoggedIn.h"
#include "calls/DialDlg.h"
#include "calls/DialingDlg.h"
#include "controls/ButtonEdit.h"
#include "controls/ColorButton.h"
#include "controls/GdipButton.h"

namespace {

// Tab goes round the pad as it is laid out: the entry, its clear button, the
// keys row by row, the call button; disabled and hidden controls are passed by.
TEST_F(CallsTest, TabFollowsTheLayoutOfTheDialPad) {
    struct TabCase {
        const char* typed;
        std::vector<QString> order;  // accessible names, from the entry on
    };
    const std::vector<QString> digits = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
    auto join = [](std::vector<QString> a, const std::vector<QString>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const TabCase cases[] = {
        {"", join(join({"打座机，加区号"}, digits), {"0"})},
        {"138", join(join({"打座机，加区号", "清空号码"}, digits), {"添加到联系人", "0", "退格", "呼叫"})},
    };
    for (const TabCase& c : cases) {
        SCOPED_TRACE(c.typed);
        CDialDlg pad{TestSession()};
        pad.show();
        QApplication::setActiveWindow(&pad);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&pad));
        pad.Entry()->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(pad.Entry(), QString::fromLatin1(c.typed));
        std::vector<QString> seen;
        for (size_t i = 0; i <= c.order.size(); ++i) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            seen.push_back(QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name));
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        std::vector<QString> want = c.order;
        want.push_back(c.order.front());  // round again
        EXPECT_EQ(seen, want);
    }
}

// Escape in the in-call window presses "挂断"; with a modifier it does not.
TEST_F(CallsTest, EscapeHangsUpTheCall) {
    struct KeyCase {
        Qt::KeyboardModifiers modifiers;
        int presses;
    };
    for (const KeyCase& k : {KeyCase{Qt::NoModifier, 1}, KeyCase{Qt::ShiftModifier, 0}}) {
        CDialingDlg window(AppCall());
        window.SetCallNumber("13800138000");
        window.show();
        QSignalSpy hangups(window.HangupButton(), &QAbstractButton::clicked);
        QTest::keyClick(&window, Qt::Key_Escape, k.modifiers);
        EXPECT_EQ(hangups.count(), k.presses) << "modifiers " << k.modifiers;
    }
}

}  // namespace

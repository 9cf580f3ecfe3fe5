/*
 * Checks three behaviours for each control in a table of factories. A dotted frame is drawn only
 * after keyboard focus. Enter and Return click a focused, enabled button unless the window claims
 * Enter. Tips and hints give controls accessible names. Each case builds a fresh Window holding a
 * plain focusable widget and then the control, shows it, makes it active and reads grabbed pixels.
 * Focus is moved with Tab and Backtab between those two widgets, so the tests depend on the plain
 * widget coming directly before the control in tab order.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>

#include "ControlsTestSupport.h"
#include "controls/ButtonEdit.h"
#include "controls/ColorButton.h"
#include "controls/FlatButton.h"
#include "controls/FocusMark.h"
#include "controls/GdipButton.h"
#include "controls/LinkButton.h"

namespace {

// One row of kControls: a label for SCOPED_TRACE and a factory that builds the control under the
// given parent; the Enter test also calls it with nullptr only to check the control's type.
struct ControlCase {
    const char* name;
    std::function<QWidget*(QWidget*)> make;
};

QImage SolidFrames() {
    const QColor colours[4] = {QColor(130, 40, 130), QColor(150, 60, 150), QColor(110, 30, 110),
                               QColor(100, 100, 100)};
    return ControlsTest::SolidStrip(40, 30, colours);
}

// Each factory gives its control a picture, text or hint, so the grabbed image has content to
// compare against.
const ControlCase kControls[] = {
    {"GdipButton",
     [](QWidget* p) {
         auto* b = new CGdipButton(p);
         b->SetImage(SolidFrames());
         return b;
     }},
    {"FlatButton", [](QWidget* p) { return new CFlatButton(QStringLiteral("编辑"), p); }},
    {"ColorButton", [](QWidget* p) { return new CColorButton(QStringLiteral("登录"), p); }},
    {"LinkButton", [](QWidget* p) { return new CLinkButton(QStringLiteral("忘记密码"), p); }},
    {"ButtonEdit",
     [](QWidget* p) {
         auto* e = new CButtonEdit(p);
         e->SetHint(QStringLiteral("请输入密码"));
         return e;
     }},
};

// A window holding a plain button, then the control; the window is active.
struct Window {
    // The plain widget sits at x 0..19 and the control at x 30..89, so they do not overlap; ok
    // records whether the window became active in time, and each test asserts it before sending
    // keys.
    explicit Window(const ControlCase& c) {
        first = new QWidget(&window);
        first->setFocusPolicy(Qt::StrongFocus);
        first->setGeometry(0, 0, 20, 20);
        control = c.make(&window);
        control->setGeometry(30, 0, 60, 30);
        window.resize(100, 40);
        window.show();
        QApplication::setActiveWindow(&window);
        ok = QTest::qWaitForWindowActive(&window);
    }
    // Only the control is grabbed, so HasMark reads coordinates relative to the control, not the
    // window.
    QImage Shot() const { return control->grab().toImage(); }
    QWidget window;
    QWidget* first;
    QWidget* control;
    bool ok = false;
};

// The mark: dark dots on a light line one pixel inside the edges, along the top
// row and the left column.
bool HasMark(const QImage& shot) {
    // Samples positions 1..count-2 and needs at least a quarter of them exactly black and a
    // quarter exactly white; for the 60 px wide control that is 58 samples, so at least 14 of
    // each.
    auto dotted = [&](int count, const std::function<QColor(int)>& at) {
        int dark = 0, light = 0;
        for (int i = 1; i < count - 1; ++i) {
            const QColor c = at(i);
            if (c == QColor(0, 0, 0)) ++dark;
            if (c == QColor(255, 255, 255)) ++light;
        }
        return dark >= (count - 2) / 4 && light >= (count - 2) / 4;
    };
    return dotted(shot.width(), [&](int x) { return shot.pixelColor(x, 1); }) &&
           dotted(shot.height(), [&](int y) { return shot.pixelColor(1, y); });
}

// The mark shows on a control the keyboard focused, not on one a click focused.
TEST(FocusMarkTest, KeyboardFocusIsDrawnMouseFocusIsNot) {
    for (const ControlCase& c : kControls) {
        SCOPED_TRACE(c.name);
        Window w(c);
        ASSERT_TRUE(w.ok);
        // A mouse-reason focus on the plain widget leaves the control unfocused; this shot is the
        // baseline for the later centre-pixel comparison.
        w.first->setFocus(Qt::MouseFocusReason);
        const QImage without = w.Shot();
        EXPECT_FALSE(HasMark(without));
        // Focus gained by a click at (5, 5) must not draw the mark.
        QTest::mouseClick(w.control, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        ASSERT_TRUE(w.control->hasFocus());
        EXPECT_FALSE(HasMark(w.Shot()));
        // Backtab and then Tab hand focus back to the control with a keyboard reason; the waits
        // allow for focus changes that are handled later.
        QTest::keyClick(w.control, Qt::Key_Backtab);
        ASSERT_TRUE(ControlsTest::WaitUntil([&] { return w.first->hasFocus(); }));
        QTest::keyClick(w.first, Qt::Key_Tab);
        ASSERT_TRUE(ControlsTest::WaitUntil([&] { return w.control->hasFocus(); }));
        const QImage marked = w.Shot();
        EXPECT_TRUE(HasMark(marked));
        // Only the frame changes: the middle of a button is drawn as before.
        if (qobject_cast<QAbstractButton*>(w.control) != nullptr) {
            // The centre-pixel comparison runs only for QAbstractButton controls, so CButtonEdit
            // is checked only for the frame.
            const QPoint inner(w.control->width() / 2, w.control->height() / 2);
            EXPECT_EQ(marked.pixelColor(inner), without.pixelColor(inner));
        }
        // Focus leaving takes the mark with it.
        QTest::keyClick(w.control, Qt::Key_Backtab);
        ASSERT_TRUE(ControlsTest::WaitUntil([&] { return w.first->hasFocus(); }));
        EXPECT_FALSE(HasMark(w.Shot()));
    }
}

// Enter and Return press a focused skinned button as Space does; not a disabled one.
TEST(FocusMarkTest, EnterClicksTheFocusedButton) {
    struct KeyCase {
        Qt::Key key;
        bool enabled;
        bool windowTakesEnter;  // Enter anywhere is the window's default action
        int clicks;
    };
    // The first two rows expect one click each, from Return and from Enter. A disabled button
    // expects none, and so does a window that took Enter through LeaveEnterToWindow.
    const KeyCase keys[] = {{Qt::Key_Return, true, false, 1},
                            {Qt::Key_Enter, true, false, 1},
                            {Qt::Key_Return, false, false, 0},
                            {Qt::Key_Return, true, true, 0}};
    for (const ControlCase& c : kControls) {
        // The probe is built without a parent and deleted straight away; non-button controls skip
        // the whole key table.
        auto* probe = c.make(nullptr);
        const bool isButton = qobject_cast<QAbstractButton*>(probe) != nullptr;
        delete probe;
        if (!isButton) continue;
        for (const KeyCase& k : keys) {
            SCOPED_TRACE(std::string(c.name) + " key " + std::to_string(k.key) +
                         (k.enabled ? "" : " disabled") + (k.windowTakesEnter ? " window takes Enter" : ""));
            Window w(c);
            ASSERT_TRUE(w.ok);
            if (k.windowTakesEnter) FocusMark::LeaveEnterToWindow(&w.window);
            auto* button = static_cast<QAbstractButton*>(w.control);
            // Focus is set with a tab reason before the button is disabled, so the disabled case
            // still starts from a focused button.
            button->setFocus(Qt::TabFocusReason);
            button->setEnabled(k.enabled);
            // The spy is attached after setup, so it counts only clicks caused by the key press.
            QSignalSpy clicked(button, &QAbstractButton::clicked);
            QTest::keyClick(button, k.key);
            if (k.clicks > 0) {
                ASSERT_TRUE(ControlsTest::WaitUntil([&] { return clicked.count() > 0; }));
            }
            // The fixed wait also catches a second or late click, which keeps the count check
            // exact for the zero-click cases.
            QTest::qWait(150);  // a click still due would land now
            EXPECT_EQ(clicked.count(), k.clicks);
        }
    }
}

// Picture-only buttons take their name from their tip, hint edits from the hint;
// a name the window gives stays.
TEST(FocusMarkTest, TipsAndHintsNameTheControlForScreenReaders) {
    // Both lambdas use the interface returned by queryAccessibleInterface without a null check.
    auto nameOf = [](QWidget* w) {
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
    };
    auto descriptionOf = [](QWidget* w) {
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Description);
    };
    QWidget parent;
    CGdipButton button(&parent);
    button.SetImage(SolidFrames());
    EXPECT_EQ(nameOf(&button), QString());
    button.SetToolTipText(QStringLiteral("最小化"));
    EXPECT_EQ(nameOf(&button), QStringLiteral("最小化"));
    EXPECT_EQ(descriptionOf(&button), QStringLiteral("最小化"));
    button.SetToolTipText(QStringLiteral("静音"));
    EXPECT_EQ(nameOf(&button), QStringLiteral("静音"));
    // Once an explicit accessible name is set, a new tip changes only the description and leaves
    // the name alone.
    button.setAccessibleName(QStringLiteral("扬声器"));
    button.SetToolTipText(QStringLiteral("取消静音"));
    EXPECT_EQ(nameOf(&button), QStringLiteral("扬声器"));
    EXPECT_EQ(descriptionOf(&button), QStringLiteral("取消静音"));

    CButtonEdit edit(&parent);
    edit.SetHint(QStringLiteral("拼音、汉字或号码搜索"));
    EXPECT_EQ(nameOf(&edit), QStringLiteral("拼音、汉字或号码搜索"));
    EXPECT_EQ(descriptionOf(&edit), QStringLiteral("拼音、汉字或号码搜索"));
    // The edit follows the same rule: a hint names it only until setAccessibleName gives it a
    // name.
    edit.setAccessibleName(QStringLiteral("密码"));
    edit.SetHint(QStringLiteral("请输入密码"));
    EXPECT_EQ(nameOf(&edit), QStringLiteral("密码"));
    EXPECT_EQ(descriptionOf(&edit), QStringLiteral("请输入密码"));
}

}  // namespace

/*
 * Checks how the skinned buttons, labels and slider pick their state and colours, and what they
 * draw. Hovering is set through the widget's under-mouse attribute instead of a real pointer, and
 * states are checked both through each control's own state query and through pixels of grab(),
 * which renders without showing the widget. CColorButton and CGdipButton differ when a button is
 * down with the mouse off it: the first then reports Normal, the second Pressed.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>
#include <functional>

#include "ControlsTestSupport.h"
#include "controls/ColorButton.h"
#include "controls/FlatButton.h"
#include "controls/GdipButton.h"
#include "controls/LinkButton.h"
#include "controls/MySliderControl.h"
#include "controls/StaticEx.h"

namespace {

void Hover(QWidget* w, bool on) {
    // Sets only the attribute; no mouse event is sent.
    w->setAttribute(Qt::WA_UnderMouse, on);
}

struct ColorStateCase {
    const char* name;
    bool enabled;
    bool hovered;
    bool down;
    CColorButton::State state;
    QColor background;
};

TEST(ColorButtonTest, StateDecidesTheColours) {
    const std::vector<ColorStateCase> cases = {
        {"normal", true, false, false, CColorButton::Normal, QColor(0, 152, 74)},
        {"hover", true, true, false, CColorButton::Hover, QColor(28, 186, 104)},
        {"pressed under the mouse", true, true, true, CColorButton::Pressed, QColor(2, 128, 63)},
        {"pressed but the mouse is elsewhere", true, false, true, CColorButton::Normal, QColor(0, 152, 74)},
        {"disabled while hovered", false, true, false, CColorButton::Disabled, QColor(103, 103, 103)},
    };
    for (const ColorStateCase& c : cases) {
        SCOPED_TRACE(c.name);
        CColorButton button(QStringLiteral("呼叫"));
        button.resize(120, 45);
        // The fourth colour is the frame's, checked at pixel (0,0); the first three are normal,
        // hover and pressed.
        button.SetBkColors(QColor(0, 152, 74), QColor(28, 186, 104), QColor(2, 128, 63), QColor(46, 150, 82));
        button.SetTextColor(Qt::white);
        button.setEnabled(c.enabled);
        Hover(&button, c.hovered);
        button.setDown(c.down);
        EXPECT_EQ(button.CurrentState(), c.state);
        const QImage shot = button.grab().toImage();
        // Pixel (3,3) lies inside the frame, on the background.
        EXPECT_EQ(shot.pixelColor(3, 3), c.background);
        EXPECT_EQ(shot.pixelColor(0, 0), QColor(46, 150, 82));  // the frame
    }
}

TEST(ColorButtonTest, DefaultsAndRightHandText) {
    CColorButton button(QStringLiteral("本地区号"));
    // Before any SetBkColors call the defaults apply, including a light disabled background.
    EXPECT_EQ(button.BkColor(CColorButton::Disabled), QColor(237, 235, 238));
    EXPECT_EQ(button.TextColor(CColorButton::Hover), QColor(153, 50, 205));
    EXPECT_EQ(button.RightText(), QStringLiteral(">"));
    button.SetRightValue(QStringLiteral("0755"));
    // A value goes before the arrow with four spaces between them.
    EXPECT_EQ(button.RightText(), QStringLiteral("0755    >"));
    button.SetRightValue(QString());
    // An empty value still leaves the four spaces, unlike the bare arrow before any value was set.
    EXPECT_EQ(button.RightText(), QStringLiteral("    >"));
    button.SetBkColors(Qt::white, Qt::gray, Qt::darkGray);
    // Setting colours, even only three, changes the disabled background to the grey of the state
    // test.
    EXPECT_EQ(button.BkColor(CColorButton::Disabled), QColor(103, 103, 103));
}

TEST(GdipButtonTest, PreparedFramesUseTheColourMatrices) {
    const QColor frames[4] = {QColor(10, 20, 30), QColor(100, 150, 200), QColor(40, 50, 60),
                              QColor(100, 150, 200)};
    // Four 10 x 10 frames side by side; normal and pressed come unchanged from the first and the
    // third.
    QImage strip = ControlsTest::SolidStrip(10, 10, frames);
    // x = 10 is the hover frame's first pixel, and it appears at (0,0) of the hover image: each
    // state image is cut to its own frame.
    strip.setPixelColor(10, 0, QColor(100, 150, 200, 0));  // a transparent pixel of the hover frame
    CGdipButton button;
    button.SetImage(strip);
    EXPECT_EQ(button.StateImage(CGdipButton::Normal).pixelColor(5, 5), QColor(10, 20, 30));
    EXPECT_EQ(button.StateImage(CGdipButton::Pressed).pixelColor(5, 5), QColor(40, 50, 60));
    // hover: 1.05 c + 0.05 per channel (on 0..1)
    EXPECT_EQ(button.StateImage(CGdipButton::Hover).pixelColor(5, 5), QColor(118, 170, 223));
    // The transparent source pixel stays transparent after the matrix.
    EXPECT_EQ(button.StateImage(CGdipButton::Hover).pixelColor(0, 0).alpha(), 0);
    // disabled: 0.3 R + 0.59 G + 0.11 B = 140.5
    EXPECT_EQ(button.StateImage(CGdipButton::Disabled).pixelColor(5, 5), QColor(141, 141, 141));
}

struct GdipStateCase {
    const char* name;
    bool enabled;
    bool hovered;
    bool down;
    CGdipButton::State state;
};

TEST(GdipButtonTest, ShownStateAndItsFrame) {
    const QColor frames[4] = {QColor(200, 0, 0), QColor(0, 180, 0), QColor(0, 0, 200), QColor(0, 0, 0)};
    const std::vector<GdipStateCase> cases = {
        {"normal", true, false, false, CGdipButton::Normal},
        {"hover", true, true, false, CGdipButton::Hover},
        {"pressed", true, true, true, CGdipButton::Pressed},
        {"pressed wins over hover even off the button", true, false, true, CGdipButton::Pressed},
        {"disabled wins", false, true, true, CGdipButton::Disabled},
    };
    for (const GdipStateCase& c : cases) {
        SCOPED_TRACE(c.name);
        CGdipButton button;
        button.resize(24, 24);
        button.SetImage(ControlsTest::SolidStrip(24, 24, frames));
        button.setEnabled(c.enabled);
        Hover(&button, c.hovered);
        button.setDown(c.down);
        EXPECT_EQ(button.CurrentState(), c.state);
        // The centre pixel drawn must equal the chosen state's image, so painting follows
        // CurrentState.
        EXPECT_EQ(button.grab().toImage().pixelColor(12, 12), button.StateImage(c.state).pixelColor(12, 12));
    }
}

TEST(GdipButtonTest, DoubleClickCountsAsASecondClick) {
    CGdipButton button;
    button.resize(24, 24);
    button.show();
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    const QPointF at(12, 12);
    const QPointF global = button.mapToGlobal(at);
    // Press, release, double-click, release: the order a double click arrives in.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        // Releases carry no held buttons; the press and the double-click hold the left one.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, global, Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&button, &e);
    }
    // The double-click press and its release count as a second click instead of being dropped.
    EXPECT_EQ(clicks, 2);
}

TEST(GdipButtonTest, ToolTipText) {
    CGdipButton button;
    EXPECT_FALSE(button.IsToolTipActive());
    button.SetToolTipText(QStringLiteral("关闭"));
    EXPECT_EQ(button.ToolTipText(), QStringLiteral("关闭"));
    EXPECT_TRUE(button.IsToolTipActive());
    // The delay is 2000 without being set.
    EXPECT_EQ(button.ToolTipDelay(), 2000);
}

TEST(SimpleControlsTest, HoverColoursOfFlatAndLinkButtons) {
    CFlatButton flat(QStringLiteral("A"));
    flat.SetTextColors(QColor(92, 92, 92), QColor(132, 29, 136));
    CLinkButton link(QStringLiteral("忘记密码"));
    link.SetLinkColors(QColor(132, 29, 136), QColor(255, 0, 255));
    EXPECT_EQ(flat.CurrentTextColor(), QColor(92, 92, 92));
    EXPECT_EQ(link.CurrentTextColor(), QColor(132, 29, 136));
    Hover(&flat, true);
    Hover(&link, true);
    EXPECT_EQ(flat.CurrentTextColor(), QColor(132, 29, 136));
    EXPECT_EQ(link.CurrentTextColor(), QColor(255, 0, 255));
}

TEST(SimpleControlsTest, LinkSizesItselfToItsText) {
    CLinkButton link(QStringLiteral("免费注册打电话"));
    // The link is sized when made, so its width already fits its first text.
    const int shortWidth = link.width();
    EXPECT_TRUE(link.font().underline());
    EXPECT_EQ(link.font().pixelSize(), 12);
    link.SetLinkText(QStringLiteral("免费注册打电话，马上开始"));
    EXPECT_GT(link.width(), shortWidth);
    // After the text changes, the size is the new size hint, which is wider.
    EXPECT_EQ(link.size(), link.sizeHint());
}

// Controls without a background show their parent's pixels.
struct TransparencyCase {
    const char* name;
    std::function<QWidget*(QWidget*)> make;
    QPoint probe;  // a point of the control away from its text and handle
    QColor expected;
};

TEST(SimpleControlsTest, TransparentOverTheParent) {
    const QColor parentColour(139, 43, 143);
    const std::vector<TransparencyCase> cases = {
        {"text label", [](QWidget* p) { return new CStaticEx(QStringLiteral("Quelmi号："), p); },
         QPoint(95, 20), parentColour},
        {"text label with white background",
         [](QWidget* p) {
             auto* s = new CStaticEx(QStringLiteral("Quelmi号："), p);
             s->SetWhiteBackground();
             return s;
         },
         QPoint(95, 20), QColor(Qt::white)},
        {"slider", [](QWidget* p) { return new CMySliderControl(Qt::Vertical, p); }, QPoint(1, 1),
         parentColour},
        {"flat button", [](QWidget* p) { return new CFlatButton(QStringLiteral("#"), p); }, QPoint(1, 1),
         parentColour},
        {"link", [](QWidget* p) { return new CLinkButton(QStringLiteral("x"), p); }, QPoint(1, 1),
         parentColour},
    };
    for (const TransparencyCase& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        parent.resize(120, 160);
        QPalette pal = parent.palette();
        pal.setColor(QPalette::Window, parentColour);
        parent.setPalette(pal);
        // The parent paints its palette colour, so a control that draws no background shows that
        // colour at the probe.
        parent.setAutoFillBackground(true);
        QWidget* control = c.make(&parent);
        control->setGeometry(0, 0, 100, 150);
        // grab() of the parent includes its children, so the probe sees what the control leaves at
        // that point.
        EXPECT_EQ(parent.grab().toImage().pixelColor(c.probe), c.expected);
    }
}

TEST(SimpleControlsTest, StaticShowsMarkupAsPlainText) {
    const QString text = QStringLiteral("<b>reason</b>");
    CStaticEx label(text);
    label.setWordWrap(false);
    // Markup is not interpreted; the tags stay part of the text.
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    // Shown literally it needs the width of every character, tags included.
    EXPECT_GE(label.sizeHint().width(), QFontMetrics(label.font()).horizontalAdvance(text));
}

}  // namespace

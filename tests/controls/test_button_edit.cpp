/*
 * Exercises CButtonEdit: the hint shown in place of empty text, character filters and a typing
 * limit, password masking, the clear button's frames and the room left for text. The fixture
 * rebuilds the field on demand and records every editChanged signal as a pair of the new text and
 * the text before it; while the hint shows, the text before is the hint itself. Most behaviour is
 * checked through a table of cases, each run on a fresh field so no setting carries over from one
 * case to the next.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>
#include <functional>
#include <vector>

#include "ControlsTestSupport.h"
#include "controls/ButtonEdit.h"

namespace {

const QString kHint = QStringLiteral("请输入密码");
using Note = std::pair<QString, QString>;

// Types `text` one character at a time, as the keyboard would.
void Type(QWidget* w, const QString& text) {
    // Each event has key code 0 and carries only the character as text, so any filtering must go
    // by the event's text.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &release);
    }
}

void Key(QWidget* w, Qt::Key key) {
    // Named keys such as End or Backspace go through QTest, which fills in the key code.
    QTest::keyClick(w, key);
}

class ButtonEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(300, 60);
        window.show();
        MakeEdit();
    }
    void MakeEdit() {
        // Deleting the old field keeps a single field in the window; on the first call edit is
        // null and delete does nothing.
        delete edit;
        // Cleared before the new connection, so notes hold only the new field's signals.
        notes.clear();
        edit = new CButtonEdit(&window);
        edit->setGeometry(10, 10, 200, 30);
        QObject::connect(edit, &CButtonEdit::editChanged,
                         [this](const QString& n, const QString& p) { notes.emplace_back(n, p); });
        edit->show();
        edit->setFocus();
    }
    // Puts real text in the field (or leaves the hint) and forgets the notifications.
    void Start(const QString& real) {
        // The hint is set first; real text then replaces it, and an empty real leaves the hint
        // showing.
        edit->SetHint(kHint);
        if (!real.isEmpty()) edit->setText(real);
        // Drops the signals caused by setting up, so each case sees only those of its own action.
        notes.clear();
    }

    QWidget window;
    CButtonEdit* edit = nullptr;
    std::vector<Note> notes;
};

struct ChangeCase {
    const char* name;
    std::function<void(CButtonEdit*)> configure;
    QString start;  // real text before the action; empty: the hint shows
    std::function<void(CButtonEdit*)> act;
    QString text;  // field text afterwards
    bool hintShown;
    // Expected signals in order, each as new text and the text before it.
    std::vector<Note> notes;
};

// Used where a case needs no extra setting.
const auto kNone = [](CButtonEdit*) {};

TEST_F(ButtonEditTest, ChangeAlgorithm) {
    const std::vector<ChangeCase> cases = {
        {"typing into the hint replaces it",
         kNone,
         "",
         [](CButtonEdit* e) { Type(e, "a"); },
         "a",
         false,
         {{"a", kHint}}},
        {"typing after the hint (End) replaces it too",
         kNone,
         "",
         [](CButtonEdit* e) {
             // End puts the caret past the hint, yet the typed character still replaces the whole
             // hint instead of being appended.
             Key(e, Qt::Key_End);
             Type(e, "7");
         },
         "7",
         false,
         {{"7", kHint}}},
        {"typing on in real text",
         kNone,
         "ab",
         [](CButtonEdit* e) {
             Key(e, Qt::Key_End);
             Type(e, "c");
         },
         "abc",
         false,
         {{"abc", "ab"}}},
        {"deleting the last character shows the hint and reports empty text",
         kNone,
         "a",
         [](CButtonEdit* e) {
             Key(e, Qt::Key_End);
             Key(e, Qt::Key_Backspace);
         },
         kHint,
         true,
         {{"", "a"}}},
        {"letters and digits: a non-ASCII character typed into the hint restores the hint",
         [](CButtonEdit* e) { e->SetLettersDigitsOnly(true); },
         "",
         [](CButtonEdit* e) { Type(e, "中"); },
         kHint,
         true,
         {}},
        {"letters and digits: punctuation typed into the hint restores the hint",
         [](CButtonEdit* e) { e->SetLettersDigitsOnly(true); },
         "",
         [](CButtonEdit* e) { Type(e, "-"); },
         kHint,
         true,
         {}},
        {"letters and digits: other characters are dropped from real text",
         [](CButtonEdit* e) { e->SetLettersDigitsOnly(true); },
         "ab",
         [](CButtonEdit* e) {
             // The caret sits between a and b, so the dash would land inside the text; it is
             // dropped, yet one signal with equal texts is still expected.
             e->setCursorPosition(1);
             Type(e, "-");
         },
         "ab",
         false,
         {{"ab", "ab"}}},
        {"letters and digits: text set by the program is filtered",
         [](CButtonEdit* e) { e->SetLettersDigitsOnly(true); },
         "x",
         [](CButtonEdit* e) { e->setText("a b_1"); },
         "ab1",
         false,
         {{"ab1", "x"}}},
        {"the program sets real text over the hint",
         kNone,
         "",
         [](CButtonEdit* e) { e->setText("138"); },
         "138",
         false,
         {{"138", kHint}}},
        {"the program puts the hint back: no notification",
         kNone,
         "ab",
         [](CButtonEdit* e) { e->setText(kHint); },
         kHint,
         true,
         {}},
        {"the program empties the field",
         kNone,
         "ab",
         [](CButtonEdit* e) { e->setText(""); },
         kHint,
         true,
         {{"", "ab"}}},
        {"Backspace after the hint cannot cut into the hint",
         kNone,
         "",
         [](CButtonEdit* e) {
             Key(e, Qt::Key_End);
             // With only the hint showing, Backspace at its end changes nothing and sends no
             // signal.
             Key(e, Qt::Key_Backspace);
         },
         kHint,
         true,
         {}},
        {"digits only: a typed letter is refused",
         [](CButtonEdit* e) { e->SetDigitsOnly(true); },
         "",
         [](CButtonEdit* e) { Type(e, "a5"); },
         "5",
         false,
         {{"5", kHint}}},
        {"typing limit: no character beyond it",
         [](CButtonEdit* e) { e->SetLimitText(3); },
         "123",
         [](CButtonEdit* e) {
             // The field already holds 3 characters, the limit, so the typed 4 is dropped and
             // nothing is signalled.
             Key(e, Qt::Key_End);
             Type(e, "4");
         },
         "123",
         false,
         {}},
        {"typing limit: text set by the program may pass it",
         [](CButtonEdit* e) { e->SetLimitText(3); },
         "123",
         [](CButtonEdit* e) { e->setText("1234"); },
         "1234",
         false,
         {{"1234", "123"}}},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        MakeEdit();
        // Filters and limits are set before Start, so the setText inside Start is already subject
        // to them.
        c.configure(edit);
        Start(c.start);
        c.act(edit);
        EXPECT_EQ(edit->text(), c.text);
        EXPECT_EQ(edit->IsHintShown(), c.hintShown);
        // Compared as a whole, so an extra or missing signal fails the case.
        EXPECT_EQ(notes, c.notes);
    }
}

TEST_F(ButtonEditTest, WithoutHintEmptyingIsStillReported) {
    // No Start here, so no hint is set: the text before the first character is reported as an
    // empty string.
    Type(edit, "x");
    Key(edit, Qt::Key_Backspace);
    EXPECT_EQ(notes, (std::vector<Note>{{"x", ""}, {"", "x"}}));
}

TEST_F(ButtonEditTest, PasswordMaskingNeverMasksTheHint) {
    edit->SetPasswordMode(true);
    Start("");
    EXPECT_EQ(edit->displayText(), kHint);
    Type(edit, "ab");
    EXPECT_EQ(edit->text(), "ab");
    // Real text is masked with one star per character, while the hint, before and after, shows
    // unmasked.
    EXPECT_EQ(edit->displayText(), "**");
    Key(edit, Qt::Key_Backspace);
    Key(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->displayText(), kHint);
    edit->clearFocus();
    edit->setFocus();  // focus with the hint showing keeps it readable
    EXPECT_EQ(edit->displayText(), kHint);
}

TEST_F(ButtonEditTest, LeftRightDeleteDoNothingWhileTheHintShows) {
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Delete}) {
        SCOPED_TRACE(int(key));
        Start("");
        // Position 2 lies inside the hint text; each key must leave the caret there.
        edit->setCursorPosition(2);
        Key(edit, key);
        EXPECT_EQ(edit->cursorPosition(), 2);
        EXPECT_EQ(edit->text(), kHint);
        EXPECT_TRUE(notes.empty());
    }
}

TEST_F(ButtonEditTest, ClickWhileTheHintShowsPutsTheCaretAtTheStart) {
    Start("");
    edit->setCursorPosition(3);
    // A click in the middle of the field, with the caret first moved to 3, must put it at 0 and
    // select nothing.
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(150, 15));
    EXPECT_EQ(edit->cursorPosition(), 0);
    EXPECT_FALSE(edit->hasSelectedText());
}

TEST_F(ButtonEditTest, ClearButtonFramesAndEmptying) {
    edit->SetClearButton(226);
    // The clear button shows only with real text in the field, so Start gives it some.
    Start("ab");
    ASSERT_TRUE(edit->IsClearButtonShown());
    const QPoint centre = edit->ClearButtonRect().center();
    QTest::mouseMove(edit, centre);
    // Frames of the clear button: 1 under the mouse, 2 while pressed, 0 after release, which also
    // empties the field and hides the button.
    EXPECT_EQ(edit->ClearButtonFrame(), 1);
    QTest::mousePress(edit, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(edit->ClearButtonFrame(), 2);
    QTest::mouseRelease(edit, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(edit->ClearButtonFrame(), 0);
    EXPECT_TRUE(edit->IsHintShown());
    EXPECT_FALSE(edit->IsClearButtonShown());
    EXPECT_EQ(notes, (std::vector<Note>{{"", "ab"}}));
}

TEST_F(ButtonEditTest, TextAreaLeavesRoomForIconClearButtonAndMargins) {
    edit->SetLeftIcon(216);     // 28 px wide
    edit->SetClearButton(226);  // frames 28 px wide
    edit->SetMargins(5, 7);
    const QRect area = edit->TextArea();
    // Left margin 5 plus icon 28 plus 3 gives 36.
    EXPECT_EQ(area.left(), 5 + 28 + 3);
    // Field width 200 less button 28, right margin 7 and 3 gives 162, so the area is 126 px wide.
    EXPECT_EQ(area.left() + area.width(), 200 - 28 - 7 - 3);
}

}  // namespace

/*
 * A line edit that shows its hint as real text, coloured with the hint colour, whenever the field
 * is empty. value_ holds the field's meaning (the hint or the user's text), and editChanged
 * reports each change as (new, previous), with an empty string when the field falls back to the
 * hint. Input is filtered in two layers. First, the validator checks edits made during user
 * events, which the UserEdit guard marks through userEditing_ (digits only, length limit, hint not
 * editable). Second, OnTextChanged drops characters that are not letters or digits and handles
 * hint changes; SetFieldText raises updating_ so that program-set text skips that handling. On top
 * of the base painting come a left icon, a clear button drawn from a four-frame strip, a border
 * and the focus mark.
 */
#include "controls/ButtonEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QValidator>
#include <algorithm>

#include "controls/FocusMark.h"
#include "controls/Skin.h"

namespace {

// Pixels kept between the left icon or clear button and the text.
constexpr int kGap = 3;

// Masks password text with "*" whatever the platform's own mask character is.
class StarMaskStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// One shared style for every field, parented to the application; the QPointer allows a fresh one
// if that style is deleted.
QStyle* StarMask() {
    static QPointer<StarMaskStyle> style;
    if (!style) {
        style = new StarMaskStyle;
        style->setParent(qApp);
    }
    return style;
}

// Marks the time during which the field handles the user's own input.
class UserEdit {
public:
    // Restores the earlier value rather than false, so a nested event keeps the outer edit marked.
    explicit UserEdit(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~UserEdit() { flag_ = before_; }

private:
    bool& flag_;
    bool before_;
};

// ASCII only: accented or other non-Latin letters count as neither letters nor digits here.
bool IsAsciiLetterOrDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

}  // namespace

// Refuses typed input that the field's input rules do not allow (see the class comment).
class ButtonEditInputGuard : public QValidator {
public:
    // Parented to the edit, so the validator dies with it and edit_ stays valid for its whole
    // life.
    explicit ButtonEditInputGuard(CButtonEdit* edit) : QValidator(edit), edit_(edit) {}
    State validate(QString& input, int&) const override {
        return edit_->AcceptsUserEdit(input) ? Acceptable : Invalid;
    }

private:
    CButtonEdit* edit_;
};

CButtonEdit::CButtonEdit(QWidget* parent) : QLineEdit(parent) {
    // No native frame: the border is painted in paintEvent when a colour is set.
    setFrame(false);
    // Tracking lets mouseMoveEvent switch the cursor and the clear button's hover frame without a
    // button held.
    setMouseTracking(true);
    setStyle(StarMask());
    setValidator(new ButtonEditInputGuard(this));
    connect(this, &QLineEdit::textChanged, this, &CButtonEdit::OnTextChanged);
    // The hint cannot be selected; any selection is dropped and the caret returns to the start.
    connect(this, &QLineEdit::selectionChanged, this, [this] {
        if (IsHintShown() && hasSelectedText()) {
            deselect();
            setCursorPosition(0);
        }
    });
    UpdateLook();
    UpdateLayout();
}

void CButtonEdit::SetHint(const QString& hint) {
    // The painted hint names the field to screen readers unless its window names it.
    if (accessibleName().isEmpty() || accessibleName() == hint_) setAccessibleName(hint);
    if (accessibleDescription().isEmpty() || accessibleDescription() == hint_) setAccessibleDescription(hint);
    hint_ = hint;
    value_ = hint;
    // SetFieldText keeps OnTextChanged from handling this, so setting a hint sends no editChanged
    // even though any text is replaced.
    SetFieldText(hint);
    SetMasked(false);
    UpdateLook();
}

bool CButtonEdit::IsHintShown() const {
    // A user text equal to the hint counts as the hint shown; case 1 of OnTextChanged treats it so
    // as well.
    return !hint_.isEmpty() && value_ == hint_;
}

void CButtonEdit::SetTextColor(const QColor& colour) {
    textColor_ = colour;
    UpdateLook();
}

void CButtonEdit::SetHintColor(const QColor& colour) {
    hintColor_ = colour;
    UpdateLook();
}

void CButtonEdit::SetBorderColor(const QColor& colour) {
    borderColor_ = colour;
    update();
}

void CButtonEdit::SetBackgroundColor(const QColor& colour) {
    backgroundColor_ = colour;
    UpdateLook();
}

void CButtonEdit::SetEditFont(int height, const QString& face) {
    setFont(Skin::Font(height, 1, face));
    UpdateLayout();
}

void CButtonEdit::SetMargins(int left, int right) {
    leftMargin_ = left;
    rightMargin_ = right;
    UpdateLayout();
}

void CButtonEdit::SetLeftIcon(int resourceId) {
    leftIcon_ = resourceId > 0 ? Skin::Picture(resourceId) : QImage();
    UpdateLayout();
}

void CButtonEdit::SetClearButton(int resourceId) {
    clearStrip_ = resourceId > 0 ? Skin::Picture(resourceId) : QImage();
    UpdateLayout();
}

void CButtonEdit::SetPasswordMode(bool on) {
    passwordMode_ = on;
    SetMasked(on && !IsHintShown());
}

void CButtonEdit::SetLettersDigitsOnly(bool on) {
    lettersDigitsOnly_ = on;
}

void CButtonEdit::SetDigitsOnly(bool on) {
    digitsOnly_ = on;
}

void CButtonEdit::SetLimitText(int chars) {
    limit_ = chars > 0 ? chars : 0;
}

QRect CButtonEdit::TextArea() const {
    // The strip holds four frames side by side, of which the mouse code uses 0 (normal), 1 (hover)
    // and 2 (pressed); a 64-pixel strip gives a 16-pixel button.
    const int clearWidth = clearStrip_.isNull() ? 0 : Skin::Size(clearStrip_).width() / 4;
    const int left = leftMargin_ + Skin::Size(leftIcon_).width() + kGap;
    const int right = width() - clearWidth - rightMargin_ - kGap;
    const int lineHeight = fontMetrics().height();
    // Centres one text line: a height of 30 with a 16-pixel line gives a top of 7; the width never
    // goes below 0.
    return QRect(left, (height() - lineHeight) / 2, qMax(0, right - left), lineHeight);
}

QRect CButtonEdit::ClearButtonRect() const {
    if (clearStrip_.isNull()) return QRect();
    const int w = Skin::Size(clearStrip_).width() / 4;
    const int h = Skin::Size(clearStrip_).height();
    // Sits flush with the right edge, whatever rightMargin_ is.
    return QRect(width() - w, (height() - h) / 2, w, h);
}

bool CButtonEdit::IsClearButtonShown() const {
    return !clearStrip_.isNull() && !IsHintShown() && !text().isEmpty();
}

// ----- the change algorithm -----

void CButtonEdit::OnTextChanged(const QString& newText) {
    // Updated before the updating_ check, so the validator compares against the text the field
    // really holds, also after program-set text.
    committed_ = newText;
    if (updating_) return;
    const QString previous = value_;

    // 1. The field shows the hint again (set by the program): no notification.
    if (!hint_.isEmpty() && newText == hint_) {
        value_ = newText;
        SetMasked(false);
        UpdateLook();
        return;
    }
    // 2. Typed into the shown hint: the hint gives way to what was typed.
    if (IsHintShown() && !newText.isEmpty()) {
        QString typed = newText;
        // Typing "a" at the start of the hint "Search" gives "aSearch", and removing the hint
        // leaves "a"; every occurrence of the hint is removed.
        typed.remove(hint_);
        if (typed.isEmpty()) {
            EmptyToHint(previous);
            return;
        }
        // One disallowed character rejects the whole input: the hint is restored and nothing is
        // sent.
        if (lettersDigitsOnly_ && !std::all_of(typed.cbegin(), typed.cend(), IsAsciiLetterOrDigit)) {
            SetFieldText(value_);
            setCursorPosition(0);
            SetMasked(false);
            UpdateLook();
            return;
        }
        value_ = typed;
        SetFieldText(typed);
        setCursorPosition(typed.size());
        SetMasked(passwordMode_);
        UpdateLook();
        emit editChanged(typed, previous);
        return;
    }
    // 3. Real text.
    if (!newText.isEmpty()) {
        QString kept = newText;
        if (lettersDigitsOnly_) {
            // Keeps the caret next to the same characters: with "ab-c" and the caret at 3, the
            // result is "abc" with the caret at 2, between b and c.
            const int caret = cursorPosition();
            int caretAfter = 0;
            kept.clear();
            for (int i = 0; i < newText.size(); ++i) {
                if (!IsAsciiLetterOrDigit(newText[i])) continue;
                kept.append(newText[i]);
                if (i < caret) ++caretAfter;
            }
            // Nothing was left after filtering, so the field is treated as emptied.
            if (kept.isEmpty()) {
                EmptyToHint(previous);
                return;
            }
            // The text is rewritten only when characters were dropped, so an unchanged edit keeps
            // its own caret.
            if (kept != newText) {
                SetFieldText(kept);
                setCursorPosition(caretAfter);
            }
        }
        value_ = kept;
        SetMasked(passwordMode_);
        UpdateLook();
        emit editChanged(kept, previous);
        return;
    }
    // 4. Emptied.
    EmptyToHint(previous);
}

void CButtonEdit::EmptyToHint(const QString& previous) {
    value_ = hint_;
    SetFieldText(hint_);
    setCursorPosition(hint_.size());
    SetMasked(false);
    UpdateLook();
    // Sends an empty string, not the hint, as the new value.
    emit editChanged(QString(), previous);
}

void CButtonEdit::SetFieldText(const QString& text) {
    // Saving the earlier flag keeps it set when the call comes from inside another update.
    const bool wasUpdating = updating_;
    updating_ = true;
    setText(text);
    updating_ = wasUpdating;
}

void CButtonEdit::SetMasked(bool masked) {
    setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

void CButtonEdit::UpdateLook() {
    QPalette pal = palette();
    const QColor fg = IsHintShown() ? hintColor_ : textColor_;
    pal.setColor(QPalette::Text, fg);
    // An invalid background colour means a transparent base.
    pal.setColor(QPalette::Base, backgroundColor_.isValid() ? backgroundColor_ : QColor(Qt::transparent));
    setPalette(pal);
    update();
}

void CButtonEdit::UpdateLayout() {
    const int clearWidth = clearStrip_.isNull() ? 0 : Skin::Size(clearStrip_).width() / 4;
    // The same sums as TextArea, so typed text never runs under the icon or the clear button.
    setTextMargins(leftMargin_ + Skin::Size(leftIcon_).width() + kGap, 0, clearWidth + rightMargin_ + kGap,
                   0);
    update();
}

bool CButtonEdit::AcceptsUserEdit(const QString& proposed) const {
    // Only edits marked by UserEdit are checked; text set by the program always passes.
    if (!userEditing_) return true;           // text set by the program
    if (proposed == committed_) return true;  // the field's own text, not an edit
    QString real = proposed;
    if (IsHintShown()) {
        // Deleting or overwriting part of the shown hint removes it from the proposal, and such an
        // edit is refused.
        if (!proposed.contains(hint_)) return false;  // the hint itself is not editable
        real.remove(hint_);
    }
    if (digitsOnly_) {
        for (QChar c : real) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        }
    }
    if (limit_ > 0 && real.size() > limit_) {
        // With a limit of 5 and a program-set text of 7 characters, deleting to 6 is accepted,
        // while typing to 8 is refused; while the hint shows, any text longer than the limit is
        // refused.
        const int before = IsHintShown() ? 0 : committed_.size();
        if (real.size() > before) return false;  // shortening an over-long text stays possible
    }
    return true;
}

// ----- look and input -----

void CButtonEdit::paintEvent(QPaintEvent* event) {
    // The base paints the text first; the icon, clear button, border and focus mark are drawn over
    // it.
    QLineEdit::paintEvent(event);
    QPainter p(this);
    if (!leftIcon_.isNull())
        p.drawImage(leftMargin_, (height() - Skin::Size(leftIcon_).height()) / 2, leftIcon_);
    if (IsClearButtonShown()) {
        const QRect r = ClearButtonRect();
        p.drawImage(r.topLeft(), Skin::Frame(clearStrip_, clearFrame_));
    }
    if (borderColor_.isValid()) {
        p.setPen(borderColor_);
        p.setBrush(Qt::NoBrush);
        // Shrunk by one so the right and bottom edges fall inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    FocusMark::Draw(p, this, rect());
}

void CButtonEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    UpdateLayout();
}

void CButtonEdit::keyPressEvent(QKeyEvent* event) {
    if (IsHintShown() &&
        (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right || event->key() == Qt::Key_Delete)) {
        event->accept();
        return;
    }
    UserEdit guard(userEditing_);
    QLineEdit::keyPressEvent(event);
}

void CButtonEdit::inputMethodEvent(QInputMethodEvent* event) {
    UserEdit guard(userEditing_);
    QLineEdit::inputMethodEvent(event);
}

void CButtonEdit::contextMenuEvent(QContextMenuEvent* event) {
    UserEdit guard(userEditing_);
    QLineEdit::contextMenuEvent(event);
}

void CButtonEdit::dropEvent(QDropEvent* event) {
    UserEdit guard(userEditing_);
    QLineEdit::dropEvent(event);
}

void CButtonEdit::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // A left press only arms the clear button (pressed frame); the text is cleared on release over
    // the button.
    if (IsClearButtonShown() && ClearButtonRect().contains(pos) && event->button() == Qt::LeftButton) {
        clearPressed_ = true;
        SetClearFrame(2);
        event->accept();
        return;
    }
    if (IsHintShown()) {
        // A click into the hint focuses the field with the caret at the start and starts no
        // selection or drag.
        setFocus(Qt::MouseFocusReason);
        setCursorPosition(0);
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void CButtonEdit::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    setCursor(TextArea().contains(pos) ? Qt::IBeamCursor : Qt::ArrowCursor);
    if (IsClearButtonShown()) {
        const bool over = ClearButtonRect().contains(pos);
        SetClearFrame(over ? (clearPressed_ ? 2 : 1) : 0);
    }
    // Keeps the base from starting a selection drag while the clear button is held or the hint
    // shows.
    if (clearPressed_ || IsHintShown()) {
        event->accept();
        return;
    }
    QLineEdit::mouseMoveEvent(event);
}

void CButtonEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (clearPressed_) {
        clearPressed_ = false;
        // A release away from the button cancels the clear.
        const bool over = ClearButtonRect().contains(event->position().toPoint());
        SetClearFrame(0);
        if (over && IsClearButtonShown()) setText(QString());  // empties: the hint shows, editChanged is sent
        event->accept();
        return;
    }
    if (IsHintShown()) {
        event->accept();
        return;
    }
    UserEdit guard(userEditing_);  // a middle-button paste edits here
    QLineEdit::mouseReleaseEvent(event);
}

void CButtonEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    // Handled as a single press, so a double click selects no word of the hint and re-arms the
    // clear button.
    if (IsHintShown() || (IsClearButtonShown() && ClearButtonRect().contains(event->position().toPoint()))) {
        mousePressEvent(event);
        return;
    }
    QLineEdit::mouseDoubleClickEvent(event);
}

void CButtonEdit::leaveEvent(QEvent* event) {
    // Drops the hover frame once the mouse leaves the field.
    SetClearFrame(0);
    QLineEdit::leaveEvent(event);
}

void CButtonEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // On focus the hint stays unmasked with the caret at the start; real text is masked again in
    // password mode.
    if (IsHintShown()) {
        deselect();
        setCursorPosition(0);
        SetMasked(false);
    } else {
        SetMasked(passwordMode_);
    }
}

void CButtonEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // setText rather than SetFieldText: OnTextChanged sees the hint text (case 1) and restores the
    // hint without sending editChanged.
    if (text().isEmpty() && !hint_.isEmpty()) setText(hint_);
}

void CButtonEdit::SetClearFrame(int frame) {
    // Repaints only the button's area, and only when the frame actually changes.
    if (clearFrame_ == frame) return;
    clearFrame_ = frame;
    update(ClearButtonRect());
}

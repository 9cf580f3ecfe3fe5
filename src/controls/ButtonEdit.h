#pragma once

#include <QColor>
#include <QImage>
#include <QLineEdit>

// CButtonEdit: the hint edit with an optional left icon and an inline clear
// button. An empty field shows its hint text inside itself (in the hint
// colour, never masked); text() then returns the hint, so callers compare with
// Hint() (or ask IsHintShown()) to find an empty field.
//
// Notification (window message 1025, _WM_EDITCHANGED):
//   editChanged(newText, previousText) after every change that leaves real
//   text in the field or empties it; newText is empty when the field was
//   emptied (the hint then shows again), previousText is the value before the
//   change (the hint when the field was empty).
//
// Input rules: while the hint shows, the caret stays at its start, Left, Right
// and Delete do nothing, nothing can be selected and an edit that would cut
// into the hint text itself is refused. SetDigitsOnly and SetLimitText refuse
// typed input the way the platform's number style and text limit do; text set
// by the program is not limited by them.
class CButtonEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CButtonEdit(QWidget* parent = nullptr);

    // Makes `hint` both the hint and the current value, and shows it.
    void SetHint(const QString& hint);
    QString Hint() const { return hint_; }
    // True while the field shows its hint (it holds no real text).
    bool IsHintShown() const;

    void SetTextColor(const QColor& colour);  // real text, default RGB(0,0,0)
    void SetHintColor(const QColor& colour);  // hint text, default RGB(127,127,127)
    // A one-pixel frame in this colour; an invalid colour means no frame (the default).
    void SetBorderColor(const QColor& colour);
    // Default white; Qt::transparent shows the parent's pixels.
    void SetBackgroundColor(const QColor& colour);
    // A font of this height, the lightest weight and this face (empty: "微软雅黑").
    void SetEditFont(int height, const QString& face = QString());
    // Extra space before and after the text (a 3 px gap is always added).
    void SetMargins(int left, int right);
    // Picture drawn at the left (resource number, 0 for none).
    void SetLeftIcon(int resourceId);
    // Four-frame picture drawn at the right, one frame wide, while the field
    // holds real text; releasing the mouse on it empties the field.
    void SetClearButton(int resourceId);

    // Masks real text with "*" (the hint is never masked).
    void SetPasswordMode(bool on);
    bool IsPasswordMode() const { return passwordMode_; }
    // Only ASCII letters and digits remain in the field.
    void SetLettersDigitsOnly(bool on);
    // Typed characters other than "0"-"9" are refused.
    void SetDigitsOnly(bool on);
    // Typing cannot make the real text longer than `chars` characters (0: no limit).
    void SetLimitText(int chars);

    // The text area: from left margin + icon width + 3 to the right edge less
    // the clear button's frame width, the right margin and 3.
    QRect TextArea() const;
    QRect ClearButtonRect() const;                        // empty when there is no clear button
    bool IsClearButtonShown() const;                      // there is one and the field holds real text
    int ClearButtonFrame() const { return clearFrame_; }  // 0 normal, 1 hover, 2 pressed

signals:
    void editChanged(const QString& newText, const QString& previousText);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class ButtonEditInputGuard;

    void OnTextChanged(const QString& newText);
    void EmptyToHint(const QString& previous);
    void SetFieldText(const QString& text);
    void SetMasked(bool masked);
    void UpdateLook();
    void UpdateLayout();
    void SetClearFrame(int frame);
    bool AcceptsUserEdit(const QString& proposed) const;

    QString hint_;
    QString value_;      // the stored value: the real text, or the hint while it shows
    QString committed_;  // the field's text as of the last change notification from the field
    QColor textColor_{0, 0, 0};
    QColor hintColor_{127, 127, 127};
    QColor borderColor_;
    QColor backgroundColor_{255, 255, 255};
    int leftMargin_ = 0;
    int rightMargin_ = 0;
    QImage leftIcon_;
    QImage clearStrip_;
    int clearFrame_ = 0;
    bool clearPressed_ = false;
    bool passwordMode_ = false;
    bool lettersDigitsOnly_ = false;
    bool digitsOnly_ = false;
    int limit_ = 0;
    bool updating_ = false;
    bool userEditing_ = false;  // the field is handling the user's own input
};

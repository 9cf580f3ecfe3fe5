#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>

// CColorButton: an owner-drawn button in flat colours. Its look follows its
// state: disabled; else, with the mouse over it, pressed or hover; else normal.
// The caption is left-aligned (20 px plus the icon's width from the left edge)
// or centred; a right-hand text (">" by default) is drawn right-aligned 15 px
// from the right edge; an optional icon sits 10 px from the left edge.
// Notification: clicked() (the button's command).
class CColorButton : public QAbstractButton {
    Q_OBJECT
public:
    enum State { Normal = 0, Hover = 1, Pressed = 2, Disabled = 3 };

    explicit CColorButton(QWidget* parent = nullptr);
    explicit CColorButton(const QString& caption, QWidget* parent = nullptr);

    // The page form: normal, hover and pressed backgrounds from the arguments,
    // disabled always RGB(103,103,103); `border` (when valid) also sets the frame.
    void SetBkColors(const QColor& normal, const QColor& hover, const QColor& pressed,
                     const QColor& border = QColor());
    void SetBkColor(State state, const QColor& colour);
    QColor BkColor(State state) const { return background_[state]; }
    // One text colour for all four states.
    void SetTextColor(const QColor& colour);
    void SetTextColor(State state, const QColor& colour);
    QColor TextColor(State state) const { return text_[state]; }
    // A one-pixel frame; an invalid colour means none.
    void SetBorderColor(const QColor& colour);
    void SetCaptionFont(int height, int weight = 400, const QString& face = QString());
    void SetCentered(bool centered);
    // The right-hand text exactly as given (empty: none).
    void SetRightText(const QString& text);
    // The right-hand text becomes `value` followed by four spaces and ">".
    void SetRightValue(const QString& value);
    QString RightText() const { return rightText_; }
    // An icon from the resources (0: none).
    void SetIcon(int resourceId, const QString& type = QStringLiteral("PNG"));

    // The state the button is drawn in now.
    State CurrentState() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QColor background_[4];
    QColor text_[4];
    QColor border_;
    bool centered_ = false;
    QString rightText_ = QStringLiteral(">");
    QImage icon_;
};

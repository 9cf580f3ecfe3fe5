#pragma once

#include <QAbstractButton>
#include <QColor>

// CLinkButton: a hyperlink. Underlined 12 px text that sizes the control to
// itself; RGB(0,0,255) normally and RGB(255,0,255) while hovered unless set
// otherwise (hand cursor); transparent unless a background colour is set.
// Notification: clicked().
class CLinkButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CLinkButton(const QString& text = QString(), QWidget* parent = nullptr);

    // Sets the text and resizes the control to it.
    void SetLinkText(const QString& text);
    void SetLinkColors(const QColor& normal, const QColor& hover);
    // Underlined font of this height (resizes the control to its text).
    void SetLinkFont(int height, int weight = 400, const QString& face = QString());
    // An opaque background; an invalid colour means transparent (the default).
    void SetBkColor(const QColor& colour);
    QColor CurrentTextColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QColor normal_{0, 0, 255};
    QColor hover_{255, 0, 255};
    QColor background_;
};

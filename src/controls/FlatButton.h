#pragma once

#include <QAbstractButton>
#include <QColor>

// CFlatButton: a text-only button on a transparent background; the caption is
// centred on one line (13 px), in one colour normally and another while the
// mouse is over it (hand cursor). Notification: clicked().
class CFlatButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CFlatButton(const QString& caption = QString(), QWidget* parent = nullptr);

    void SetTextColors(const QColor& normal, const QColor& hover);
    QColor CurrentTextColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QColor normal_{92, 92, 92};
    QColor hover_{132, 29, 136};
};

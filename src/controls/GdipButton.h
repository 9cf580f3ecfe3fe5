#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QTimer>

// CGdipButton: a button drawn from a four-frame picture strip (normal, hover,
// pressed, disabled): normal = frame 0, pressed = frame 2, hover = frame 1
// slightly brightened (each channel 1.05 c + 0.05), disabled = frame 3 in grey
// (0.3 R + 0.59 G + 0.11 B). A strip of the skin is never kept whole: each look
// comes from the skin's cache, made the first time any button of that strip
// shows it (Skin::ButtonFrame). A strip given as an image is kept with the
// button; its hover and disabled looks are made the first time they are shown.
// The frame is drawn at its natural size, centred, over the parent's pixels. An
// optional caption is drawn over it. A double click counts as a second click.
// Notification: clicked() (the button's command).
class CGdipButton : public QAbstractButton {
    Q_OBJECT
public:
    enum State { Normal = 0, Hover = 1, Pressed = 2, Disabled = 3 };

    explicit CGdipButton(QWidget* parent = nullptr);

    // The four-frame picture with this resource number (type "PNG").
    void SetImage(int resourceId, const QString& type = QStringLiteral("PNG"));
    // The picture from an image already in memory (four frames side by side).
    void SetImage(const QImage& strip);
    // A caption drawn on one line, centred in the button rectangle whose left
    // edge is moved 12 px right and whose top 2 px up.
    void SetCaption(const QString& caption, const QColor& colour = QColor(255, 255, 255));
    // Creates the tooltip on first use, sets its text; it appears after the
    // mouse has rested 2000 ms on the button. `activate` false keeps it silent.
    void SetToolTipText(const QString& text, bool activate = true);
    QString ToolTipText() const { return tipText_; }
    bool IsToolTipActive() const { return tipActive_; }
    int ToolTipDelay() const { return tipTimer_.interval(); }

    State CurrentState() const;
    // The image of a state (null when there is no picture).
    QImage StateImage(State state) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The brightened hover or greyed disabled frame, made on first use.
    const QImage& Derived(State state) const;
    void ShowTip();

    int imageId_ = 0;  // a strip of the skin: its looks come from the skin's cache
    QString imageType_;
    QImage strip_;  // or a strip given as an image
    mutable QImage hover_;
    mutable QImage disabled_;
    QString caption_;
    QColor captionColor_{255, 255, 255};
    QString tipText_;
    bool tipActive_ = false;
    QTimer tipTimer_;
};

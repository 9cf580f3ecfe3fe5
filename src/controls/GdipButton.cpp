/*
 * Draws a picture button from either a resource number or a given image strip, picks the frame
 * from CurrentState() at each paint, and may lay a caption over it. With a resource number every
 * state's frame comes from Skin::ButtonFrame; with a strip, normal and pressed come straight from
 * frames 0 and 2, while hover and disabled use frames 1 and 3 brightened or greyed and cached
 * until the strip changes. The tooltip is shown by the button's own single-shot timer, restarted
 * by mouse entry and movement, instead of Qt's tooltip event.
 */
#include "controls/GdipButton.h"

#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QToolTip>

#include "controls/FocusMark.h"
#include "controls/Skin.h"

CGdipButton::CGdipButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    setFont(Skin::Font(12));
    tipTimer_.setSingleShot(true);
    tipTimer_.setInterval(2000);
    connect(&tipTimer_, &QTimer::timeout, this, &CGdipButton::ShowTip);
}

void CGdipButton::SetImage(int resourceId, const QString& type) {
    // The image overload drops any strip and cached frames and zeroes imageId_, so the number is
    // stored only after it.
    SetImage(QImage());
    imageId_ = resourceId;
    imageType_ = type;
}

void CGdipButton::SetImage(const QImage& strip) {
    imageId_ = 0;
    imageType_.clear();
    strip_ = strip;
    hover_ = QImage();
    disabled_ = QImage();
    update();
}

void CGdipButton::SetCaption(const QString& caption, const QColor& colour) {
    caption_ = caption;
    captionColor_ = colour;
    setText(caption);
    update();
}

void CGdipButton::SetToolTipText(const QString& text, bool activate) {
    // The tip names a picture-only button to screen readers unless its window names it.
    if (accessibleName().isEmpty() || accessibleName() == tipText_) setAccessibleName(text);
    if (accessibleDescription().isEmpty() || accessibleDescription() == tipText_)
        setAccessibleDescription(text);
    tipText_ = text;
    tipActive_ = activate;
    // Turning the tip off also cancels a pending timer and hides a tip already showing.
    if (!activate) {
        tipTimer_.stop();
        QToolTip::hideText();
    }
}

CGdipButton::State CGdipButton::CurrentState() const {
    if (!isEnabled()) return Disabled;
    // Unlike CColorButton, pressed is checked before underMouse(), so the pressed look holds while
    // a press is dragged off the button.
    if (isDown()) return Pressed;
    if (underMouse()) return Hover;
    return Normal;
}

QImage CGdipButton::StateImage(State state) const {
    if (imageId_ > 0) return Skin::ButtonFrame(imageId_, state, imageType_);
    if (state == Hover || state == Disabled) return Derived(state);
    return Skin::Frame(strip_, state == Pressed ? 2 : 0);
}

const QImage& CGdipButton::Derived(State state) const {
    QImage& image = state == Hover ? hover_ : disabled_;
    // Built once per strip; with no strip the null cached image is returned.
    if (image.isNull() && !strip_.isNull()) {
        image =
            state == Hover ? Skin::Brightened(Skin::Frame(strip_, 1)) : Skin::Greyed(Skin::Frame(strip_, 3));
    }
    return image;
}

void CGdipButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const State state = CurrentState();
    // The resource path and the derived hover and disabled frames go through StateImage; normal
    // and pressed from a strip draw the source rectangle directly.
    if (imageId_ > 0 || (!strip_.isNull() && (state == Hover || state == Disabled))) {
        const QImage frame = StateImage(state);
        const QSize size = Skin::Size(frame);
        p.drawImage((width() - size.width()) / 2, (height() - size.height()) / 2, frame);
    } else if (!strip_.isNull()) {
        // Straight from the given strip, at the frame's size in logical pixels.
        const QRect source = Skin::FrameRect(strip_, state == Pressed ? 2 : 0);
        // A 48 x 48 source frame in a strip with pixel ratio 2 is drawn at 24 x 24.
        const QSize size = (QSizeF(source.size()) / strip_.devicePixelRatio()).toSize();
        p.drawImage(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size), strip_,
                    source);
    }
    if (!caption_.isEmpty()) {
        p.setPen(captionColor_);
        p.setFont(font());
        // The caption is centred in the button shifted 12 px right and 2 px up.
        p.drawText(rect().adjusted(12, -2, 0, 0), Qt::AlignCenter | Qt::TextSingleLine, caption_);
    }
    FocusMark::Draw(p, this, rect());
}

void CGdipButton::keyPressEvent(QKeyEvent* event) {
    if (!FocusMark::ClickOnEnter(this, event)) QAbstractButton::keyPressEvent(event);
}

void CGdipButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    if (tipActive_ && !tipText_.isEmpty()) tipTimer_.start();
    update();
}

void CGdipButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    tipTimer_.stop();
    QToolTip::hideText();
    update();
}

void CGdipButton::mouseMoveEvent(QMouseEvent* event) {
    // The tooltip waits for the mouse to rest.
    if (tipActive_ && !tipText_.isEmpty() && !QToolTip::isVisible()) tipTimer_.start();
    QAbstractButton::mouseMoveEvent(event);
}

bool CGdipButton::event(QEvent* event) {
    // Swallowing the event keeps Qt from showing its own tooltip.
    if (event->type() == QEvent::ToolTip) return true;  // shown by our own timer
    return QAbstractButton::event(event);
}

void CGdipButton::ShowTip() {
    // The tip appears at the cursor's position when the timer fires.
    if (tipActive_ && underMouse()) QToolTip::showText(QCursor::pos(), tipText_, this);
}

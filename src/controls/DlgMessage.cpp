#include "controls/DlgMessage.h"
#include "controls/FocusMark.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "app/Gbk.h"
#include "controls/ColorButton.h"
#include "controls/GdipButton.h"
#include "controls/Skin.h"
#include "controls/StaticEx.h"

namespace {
constexpr int kWidth = 320;
constexpr int kHeight = 140;
}  // namespace

CDlgMessage::CDlgMessage(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(kWidth, kHeight);
    setFont(Skin::Font(13));
    FocusMark::LeaveEnterToWindow(this);  // Enter is "确定" wherever the focus is

    title_ = new CStaticEx(QString(), this);
    title_->SetTextColor(Qt::white);
    title_->SetTextFont(13);
    title_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title_->setWordWrap(false);

    text_ = new CStaticEx(QString(), this);
    text_->SetTextColor(QColor(0, 0, 0));
    text_->SetTextFont(12);  // the width estimate below assumes 12 px characters

    close_ = new CGdipButton(this);
    close_->SetImage(194);
    close_->SetToolTipText(QStringLiteral("关闭"));
    connect(close_, &QAbstractButton::clicked, this, &CDlgMessage::reject);

    ok_ = new CColorButton(QStringLiteral("确定"), this);
    ok_->SetBkColors(QColor(131, 75, 114), QColor(160, 57, 164), QColor(133, 46, 136), QColor(86, 42, 96));
    ok_->SetTextColor(Qt::white);
    ok_->SetCentered(true);
    ok_->SetRightText(QString());
    ok_->SetCaptionFont(13);
    connect(ok_, &QAbstractButton::clicked, this, [this] { done(Ok); });

    cancel_ = new CColorButton(QStringLiteral("取消"), this);
    cancel_->SetBkColors(QColor(255, 255, 255), QColor(234, 216, 228), QColor(190, 167, 183),
                         QColor(108, 70, 117));
    cancel_->SetTextColor(Qt::black);
    cancel_->SetCentered(true);
    cancel_->SetRightText(QString());
    cancel_->SetCaptionFont(13);
    connect(cancel_, &QAbstractButton::clicked, this, [this] { done(Cancel); });

    Layout();
}

void CDlgMessage::SetMessage(const QString& title, const QString& text, bool singleButton,
                             const QString& okText, const QString& cancelText) {
    title_->setText(title);
    setWindowTitle(title);
    text_->setText(text);
    ok_->setText(okText);
    cancel_->setText(cancelText);
    singleButton_ = singleButton;
    Layout();
}

QRect CDlgMessage::TextRect(const QString& text, int boxWidth, bool* centred) {
    const int estimate = 6 * int(Gbk::ByteLength(text.toStdString()));
    const bool fits = estimate <= boxWidth - 30;
    if (centred) *centred = fits;
    if (fits) return QRect((boxWidth - estimate) / 2, 50, estimate, 50);
    return QRect(15, 50, boxWidth - 30, 50);
}

void CDlgMessage::Layout() {
    const int w = width();
    const int h = height();
    title_->setGeometry(10, 5, 150, 25);
    close_->setGeometry(w - 26, 3, 24, 24);
    // The rule decides between centred and left-aligned; the label itself spans
    // the whole line so that an estimate a little short of the real text width
    // neither wraps nor cuts it (a centred text keeps the same centre).
    bool centred = false;
    const QRect rule = TextRect(text_->text(), w, &centred);
    text_->setGeometry(15, rule.top(), w - 30, rule.height());
    text_->setAlignment((centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    const int top = h - 50;
    if (singleButton_) {
        ok_->setGeometry(100, top, 120, 35);
        cancel_->hide();
    } else {
        ok_->setGeometry(80, top, 70, 35);
        cancel_->setGeometry(165, top, 70, 35);
        cancel_->show();
    }
}

void CDlgMessage::reject() {
    done(Cancel);
}

void CDlgMessage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Skin::PaintBandedFrame(p, rect());
}

void CDlgMessage::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Layout();
}

void CDlgMessage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        done(Ok);
        return;
    }
    QDialog::keyPressEvent(event);  // Escape rejects: Cancel
}

void CDlgMessage::mousePressEvent(QMouseEvent* event) {
    if (drag_.Press(this, event)) {
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void CDlgMessage::mouseMoveEvent(QMouseEvent* event) {
    if (drag_.Move(this, event)) {
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void CDlgMessage::mouseReleaseEvent(QMouseEvent* event) {
    drag_.Release();
    QDialog::mouseReleaseEvent(event);
}

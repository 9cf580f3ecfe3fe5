/*
 * Builds a fixed-size, frameless confirmation dialog: a title on the painted band, one wrapping
 * text label that SetText fills, and two buttons that close it with accept or reject. Mouse events
 * go first to a WindowDrag, so the window can be moved by pressing anywhere on it. Events the drag
 * does not take fall through to QDialog.
 */
#include "account/DlgChargeTip.h"

#include <QMouseEvent>
#include <QPainter>

#include "controls/ColorButton.h"
#include "controls/Skin.h"
#include "controls/StaticEx.h"
#include "shared/AccountForm.h"

namespace {
constexpr int kWidth = 340;
constexpr int kHeight = 170;
}  // namespace

CDlgChargeTip::CDlgChargeTip(QWidget* parent) : QDialog(parent) {
    // Without a frame there is no system title bar to drag by, so the mouse handlers below move
    // the window instead.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(kWidth, kHeight);
    setWindowTitle(QStringLiteral("温馨提示"));

    title_ = new CStaticEx(QStringLiteral("温馨提示"), this);
    title_->SetTextColor(Qt::white);
    title_->SetTextFont(13);
    title_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title_->setWordWrap(false);
    title_->setGeometry(10, 3, 150, 25);

    text_ = new CStaticEx(QString(), this);
    text_->SetTextColor(Qt::black);
    text_->SetTextFont(13);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    text_->setGeometry(20, 45, kWidth - 40, 60);

    ok_ = AccountForm::MakeButton(this, QStringLiteral("确定"), 13);
    cancel_ = AccountForm::MakeWhiteButton(this, QStringLiteral("取消"), 13);
    // The buttons are 80 wide with a 20 gap, centred on kWidth / 2 = 170, so "确定" spans x 80–160
    // and "取消" spans x 180–260.
    ok_->setGeometry(kWidth / 2 - 90, kHeight - 50, 80, 32);
    cancel_->setGeometry(kWidth / 2 + 10, kHeight - 50, 80, 32);
    connect(ok_, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
}

void CDlgChargeTip::SetText(const QString& text) {
    text_->setText(text);
}

void CDlgChargeTip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Skin::PaintBandedFrame(p, rect());
}

void CDlgChargeTip::mousePressEvent(QMouseEvent* event) {
    if (drag_.Press(this, event)) {
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void CDlgChargeTip::mouseMoveEvent(QMouseEvent* event) {
    if (drag_.Move(this, event)) {
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void CDlgChargeTip::mouseReleaseEvent(QMouseEvent* event) {
    // A release is always passed on to QDialog after the drag is ended.
    drag_.Release();
    QDialog::mouseReleaseEvent(event);
}

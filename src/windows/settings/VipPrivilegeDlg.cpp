/*
 * A fixed-size, frameless dialog about VIP benefits. The constructor places all its content once,
 * from the top, using a running y: the offer text, the "充值" button, then the privilege lines. The
 * texts are also kept in texts_ in that order. "充值" opens the configured recharge address through
 * the replaceable opener and leaves the dialog open, while both close controls reject it. Mouse
 * presses, moves and releases go first to the WindowDrag helper and then on to QDialog.
 */
#include "settings/VipPrivilegeDlg.h"

#include <QIcon>
#include <QPainter>

#include "app/AppConfig.h"
#include "app/ErrorLog.h"
#include "controls/ColorButton.h"
#include "controls/GdipButton.h"
#include "controls/Skin.h"
#include "controls/StaticEx.h"

namespace {
constexpr const char* kModule = "VipPrivilegeDlg";
constexpr int kWidth = 350;
constexpr int kHeight = 500;
// Height of the purple title band; the title and the close image button are placed inside it.
constexpr int kBand = 30;
constexpr int kSide = 30;      // the recharge button's inset
constexpr int kTextSide = 20;  // the texts' inset
constexpr int kGap = 6;

const char kOffer[] = "一次性充值包年套餐100元或以上，即可成为VIP";
// Stacked in array order; the heading and the note under ② are separate entries and get their own
// gap.
const char* const kPrivileges[] = {
    "VIP特权：",
    "①Quelmi狂欢日：每月25号全天，国内长短途全部免费打；",
    "②夜间随意聊：尊享夜间(01:00-07:00)，国内长短途全部免费打；",
    "注：话费活动当天将照常扣除，次日全部返还，请确保活动当天账户有足够余额；",
    "③优质线路优先使用，7X24小时全面保证；",
    "④可享受一对一的VIP贵宾级专人售后服务，更快捷，更贴心；",
    "⑤优先为VIP用户发送优惠促销信息，促销活动会员优先参与；",
    "⑥不定期推出针对VIP用户的优惠活动：如抽奖、充值赠送等。",
};

// A wrapping, top-left-aligned 13 px label in the page text colour, parented so the dialog owns
// it.
CStaticEx* Text(QWidget* parent, const char* text) {
    auto* label = new CStaticEx(QString::fromUtf8(text), parent);
    label->SetTextFont(13);
    label->SetTextColor(QColor(51, 51, 51));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// Places `label` at `y` across the text width; the y below it.
int Stack(CStaticEx* label, int y) {
    const int width = kWidth - 2 * kTextSide;
    // Uses the wrapped height at the text width, and at least one font height.
    const int height = qMax(label->heightForWidth(width), label->fontMetrics().height());
    label->setGeometry(kTextSide, y, width, height);
    return y + height + kGap;
}
}  // namespace

CVipPrivilegeDlg::CVipPrivilegeDlg(QWidget* parent) : QDialog(parent) {
    // Without a system caption, the dialog is moved only through the mouse handlers below.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("VIP特权介绍"));
    setWindowIcon(Skin::ProgramIcon());
    setFixedSize(kWidth, kHeight);

    title_ = new CStaticEx(QStringLiteral("VIP特权介绍"), this);
    title_->SetTextFont(13);
    title_->SetTextColor(Qt::white);
    title_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title_->setGeometry(10, 0, 200, kBand);
    close_ = new CGdipButton(this);
    close_->SetImage(194);
    close_->SetToolTipText(QStringLiteral("关闭"));
    // The close image sits at x 323, from y 3 to 27, inside the 30 px band.
    close_->setGeometry(kWidth - 27, 3, 24, 24);

    // Content starts 15 px under the band, at y 45.
    int y = kBand + 15;
    texts_.push_back(Text(this, kOffer));
    // Adds 4 px above the recharge button on top of the usual gap.
    y = Stack(texts_.back(), y) + 4;

    recharge_ = new CColorButton(QStringLiteral("充值"), this);
    recharge_->SetBkColors(QColor(131, 75, 114), QColor(160, 57, 164), QColor(133, 46, 136),
                           QColor(86, 42, 96));
    recharge_->SetTextColor(Qt::white);
    recharge_->SetCaptionFont(16);
    recharge_->SetCentered(true);
    recharge_->SetRightText(QString());
    recharge_->setGeometry(kSide, y, kWidth - 2 * kSide, 35);
    // Moves y past the 35 px button and a 12 px gap before the privilege lines.
    y += 35 + 12;

    for (const char* text : kPrivileges) {
        texts_.push_back(Text(this, text));
        y = Stack(texts_.back(), y);
    }

    closeText_ = new CColorButton(QStringLiteral("关闭"), this);
    closeText_->SetBkColors(Qt::white, QColor(234, 216, 228), QColor(190, 167, 183), QColor(108, 70, 117));
    closeText_->SetTextColor(Qt::black);
    closeText_->SetCaptionFont(16);
    closeText_->SetCentered(true);
    closeText_->SetRightText(QString());
    // Anchored to the bottom right corner at x 240 and y 445, independent of where the text stack
    // ends.
    closeText_->setGeometry(kWidth - 110, kHeight - 55, 80, 35);

    connect(recharge_, &QAbstractButton::clicked, this, &CVipPrivilegeDlg::OnRecharge);
    // Both close controls use reject(), so the dialog ends with the rejected result.
    connect(closeText_, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(close_, &QAbstractButton::clicked, this, &QDialog::reject);
}

void CVipPrivilegeDlg::OnRecharge() {
    try {
        // A null opener does nothing, and an exception from it is logged instead of leaving the
        // click handler.
        if (opener_) opener_(QUrl(QString::fromStdString(AppConfig::Get().rechargeUrl)));
    } catch (...) {
        QUELMI_LOG(kModule, "OnBnClickedButtonRecharge exception");
    }
}

void CVipPrivilegeDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(QRect(0, 0, width(), kBand), Skin::Purple());
}

void CVipPrivilegeDlg::mousePressEvent(QMouseEvent* event) {
    // The drag helper sees each event before the base class handles it.
    drag_.Press(this, event);
    QDialog::mousePressEvent(event);
}

void CVipPrivilegeDlg::mouseMoveEvent(QMouseEvent* event) {
    drag_.Move(this, event);
    QDialog::mouseMoveEvent(event);
}

void CVipPrivilegeDlg::mouseReleaseEvent(QMouseEvent* event) {
    drag_.Release();
    QDialog::mouseReleaseEvent(event);
}

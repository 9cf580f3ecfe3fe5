/*
 * Builds the fixed customer-service page: six caption labels down the left, with the configured
 * phone number, QQ and four web links beside them, and a call button on the first row. Rows sit 60
 * px apart starting at y 80, and paintEvent draws separator lines on a white ground. A link click
 * opens the URL with the desktop's default handler. The call button sends the unformatted
 * configured number to ContactEvents::RequestCall.
 */
#include "contacts/CustomerInfoDlg.h"

#include <QDesktopServices>
#include <QPainter>
#include <QUrl>

#include "app/AppConfig.h"
#include "controls/GdipButton.h"
#include "controls/LinkButton.h"
#include "controls/StaticEx.h"
#include "shared/ContactEvents.h"
#include "sqlite/AreaCodes.h"

namespace {

constexpr int kCallImage = 230;
constexpr int kRowTop = 80;
constexpr int kRowPitch = 60;
const QColor kLine(221, 224, 226);

CStaticEx* MakeLabel(const QString& text, int top, int left, int width, QWidget* parent) {
    auto* label = new CStaticEx(text, parent);
    label->SetTextFont(16);
    label->SetTextColor(Qt::black);
    label->setWordWrap(false);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setGeometry(left, top, width, 30);
    return label;
}

}  // namespace

QString CCustomerInfoDlg::DisplayNumber(const std::string& number) {
    size_t codeLength = 0;
    // Three-character codes are tried before four-character ones. A length is tried only when the
    // number is longer than it, so at least one digit follows the code. Example: if a
    // three-character row code equals the first three characters of an 11-character number, the
    // result is those three, a space, then the other eight.
    for (size_t length : {size_t(3), size_t(4)}) {
        if (codeLength != 0 || number.size() <= length) continue;
        for (const AreaCodeRow& row : AreaCodes::Rows()) {
            if (number.compare(0, length, row.code) == 0 && std::string(row.code).size() == length) {
                codeLength = length;
                break;
            }
        }
    }
    if (codeLength == 0) return QString::fromStdString(number);
    return QString::fromStdString(number.substr(0, codeLength) + " " + number.substr(codeLength));
}

CCustomerInfoDlg::CCustomerInfoDlg(QWidget* parent) : QWidget(parent) {
    const AppConfig& config = AppConfig::Get();
    resize(434, 455);

    auto* title = new CStaticEx(QStringLiteral("Quelmi客服"), this);
    title->SetTextFont(20);
    title->SetTextColor(Qt::black);
    title->setWordWrap(false);
    title->setGeometry(25, 18, 300, 34);

    const QString labels[] = {QStringLiteral("客户电话"), QStringLiteral("客服QQ"),
                              QStringLiteral("电脑官网"), QStringLiteral("手机官网"),
                              QStringLiteral("新浪微博"), QStringLiteral("腾讯微博")};
    for (int row = 0; row < 6; ++row) MakeLabel(labels[row], kRowTop + row * kRowPitch - 5, 25, 90, this);

    number_ = MakeLabel(DisplayNumber(config.supportNumber), kRowTop - 5, 110, 220, this);
    call_ = new CGdipButton(this);
    call_->SetImage(kCallImage);
    call_->SetToolTipText(QStringLiteral("呼叫"));
    call_->setGeometry(width() - 65, kRowTop - 6, 32, 32);
    // The call uses the raw configured number, not the spaced DisplayNumber text.
    connect(call_, &QAbstractButton::clicked, this,
            [number = QString::fromStdString(config.supportNumber)] { ContactEvents::RequestCall(number); });
    qq_ = MakeLabel(QString::fromStdString(config.supportQq), kRowTop + kRowPitch - 5, 110, 220, this);

    const std::string urls[] = {config.homeUrl, config.mobileSiteUrl, config.sinaWeiboUrl,
                                config.tencentWeiboUrl};
    for (int i = 0; i < 4; ++i) {
        const QString url = QString::fromStdString(urls[i]);
        links_[i] = new CLinkButton(url, this);
        links_[i]->SetLinkFont(16);
        links_[i]->SetLinkColors(QColor(132, 29, 136), QColor(255, 0, 255));
        // Links fill rows 2 to 5 and are centred vertically in the same 30 px band the labels use,
        // since a link's own height may differ.
        links_[i]->move(110, kRowTop + (i + 2) * kRowPitch - 5 + (30 - links_[i]->height()) / 2);
        connect(links_[i], &QAbstractButton::clicked, this, [url] { QDesktopServices::openUrl(QUrl(url)); });
    }
}

void CCustomerInfoDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(kLine);
    // Lines fall at y 60, 120 … 420, between the label rows whose tops are 75, 135 … 375.
    for (int y = 60; y <= 420; y += kRowPitch) p.drawLine(10, y, width() - 11, y);
}

void CCustomerInfoDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only x changes, which keeps the call button 65 px from the right edge as the constructor
    // placed it.
    call_->move(width() - 65, call_->y());
}

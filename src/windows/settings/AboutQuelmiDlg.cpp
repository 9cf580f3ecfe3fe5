/*
 * Builds the "关于Quelmi" settings sub-page: a version label, five caption-and-link rows filled from
 * AppConfig, and two footer lines, all placed by hand on each resize over a white background with
 * a header picture and thin lines. The constructor makes the widgets and wires the link clicks.
 * Three rows open their address through the replaceable opener_, the phone row asks ContactEvents
 * for a call, and the QQ row gets no handler. Layout() and paintEvent() both work from kFirstLine
 * and kRowPitch, so the rows stay between the painted lines only while both use the same
 * constants.
 */
#include "settings/AboutQuelmiDlg.h"

#include <QKeyEvent>
#include <QPainter>

#include "QuelmiBuildConfig.h"
#include "app/AppConfig.h"
#include "app/AppServices.h"
#include "app/ErrorLog.h"
#include "controls/LinkButton.h"
#include "controls/Skin.h"
#include "controls/StaticEx.h"
#include "shared/ContactEvents.h"

namespace {
constexpr const char* kModule = "AboutQuelmiDlg";
// Height the header picture is stretched to across the full width; the version label starts below
// it at 135.
constexpr int kHeaderHeight = 115;
constexpr int kFirstLine = 175;  // the thin lines run every 60 px from here
// Shared by Layout() for the row tops and by paintEvent() for the lines, so changing it moves both
// together.
constexpr int kRowPitch = 60;
// Left and right margin of the lines, and the right margin a link may not cross.
constexpr int kInset = 10;
constexpr int kLabelX = 25;
// The caption column runs from kLabelX to here, so each caption gets 100 px.
constexpr int kLinkX = 125;
const QColor kLineColour(221, 224, 226);
const QColor kText(51, 51, 51);

// The operator named under the rows.
const char kFooter1[] = "Quelmi网络电话 版权所有";
const char kFooter2[] = "Copyright © 2026 Quelmi. All Rights Reserved.";

// Makes a non-wrapping label with the given pixel font and the page's text colour, parented so Qt
// deletes it with the page.
CStaticEx* Label(QWidget* parent, const QString& text, int pixels) {
    auto* label = new CStaticEx(text, parent);
    label->SetTextFont(pixels);
    label->SetTextColor(kText);
    label->setWordWrap(false);
    return label;
}
}  // namespace

CAboutQuelmiDlg::CAboutQuelmiDlg(AppServices& services, QWidget* parent)
    : QWidget(parent), services_(services) {
    const AppConfig& config = AppConfig::Get();
    // A version from the services wins; only an empty one falls back to the compile-time text.
    const std::string version =
        !services_.version().empty() ? services_.version() : std::string(QUELMI_VERSION_TEXT);
    version_ = Label(this, VersionText(version), 20);
    version_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    // Both arrays are indexed by Row, so their order must match HomeRow through QqRow.
    const char* const captions[kRowCount] = {"官网：", "腾讯微博：", "新浪微博：", "客服电话：", "客服QQ："};
    const QString values[kRowCount] = {
        QString::fromStdString(config.homeUrl), QString::fromStdString(config.tencentWeiboUrl),
        QString::fromStdString(config.sinaWeiboUrl), PhoneText(config.supportNumber),
        QString::fromStdString(config.supportQq)};
    for (int row = 0; row < kRowCount; ++row) {
        labels_[row] = Label(this, QString::fromUtf8(captions[row]), 16);
        labels_[row]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        links_[row] = new CLinkButton(values[row], this);
        links_[row]->SetLinkFont(16);
        links_[row]->SetLinkColors(QColor(132, 29, 136), QColor(255, 0, 255));
    }
    // Each handler reads AppConfig again at click time rather than the text shown on the link.
    connect(links_[HomeRow], &QAbstractButton::clicked, this, [this] { Open(AppConfig::Get().homeUrl); });
    connect(links_[TencentWeiboRow], &QAbstractButton::clicked, this,
            [this] { Open(AppConfig::Get().tencentWeiboUrl); });
    connect(links_[SinaWeiboRow], &QAbstractButton::clicked, this,
            [this] { Open(AppConfig::Get().sinaWeiboUrl); });
    // The call gets the raw number, not the hyphenated text PhoneText made for display.
    connect(links_[PhoneRow], &QAbstractButton::clicked, this,
            [] { ContactEvents::RequestCall(QString::fromStdString(AppConfig::Get().supportNumber)); });
    // The QQ number is shown as a link but does nothing.

    footer_[0] = Label(this, QString::fromUtf8(kFooter1), 12);
    footer_[1] = Label(this, QString::fromUtf8(kFooter2), 12);
    for (CStaticEx* line : footer_) {
        line->SetTextColor(QColor(136, 136, 136));
        line->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    }
    // 433 is the width CSetDlg gives its pages at its own width of 868: 868 - 434 - 1.
    resize(433, 610);
}

QString CAboutQuelmiDlg::VersionText(const std::string& version) {
    return QStringLiteral("Quelmi网络电话") + QString::fromStdString(version) + QStringLiteral("版");
}

QString CAboutQuelmiDlg::PhoneText(const std::string& number) {
    const QString text = QString::fromStdString(number);
    // The length check guarantees text[1] exists and leaves digits after the hyphen. For example,
    // "01012345678" has '1' second, so it gives "010-12345678", while "075512345678" gives
    // "0755-12345678". Numbers under five characters, or not starting with 0, come back unchanged.
    if (text.size() < 5 || !text.startsWith(QLatin1Char('0'))) return text;
    const int areaLength = (text[1] == QLatin1Char('1') || text[1] == QLatin1Char('2')) ? 3 : 4;
    return text.left(areaLength) + QLatin1Char('-') + text.mid(areaLength);
}

void CAboutQuelmiDlg::Open(const std::string& url) {
    try {
        // A null opener does nothing, and an exception from the opener is logged here instead of
        // leaving the click handler.
        if (opener_) opener_(QUrl(QString::fromStdString(url)));
    } catch (...) {
        QUELMI_LOG(kModule, "OpenUrl exception");
    }
}

void CAboutQuelmiDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void CAboutQuelmiDlg::Layout() {
    const int w = width();
    version_->setGeometry(0, 135, w, 30);
    for (int row = 0; row < kRowCount; ++row) {
        // Row 2, for example, has top 295, and its caption sits at 312 with height 26, which
        // leaves 17 px above and below inside the 60 px row.
        const int top = kFirstLine + kRowPitch * row;
        labels_[row]->setGeometry(kLabelX, top + 17, kLinkX - kLabelX, 26);
        // A link keeps its preferred size but is narrowed to the room left of the right inset;
        // qMax(0, …) keeps the width from going negative on a very narrow page.
        const QSize hint = links_[row]->sizeHint();
        links_[row]->setGeometry(kLinkX, top + (kRowPitch - hint.height()) / 2,
                                 qMin(hint.width(), qMax(0, w - kLinkX - kInset)), hint.height());
    }
    // The footers are anchored to the bottom: at height 610, the second sits at 580 and the first
    // at 558.
    footer_[1]->setGeometry(0, height() - 30, w, 20);
    footer_[0]->setGeometry(0, height() - 52, w, 20);
}

void CAboutQuelmiDlg::paintEvent(QPaintEvent*) {
    // The picture is loaded on the first paint and tried again on each paint for as long as it
    // stays null.
    if (header_.isNull()) header_ = Skin::Picture(203);
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!header_.isNull()) painter.drawImage(QRect(0, 0, width(), kHeaderHeight), header_);
    painter.setPen(kLineColour);
    // Draws kRowCount + 1 lines, at 175, 235, 295, 355, 415 and 475, so each of the five rows lies
    // between two of them.
    for (int y = kFirstLine; y <= kFirstLine + kRowPitch * kRowCount; y += kRowPitch)
        painter.drawLine(kInset, y, width() - kInset - 1, y);
}

void CAboutQuelmiDlg::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Accepting these keys stops them here instead of letting them go on to the parent widget.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

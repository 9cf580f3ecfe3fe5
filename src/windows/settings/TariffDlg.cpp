/*
 * Shows five fixed lines about the prices on a white page. The first line is larger and centred
 * vertically in a fixed 50 px slot over a light band. The others wrap and stack downwards, with
 * heights measured at the current width. Layout() must therefore run again on each resize, and
 * paintEvent() draws the band behind the first line.
 */
#include "settings/TariffDlg.h"

#include <QPainter>

#include "controls/StaticEx.h"

namespace {
constexpr int kSide = 30;      // text inset from both edges
constexpr int kFirstTop = 20;  // the first line's top
constexpr int kFirstHeight = 50;
constexpr int kLineGap = 12;  // between the following lines

const char* const kTexts[CTariffDlg::kLineCount] = {
    "通过Quelmi网络电话 PC版，您可以极低资费与国内的手机和固话号码通话。",
    "（1）零月租，国内直拨通话标准资费为0.10元/"
    "分钟（长短途资费相同），折后话费低至0.04元/分钟；",
    "（2）通话从对方接通开始计费，不接通不计费；",
    "（3）注册即送通话时间，赠送的通话时间用完请及时充值，以保证您能使用Quelmi"
    "正常通话；",
    "（4）Quelmi话费跟手机本身的话费互不影响。",
};
}  // namespace

CTariffDlg::CTariffDlg(QWidget* parent) : QWidget(parent) {
    for (int i = 0; i < kLineCount; ++i) {
        lines_[i] = new CStaticEx(QString::fromUtf8(kTexts[i]), this);
        lines_[i]->SetTextFont(i == 0 ? 20 : 13);
        lines_[i]->SetTextColor(QColor(51, 51, 51));
        lines_[i]->setWordWrap(true);
        lines_[i]->setAlignment(Qt::AlignLeft | (i == 0 ? Qt::AlignVCenter : Qt::AlignTop));
    }
    resize(433, 610);
}

void CTariffDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void CTariffDlg::Layout() {
    // At the page width of 433, the lines get 433 - 60 = 373 px, and never less than 60.
    const int width = qMax(60, this->width() - 2 * kSide);
    lines_[0]->setGeometry(kSide, kFirstTop, width, kFirstHeight);
    // The second line starts at y 95, which is 25 px below the first line's slot.
    int y = kFirstTop + kFirstHeight + 25;
    for (int i = 1; i < kLineCount; ++i) {
        // heightForWidth gives the wrapped height; the font height is the floor, so each line is
        // at least one text line tall.
        const int height = qMax(lines_[i]->heightForWidth(width), lines_[i]->fontMetrics().height());
        lines_[i]->setGeometry(kSide, y, width, height);
        y += height + kLineGap;
    }
}

void CTariffDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // The band runs from y 10 to 80 and surrounds the first line's slot from 20 to 70.
    painter.fillRect(QRect(5, 10, qMax(0, width() - 10), 70), QColor(237, 235, 238));
}

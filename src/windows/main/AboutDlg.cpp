/*
 * A fixed 300 by 130 box: a label with the name and the version from the services, a "确定" button
 * that accepts the dialog, and a white face on which the skin's icon is painted at 40 by 40 near
 * the top left.
 */
#include "main/AboutDlg.h"

#include <QPainter>

#include "app/AppServices.h"
#include "controls/ColorButton.h"
#include "controls/Skin.h"
#include "controls/StaticEx.h"
#include "shared/AccountForm.h"

namespace {
constexpr int kWidth = 300;
constexpr int kHeight = 130;
}  // namespace

QString CAboutDlg::VersionText(const std::string& version) {
    return QStringLiteral("Quelmi网络电话") + QString::fromStdString(version) + QStringLiteral("版");
}

CAboutDlg::CAboutDlg(AppServices& services, QWidget* parent) : QDialog(parent), services_(services) {
    setWindowTitle(QStringLiteral("关于Quelmi网络电话"));
    setFixedSize(kWidth, kHeight);
    icon_ = Skin::Picture(128, QStringLiteral("ICON"));
    // An icon the skin cannot supply stays null; then neither the window icon nor the painted
    // picture is set, and the box shows only text and the button.
    if (!icon_.isNull()) setWindowIcon(QIcon(QPixmap::fromImage(icon_)));

    text_ = new CStaticEx(VersionText(services_.version()), this);
    text_->setGeometry(76, 24, kWidth - 90, 32);
    ok_ = AccountForm::MakeButton(this, QStringLiteral("确定"));
    ok_->setGeometry(kWidth - 100, kHeight - 44, 80, 30);
    connect(ok_, &QAbstractButton::clicked, this, &QDialog::accept);
}

void CAboutDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!icon_.isNull()) painter.drawImage(QRect(20, 20, 40, 40), icon_);
}

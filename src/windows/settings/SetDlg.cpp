/*
 * The main window's settings page: a column of menu buttons plus help and logout in the left half,
 * and seven sub-page widgets in the right half. All the pages are made up front, share one
 * geometry and stay hidden except the selected one. SelectPage() is the only way pages switch. It
 * records current_, disables the selected button, shows only that page and runs that page's reset
 * or start step. Signals from the sub-pages come back here: a saved area code refreshes the value
 * on its menu button, and the password page's request jumps to "找回密码".
 */
#include "settings/SetDlg.h"

#include <QKeyEvent>
#include <QPainter>

#include "account/AccountInfoDlg.h"
#include "account/FindPwdDlg.h"
#include "account/ModifyPwdDlg.h"
#include "app/AccountSession.h"
#include "app/AppConfig.h"
#include "app/ErrorLog.h"
#include "controls/ColorButton.h"
#include "controls/DlgMessage.h"
#include "controls/Skin.h"
#include "settings/AboutQuelmiDlg.h"
#include "settings/AreaCodeDlg.h"
#include "settings/TariffDlg.h"
#include "update/UpdateAppDlg.h"

namespace {
constexpr const char* kModule = "SetDlg";
// Buttons are 60 px tall every 61 px; paintEvent draws the separator line in the 1 px gap between
// them.
constexpr int kButtonHeight = 60;
constexpr int kButtonPitch = 61;
const QColor kMenuLine(212, 217, 220);

struct MenuEntry {
    const char* text;
    int image;
};
// Indexed by SubPage, so the entries must stay in enum order; the numbers are passed to SetIcon as
// they are.
const MenuEntry kMenu[CSetDlg::kPageCount] = {
    {"账户详情", 216}, {"本地区号", 217}, {"修改密码", 219},   {"找回密码", 218},
    {"标准资费", 220}, {"检查更新", 221}, {"关于Quelmi", 211},
};

// A centred button with no right-hand text, four background colours and one text colour, used for
// help and logout.
CColorButton* LowerButton(QWidget* parent, const QString& text, const QColor& normal, const QColor& hover,
                          const QColor& pressed, const QColor& frame, const QColor& ink) {
    auto* button = new CColorButton(text, parent);
    button->SetBkColors(normal, hover, pressed, frame);
    button->SetTextColor(ink);
    button->SetCaptionFont(16);
    button->SetCentered(true);
    button->SetRightText(QString());
    return button;
}
}  // namespace

CSetDlg::CSetDlg(AccountSession& session, QWidget* parent) : QWidget(parent), session_(session) {
    resize(868, 610);
    CreatePages();
    CreateButtons();
    // The account page is shown first, through the same path as a click on its button.
    SelectPage(AccountPage);
}

void CSetDlg::CreatePages() {
    // In this order: the account page fetches its data as soon as it exists.
    areaCode_ = new CAreaCodeDlg(session_.userSettings(), this);
    modifyPwd_ = new CModifyPwdDlg(session_, this);
    findPwd_ = new CFindPwdDlg(session_.services(), this);
    tariff_ = new CTariffDlg(this);
    about_ = new CAboutQuelmiDlg(session_.services(), this);
    update_ = new CUpdateAppDlg(session_.services(), this);
    account_ = new CAccountInfoDlg(session_, this);
    // pages_ is filled in SubPage order whatever the creation order above, so a button index
    // always finds its own page.
    pages_[AccountPage] = account_;
    pages_[AreaCodePage] = areaCode_;
    pages_[ModifyPwdPage] = modifyPwd_;
    pages_[FindPwdPage] = findPwd_;
    pages_[TariffPage] = tariff_;
    pages_[UpdatePage] = update_;
    pages_[AboutPage] = about_;
    // All pages start hidden; SelectPage() then shows one.
    for (QWidget* page : pages_) page->hide();

    // RefreshAreaCode uses buttons_, which CreateButtons() fills later; the signal only fires from
    // a user's OK, after construction.
    connect(areaCode_, &CAreaCodeDlg::areaCodeChanged, this, &CSetDlg::RefreshAreaCode);
    connect(modifyPwd_, &CModifyPwdDlg::showFindPwd, this, &CSetDlg::ShowFindPwd);
}

void CSetDlg::CreateButtons() {
    for (int i = 0; i < kPageCount; ++i) {
        auto* button = new CColorButton(QString::fromUtf8(kMenu[i].text), this);
        button->SetIcon(kMenu[i].image);
        button->SetCaptionFont(16);
        buttons_[i] = button;
        // i is captured by value, so each button selects its own page.
        connect(button, &QAbstractButton::clicked, this, [this, i] { SelectPage(static_cast<SubPage>(i)); });
    }
    // Shows the stored code on "本地区号" as soon as that button exists.
    RefreshAreaCode();

    help_ = LowerButton(this, QStringLiteral("常见问题"), Qt::white, QColor(234, 216, 228),
                        QColor(190, 167, 183), QColor(108, 70, 117), Qt::black);
    logout_ = LowerButton(this, QStringLiteral("退出登录"), QColor(165, 53, 54), QColor(206, 67, 69),
                          QColor(120, 40, 41), QColor(187, 187, 187), Qt::white);
    connect(help_, &QAbstractButton::clicked, this, &CSetDlg::OnHelp);
    connect(logout_, &QAbstractButton::clicked, this, &CSetDlg::OnLogout);
}

void CSetDlg::SetUrlOpener(UrlOpener opener) {
    // The opener is copied here for "常见问题" and moved into the about page, so both end up with the
    // same one.
    opener_ = opener;
    about_->SetUrlOpener(std::move(opener));
}

void CSetDlg::SelectPage(SubPage page) {
    try {
        current_ = page;
        for (int i = 0; i < kPageCount; ++i) {
            // The selected page's button is disabled, so clicking it again cannot run the page's
            // reset a second time.
            buttons_[i]->setEnabled(i != page);
            pages_[i]->setVisible(i == page);
        }
        // Each selection prepares its page afresh; the pages that focus their
        // first box need to be visible for that, and nothing is painted before
        // this returns.
        switch (page) {
            // The account, tariff and about pages get no step, while the update page starts a new
            // check every time it is selected.
            case AreaCodePage:
                areaCode_->ResetInput();
                break;
            case ModifyPwdPage:
                modifyPwd_->ResetPage();
                break;
            case FindPwdPage:
                findPwd_->ResetPage();
                break;
            case UpdatePage:
                update_->StartCheck();
                break;
            default:
                break;
        }
    } catch (...) {
        QUELMI_LOG(kModule, "OnBnClickedButton exception");
    }
}

void CSetDlg::RefreshAreaCode() {
    // Copies the code from the session's settings; an empty code shows an empty value.
    const std::string code = session_.userSettings().areaCode;
    buttons_[AreaCodePage]->SetRightValue(QString::fromStdString(code));
}

void CSetDlg::OnHelp() {
    try {
        if (opener_) opener_(QUrl(QString::fromStdString(AppConfig::Get().helpUrl)));
    } catch (...) {
        QUELMI_LOG(kModule, "OnBnClickedButtonHelp exception");
    }
}

void CSetDlg::OnLogout() {
    try {
        CDlgMessage box(this);
        box.SetMessage(QStringLiteral("退出登录"), QStringLiteral("是否退出当前账号?"));
        // Only the Ok result emits; any other way of closing the box does nothing.
        if (box.exec() == CDlgMessage::Ok) emit logoutRequested();
    } catch (...) {
        QUELMI_LOG(kModule, "OnBnClickedButtonLogout exception");
    }
}

void CSetDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void CSetDlg::Layout() {
    // At width 868, half is 434. The buttons are 434 wide, the pages start at x 435 with width
    // 433, and logout and help are 414 wide at y 550 and 500 when the height is 610.
    const int half = width() / 2;
    for (int i = 0; i < kPageCount; ++i) buttons_[i]->setGeometry(0, kButtonPitch * i, half, kButtonHeight);
    logout_->setGeometry(10, height() - 10 - 40, qMax(0, half - 20), 40);
    help_->setGeometry(10, height() - 10 - 40 - 50, qMax(0, half - 20), 40);
    for (QWidget* page : pages_) page->setGeometry(half + 1, 0, qMax(0, width() - half - 1), height());
}

void CSetDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int half = width() / 2;
    // Filling everything purple and then only the left half white leaves the 1 px column at x =
    // half purple, between the buttons and the pages.
    painter.fillRect(rect(), Skin::Purple());
    painter.fillRect(QRect(0, 0, half, height()), Qt::white);
    painter.setPen(kMenuLine);
    for (int i = 0; i < kPageCount; ++i) {
        // Lines go at y 60, 121, 182, and so on, which falls in the gap below each button.
        const int y = kButtonPitch * i + kButtonHeight;
        painter.drawLine(0, y, half - 1, y);
    }
}

void CSetDlg::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

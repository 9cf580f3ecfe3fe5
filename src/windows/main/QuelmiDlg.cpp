/*
 * The main window after login builds its three pages, then the header band, then the tray, in that
 * order: the header's refresh button connects to the account page, which the settings page
 * supplies while the pages are built. Balance and VIP state reach the header through OnAccountInfo
 * from the account page. Calls, history changes and contact requests from every page are routed
 * here through ContactEvents and PendingHistory. Logout and Quit share one ending: save the
 * window's place, set ended_, hide the tray, drop the front-window mark, tell the session, and
 * accept the dialog. shown_, ended_ and tray_ decide whether a lost tray brings the window back
 * and whether closing hides or quits.
 */
#include "main/QuelmiDlg.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QUrl>
#include <optional>

#include "account/AccountInfoDlg.h"
#include "app/AccountSession.h"
#include "app/AppConfig.h"
#include "app/DesktopNotices.h"
#include "app/ErrorLog.h"
#include "app/IniFile.h"
#include "call/PendingHistory.h"
#include "calls/DialDlg.h"
#include "calls/DialingDlg.h"
#include "contacts/AddToContact.h"
#include "contacts/ContactDlg.h"
#include "controls/ButtonEdit.h"
#include "controls/DlgMessage.h"
#include "controls/GdipButton.h"
#include "controls/Skin.h"
#include "controls/StaticEx.h"
#include "controls/WindowPlace.h"
#include "history/HistoryDlg.h"
#include "main/AboutDlg.h"
#include "main/MainCallDlg.h"
#include "main/MainContactDlg.h"
#include "main/TrayWatch.h"
#include "settings/SetDlg.h"
#include "settings/VipPrivilegeDlg.h"
#include "shared/ContactEvents.h"
#include "stores/LoginStore.h"
#include "update/UpdateAppDlg.h"

namespace {

constexpr int kWidth = 870;
constexpr int kHeight = 700;
constexpr int kHeaderHeight = 89;
constexpr int kTrayTipLength = 127;
constexpr char kModule[] = "QuelmiDlg";
// Where the window was when it last closed, in the account's "user.ini".
constexpr char kPlaceSection[] = "window";
constexpr char kPlaceKey[] = "mainPlace";

CStaticEx* HeaderLabel(QWidget* parent, const QString& text, int pixels, const QColor& colour) {
    auto* label = new CStaticEx(text, parent);
    label->SetTextFont(pixels);
    label->SetTextColor(colour);
    return label;
}

CGdipButton* ImageButton(QWidget* parent, int image, const QString& tip = QString()) {
    auto* button = new CGdipButton(parent);
    button->SetImage(image);
    if (!tip.isEmpty()) button->SetToolTipText(tip);
    return button;
}

}  // namespace

CQuelmiDlg::CQuelmiDlg(AccountSession& session, QWidget* parent) : QDialog(parent), session_(session) {
    // The default restart starts this program's own file again, detached and without arguments;
    // SetRestart can replace it, and Logout calls it only when it is set.
    restart_ = [] { QProcess::startDetached(QCoreApplication::applicationFilePath(), QStringList()); };
    // Frameless, so the painted header, the drag_ mouse handlers and the header's context menu
    // take the place of the desktop's frame and system menu.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
    setWindowTitle(QStringLiteral("Quelmi网络电话"));
    setWindowIcon(Skin::ProgramIcon());

    systemMenu_ = new QMenu(this);
    systemMenu_->addSeparator();
    // Each trigger builds a fresh about box on the stack and runs it modally.
    connect(systemMenu_->addAction(QStringLiteral("关于Quelmi(&A)...")), &QAction::triggered, this, [this] {
        CAboutDlg about(session_.services(), this);
        about.exec();
    });
    // With or without a tray, the program can be ended from its own window.
    connect(systemMenu_->addAction(QStringLiteral("退出")), &QAction::triggered, this,
            &CQuelmiDlg::QuitAfterAsking);

    // CreatePages must run first: CreateHeader connects the refresh button to accountPage_, which
    // is still null until CreatePages sets it, and Qt refuses a connection to a null receiver.
    CreatePages();
    CreateHeader();
    accountNumber_->setText(QString::fromStdString(session_.accountId()));
    // SelectPage needs both tabs_ and pages_ filled; it disables the call tab and hides the other
    // two pages.
    SelectPage(CallPage);
    trayWatch_ = new TrayWatch(this);
    connect(trayWatch_, &TrayWatch::availableChanged, this, &CQuelmiDlg::OnTrayAvailable);
    // A tray that exists now gets its icon at once; one that appears or vanishes later is handled
    // by OnTrayAvailable.
    if (trayWatch_->Available()) CreateTray();
    // Layout returns early until this flag is set, so no geometry is placed before every header
    // widget and page exists.
    laidOut_ = true;
    setFixedSize(kWidth, kHeight);
    Layout();
    // Restored after the size is fixed, because the saved point is clamped using size().
    RestorePlace();
    // The destructor, Logout and Quit drop this mark again.
    session_.services().MarkFrontWindow(this);
}

CQuelmiDlg::~CQuelmiDlg() {
    RemoveTray();
    // The mark is dropped only if the services still name this window as the main one, so a mark
    // taken by another window is left alone.
    if (session_.services().mainWindow() == this) session_.services().UnmarkFrontWindow();
}

void CQuelmiDlg::CreatePages() {
    callPage_ = new CMainCallDlg(this);
    // The history page is a child of the call page and fills its left half; the dial pad fills the
    // right half.
    historyPage_ = new CHistoryDlg(session_, callPage_);
    callPage_->SetLeft(historyPage_);
    dialPad_ = new CDialDlg(session_, callPage_);
    callPage_->SetRight(dialPad_);
    contactPage_ = new CMainContactDlg(session_, this);
    setPage_ = new CSetDlg(session_, this);
    // The account page is not one of the three top pages; it lives in the settings page, and this
    // window listens to its balance signal.
    accountPage_ = setPage_->AccountInfoPage();
    pages_[CallPage] = callPage_;
    pages_[ContactPage] = contactPage_;
    pages_[SettingsPage] = setPage_;

    connect(accountPage_, &CAccountInfoDlg::accountInfo, this, &CQuelmiDlg::OnAccountInfo);
    // Queued, so the dial pad hears of display availability from the event loop, after the account
    // page's emitting code has returned.
    connect(accountPage_, &CAccountInfoDlg::displayAvailable, dialPad_, &CDialDlg::SetDisplayAvailable,
            Qt::QueuedConnection);
    connect(dialPad_, &CDialDlg::accountInfoRequested, accountPage_, &CAccountInfoDlg::InitData);
    connect(dialPad_, &CDialDlg::historyChanged, this, [] { ContactEvents::HistoryChanged(); });
    // History rows written late, or given up: the list reloads; the user hears of a loss once,
    // in a box that holds no other window back (a call may be running).
    PendingHistory& pending = PendingHistory::Instance();
    connect(&pending, &PendingHistory::written, this, [] { ContactEvents::HistoryChanged(); });
    // Each give-up opens its own box, non-modal and deleted on close, so a running call window
    // stays usable while the box is up.
    connect(&pending, &PendingHistory::givenUp, this, [this](int rows) {
        auto* box = new CDlgMessage(this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->SetMessage(QStringLiteral("提示"),
                        QStringLiteral("%1 条通话记录多次保存失败，已放弃保存").arg(rows), true);
        box->show();
    });
    connect(dialPad_, &CDialDlg::addToContactRequested, this, &CQuelmiDlg::AddToContact);
    // Queued: Logout, which accepts this dialog and ends the session, runs only after the settings
    // page's emitting code has returned.
    connect(setPage_, &CSetDlg::logoutRequested, this, &CQuelmiDlg::Logout, Qt::QueuedConnection);

    // The desktop is told what the user would miss while the window is out of sight.
    auto* notices = new DesktopNotices(
        [this] { return isVisible() && !isMinimized() && QApplication::activeWindow() != nullptr; }, this);
    // The notices count the window as seen only while it is visible, not minimized, and some
    // window of the program is active; otherwise they tell the desktop.
    notices->Watch(session_.services().pjsuaApp());
    connect(setPage_->UpdateAppPage(), &CUpdateAppDlg::updateFound, notices, &DesktopNotices::OnUpdateFound);

    // Every page hands its calls to the dial pad, which owns the in-call window.
    ContactEvents* events = ContactEvents::Instance();
    connect(events, &ContactEvents::callRequested, dialPad_, &CDialDlg::PlaceCall);
    connect(events, &ContactEvents::addToContactRequested, this, &CQuelmiDlg::AddToContact);
    // The contacts page is shown first, then its list selects the contact.
    connect(events, &ContactEvents::openContactRequested, this, [this](int contactId) {
        SelectPage(ContactPage);
        contactPage_->Contacts()->SelectContact(contactId);
    });
}

void CQuelmiDlg::AddToContact(const QString& number) {
    CAddToContact dialog(session_, number, this);
    dialog.exec();
}

void CQuelmiDlg::OnVip() {
    CVipPrivilegeDlg dialog(this);
    dialog.exec();
}

void CQuelmiDlg::CreateHeader() {
    const QColor white(255, 255, 255);
    title_ = HeaderLabel(this, QStringLiteral("Quelmi网络电话"), 16, white);
    accountLabel_ = HeaderLabel(this, QStringLiteral("Quelmi号："), 12, white);
    balanceLabel_ = HeaderLabel(this, QStringLiteral("总余额："), 12, white);
    accountNumber_ = HeaderLabel(this, QString(), 12, white);
    balanceText_ = HeaderLabel(this, QStringLiteral("余额"), 14, QColor(255, 255, 0));
    unit_ = HeaderLabel(this, QStringLiteral("元"), 12, white);

    // The images are in Page order, so the index i passed to SelectPage in each click handler is
    // the matching Page value.
    const int tabImages[3] = {177, 178, 179};
    for (int i = 0; i < 3; ++i) {
        tabs_[i] = ImageButton(this, tabImages[i]);
        connect(tabs_[i], &QAbstractButton::clicked, this, [this, i] { SelectPage(static_cast<Page>(i)); });
    }
    recharge_ = ImageButton(this, 180);
    connect(recharge_, &QAbstractButton::clicked, this, &CQuelmiDlg::OnRecharge);
    vipButton_ = ImageButton(this, 213);
    connect(vipButton_, &QAbstractButton::clicked, this, &CQuelmiDlg::OnVip);
    refresh_ = ImageButton(this, 225);
    refresh_->SetCaption(QStringLiteral("刷新"), white);
    // A refresh asks the account page for fresh data; the result comes back through accountInfo
    // into OnAccountInfo.
    connect(refresh_, &QAbstractButton::clicked, accountPage_, &CAccountInfoDlg::InitData);
    minimize_ = ImageButton(this, 195, QStringLiteral("最小化"));
    connect(minimize_, &QAbstractButton::clicked, this, &QWidget::showMinimized);
    close_ = ImageButton(this, 194, QStringLiteral("关闭"));
    connect(close_, &QAbstractButton::clicked, this, &CQuelmiDlg::OnClose);

    // Names for screen readers of the buttons that show only a picture.
    const QString tabNames[3] = {QStringLiteral("拨号"), QStringLiteral("联系人"), QStringLiteral("设置")};
    for (int i = 0; i < 3; ++i) tabs_[i]->setAccessibleName(tabNames[i]);
    recharge_->setAccessibleName(QStringLiteral("充值"));
    vipButton_->setAccessibleName(QStringLiteral("升级为VIP"));
}

void CQuelmiDlg::CreateTray() {
    // A second call while an icon exists does nothing, so repeated availability reports never add
    // a second icon.
    if (tray_ != nullptr) return;
    tray_ = new QSystemTrayIcon(windowIcon(), this);
    tray_->setToolTip(TrayTip(session_.loginName()));
    trayMenu_ = new QMenu(this);
    connect(trayMenu_->addAction(QStringLiteral("打开Quelmi")), &QAction::triggered, this,
            &CQuelmiDlg::ShowFromTray);
    connect(trayMenu_->addAction(QStringLiteral("切换账户")), &QAction::triggered, this, &CQuelmiDlg::Logout);
    connect(trayMenu_->addAction(QStringLiteral("退出")), &QAction::triggered, this, &CQuelmiDlg::Quit);
    tray_->setContextMenu(trayMenu_);
    // A single click or a double click on the icon restores the window; the context click opens
    // the tray menu instead.
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) ShowFromTray();
    });
    tray_->show();
}

QString CQuelmiDlg::TrayTip(const std::string& loginName) {
    // "Quelmi - " takes 9 characters, so at most 118 characters of the login name remain: a name
    // of 130 characters gives 139, cut to the first 127.
    return (QStringLiteral("Quelmi - ") + QString::fromStdString(loginName)).left(kTrayTipLength);
}

void CQuelmiDlg::RemoveTray() {
    // Only hides the icon; the icon and its menu are deleted in OnTrayAvailable or along with the
    // window.
    if (tray_ != nullptr) tray_->hide();
}

void CQuelmiDlg::OnTrayAvailable(bool available) {
    if (available) {
        CreateTray();
        return;
    }
    // The tray went away: its icon goes, and a window hidden in it comes back.
    RemoveTray();
    delete tray_;
    tray_ = nullptr;
    delete trayMenu_;
    trayMenu_ = nullptr;
    // The window comes back only if it had been shown before, is hidden now (it was in the tray),
    // and the program is not ending; without a tray a hidden window could not be reached.
    if (!isVisible() && shown_ && !ended_) ShowFromTray();
}

void CQuelmiDlg::SelectPage(Page page) {
    page_ = page;
    for (int i = 0; i < 3; ++i) {
        // The current page's tab is disabled so it cannot be clicked again; every other page is
        // hidden.
        tabs_[i]->setEnabled(i != page);
        pages_[i]->setVisible(i == page);
    }
}

void CQuelmiDlg::OnAccountInfo(float balance, bool vip) {
    balance_ = balance;
    // Two decimals: 12.5 becomes "12.50"; Layout then sizes the label from that text's length.
    balanceText_->setText(QString::asprintf("%0.2f", static_cast<double>(balance)));
    vip_ = vip;
    // The VIP button shows only for accounts that are not VIP; paintEvent moves the avatar down
    // for VIP accounts.
    vipButton_->setVisible(!vip);
    Layout();
    // Only the left 300 pixels of the header are repainted, where the avatar's position depends on
    // vip_.
    update(0, 0, 300, kHeaderHeight);
}

void CQuelmiDlg::OnRecharge() {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(AppConfig::Get().rechargeUrl)));
}

void CQuelmiDlg::OnClose() {
    SavePlace();
    // The place is saved before hiding, so it is kept even if the program is later ended from the
    // tray.
    if (tray_ != nullptr)
        hide();
    else
        QuitAfterAsking();  // without a tray a hidden window could not be found again
}

bool CQuelmiDlg::CallRunning() const {
    const CDialingDlg* call = dialPad_->CallWindow();
    // A call counts as running only when the dial pad reports one, its call window exists, and
    // that window has not ended the call.
    return dialPad_->InCall() && call != nullptr && !call->CallEnded();
}

void CQuelmiDlg::QuitAfterAsking() {
    if (CallRunning()) {
        CDlgMessage box(this);
        box.SetMessage(QStringLiteral("提示"), QStringLiteral("正在通话中，退出将挂断电话，是否退出？"),
                       false, QStringLiteral("是"), QStringLiteral("否"));
        // Any answer but "是" leaves the program running.
        if (box.exec() != CDlgMessage::Ok) return;
    }
    Quit();
}

void CQuelmiDlg::SavePlace() {
    const std::string& ini = session_.userSettings().iniPath;
    // Nothing is saved without a settings path, where the compositor places windows, or before the
    // first show, when pos() is not yet a real place.
    if (ini.empty() || WindowDrag::CompositorPlacesWindows() || !shown_) return;
    const std::string place = WindowPlace::Text(pos()).toStdString();
    // A failed write is only logged; closing goes on.
    if (!IniFile::Write(ini, kPlaceSection, kPlaceKey, place))
        QUELMI_LOG(kModule, "cannot write the window's place into " + ini);
}

void CQuelmiDlg::RestorePlace() {
    const std::string& ini = session_.userSettings().iniPath;
    if (ini.empty() || WindowDrag::CompositorPlacesWindows()) return;
    const std::optional<QPoint> saved =
        WindowPlace::Parse(QString::fromStdString(IniFile::Read(ini, kPlaceSection, kPlaceKey)));
    // A missing or unreadable value leaves the window where the desktop put it.
    if (!saved) return;
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens.append(screen->availableGeometry());
    // The saved point is clamped against the window's size and the available area of each screen
    // present now.
    move(WindowPlace::Clamp(*saved, size(), screens));
}

void CQuelmiDlg::ShowFromTray() {
    WindowPlace::BringToFront(this, QString());
}

void CQuelmiDlg::Logout() {
    SavePlace();
    // ended_ is set before the tray goes, so a tray loss reported during the ending cannot bring
    // the window back.
    ended_ = true;
    RemoveTray();
    session_.services().UnmarkFrontWindow();
    session_.Logout();
    // The new process is started before accept() ends this dialog's modal run.
    if (restart_) restart_();
    accept();
}

void CQuelmiDlg::Quit() {
    SavePlace();
    ended_ = true;
    RemoveTray();
    session_.services().UnmarkFrontWindow();
    // The same ending as Logout, but the session exits and nothing is restarted.
    session_.Exit();
    accept();
}

void CQuelmiDlg::Layout() {
    if (!laidOut_) return;
    const int w = width();
    close_->setGeometry(w - 26, 3, 24, 24);
    minimize_->setGeometry(w - 50, 3, 24, 24);
    vipButton_->setGeometry(10, 60, 58, 22);
    title_->setGeometry(88, 10, 150, 25);
    accountLabel_->setGeometry(88, 40, 150, 25);
    balanceLabel_->setGeometry(88, 60, 150, 25);
    // The values start at 136, or right after the longer caption where the face
    // draws "Quelmi号：" wider than that.
    const int captions = std::max(accountLabel_->fontMetrics().horizontalAdvance(accountLabel_->text()),
                                  balanceLabel_->fontMetrics().horizontalAdvance(balanceLabel_->text()));
    // With captions 40 pixels wide the values start at max(136, 130) = 136; with 60 pixels at 150.
    const int valueX = std::max(136, 88 + captions + 2);
    accountNumber_->setGeometry(valueX, 40, 100, 25);
    // Eight pixels per character plus one: "12.50" gives 41, so the unit sits at valueX+41 and the
    // refresh button at valueX+61.
    const int balanceWidth = static_cast<int>(balanceText_->text().size()) * 8 + 1;
    balanceText_->setGeometry(valueX, 58, balanceWidth, 27);
    unit_->setGeometry(valueX + balanceWidth, 60, 20, 25);
    refresh_->setGeometry(valueX + balanceWidth + 20, 60, 56, 22);
    // Placed right to left from w-55: with w = 870 the recharge button sits at x 723, and the
    // settings, contacts and call tabs at 631, 539 and 447, each 92 wide.
    int right = w - 55;
    recharge_->setGeometry(right - 92, 0, 92, kHeaderHeight);
    for (int i = 2; i >= 0; --i) {
        right -= 92;
        tabs_[i]->setGeometry(right - 92, 0, 92, kHeaderHeight);
    }
    // Pages fill the area under the header, inset one pixel on each side: 700-90 = 610 high, from
    // y 89 to 698, leaving the bottom border row.
    for (QWidget* page : pages_) page->setGeometry(1, kHeaderHeight, w - 2, height() - 90);
}

void CQuelmiDlg::paintEvent(QPaintEvent*) {
    // The skin images are loaded once, on the first paint.
    if (!imagesLoaded_) {
        header_ = Skin::Picture(170);
        avatarFrame_ = Skin::Picture(242);
        avatar_ = Skin::Picture(223);
        imagesLoaded_ = true;
    }
    QPainter painter(this);
    painter.fillRect(rect(), Skin::Purple());
    const QRect band(0, 0, width(), kHeaderHeight);
    if (!header_.isNull()) painter.drawImage(band, header_);
    // For VIP accounts the frame and avatar move 12 pixels down.
    const int down = vip_ ? 12 : 0;
    if (!avatarFrame_.isNull()) painter.drawImage(QRect(10, 7 + down, 58, 54), avatarFrame_);
    if (!avatar_.isNull()) painter.drawImage(QRect(15, 11 + down, 50, 50), avatar_);
    painter.setPen(Skin::Purple());
    // Adjusted by -1 so the right and bottom edges of the one-pixel border fall inside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CQuelmiDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show sets focus and raises; later returns from the tray go through
    // ShowFromTray.
    if (shown_) return;
    shown_ = true;
    if (page_ == CallPage) dialPad_->Entry()->setFocus(Qt::OtherFocusReason);
    raise();
    activateWindow();
}

void CQuelmiDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Layout();
}

void CQuelmiDlg::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Return, Enter and Escape are swallowed: QDialog would otherwise accept or reject on them and
    // end the modal main window.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CQuelmiDlg::contextMenuEvent(QContextMenuEvent* event) {
    // Only a right click inside the header band opens the system menu; below it the event goes on
    // to the base class.
    if (event->pos().y() < kHeaderHeight) {
        systemMenu_->popup(event->globalPos());
        event->accept();
        return;
    }
    QDialog::contextMenuEvent(event);
}

void CQuelmiDlg::mousePressEvent(QMouseEvent* event) {
    // Each mouse event reaches drag_ before the base class, so a press anywhere on the window's
    // own face can start moving the frameless window.
    drag_.Press(this, event);
    QDialog::mousePressEvent(event);
}

void CQuelmiDlg::mouseMoveEvent(QMouseEvent* event) {
    drag_.Move(this, event);
    QDialog::mouseMoveEvent(event);
}

void CQuelmiDlg::mouseReleaseEvent(QMouseEvent* event) {
    drag_.Release();
    QDialog::mouseReleaseEvent(event);
}

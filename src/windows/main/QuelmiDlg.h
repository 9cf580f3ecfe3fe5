#pragma once

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <functional>
#include <string>
#include "controls/WindowDrag.h"

class AccountSession;
class CAccountInfoDlg;
class CDialDlg;
class CGdipButton;
class CHistoryDlg;
class CMainCallDlg;
class CMainContactDlg;
class CSetDlg;
class CStaticEx;
class QMenu;
class QSystemTrayIcon;
class TrayWatch;

// CQuelmiDlg: the main window, shown modally after a successful login until the
// program ends. A header band with the account number, the balance, the tab
// buttons, the VIP and refresh buttons, and below it one of three pages:
// calls, contacts, settings. It owns the tray icon with its menu, receives the
// balance from the account page, and carries out logout and quit.
class CQuelmiDlg : public QDialog {
    Q_OBJECT
public:
    enum Page { CallPage = 0, ContactPage = 1, SettingsPage = 2 };

    explicit CQuelmiDlg(AccountSession& session, QWidget* parent = nullptr);
    ~CQuelmiDlg() override;

    // Starts the program anew at logout; by default the program's own file,
    // without arguments.
    void SetRestart(std::function<void()> restart) { restart_ = std::move(restart); }

    // The tray icon's tip: "Quelmi - " and the login name, cut to the 127
    // characters a tip holds.
    static QString TrayTip(const std::string& loginName);

    Page CurrentPage() const { return page_; }
    float Balance() const { return balance_; }
    bool IsVip() const { return vip_; }

    CStaticEx* AccountNumberLabel() const { return accountNumber_; }
    CStaticEx* BalanceLabel() const { return balanceText_; }
    CGdipButton* CallTab() const { return tabs_[CallPage]; }
    CGdipButton* ContactTab() const { return tabs_[ContactPage]; }
    CGdipButton* SettingsTab() const { return tabs_[SettingsPage]; }
    CGdipButton* RechargeTab() const { return recharge_; }
    CGdipButton* VipButton() const { return vipButton_; }
    CGdipButton* RefreshButton() const { return refresh_; }
    CGdipButton* MinimizeButton() const { return minimize_; }
    CGdipButton* CloseButton() const { return close_; }
    QWidget* PageWidget(Page page) const { return pages_[page]; }
    CMainCallDlg* CallPageWidget() const { return callPage_; }
    CHistoryDlg* HistoryPage() const { return historyPage_; }
    CMainContactDlg* ContactPageWidget() const { return contactPage_; }
    CSetDlg* SettingsPageWidget() const { return setPage_; }
    CDialDlg* DialPad() const { return dialPad_; }
    CAccountInfoDlg* AccountPage() const { return accountPage_; }
    QSystemTrayIcon* TrayIcon() const { return tray_; }
    QMenu* TrayMenu() const { return trayMenu_; }
    // The system menu: a separator, "关于Quelmi(&A)...", which opens the about box, and "退出".
    QMenu* SystemMenu() const { return systemMenu_; }

public slots:
    void SelectPage(Page page);
    // _WM_ACCOUNTINFO from the account page.
    void OnAccountInfo(float balance, bool vip);
    // _WM_LOGOUT / tray "切换账户".
    void Logout();
    // Tray "退出".
    void Quit();
    // Tray "打开Quelmi", a click on the tray icon.
    void ShowFromTray();
    // The close button: hide into the tray; without a tray, end the program (as
    // the header menu's "退出" does).
    void OnClose();
    // "退出" from the header menu: ends the program, asking first during a call.
    void QuitAfterAsking();
    // The desktop's tray came or went: the icon follows it.
    void OnTrayAvailable(bool available);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The first show brings the window to the front with the keyboard in the dial
    // pad's entry: digits typed at once after login enter the number.
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The header band stands in for the system menu, which a frameless window
    // does not get from the desktop: its context menu holds the about entry.
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    AccountSession& session_;
    void CreateHeader();
    void CreatePages();
    void CreateTray();
    void RemoveTray();
    bool CallRunning() const;
    // The window's place is kept in the account's "user.ini" where the program
    // may place its windows (not on Wayland).
    void SavePlace();
    void RestorePlace();
    void Layout();
    void OnRecharge();
    // "升级为VIP": the VIP privileges window, modally.
    void OnVip();
    // The add-to-contact dialog, modally, for a number from the dial pad or the history.
    void AddToContact(const QString& number);

    CStaticEx* title_ = nullptr;
    CStaticEx* accountLabel_ = nullptr;
    CStaticEx* accountNumber_ = nullptr;
    CStaticEx* balanceLabel_ = nullptr;
    CStaticEx* balanceText_ = nullptr;
    CStaticEx* unit_ = nullptr;
    CGdipButton* tabs_[3] = {};
    CGdipButton* recharge_ = nullptr;
    CGdipButton* vipButton_ = nullptr;
    CGdipButton* refresh_ = nullptr;
    CGdipButton* minimize_ = nullptr;
    CGdipButton* close_ = nullptr;
    QWidget* pages_[3] = {};
    CMainCallDlg* callPage_ = nullptr;
    CHistoryDlg* historyPage_ = nullptr;
    CMainContactDlg* contactPage_ = nullptr;
    CSetDlg* setPage_ = nullptr;
    CDialDlg* dialPad_ = nullptr;
    CAccountInfoDlg* accountPage_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    TrayWatch* trayWatch_ = nullptr;
    bool ended_ = false;
    QMenu* trayMenu_ = nullptr;
    QMenu* systemMenu_ = nullptr;
    QImage header_, avatarFrame_, avatar_;
    bool laidOut_ = false;
    bool imagesLoaded_ = false;
    bool vip_ = false;
    bool shown_ = false;
    float balance_ = 0.0f;
    Page page_ = CallPage;
    WindowDrag drag_;
    std::function<void()> restart_;
};

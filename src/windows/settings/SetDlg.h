#pragma once

#include <QWidget>

#include "shared/UrlOpener.h"

class AccountSession;
class CAboutQuelmiDlg;
class CAccountInfoDlg;
class CAreaCodeDlg;
class CColorButton;
class CFindPwdDlg;
class CModifyPwdDlg;
class CTariffDlg;
class CUpdateAppDlg;

// CSetDlg (dialog 140): the main window's settings page. Nine buttons down the
// left half: seven select a sub-page shown in the right half (the selected
// one's button is disabled), "常见问题" opens the help page and "退出登录"
// asks and then requests a logout. "账户详情" is selected at first.
class CSetDlg : public QWidget {
    Q_OBJECT
public:
    enum SubPage {
        AccountPage = 0,  // 1085 "账户详情"
        AreaCodePage,     // 1086 "本地区号"
        ModifyPwdPage,    // 1087 "修改密码"
        FindPwdPage,      // 1088 "找回密码"
        TariffPage,       // 1089 "标准资费"
        UpdatePage,       // 1090 "检查更新"
        AboutPage,        // 1091 "关于Quelmi"
        kPageCount
    };

    explicit CSetDlg(AccountSession& session, QWidget* parent = nullptr);

    // Replaces the default browser for "常见问题" and the about page's links
    // (tests).
    void SetUrlOpener(UrlOpener opener);

    SubPage CurrentPage() const { return current_; }
    CColorButton* MenuButton(SubPage page) const { return buttons_[page]; }
    CColorButton* HelpButton() const { return help_; }
    CColorButton* LogoutButton() const { return logout_; }
    QWidget* PageWidget(SubPage page) const { return pages_[page]; }
    CAccountInfoDlg* AccountInfoPage() const { return account_; }
    CAreaCodeDlg* AreaCodeDlgPage() const { return areaCode_; }
    CModifyPwdDlg* ModifyPwdDlgPage() const { return modifyPwd_; }
    CFindPwdDlg* FindPwdDlgPage() const { return findPwd_; }
    CTariffDlg* TariffDlgPage() const { return tariff_; }
    CUpdateAppDlg* UpdateAppPage() const { return update_; }
    CAboutQuelmiDlg* AboutDlgPage() const { return about_; }

signals:
    // _WM_LOGOUT (2310): the user confirmed "退出登录". Connect it queued: the
    // main window then restarts the program.
    void logoutRequested();

public slots:
    // What a press on a menu button does: prepares the page, shows it alone and
    // marks its button.
    void SelectPage(SubPage page);
    // _WM_AREACODE (2305): shows the current local area code on "本地区号",
    // followed by four spaces and ">".
    void RefreshAreaCode();
    // _WM_SHOWFINDPWD (2306): selects "找回密码" as its button would.
    void ShowFindPwd() { SelectPage(FindPwdPage); }
    // "常见问题".
    void OnHelp();
    // "退出登录": asks, and on "确定" emits logoutRequested().
    void OnLogout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    AccountSession& session_;
    void CreatePages();
    void CreateButtons();
    void Layout();

    UrlOpener opener_ = DefaultUrlOpener();
    CColorButton* buttons_[kPageCount] = {};
    CColorButton* help_ = nullptr;
    CColorButton* logout_ = nullptr;
    QWidget* pages_[kPageCount] = {};
    CAccountInfoDlg* account_ = nullptr;
    CAreaCodeDlg* areaCode_ = nullptr;
    CModifyPwdDlg* modifyPwd_ = nullptr;
    CFindPwdDlg* findPwd_ = nullptr;
    CTariffDlg* tariff_ = nullptr;
    CUpdateAppDlg* update_ = nullptr;
    CAboutQuelmiDlg* about_ = nullptr;
    SubPage current_ = AccountPage;
};

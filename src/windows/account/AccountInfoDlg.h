#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "service/ServiceTypes.h"

class AccountSession;
class ServerRequest;

class CColorButton;
class CStaticEx;
class QCheckBox;

// CAccountInfoDlg (dialog 141): the settings sub-page "账户详情". Shows the
// account, its balance, validity, VIP days and caller-ID display, buys and
// renews caller-ID display and switches its automatic renewal. It is the
// program's one source of the balance: every successful fetch ends with
// displayAvailable() and then accountInfo().
class CAccountInfoDlg : public QWidget {
    Q_OBJECT
public:
    // Builds the page and fetches the account data once.
    explicit CAccountInfoDlg(AccountSession& session, QWidget* parent = nullptr);

    CStaticEx* AccountLabel() const { return account_; }
    CStaticEx* MobileLabel() const { return mobile_; }
    CStaticEx* BalanceLabel() const { return balance_; }
    CStaticEx* ValidDateLabel() const { return validDate_; }
    CStaticEx* VipLabel() const { return vip_; }
    CStaticEx* DisplayLabel() const { return display_; }
    CColorButton* RechargeButton() const { return recharge_; }
    CColorButton* VipRenewButton() const { return vipRenew_; }
    CColorButton* VipBuyButton() const { return vipBuy_; }
    CColorButton* DisplayRenewButton() const { return displayRenew_; }
    CColorButton* DisplayOpenButton() const { return displayOpen_; }
    QCheckBox* AutoRenewBox() const { return autoRenew_; }
    // A fetch of the account data is out.
    bool Fetching() const { return fetching_; }
    // A purchase, renewal or automatic-renewal switch is out.
    bool Paying() const { return paying_; }

signals:
    // After each successful fetch: whether caller-ID display is active (the dial
    // pad; connect it queued, the page does not wait for it).
    void displayAvailable(bool active);
    // Then the balance in yuan and the VIP flag (the main window's header).
    void accountInfo(float balance, bool vip);
    // Every fetch ends with this, answered (`ok`) or not, after the two above.
    void fetchFinished(bool ok);

public slots:
    // Fetches the account data again (the main window's "刷新", the in-call
    // window after an answered call) off the GUI thread; the page changes when
    // the answer arrives. True when the fetch was started (or will follow the
    // one that is out).
    bool InitData();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    AccountSession& session_;
    void Layout();
    void OnRecharge();
    void OnBuyVip();
    void OnRenewDisplay();
    void OnOpenDisplay();
    void OnAutoRenew(bool checked);
    bool Confirm(const QString& text);
    void PayDisplay(const QString& successText);
    void Pay(std::function<int(ServerRequest&, std::string&)> operation, const QString& successText);
    bool Fetch(std::function<void()> then);
    void Show(const BalanceInfo& info, const DisplayInfo* display);
    void RunAfterFetch();
    void SetFetching(bool fetching);
    void UpdateBusy();
    void Tell(const QString& text);

    CStaticEx* account_ = nullptr;
    CStaticEx* mobile_ = nullptr;
    CStaticEx* balance_ = nullptr;
    CStaticEx* validDate_ = nullptr;
    CStaticEx* vip_ = nullptr;
    CStaticEx* display_ = nullptr;
    CColorButton* recharge_ = nullptr;
    CColorButton* vipRenew_ = nullptr;
    CColorButton* vipBuy_ = nullptr;
    CColorButton* displayRenew_ = nullptr;
    CColorButton* displayOpen_ = nullptr;
    int valueX_ = 0;
    QCheckBox* autoRenew_ = nullptr;
    bool fetching_ = false;
    bool fetchAgain_ = false;
    bool paying_ = false;
    std::vector<std::function<void()>> afterFetch_;
};

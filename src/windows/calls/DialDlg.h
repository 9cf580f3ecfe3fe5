#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <vector>

class AccountRegistration;
class CButtonEdit;
class CColorButton;
class CDialingDlg;
class CDialSearchList;
class CGdipButton;
class CStaticEx;

// The dial pad, the right half of the call page: the number entry, the ten keys
// with local key tones, add-to-contact, backspace, clear, the call button, the
// caller-ID display switch, and PlaceCall, through which every call of the
// program starts. It owns the in-call window of the current or last call.
class CDialDlg : public QWidget {
    Q_OBJECT
public:
    explicit CDialDlg(QWidget* parent = nullptr);
    ~CDialDlg() override;

    // Starts a call to `number` (as the user typed or stored it). While a call is
    // in progress the user is asked first; going on ends that call, which is
    // recorded as every ended call is. 0 when the call was placed; otherwise the
    // reason it was not: -1 for a number that is not dialable or lacks its area
    // code, or when the user kept the call in progress; else the engine's status.
    int PlaceCall(const QString& number);

    // Puts digit `digit` (0..9) into the entry as the key buttons do.
    void InsertDigit(int digit);
    void Backspace();
    void ClearEntry();

    // The entry's real text (empty while the hint shows).
    QString EntryText() const;

    CButtonEdit* Entry() const { return edit_; }
    CColorButton* CallButton() const { return call_; }
    CGdipButton* Key(int digit) const { return keys_[digit]; }
    CGdipButton* AddButton() const { return add_; }
    CGdipButton* BackspaceButton() const { return backspace_; }
    CGdipButton* ClearButton() const { return clear_; }
    CGdipButton* SwitchOffButton() const { return switchOff_; }
    CGdipButton* SwitchOnButton() const { return switchOn_; }
    CDialingDlg* CallWindow() const { return callWindow_.data(); }
    CDialSearchList* SearchList() const { return search_; }
    bool InCall() const { return inCall_; }
    bool DisplayAvailable() const { return displayAvailable_; }
    AccountRegistration* Registration() const { return registration_; }

public slots:
    // _WM_ACCOUNTINFO (2307) from the account page: whether the caller-ID display service is active.
    void SetDisplayAvailable(bool available);
    // _WM_CALLFINISHED (1536) from the in-call window.
    void OnCallFinished(CDialingDlg* window);

signals:
    // Passed on from the in-call window: an answered call ended (the account page reloads).
    void accountInfoRequested();
    // Passed on from the in-call window: the history was written.
    void historyChanged();
    // The add button with a valid number: the add-to-contact dialog opens with it.
    void addToContactRequested(const QString& number);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Layout();
    void UpdateButtons();
    void OnCall();
    void OnAdd();
    void OnSearchChosen(const QString& number);
    bool CheckNumber(const QString& number);
    void ShowMessage(const QString& text);
    bool Confirm(const QString& text);
    void OnSwitchOff();
    void OnSwitchOn();
    void ShowSwitch();
    void Reregister(const std::string& display);
    void DestroyCallWindow();
    void RetireCallWindow();
    bool CallInProgress() const;
    void PlayTone(QChar digit);

    CButtonEdit* edit_;
    CColorButton* call_;
    std::array<CGdipButton*, 10> keys_{};
    CGdipButton* add_;
    CGdipButton* backspace_;
    CGdipButton* clear_;
    CGdipButton* switchOff_;
    CGdipButton* switchOn_;
    CStaticEx* tariff_;
    CDialSearchList* search_;
    QPointer<CDialingDlg> callWindow_;
    // Windows of calls ended for a newer one: kept, hidden, until their end is recorded.
    std::vector<QPointer<CDialingDlg>> retired_;
    AccountRegistration* registration_;
    bool inCall_ = false;
    bool displayAvailable_ = false;
};

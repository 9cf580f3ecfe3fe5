#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <array>
#include <optional>
#include <string>

class AccountSession;
class CButtonEdit;
class CColorButton;
class CGdipButton;
class QRadioButton;
class ServerRequest;

// CDlgEditContact (dialog 161): the edit page of the contact-info container.
// The name, one row per number (a "默认" radio, the number, a delete button), a
// row to add a number, "删除联系人", "完成" and "取消". Nothing is written
// before "完成", which checks and saves the contact on a worker thread; every
// window change that follows happens on the GUI thread, and a page closed
// meanwhile is simply left alone.
class CDlgEditContact : public QWidget {
    Q_OBJECT
public:
    explicit CDlgEditContact(AccountSession& session, QWidget* parent = nullptr);

    // Loads the contact with this id into the page.
    void EditContactInfo(int contactId);

    int ContactId() const { return contactId_; }
    // The numbers as the page holds them (one per shown row, in order).
    QStringList Numbers() const { return numbers_; }
    int DefaultSlot() const { return defaultSlot_; }

    CButtonEdit* NameEdit() const { return name_; }                      // 1259
    QRadioButton* DefaultRadio(int row) const { return radios_[row]; }   // 1335..1339
    CButtonEdit* NumberEdit(int row) const { return fields_[row]; }      // 1174, 1176..1179
    CGdipButton* DeleteButton(int row) const { return deletes_[row]; }   // 1248..1252
    CGdipButton* DeleteContactButton() const { return deleteContact_; }  // 1264
    CColorButton* AddButton() const { return add_; }                     // 1260
    CButtonEdit* NewNumberEdit() const { return newNumber_; }            // 1261
    CColorButton* NewNumberOk() const { return newOk_; }                 // 1262
    CColorButton* NewNumberCancel() const { return newCancel_; }         // 1216
    CColorButton* FinishButton() const { return finish_; }               // 1237
    CColorButton* CancelButton() const { return cancel_; }               // 1265
    // The top of the add row for the numbers now shown.
    int AddRowTop() const;

    void OnDeleteNumber(int row);
    void OnAddNumber();
    void OnNewNumberOk();
    void OnNewNumberCancel();
    void OnFinish();

signals:
    // The container shows the details page loaded with this contact ("取消", or a
    // save).
    void detailsRequested(int contactId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    AccountSession& session_;
    // What "完成" hands to the worker: the fields as shown and the page's state.
    struct SaveJob {
        int contactId = 0;
        std::string name;
        std::string loadedName;
        std::array<std::string, 5> numbers;
        int defaultSlot = 0;
        std::string dbPath;
        std::array<std::string, 5> cities;  // the numbers' locations, looked up before the job
    };
    // How a save ended; carried back to the GUI thread.
    enum class SaveOutcome { Saved, BadNumber, EmptyName, NameTaken, Failed };
    struct SaveResult {
        SaveOutcome outcome;
        int contactId;
        int failedField;
    };

    static std::optional<SaveResult> ThreadProc(const SaveJob& job);
    // On the GUI thread once the worker is done; `page` may be gone by then.
    static void FinishSave(QPointer<CDlgEditContact> page, SaveOutcome outcome, int contactId,
                           int failedField);

    void FillRows();
    void SyncNumbersFromFields();
    void SyncDefaultFromRadios();
    void ShowAddButton();
    void PlaceAddRow();
    void Layout();

    int contactId_ = 0;
    std::string loadedName_;
    std::string defaultNumber_;
    int defaultSlot_ = 0;
    QStringList numbers_;

    CButtonEdit* name_;
    std::array<QRadioButton*, 5> radios_{};
    std::array<CButtonEdit*, 5> fields_{};
    std::array<CGdipButton*, 5> deletes_{};
    CGdipButton* deleteContact_;
    CColorButton* add_;
    CButtonEdit* newNumber_;
    CColorButton* newOk_;
    CColorButton* newCancel_;
    CColorButton* finish_;
    CColorButton* cancel_;
};

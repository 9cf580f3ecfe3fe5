#pragma once

#include <QString>
#include <QWidget>
#include <array>

#include "stores/ContactListRows.h"

class AccountSession;
class CButtonEdit;
class CFlatButton;
class CGdipButton;
class CListCtrlEx;
class CStaticEx;
class QAction;
class QMenu;

// CContactDlg (dialog 148): the contacts page, the left half of the contacts
// tab. It lists the address book in pinyin order (the customer-service contact,
// id 1, always first), with a search box, an A-Z index column, an "添加联系人"
// button and a context menu. Every refill reads the database afresh through a
// short-lived connection; the page keeps nothing but the rows found (ids and
// three texts each, packed), which the list asks for as it draws them.
//
// The contact-info container beside it is reached through the page's own
// signals, which the contacts tab connects:
//   showCustomerServiceRequested()  the customer-service page (OnMenuEdit on id 1)
//   showContactRequested(id)        the details page loaded with that contact (0: empty)
//   addContactRequested()           open the add-contact dialog modally
//   importContactsRequested()       open the import dialog modally ("导入联系人…")
//   exportContactsRequested()       save the address book to a file ("导出联系人…")
// Calls go out through ContactEvents::RequestCall; the page listens to
// ContactEvents' contactAdded, contactChanged and deleteContactRequested.
class CContactDlg : public QWidget {
    Q_OBJECT
public:
    // Commands of the context menu (menu 158).
    enum Command {
        CallCommand = 32788,
        AddCommand = 32790,
        DetailsCommand = 32792,
        DeleteCommand = 32794,
        ImportCommand = 32796,
        ExportCommand = 32797
    };
    // The order of the list: PINYIN as the program runs; BINARY only as a
    // measuring baseline.
    enum class ListOrder { Pinyin, Binary };

    explicit CContactDlg(AccountSession& session, QWidget* parent = nullptr);

    // Refills the list for a search text; the empty text lists everything.
    void SearchContact(const QString& text);
    // Makes the row of contact `contactId` current, selects it and shows it;
    // when there is no such row, only the first row is selected.
    void SelectContact(int contactId);
    // Shows the current row's contact in the info container.
    void OnMenuEdit();
    // Deletes the current row's contact after confirmation.
    void OnMenuDelete();
    // Deletes the contact with this id after confirmation (the edit page's
    // "删除联系人"); its row, when listed, becomes the current one first.
    void DeleteContact(int contactId);
    // Calls the current row's default number.
    void CallContact();
    // Runs a context-menu command as if it had been chosen.
    void OnMenuCommand(int command);

    void SetListOrder(ListOrder order) { order_ = order; }

    int CurrentRow() const { return current_; }
    CListCtrlEx* List() const { return list_; }
    CButtonEdit* SearchBox() const { return search_; }
    CGdipButton* ClearButton() const { return clear_; }
    CStaticEx* NoResultLabel() const { return noResult_; }
    CGdipButton* AddButton() const { return add_; }
    // The index column top to bottom: "*", "A".."Z", "#".
    CFlatButton* IndexButton(int index) const { return index_.at(size_t(index)); }
    CFlatButton* IndexButton(const QString& caption) const;
    static constexpr int kIndexCount = 28;
    QMenu* ContextMenu() const { return menu_; }
    QAction* MenuAction(int command) const;

signals:
    void showCustomerServiceRequested();
    void showContactRequested(int contactId);
    void addContactRequested();
    void importContactsRequested();
    void exportContactsRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    AccountSession& session_;
    void OnSearchChanged(const QString& text);
    void OnIndex(const QString& caption);
    void OnClear();
    void OnRowClicked(int item);
    void OnDialClicked(int item);
    void OnRightClick(int item, const QPoint& globalPos);
    void OnContactAdded();
    void OnContactChanged(int contactId);
    void ShowAll();
    void SetSearchText(const QString& text);
    int RowOfContact(int contactId) const;
    // Asks, then deletes the contact; a failed delete is shown and changes nothing.
    void DeleteConfirmed(int contactId, const QString& name);
    int ContactIdAt(int row) const;
    bool HasRow(int row) const;
    void Layout();

    CButtonEdit* search_;
    CGdipButton* clear_;
    CStaticEx* noResult_;
    CGdipButton* add_;
    std::array<CFlatButton*, kIndexCount> index_{};
    CListCtrlEx* list_;
    ContactListRows rows_;
    QMenu* menu_;
    int current_ = -1;
    bool letterFlag_ = false;
    bool settingText_ = false;
    QString shownText_;         // the search the list shows ("" for everything)
    bool shownLetter_ = false;  // ... an index letter's
    ListOrder order_ = ListOrder::Pinyin;
};

#pragma once

#include <QWidget>

class AccountSession;
class CCustomerInfoDlg;
class CDlgEditContact;
class CDlgShowContactInfo;

// CDlgContactInfo (dialog 159): the right half of the contacts tab. A 115 px
// header picture across the top; below it three pages in the same place,
// exactly one shown: the customer-service page (at start), the details page and
// the edit page.
class CDlgContactInfo : public QWidget {
    Q_OBJECT
public:
    explicit CDlgContactInfo(AccountSession& session, QWidget* parent = nullptr);

    // Customer-service page shown; details and edit pages hidden.
    void ShowCustomerService();
    // Customer-service and edit pages hidden; the details page shown and loaded
    // with ShowContactInfo(contactId) (0: an empty contact).
    void ShowContact(int contactId);
    // Customer-service and details pages hidden; the edit page shown and loaded
    // with EditContactInfo(contactId).
    void EditContact(int contactId);

    CCustomerInfoDlg* CustomerPage() const { return customer_; }
    CDlgShowContactInfo* DetailsPage() const { return details_; }
    CDlgEditContact* EditPage() const { return edit_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    AccountSession& session_;
    CCustomerInfoDlg* customer_;
    CDlgShowContactInfo* details_;
    CDlgEditContact* edit_;
};

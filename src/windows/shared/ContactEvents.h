#pragma once

#include <QObject>
#include <QString>

// ContactEvents: the one place where the windows that change contacts and the
// call history tell the pages that show them, and where every page that starts
// a call hands over its number. Dialogs opened deep inside a page (add contact,
// add to contact, the edit page) emit here; the main window and the pages
// listen. All signals are emitted and delivered on the GUI thread.
class ContactEvents : public QObject {
    Q_OBJECT
public:
    static ContactEvents* Instance();

    // Shorthands for emitting on the instance.
    static void ContactAdded() { emit Instance()->contactAdded(); }
    static void ContactChanged(int contactId) { emit Instance()->contactChanged(contactId); }
    static void DeleteContact(int contactId) { emit Instance()->deleteContactRequested(contactId); }
    static void HistoryChanged() { emit Instance()->historyChanged(); }
    static void HistoryRemoved() { emit Instance()->historyRemoved(); }
    static void RequestCall(const QString& number) { emit Instance()->callRequested(number); }
    static void OpenContact(int contactId) { emit Instance()->openContactRequested(contactId); }
    static void AddToContact(const QString& number) { emit Instance()->addToContactRequested(number); }

signals:
    // _WM_ADDCONTACT (2311): a contact was created; the contacts page lists everything again.
    void contactAdded();
    // _WM_CONTACTCHANGE (2312): contacts changed; `contactId` (0 = none) is the one to show.
    void contactChanged(int contactId);
    // _WM_DELETECONTACT (2313): the edit page asks the contacts page to delete the
    // contact it shows (by id).
    void deleteContactRequested(int contactId);
    // _WM_HISTORYCHANGE (2318): history rows changed; the history page lists everything again.
    void historyChanged();
    // The history page deleted rows or cleared the history (it has listed what is left
    // itself): the dial pad stops suggesting their numbers.
    void historyRemoved();
    // A page wants to call `number`; the main window hands it to the dial pad's PlaceCall.
    void callRequested(const QString& number);
    // The history page's "详细信息": the main window switches to the contacts tab and
    // the contacts page selects the contact (SelectContact).
    void openContactRequested(int contactId);
    // A page wants `number` filed under a contact: the main window opens the
    // add-to-contact dialog modally with it.
    void addToContactRequested(const QString& number);

private:
    explicit ContactEvents(QObject* parent = nullptr) : QObject(parent) {}
};

#pragma once

#include <QWidget>
#include <array>

class AccountSession;
class CColorButton;
class CGdipButton;
class CStaticEx;

// CDlgShowContactInfo (dialog 160): the details page of the contact-info
// container. The contact's name and one row per number slot (number, location,
// call button); slot 1 always shows, slots 2-5 only when they hold a number.
// A call button hands its row's number to the dial pad
// (ContactEvents::RequestCall); "编辑联系人" asks the container for the edit
// page.
class CDlgShowContactInfo : public QWidget {
    Q_OBJECT
public:
    explicit CDlgShowContactInfo(AccountSession& session, QWidget* parent = nullptr);

    // Loads the contact with this id (an id without a row shows empty texts and
    // no "编辑联系人").
    void ShowContactInfo(int contactId);
    int ContactId() const { return contactId_; }

    CStaticEx* NameLabel() const { return name_; }
    CStaticEx* NumberLabel(int slot) const { return numbers_[slot]; }  // slot 0..4 (1238..1242)
    CStaticEx* CityLabel(int slot) const { return cities_[slot]; }     // 1243..1247
    CGdipButton* CallButton(int slot) const { return calls_[slot]; }   // 1253..1257
    CColorButton* EditButton() const { return edit_; }                 // 1236
    // How many separator lines the page draws (the numbers shown plus one).
    int SeparatorCount() const { return shownNumbers_ + 1; }

signals:
    // "编辑联系人": the container shows the edit page loaded with this contact.
    void editRequested(int contactId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    AccountSession& session_;
    void Layout();
    void ShowRow(int slot, bool shown);

    int contactId_ = 0;
    int shownNumbers_ = 1;
    CStaticEx* name_;
    std::array<CStaticEx*, 5> numbers_{};
    std::array<CStaticEx*, 5> cities_{};
    std::array<CGdipButton*, 5> calls_{};
    CColorButton* edit_;
};

/*
 * Builds the popup that files one number under a contact. A pair of radios chooses between typing
 * a new name and picking a row from a list of existing contact names, and UpdateChoice enables
 * only the chosen side. FillDataToList fills that list from ContactStore; when the list is empty,
 * it locks the popup to the new-contact side. On confirm, Save takes a name from whichever side is
 * checked. ContactInput::LocateThen then looks up the number's city, and its callback writes the
 * database, posts the change events and accepts the dialog.
 */
#include "contacts/AddToContact.h"

#include <QButtonGroup>
#include <QMetaObject>
#include <QRadioButton>

#include "app/AccountSession.h"
#include "app/ErrorLog.h"
#include "contacts/ContactInput.h"
#include "controls/ButtonEdit.h"
#include "controls/ColorButton.h"
#include "controls/ListCtrlEx.h"
#include "controls/Skin.h"
#include "controls/StaticEx.h"
#include "shared/AccountForm.h"
#include "shared/ContactEvents.h"
#include "stores/ContactStore.h"

namespace {

const char kModule[] = "AddToContact";
constexpr int kWidth = 360;
constexpr int kHeight = 430;

}  // namespace

// The number is kept as a std::string; it appears in the title and is the number that Save files.
CAddToContact::CAddToContact(AccountSession& session, const QString& number, QWidget* parent)
    : CSkinPopup(QStringLiteral("添加") + number + QStringLiteral("到联系人"), kWidth, kHeight, parent),
      session_(session),
      number_(number.toStdString()) {
    TitleLabel()->setGeometry(10, 3, kWidth - 50, 24);

    newRadio_ = new QRadioButton(QStringLiteral("新建联系人"), this);
    existingRadio_ = new QRadioButton(QStringLiteral("现有联系人"), this);
    // The group makes the two radios exclusive, so checking one unchecks the other.
    auto* group = new QButtonGroup(this);
    group->addButton(newRadio_);
    group->addButton(existingRadio_);
    for (QRadioButton* radio : {newRadio_, existingRadio_}) radio->setFont(Skin::Font(14));
    newRadio_->setGeometry(30, 45, 200, 24);

    name_ = new CButtonEdit(this);
    name_->SetHint(QStringLiteral("联系人名称"));
    name_->SetHintColor(QColor(0xAC, 0xAC, 0xAC));
    name_->SetBorderColor(QColor(0xAC, 0xAC, 0xAC));
    name_->SetEditFont(14);
    name_->SetMargins(4, 4);
    ContactInput::LimitGbkBytes(name_, 20);
    name_->setGeometry(50, 75, kWidth - 80, 30);
    nameError_ = new CStaticEx(QString(), this);
    nameError_->SetTextColor(QColor(255, 0, 0));
    nameError_->SetTextFont(12);
    nameError_->setGeometry(50, 107, kWidth - 80, 18);

    existingRadio_->setGeometry(30, 130, 200, 24);
    list_ = new CListCtrlEx(this);
    list_->InsertColumn(0, QStringLiteral("姓名"), Qt::AlignLeft, kWidth - 82);
    list_->SetRowHeight(30);
    list_->SetColumnFontHeight(0, 14);
    list_->SetHotBkColor(QColor(0xF2, 0xF0, 0xF3));
    list_->SetSelectedBkColor(QColor(0xDD, 0xC8, 0xE0));
    list_->setGeometry(50, 160, kWidth - 80, 190);

    ok_ = AccountForm::MakeButton(this, QStringLiteral("确定"), 16);
    cancel_ = AccountForm::MakeWhiteButton(this, QStringLiteral("取消"), 16);
    ok_->setGeometry(kWidth / 2 - 110, kHeight - 55, 100, 35);
    cancel_->setGeometry(kWidth / 2 + 10, kHeight - 55, 100, 35);

    // Only the new-contact radio is connected: in an exclusive group its toggled signal fires
    // whichever radio the user checks.
    connect(newRadio_, &QRadioButton::toggled, this, &CAddToContact::UpdateChoice);
    connect(ok_, &QAbstractButton::clicked, this, &CAddToContact::OnBnClickedOk);
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);

    // The popup opens on the new-contact side, with the name field enabled and the list disabled.
    // FillDataToList runs last so that its empty-list lock wins over this.
    newRadio_->setChecked(true);
    UpdateChoice();
    FillDataToList();
}

void CAddToContact::UpdateChoice() {
    const bool creating = newRadio_->isChecked();
    name_->setEnabled(creating);
    list_->setEnabled(!creating);
}

void CAddToContact::FillDataToList() {
    try {
        // Old rows are removed first, so a repeated call lists each name once.
        list_->DeleteAllItems();
        std::vector<std::string> names;
        ContactStore(session_.contactDb(), kModule).Names(names);
        int rows = 0;
        for (const std::string& name : names) list_->InsertItem(rows++, QString::fromStdString(name));
        // With no contact names the existing-contact side has nothing to pick, so the new side is
        // forced on and the other radio and the list are disabled.
        if (rows == 0) {
            newRadio_->setChecked(true);
            name_->setEnabled(true);
            existingRadio_->setEnabled(false);
            list_->setEnabled(false);
        }
    } catch (...) {
        QUELMI_LOG(kModule, "FillDataToList function exception");
    }
}

void CAddToContact::OnBnClickedOk() {
    // Exceptions thrown while Save runs are logged and dropped; the popup stays open.
    try {
        Save();
    } catch (...) {
        QUELMI_LOG(kModule, "OnBnClickedOk function exception");
    }
}

void CAddToContact::Save() {
    std::string name;
    if (newRadio_->isChecked()) {
        nameError_->setText(QString());
        name = ContactInput::FieldText(name_);
        // An empty name shows the error and stops before any lookup or database write.
        if (name.empty()) {
            nameError_->setText(QStringLiteral("请输入联系人名称"));
            return;
        }
    } else {
        const int selected = list_->GetSelectedItem();
        // With no row selected nothing happens and no message is shown; the dialog stays open.
        if (selected < 0) return;
        // The chosen row's name, not an id, goes into the callback, which looks it up again.
        name = list_->GetItemText(selected, 0).toStdString();
    }

    // A mobile number's location comes off the GUI thread; the save follows it.
    ContactInput::LocateThen(
        session_.services().serverRequest(), this, ok_, {number_},
        [this, name](const std::vector<std::string>& cities) {
            // Only one number was passed, so only cities[0] is read.
            const std::string& city = cities[0];
            const ContactStore store(session_.contactDb());
            const int id = store.FindByName(name);
            // Id 0 means no contact has this name. That includes a listed contact deleted before
            // the callback ran, which is then created afresh with the number in its first slot.
            if (id == 0) {
                ContactNumbers record;
                record.phones[0] = number_;
                record.cities[0] = city;
                if (store.Add(name, record) == 0) {
                    ContactInput::SaveFailed(this);
                    return;  // nothing written, the dialog stays open with what was chosen
                }
                ContactEvents::ContactAdded();
            } else {
                // Also a typed name that an existing contact has: the number joins that
                // contact.
                if (!store.AddNumber(id, name, number_, city)) {
                    ContactInput::SaveFailed(this);
                    return;
                }
                ContactEvents::ContactChanged(id);  // the pages show its new numbers
            }
            // Posted to the event loop, so HistoryChanged runs after this callback and accept()
            // have returned.
            QMetaObject::invokeMethod(ContactEvents::Instance(), &ContactEvents::HistoryChanged,
                                      Qt::QueuedConnection);
            accept();
        });
}

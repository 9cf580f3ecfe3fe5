/*
 * Builds the add-contact popup: a name field and five number fields, each with a red error label
 * under it, plus a confirm and a cancel button. On confirm, Save checks the fields from top to
 * bottom and stops at the first bad one, showing its message and giving it focus. Only when every
 * field passes does it hand all five numbers to ContactInput::LocateThen. The callback then does
 * the database write: it either inserts a new contact or, if the user agrees, replaces the numbers
 * of the contact with the same name. Finally it posts the change events and accepts the dialog.
 */
#include "contacts/AddContactDlg.h"

#include <QMetaObject>

#include "app/AccountSession.h"
#include "app/ErrorLog.h"
#include "contacts/ContactInput.h"
#include "controls/ButtonEdit.h"
#include "controls/ColorButton.h"
#include "controls/StaticEx.h"
#include "shared/AccountForm.h"
#include "shared/ContactEvents.h"
#include "stores/ContactStore.h"

namespace {

const char kModule[] = "AddContactDlg";
constexpr int kWidth = 360;
constexpr int kHeight = 440;
constexpr int kFieldLeft = 30;
constexpr int kFieldTop = 48;
// Distance between field tops: a 30 px field, a 2 px gap, an 18 px error label, and 5 px to spare.
constexpr int kFieldPitch = 55;
constexpr int kFieldHeight = 30;
const QColor kHintGrey(0xAC, 0xAC, 0xAC);

// Builds one input in the shared grey-hint style; the caller sets its geometry and any input
// limits.
CButtonEdit* MakeField(const QString& hint, QWidget* parent) {
    auto* edit = new CButtonEdit(parent);
    edit->SetHint(hint);
    edit->SetHintColor(kHintGrey);
    edit->SetBorderColor(QColor(0xAC, 0xAC, 0xAC));
    edit->SetEditFont(14);
    edit->SetMargins(4, 4);
    return edit;
}

CStaticEx* MakeError(QWidget* parent) {
    auto* label = new CStaticEx(QString(), parent);
    label->SetTextColor(QColor(255, 0, 0));
    label->SetTextFont(12);
    return label;
}

}  // namespace

CAddContactDlg::CAddContactDlg(AccountSession& session, QWidget* parent)
    : CSkinPopup(QStringLiteral("添加联系人"), kWidth, kHeight, parent), session_(session) {
    // Fields span the popup less a 30 px margin on each side: 360 − 60 = 300 px.
    const int fieldWidth = kWidth - 2 * kFieldLeft;
    name_ = MakeField(QStringLiteral("联系人名称"), this);
    ContactInput::LimitGbkBytes(name_, 20);
    name_->setGeometry(kFieldLeft, kFieldTop, fieldWidth, kFieldHeight);
    nameError_ = MakeError(this);
    nameError_->setGeometry(kFieldLeft, kFieldTop + kFieldHeight + 2, fieldWidth, 18);
    for (int i = 0; i < 5; ++i) {
        // Number field i sits one pitch below the one before it: i = 0 starts at y 103 and i = 4
        // at y 323, each with its error label 32 px below the field's top.
        const int top = kFieldTop + (i + 1) * kFieldPitch;
        numbers_[i] = MakeField(QStringLiteral("手机号或加区号的固话号码"), this);
        numbers_[i]->SetDigitsOnly(true);
        numbers_[i]->SetLimitText(15);
        numbers_[i]->setGeometry(kFieldLeft, top, fieldWidth, kFieldHeight);
        numberErrors_[i] = MakeError(this);
        numberErrors_[i]->setGeometry(kFieldLeft, top + kFieldHeight + 2, fieldWidth, 18);
    }

    ok_ = AccountForm::MakeButton(this, QStringLiteral("确定"), 16);
    cancel_ = AccountForm::MakeWhiteButton(this, QStringLiteral("取消"), 16);
    // The two 100 px buttons sit 20 px apart around the centre: OK from x 70 and Cancel from x
    // 190, both 55 px above the bottom edge.
    ok_->setGeometry(kWidth / 2 - 110, kHeight - 55, 100, 35);
    cancel_->setGeometry(kWidth / 2 + 10, kHeight - 55, 100, 35);
    connect(ok_, &QAbstractButton::clicked, this, &CAddContactDlg::OnBnClickedOk);
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
}

void CAddContactDlg::OnBnClickedOk() {
    // Exceptions thrown while Save itself runs are logged and dropped, and the dialog stays open.
    try {
        Save();
    } catch (...) {
        QUELMI_LOG(kModule, "OnBnClickedOk function exception");
    }
}

void CAddContactDlg::Save() {
    // Every error label is cleared first, so only the field that fails this pass shows a message.
    nameError_->setText(QString());
    for (CStaticEx* label : numberErrors_) label->setText(QString());

    const std::string name = ContactInput::FieldText(name_);
    if (name.empty()) {
        nameError_->setText(QStringLiteral("请输入联系人"));
        name_->setFocus();
        return;
    }
    ContactNumbers record;
    for (int i = 0; i < 5; ++i) {
        // A field still showing its hint counts as empty.
        const std::string number = ContactInput::FieldText(numbers_[i]);
        // Only the first number is required; fields 1..4 may stay empty, but any that holds text
        // must pass IsAddDialogNumber.
        if (i == 0 && number.empty()) {
            numberErrors_[0]->setText(QStringLiteral("请输入号码"));
            numbers_[0]->setFocus();
            return;
        }
        if (!number.empty() && !ContactInput::IsAddDialogNumber(number)) {
            numberErrors_[i]->setText(QStringLiteral("号码格式不正确"));
            numbers_[i]->setFocus();
            return;
        }
        // Empty numbers keep their slot, so phones stays in field order and lines up with the
        // cities filled in by index later.
        record.phones[i] = number;
    }

    // The locations of mobile numbers come off the GUI thread; the save follows them.
    const std::vector<std::string> phones(record.phones.begin(), record.phones.end());
    ContactInput::LocateThen(
        session_.services().serverRequest(), this, ok_, phones,
        [this, name, record](const std::vector<std::string>& cities) mutable {
            // The lambda is mutable because it fills the cities of its own copy of record; it
            // reads cities at 0..4, one entry for each phone passed in.
            for (int i = 0; i < 5; ++i) record.cities[i] = cities[i];
            const ContactStore store(session_.contactDb());
            const int id = store.FindByName(name);
            // A non-zero id means a contact with exactly this name exists; its numbers are
            // replaced rather than a second contact being added.
            if (id != 0) {
                if (!ContactInput::Ask(this, QStringLiteral("提示"),
                                       QStringLiteral("该联系人已经存在，确定要覆盖原联系人吗？"))) {
                    return;  // nothing written, the dialog stays open
                }
                if (!store.ReplaceNumbers(id, name, record)) {
                    ContactInput::SaveFailed(this);
                    return;  // nothing written, the dialog stays open with what was typed
                }
                ContactEvents::ContactChanged(id);  // the pages show its new numbers
            } else {
                if (store.Add(name, record) == 0) {
                    ContactInput::SaveFailed(this);
                    return;
                }
                ContactEvents::ContactAdded();
            }
            // Queued, so HistoryChanged runs from the event loop after this callback and accept()
            // have returned, not inside them.
            QMetaObject::invokeMethod(ContactEvents::Instance(), &ContactEvents::HistoryChanged,
                                      Qt::QueuedConnection);
            accept();
        });
}

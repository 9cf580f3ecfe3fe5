/*
 * Edits one contact: a name field, up to five number rows (each with a default radio and a delete
 * button), and an add-number row that moves below the last shown number. numbers_ and defaultSlot_
 * model the rows. Every change first copies the fields and radios back into them, then FillRows
 * redraws the rows from them. Saving snapshots the fields, looks up locations through
 * ContactInput::LocateThen, then checks and writes the contact on a TaskRunner worker; FinishSave
 * reports the outcome on the GUI thread. Cancel and a successful save both ask the host for the
 * details page through detailsRequested.
 */
#include "contacts/DlgEditContact.h"

#include <QApplication>
#include <QButtonGroup>
#include <QMetaObject>
#include <QPainter>
#include <QRadioButton>

#include "app/AccountSession.h"
#include "app/ErrorLog.h"
#include "contacts/ContactInput.h"
#include "controls/ButtonEdit.h"
#include "controls/ColorButton.h"
#include "controls/GdipButton.h"
#include "controls/Skin.h"
#include "service/ServerRequest.h"
#include "shared/AccountForm.h"
#include "shared/ContactEvents.h"
#include "stores/ContactStore.h"
#include "tasks/TaskRunner.h"
#include "telephony/NumberRules.h"

namespace {

const char kModule[] = "DlgEditContact";
constexpr int kDeleteImage = 236;
constexpr int kRowTop = 80;
constexpr int kRowPitch = 60;
constexpr int kRowHeight = 32;

bool IsDialable(const std::string& number) {
    return IsMobileNumber(number) || IsLandlineNumber(number);
}

CButtonEdit* MakeField(QWidget* parent) {
    auto* edit = new CButtonEdit(parent);
    edit->SetBorderColor(QColor(0xAC, 0xAC, 0xAC));
    edit->SetEditFont(15);
    edit->SetMargins(4, 4);
    return edit;
}

}  // namespace

CDlgEditContact::CDlgEditContact(AccountSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
    name_ = MakeField(this);
    name_->SetEditFont(18);

    auto* group = new QButtonGroup(this);
    for (int row = 0; row < 5; ++row) {
        radios_[row] = new QRadioButton(QStringLiteral("默认"), this);
        radios_[row]->setFont(Skin::Font(14));
        group->addButton(radios_[row], row);
        fields_[row] = MakeField(this);
        deletes_[row] = new CGdipButton(this);
        deletes_[row]->SetImage(kDeleteImage);
        deletes_[row]->SetToolTipText(QStringLiteral("删除号码"));
        connect(deletes_[row], &QAbstractButton::clicked, this, [this, row] { OnDeleteNumber(row); });
    }
    deleteContact_ = new CGdipButton(this);
    deleteContact_->SetImage(kDeleteImage);
    deleteContact_->SetToolTipText(QStringLiteral("删除联系人"));

    add_ = AccountForm::MakeWhiteButton(this, QStringLiteral("添加新号码..."), 14);
    newNumber_ = MakeField(this);
    newOk_ = AccountForm::MakeButton(this, QStringLiteral("确定"), 14);
    newCancel_ = AccountForm::MakeWhiteButton(this, QStringLiteral("取消"), 14);
    finish_ = AccountForm::MakeButton(this, QStringLiteral("完成"), 16);
    cancel_ = AccountForm::MakeWhiteButton(this, QStringLiteral("取消"), 16);

    // The contact this page shows, by id: the contacts list may have been
    // refilled (an add, a search) since the page was loaded.
    connect(deleteContact_, &QAbstractButton::clicked, this, [this] {
        // The id is copied at click time. The delete then runs from the event loop after this
        // click handler has returned.
        const int contactId = contactId_;
        QMetaObject::invokeMethod(
            ContactEvents::Instance(), [contactId] { ContactEvents::DeleteContact(contactId); },
            Qt::QueuedConnection);
    });
    connect(add_, &QAbstractButton::clicked, this, &CDlgEditContact::OnAddNumber);
    connect(newOk_, &QAbstractButton::clicked, this, &CDlgEditContact::OnNewNumberOk);
    connect(newNumber_, &QLineEdit::returnPressed, this, &CDlgEditContact::OnNewNumberOk);
    connect(newCancel_, &QAbstractButton::clicked, this, &CDlgEditContact::OnNewNumberCancel);
    connect(finish_, &QAbstractButton::clicked, this, &CDlgEditContact::OnFinish);
    // Cancel writes nothing. CDlgContactInfo answers detailsRequested by showing the details page
    // for this contact.
    connect(cancel_, &QAbstractButton::clicked, this, [this] { emit detailsRequested(contactId_); });

    resize(434, 455);
    // With numbers_ still empty, FillRows hides all five rows until EditContactInfo loads a
    // contact.
    FillRows();
    ShowAddButton();
}

int CDlgEditContact::AddRowTop() const {
    const int count = qMax(1, static_cast<int>(numbers_.size()));
    // The add row sits 50 px below the top of the last number row: one number gives 130 and five
    // give 370. With no numbers it still takes the first position.
    return 130 + kRowPitch * (count - 1);
}

void CDlgEditContact::EditContactInfo(int contactId) {
    contactId_ = contactId;
    numbers_.clear();
    defaultSlot_ = 0;
    ShowAddButton();

    const ContactStore store(session_.contactDb());
    // A contact that cannot be loaded shows as an empty name with one empty number row.
    const ContactRecord record = store.Load(contactId).value_or(ContactRecord{});
    loadedName_ = record.name;
    name_->setText(QString::fromStdString(loadedName_));
    // Only row 0's delete button is touched here; it is disabled when the store counts one phone
    // under this name.
    deletes_[0]->setEnabled(store.PhoneCount(loadedName_) != 1);

    defaultNumber_ = record.defaultPhone;
    for (int slot = 0; slot < 5; ++slot) {
        const std::string& number = record.numbers.phones[size_t(slot)];
        // Slot 0 is kept even when empty, so numbers_ holds at least one row after a load.
        // Example: phones A, empty, B, empty, empty with default B give numbers_ A, B and
        // defaultSlot_ 1. When the default number appears twice, its first row gets the radio.
        if (slot > 0 && number.empty()) continue;
        // The rows close up over empty record, so that a number added later never
        // lands on a row already in use; the default follows its number.
        if (number == defaultNumber_ && !numbers_.contains(QString::fromStdString(number)))
            defaultSlot_ = static_cast<int>(numbers_.size());
        // Appending after the default test means numbers_.size() there equals the row this number
        // takes.
        numbers_.append(QString::fromStdString(number));
    }
    FillRows();
    PlaceAddRow();
}

void CDlgEditContact::FillRows() {
    for (int row = 0; row < 5; ++row) {
        const bool shown = row < numbers_.size();
        radios_[row]->setVisible(shown);
        fields_[row]->setVisible(shown);
        deletes_[row]->setVisible(shown);
        // Hidden rows are emptied, so OnFinish, which reads all five fields, gets empty strings
        // for them.
        fields_[row]->setText(shown ? numbers_[row] : QString());
    }
    if (defaultSlot_ >= numbers_.size()) defaultSlot_ = 0;
    QButtonGroup* group = radios_[0]->group();
    // An exclusive group will not uncheck its checked button, so exclusivity is dropped while
    // every radio is cleared.
    group->setExclusive(false);
    for (QRadioButton* radio : radios_) radio->setChecked(false);
    group->setExclusive(true);
    // An empty numbers_ leaves every radio unchecked.
    if (!numbers_.isEmpty()) radios_[defaultSlot_]->setChecked(true);
}

void CDlgEditContact::SyncNumbersFromFields() {
    // Copies typed edits back before numbers_ is reshaped, so FillRows does not overwrite them
    // with older values.
    for (int row = 0; row < numbers_.size(); ++row) numbers_[row] = fields_[row]->text();
}

void CDlgEditContact::SyncDefaultFromRadios() {
    for (int row = 0; row < 5; ++row) {
        // With no radio checked, defaultSlot_ keeps its value.
        if (radios_[row]->isChecked()) defaultSlot_ = row;
    }
}

void CDlgEditContact::ShowAddButton() {
    add_->show();
    newNumber_->hide();
    newNumber_->setText(QString());
    newOk_->hide();
    newCancel_->hide();
}

void CDlgEditContact::OnDeleteNumber(int row) {
    // This is tested before the row index, so a lone number is never removed, whatever row was
    // asked for.
    if (numbers_.size() <= 1) {
        ContactInput::Notice(this, QStringLiteral("删除号码"), QStringLiteral("当前只有一个号码，不能删除"));
        return;
    }
    if (row < 0 || row >= numbers_.size()) return;
    SyncNumbersFromFields();
    SyncDefaultFromRadios();
    numbers_.removeAt(row);
    // The default stays on its number; when the default itself goes, the first
    // remaining number becomes the default.
    if (row == defaultSlot_)
        defaultSlot_ = 0;
    else if (row < defaultSlot_)
        --defaultSlot_;
    // Example: numbers A, B, C with C the default (slot 2); deleting row 0 leaves B, C with
    // defaultSlot_ 1, still on C.
    FillRows();
    // Row 0's delete button follows the count of numbers now shown.
    deletes_[0]->setEnabled(numbers_.size() > 1);
    PlaceAddRow();
}

void CDlgEditContact::OnAddNumber() {
    // Five rows is the limit, and OnNewNumberOk repeats this check.
    if (numbers_.size() >= 5) {
        ContactInput::Notice(this, QStringLiteral("提示"), QStringLiteral("号码数已达上限，不能再添加"));
        return;
    }
    add_->hide();
    newNumber_->setText(QString());
    newNumber_->show();
    newOk_->show();
    newCancel_->show();
    newNumber_->setFocus();
}

void CDlgEditContact::OnNewNumberOk() {
    // The text is checked as typed, before the five-row limit. A failed check keeps the entry row
    // open with its text.
    const std::string number = newNumber_->text().toStdString();
    if (!IsDialable(number)) {
        ContactInput::Notice(this, QStringLiteral("提示"), QStringLiteral("号码格式不正确"));
        newNumber_->setFocus();
        return;
    }
    if (numbers_.size() >= 5) return;
    SyncNumbersFromFields();
    SyncDefaultFromRadios();
    numbers_.append(QString::fromStdString(number));
    FillRows();
    // Two or more numbers now exist, so row 0 can be deleted.
    deletes_[0]->setEnabled(true);
    ShowAddButton();
    PlaceAddRow();
}

void CDlgEditContact::OnNewNumberCancel() {
    ShowAddButton();
}

void CDlgEditContact::OnFinish() {
    SyncDefaultFromRadios();
    SaveJob job;
    job.contactId = contactId_;
    job.name = name_->text().toStdString();
    job.loadedName = loadedName_;
    // The name is sent untrimmed. ThreadProc trims it and runs every check, so nothing is
    // validated on the GUI thread.
    for (int row = 0; row < 5; ++row) job.numbers[row] = fields_[row]->text().toStdString();
    job.defaultSlot = defaultSlot_;
    job.dbPath = session_.contactDb().GetPath();
    // The locations come first, mobile numbers' off the GUI thread; the save job that
    // follows does local work only, so quitting never waits for the location service.
    const std::vector<std::string> numbers(job.numbers.begin(), job.numbers.end());
    // A page closed meanwhile still has its contact saved.
    QPointer<CDlgEditContact> page(this);
    // finish_ stays disabled while mobile look-ups run. The callback is tied to
    // ContactEvents::Instance() rather than to this page.
    ContactInput::LocateThen(
        session_.services().serverRequest(), this, finish_, numbers,
        [page, job](const std::vector<std::string>& cities) mutable {
            // cities has one entry per number (five here), because LocateThen sizes it from
            // numbers.
            for (int row = 0; row < 5; ++row) job.cities[row] = cities[row];
            // Exit waits for a save that has begun: it is a write.
            TaskRunner::Options options;
            options.atExit = TaskRunner::AtExit::Finish;
            options.module = kModule;
            // qApp owns the task, so it does not depend on the page's lifetime; page is only
            // passed on to FinishSave.
            TaskRunner::Run<std::optional<SaveResult>>(
                qApp, [job] { return ThreadProc(job); },
                [page](const std::optional<SaveResult>& result) {
                    if (result) FinishSave(page, result->outcome, result->contactId, result->failedField);
                },
                options);
        },
        ContactEvents::Instance());
}

// Runs on the worker: reads only its own copy of the page's state; its outcome
// reaches the windows on the GUI thread (none when an exception was logged).
std::optional<CDlgEditContact::SaveResult> CDlgEditContact::ThreadProc(const SaveJob& job) {
    auto finish = [](SaveOutcome outcome, int contactId, int failedField) {
        return std::optional<SaveResult>(SaveResult{outcome, contactId, failedField});
    };
    try {
        for (int row = 0; row < 5; ++row) {
            const std::string& number = job.numbers[row];
            // Row 0 must be dialable even when empty; other rows are checked only when filled.
            // Numbers are checked before the name, so a form with both faults reports the number
            // first.
            if ((row == 0 || !number.empty()) && !IsDialable(number)) {
                return finish(SaveOutcome::BadNumber, job.contactId, row);
            }
        }
        const std::string name = TrimBlanks(job.name);
        if (name.empty()) {
            return finish(SaveOutcome::EmptyName, job.contactId, -1);
        }

        const ContactStore store(job.dbPath, kModule);
        // A positive id means the name exists, but keeping the loaded name is allowed. Example:
        // renaming a contact to its own name passes, while renaming it to another contact's name
        // fails.
        if (store.FindByName(name) > 0 && name != job.loadedName) {
            return finish(SaveOutcome::NameTaken, job.contactId, -1);
        }

        ContactNumbers record;
        for (int row = 0; row < 5; ++row) {
            record.phones[row] = job.numbers[row];
            // A city is stored only beside a non-empty number.
            if (!record.phones[row].empty()) record.cities[row] = job.cities[row];
        }
        if (!store.Update(job.contactId, name, record, job.defaultSlot)) {
            return finish(SaveOutcome::Failed, job.contactId, -1);
        }
        return finish(SaveOutcome::Saved, job.contactId, -1);
    } catch (...) {
        QUELMI_LOG(kModule, "ThreadProc exception");
    }
    // This is reached only after an exception, and the caller then shows nothing.
    return std::nullopt;
}

void CDlgEditContact::FinishSave(QPointer<CDlgEditContact> page, SaveOutcome outcome, int contactId,
                                 int failedField) {
    // A save is announced even when the page is gone. HistoryChanged is queued on ContactEvents
    // and ContactChanged is called directly; only the switch to the details page needs the page.
    if (outcome == SaveOutcome::Saved) {
        QMetaObject::invokeMethod(ContactEvents::Instance(), &ContactEvents::HistoryChanged,
                                  Qt::QueuedConnection);
        if (page) emit page->detailsRequested(contactId);
        ContactEvents::ContactChanged(contactId);
        return;
    }
    if (!page) return;  // the page was closed while checking: nothing to show
    switch (outcome) {
        case SaveOutcome::BadNumber:
            ContactInput::Notice(page, QStringLiteral("提示"), QStringLiteral("号码格式不正确"));
            // The failing row's field takes focus so the user can correct it.
            if (page && failedField >= 0) page->fields_[failedField]->setFocus();
            break;
        case SaveOutcome::EmptyName:
            ContactInput::Notice(page, QStringLiteral("提示"), QStringLiteral("联系人名称不能为空"));
            break;
        case SaveOutcome::NameTaken:
            ContactInput::Notice(page, QStringLiteral("提示"), QStringLiteral("该联系人已存在，请从新输入"));
            if (page) page->name_->setFocus();
            break;
        case SaveOutcome::Failed:
            ContactInput::SaveFailed(page);  // the page keeps what was typed
            break;
        default:
            break;
    }
}

void CDlgEditContact::PlaceAddRow() {
    const int top = AddRowTop();
    const int w = width();
    add_->setGeometry(95, top, 150, kRowHeight);
    // Example at width 434: the entry field spans 95 to 264, the OK button 269 to 339, and the
    // cancel button 344 to 414.
    newNumber_->setGeometry(95, top, w - 95 - 170, kRowHeight);
    newOk_->setGeometry(w - 165, top, 70, kRowHeight);
    newCancel_->setGeometry(w - 90, top, 70, kRowHeight);
}

void CDlgEditContact::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}

void CDlgEditContact::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void CDlgEditContact::Layout() {
    const int w = width();
    // The name field and the contact delete button share the top line. The delete button lines up
    // with the per-row delete buttons at w - 57.
    name_->setGeometry(25, 22, w - 110, 34);
    deleteContact_->setGeometry(w - 57, 23, 32, 32);
    for (int row = 0; row < 5; ++row) {
        const int top = kRowTop + row * kRowPitch;
        radios_[row]->setGeometry(25, top, 65, kRowHeight);
        fields_[row]->setGeometry(95, top, w - 95 - 70, kRowHeight);
        deletes_[row]->setGeometry(w - 57, top, 32, 32);
    }
    // The add row depends on both the width and the number count, so it is placed here as well as
    // after each change of numbers_.
    PlaceAddRow();
    // The two bottom buttons are 120 px wide, 20 px apart, centred, and 50 px above the bottom
    // edge.
    finish_->setGeometry(w / 2 - 130, height() - 50, 120, 36);
    cancel_->setGeometry(w / 2 + 10, height() - 50, 120, 36);
}

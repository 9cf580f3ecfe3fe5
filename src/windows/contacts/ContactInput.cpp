/*
 * Shared helpers for the contact dialogs: number and field checks, a GBK byte cap on an edit,
 * location look-ups, and modal message boxes. LocateThen is the only asynchronous piece. It calls
 * its callback at once when no number needs the service or the task cannot start, and otherwise
 * when the background task answers. Every message helper goes through RunBox, which creates, runs
 * and deletes one CDlgMessage per call.
 */
#include "contacts/ContactInput.h"

#include <QPointer>

#include "app/Gbk.h"
#include "controls/ButtonEdit.h"
#include "controls/DlgMessage.h"
#include "service/ServerRequest.h"
#include "service/ServiceTask.h"
#include "telephony/NumberRules.h"

namespace ContactInput {

// Examples: "13912345678" passes the mobile test; "0101234567" fails (10 characters);
// "00123456789" fails on its second character.
bool IsAddDialogNumber(const std::string& number) {
    if (number.size() == 11 && number[0] == '1' && number[1] >= '3' && number[1] <= '8') return true;
    return (number.size() == 11 || number.size() == 12) && number[0] == '0' && number[1] != '0';
}

std::string FieldText(const CButtonEdit* edit) {
    if (edit->IsHintShown()) return {};
    const QString text = edit->text();
    // The hint is compared both before and after trimming, so the hint text with blanks around it
    // also counts as empty.
    if (!edit->Hint().isEmpty() && text == edit->Hint()) return {};
    const std::string trimmed = TrimBlanks(text.toStdString());
    if (!edit->Hint().isEmpty() && trimmed == edit->Hint().toStdString()) return {};
    return trimmed;
}

bool LocateThen(ServerRequest* service, QWidget* window, QWidget* button,
                const std::vector<std::string>& numbers,
                std::function<void(const std::vector<std::string>& cities)> then, QObject* receiver) {
    std::vector<std::string> cities(numbers.size());
    std::vector<size_t> remote;
    for (size_t i = 0; i < numbers.size(); ++i) {
        // Skipped entries keep an empty city. With a null service every entry is skipped, so
        // remote stays empty and *service below is never reached.
        if (numbers[i].empty() || service == nullptr) continue;
        if (ServerRequest::LocatesByService(numbers[i])) {
            remote.push_back(i);
        } else {
            LocationInfo info;  // the area-code table: no network
            service->GetLocating(numbers[i], info);
            cities[i] = info.city;
        }
    }
    if (remote.empty()) {
        then(cities);
        return true;
    }
    // QPointers let a window or button that is destroyed before the look-ups answer simply be
    // skipped.
    const auto setBusy = [window = QPointer<QWidget>(window), button = QPointer<QWidget>(button)](bool busy) {
        if (button) button->setEnabled(!busy);
        if (!window) return;
        if (busy)
            window->setCursor(Qt::BusyCursor);
        else
            window->unsetCursor();
    };
    const bool started = ServiceTask::Run<std::vector<std::string>>(
        receiver != nullptr ? receiver : window, *service,
        [numbers, remote, cities](ServerRequest& request) {
            std::vector<std::string> found = cities;
            for (size_t i : remote) {
                LocationInfo info;
                request.GetLocating(numbers[i], info);
                found[i] = info.city;
            }
            return found;
        },
        [then, setBusy](const std::vector<std::string>& found) {
            setBusy(false);
            then(found);
        });
    // When the task cannot start, the remote numbers keep empty cities and the busy state is never
    // set.
    if (!started) {
        then(cities);
        return false;
    }
    setBusy(true);
    return true;
}

void LimitGbkBytes(CButtonEdit* edit, int bytes) {
    QObject::connect(edit, &CButtonEdit::editChanged, edit,
                     [edit, bytes](const QString& newText, const QString& previous) {
                         if (static_cast<int>(Gbk::ByteLength(newText.toStdString())) <= bytes) return;
                         // Refuse the edit; a text that was already too long is cut to fit.
                         QString kept = previous == edit->Hint() ? QString() : previous;
                         while (static_cast<int>(Gbk::ByteLength(kept.toStdString())) > bytes) kept.chop(1);
                         edit->setText(kept);
                         edit->setCursorPosition(kept.size());
                     });
}

namespace {

// Runs the box modally; it is owned by `parent` while it runs, so a parent that
// is closed meanwhile takes the box with it instead of leaving it dangling.
int RunBox(QWidget* parent, const QString& title, const QString& text, bool singleButton) {
    QPointer<CDlgMessage> box = new CDlgMessage(parent);
    box->SetMessage(title, text, singleButton);
    const int result = box->exec();
    // Deleting through the QPointer gives null when the parent already destroyed the box, and
    // deleting null does nothing.
    delete box.data();
    return result;
}

}  // namespace

void Notice(QWidget* parent, const QString& title, const QString& text) {
    RunBox(parent, title, text, true);
}

void SaveFailed(QWidget* parent) {
    Notice(parent, QStringLiteral("提示"), QStringLiteral("保存失败，请稍后再试"));
}

bool Ask(QWidget* parent, const QString& title, const QString& text) {
    // Any result other than CDlgMessage::Ok counts as a refusal.
    return RunBox(parent, title, text, false) == CDlgMessage::Ok;
}

}  // namespace ContactInput

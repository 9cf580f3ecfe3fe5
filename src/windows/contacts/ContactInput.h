#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

class CButtonEdit;
class ServerRequest;
class QObject;
class QWidget;

// Small pieces shared by the contact dialogs and pages.
namespace ContactInput {

// The number rule of the add dialogs: 11 characters beginning "1" and "3"-"8",
// or "0", a second character other than "0", and 11 or 12 characters.
bool IsAddDialogNumber(const std::string& number);

// The field's text with blanks trimmed at both ends; empty while the hint shows
// or when the text equals the hint.
std::string FieldText(const CButtonEdit* edit);

// The location texts (`city` of each LocationInfo; empty for an empty number,
// when the look-up finds nothing or `service` is null) of `numbers`,
// handed to `then`. Landlines are read from the area-code table at once; when
// a mobile number needs the location service, its look-ups run off the GUI
// thread and `then` runs when they answer, unless `receiver` has gone by then.
// `button` (if any) waits for them, and the pointer over `window` says so.
// `receiver` (default: `window`) is what must still exist for `then` to run.
// Returns false when the look-ups could not be started (then `then` runs at
// once with the landlines only).
bool LocateThen(ServerRequest* service, QWidget* window, QWidget* button,
                const std::vector<std::string>& numbers,
                std::function<void(const std::vector<std::string>& cities)> then,
                QObject* receiver = nullptr);

// Typing cannot make the field's real text longer than `bytes` bytes of code
// page 936.
void LimitGbkBytes(CButtonEdit* edit, int bytes);

// The skinned message box: one "确定" button.
void Notice(QWidget* parent, const QString& title, const QString& text);
// A write to the address book failed: "提示" / "保存失败，请稍后再试". The
// dialog that asked for it stays open with what was typed.
void SaveFailed(QWidget* parent);
// The skinned message box with "确定" and "取消"; true when accepted.
bool Ask(QWidget* parent, const QString& title, const QString& text);

}  // namespace ContactInput

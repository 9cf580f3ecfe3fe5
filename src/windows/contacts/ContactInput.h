#pragma once

#include <QString>
#include <string>

class CButtonEdit;
class QWidget;

// Small pieces shared by the contact dialogs and pages.
namespace ContactInput {

// The number rule of the add dialogs: 11 characters beginning "1" and "3"-"8",
// or "0", a second character other than "0", and 11 or 12 characters.
bool IsAddDialogNumber(const std::string& number);

// The field's text with blanks trimmed at both ends; empty while the hint shows
// or when the text equals the hint.
std::string FieldText(const CButtonEdit* edit);

// The location text of a number (`city` of its LocationInfo), empty when the
// look-up finds nothing or no service client exists.
std::string LocationText(const std::string& number);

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

#pragma once

#include <QString>
#include <string>

class QWidget;

// "导出联系人…" on the contacts page: every contact of the user's address book
// (not the customer-service contact) written to a vCard or CSV file, with the
// outcome shown in the program's message box.
namespace ContactExport {

// Asks where to save (the name's extension, or the chosen filter, decides the
// format), then writes as To does. Nothing happens when the user cancels.
void Run(QWidget* owner, const std::string& dbPath);

// Writes the contacts of the "contact.db" at `dbPath` to `path` and shows how
// many were written, or why nothing was; true when the file was written.
bool To(QWidget* owner, const std::string& dbPath, const QString& path);

}  // namespace ContactExport

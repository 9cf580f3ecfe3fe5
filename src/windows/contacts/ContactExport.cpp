/*
 * Exports the address book in two steps. Run asks for a target file and settles its extension. To
 * then reads every card through ContactStore and hands them to ContactFile::Write, which picks
 * vCard or CSV from the file name. Success and each failure are reported in a message box owned by
 * the given widget.
 */
#include "contacts/ContactExport.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>
#include <vector>

#include "contactfile/ContactFile.h"
#include "contacts/ContactInput.h"
#include "stores/ContactStore.h"

namespace ContactExport {

namespace {
const char kModule[] = "contact";
const QString kVCardFilter = QStringLiteral("vCard 名片 (*.vcf)");
const QString kCsvFilter = QStringLiteral("CSV 表格 (*.csv)");
}  // namespace

void Run(QWidget* owner, const std::string& dbPath) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString filter = kVCardFilter;
    QString path = QFileDialog::getSaveFileName(owner, QStringLiteral("导出联系人"),
                                                QDir(folder).filePath(QStringLiteral("联系人.vcf")),
                                                kVCardFilter + QStringLiteral(";;") + kCsvFilter, &filter);
    if (path.isEmpty()) return;
    const QString lower = path.toLower();
    // Only a name without a .vcf or .csv ending (in any case) gets one, and the filter chosen in
    // the dialog decides which. For example, "名单" with the CSV filter becomes "名单.csv", and
    // "a.txt" with the vCard filter becomes "a.txt.vcf".
    if (!lower.endsWith(QStringLiteral(".vcf")) && !lower.endsWith(QStringLiteral(".csv")))
        path += filter == kCsvFilter ? QStringLiteral(".csv") : QStringLiteral(".vcf");
    To(owner, dbPath, path);
}

bool To(QWidget* owner, const std::string& dbPath, const QString& path) {
    const QString title = QStringLiteral("导出联系人");
    std::vector<ContactCard> cards;
    // An empty path is refused before any ContactStore is built. A read that is not Ok writes no
    // file at all.
    if (dbPath.empty() || ContactStore(dbPath, kModule).Cards(cards) != ReadResult::Ok) {
        ContactInput::Notice(owner, title, QStringLiteral("导出失败：无法读取通讯录，请稍后再试"));
        return false;
    }
    // encodeName turns the path into the local 8-bit file-name encoding that the writer receives
    // as bytes.
    const std::string file = QFile::encodeName(path).toStdString();
    std::string error;
    if (!ContactFile::Write(file, cards, ContactFile::FormatOfName(file), error)) {
        ContactInput::Notice(owner, title, QStringLiteral("导出失败：") + QString::fromStdString(error));
        return false;
    }
    ContactInput::Notice(owner, title, QStringLiteral("已导出 %1 个联系人").arg(cards.size()));
    return true;
}

}  // namespace ContactExport

/*
 * Builds a throwaway home folder, points HOME and the config variable into it, then makes a
 * CQuelmiApp with a contact database there and renders three states of the history page to PNG
 * files. Rows go straight into the history table through sqlite, timed relative to the current
 * clock. SearchProc reloads the page before the second and third shots. The exit status is 0 only
 * when all three images were saved, and the temporary folder is removed once the app is gone.
 */
#include <sqlite3.h>
#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPixmap>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "LoggedIn.h"
#include "app/QuelmiApp.h"
#include "controls/FlatButton.h"
#include "controls/ListCtrlEx.h"
#include "history/HistoryDlg.h"

// Writes history.png (rows with names and numbers, the mouse over one row),
// history-empty.png and history-edit.png into the folder given (default:
// docs/screenshots), from a "contact.db" made in a temporary folder.
int main(int argc, char** argv) {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern is copied into a writable,
    // NUL-terminated buffer first.
    std::string pattern = (std::filesystem::temp_directory_path() / "quelmi-historyshot-XXXXXX").string();
    std::vector<char> home(pattern.begin(), pattern.end());
    home.push_back('\0');
    if (mkdtemp(home.data()) == nullptr) return 1;
    setenv("HOME", home.data(), 1);
    // The config path names a file inside the freshly made, empty home, so the program starts with
    // no config file.
    setenv("QUELMI_CONFIG", (std::string(home.data()) + "/none.conf").c_str(), 1);

    int status = 1;
    {
        // The inner block destroys the page, the log and the app before the home folder is deleted
        // below.
        CQuelmiApp app(argc, argv);
        const QString folder =
            argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
        QDir().mkpath(folder);
        ErrorLog log(std::string(home.data()) + "/Quelmi.log");
        ErrorLog::SetInstance(&log);
        app.session().contactDb().OpenContactDb(std::string(home.data()) + "/contact.db");

        const QDateTime now = QDateTime::currentDateTime();
        {
            CHistoryDlg page{TestSession()};
            page.show();
            // Grabbed before any row is inserted, which gives the empty-history image.
            bool saved = page.grab().save(folder + "/history-empty.png");

            const struct {
                int contactId;
                const char* name;
                const char* spell;
                const char* number;
                const char* city;
                qint64 minutesAgo;
            } rows[] = {
                {2, "张三", "ZhangSan", "13800138000", "广东深圳", 25},
                {0, "", "", "02087654321", "广东广州", 190},
                {3, "李小明", "LiXiaoMing", "13912345678", "北京", 60 * 14},
                {1, "Quelmi客服", "QuelmiKeFu", "075586000000", "广东深圳", 60 * 30},
                {0, "", "", "13600001111", "", 60 * 24 * 6},
                {4, "王芳", "WangFang", "15011112222", "上海", 60 * 24 * 40},
            };
            for (const auto& r : rows) {
                sqlite3_stmt* stmt = nullptr;
                sqlite3_prepare_v2(app.session().contactDb().Handle(),
                                   "insert into history(contactId, nickName, number, spell, city, startTime, "
                                   "duration) values(?, ?, ?, ?, ?, ?, '00:01:05')",
                                   -1, &stmt, nullptr);
                // The start time is now minus minutesAgo minutes; for example, 60 * 24 * 6 places
                // the call six days back.
                const std::string start = now.addSecs(-60 * r.minutesAgo)
                                              .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                              .toStdString();
                sqlite3_bind_int(stmt, 1, r.contactId);
                // The literal strings live for the whole run, so SQLITE_STATIC needs no copy;
                // start is a local of each pass, hence SQLITE_TRANSIENT below.
                sqlite3_bind_text(stmt, 2, r.name, -1, SQLITE_STATIC);
                sqlite3_bind_text(stmt, 3, r.number, -1, SQLITE_STATIC);
                sqlite3_bind_text(stmt, 4, r.spell, -1, SQLITE_STATIC);
                sqlite3_bind_text(stmt, 5, r.city, -1, SQLITE_STATIC);
                sqlite3_bind_text(stmt, 6, start.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(stmt);
                sqlite3_finalize(stmt);
            }
            // An empty search reloads the list, so the rows just inserted appear.
            page.SearchProc(QString());

            // The mouse rests on the third row's time: it is highlighted and shows its hover icon.
            QWidget* viewport = page.List()->viewport();
            const QPoint pos = page.List()->CellRect(2, CHistoryDlg::kTimeColumn).center();
            QMouseEvent move(QEvent::MouseMove, pos, viewport->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
            // Each save is and-ed into saved, so one failed image keeps the status at 1.
            saved = page.grab().save(folder + "/history.png") && saved;

            page.EditButton()->click();
            saved = page.grab().save(folder + "/history-edit.png") && saved;
            status = saved ? 0 : 1;
        }
        // Closed before the folder holding contact.db is removed.
        app.session().contactDb().Close();
        ErrorLog::SetInstance(nullptr);
    }
    std::error_code ignored;
    // Removal errors go into ignored and leave the exit status unchanged.
    std::filesystem::remove_all(home.data(), ignored);
    return status;
}

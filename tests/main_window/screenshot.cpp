/*
 * Produces documentation screenshots of the logged-in main window. main makes a temporary home and
 * points HOME and QUELMI_CONFIG into it before the app is built. It then starts the sandbox with
 * the demo account logged in and fills the contact database. Next it shows the main window,
 * switches to each page and settings sub-page, grabs it to a PNG, and finally grabs the about box.
 * The exit status is 0 only when every image was written, and the temporary home is removed at the
 * end whatever happened.
 */
#include <stdlib.h>

#include <QDateTime>
#include <QDir>
#include <QPixmap>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "LoggedIn.h"
#include "MainWindowSupport.h"
#include "app/DataPaths.h"
#include "main/AboutDlg.h"
#include "main/QuelmiDlg.h"
#include "settings/SetDlg.h"
#include "stores/ContactStore.h"

namespace {

// A small address book and call history, as a subscriber's would look.
void FillAddressBook(SqliteDB& db) {
    const ContactStore store(db);
    struct Person {
        const char* name;
        const char* phone;
        const char* city;
    };
    const std::vector<Person> people = {{"张三", "13800138000", "北京"},
                                        {"李四", "13507551234", "广东深圳"},
                                        {"王小明", "18600201111", "广东广州"},
                                        {"赵六", "02188886666", "上海"}};
    // Each contact gets one phone and city, in the first slot of its numbers.
    for (const Person& p : people) {
        ContactNumbers numbers;
        numbers.phones[0] = p.phone;
        numbers.cities[0] = p.city;
        store.Add(p.name, numbers);
    }
    const QDateTime now = QDateTime::currentDateTime();
    // Dates are relative to today so the history looks current on every run: at(1, "18:40:33")
    // gives yesterday's date as yyyy-MM-dd followed by that time.
    const auto at = [&](int daysAgo, const char* time) {
        return now.date().addDays(-daysAgo).toString("yyyy-MM-dd").toStdString() + " " + time;
    };
    const std::vector<std::string> rows = {
        "insert into history(contactId, nickName, spell, number, city, startTime, duration) values"
        "(2, '张三', 'ZhangSan', '13800138000', '北京', '" +
            at(0, "09:15:02") + "', '00:03:12')",
        "insert into history(contactId, nickName, spell, number, city, startTime, duration) values"
        "(0, '', '', '13912345678', '', '" +
            at(1, "18:40:33") + "', '00:00:47')",
        "insert into history(contactId, nickName, spell, number, city, startTime, duration) values"
        "(3, '李四', 'LiSi', '13507551234', '广东深圳', '" +
            at(5, "11:02:10") + "', '00:12:05')"};
    for (const std::string& sql : rows) db.Exec(sql);
}

}  // namespace

// Writes main-window.png, main-window-contacts.png, main-window-settings.png (the
// demo account logged in, a few contacts and calls), two more settings pages and
// the about box into the folder given (default: docs/screenshots), against a
// sandbox service on loopback.
int main(int argc, char** argv) {
    // mkdtemp needs a writable, NUL-terminated buffer ending in six X's and rewrites the X's in
    // place, so the path is copied into a vector. Afterwards home.data() holds the created folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "quelmi-mainshot-XXXXXX").string();
    std::vector<char> home(pattern.begin(), pattern.end());
    home.push_back('\0');
    if (mkdtemp(home.data()) == nullptr) return 1;
    setenv("HOME", home.data(), 1);
    setenv("QUELMI_CONFIG", (std::string(home.data()) + "/none.conf").c_str(), 1);
    // Turns off any proxy so requests to the loopback sandbox go direct.
    setenv("no_proxy", "*", 1);

    // Stays 1 unless every grab is saved. The inner block ends the app before the temporary home
    // is deleted.
    int status = 1;
    {
        CQuelmiApp app(argc, argv);
        const QString folder =
            argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
        QDir().mkpath(folder);
        app.SetVersion(CQuelmiApp::ReadVersion());
        app.SetDataDir(std::string(home.data()) + "/data");
        DataPaths::CreateFolder(app.dataDir());
        SandboxService::Options options;
        options.executable = QUELMI_SANDBOX_SERVICE;
        SandboxService sandbox(options);
        std::string error;
        if (!StartLoggedIn(sandbox, &error)) {
            std::fprintf(stderr, "sandbox: %s\n", error.c_str());
        } else if (!app.session().contactDb().IsOpen()) {
            std::fprintf(stderr, "cannot open %s\n", app.session().contactDbPath().c_str());
        } else {
            FillAddressBook(app.session().contactDb());
            {
                // The window lives in its own block so it is gone before the server request is
                // cleared and the sandbox stopped. The waits let the window lay out and paint
                // before each grab.
                CQuelmiDlg window{TestSession()};
                window.SetRestart([] {});
                window.show();
                QTest::qWait(300);
                bool ok = true;
                // Selects a page, waits, grabs and reports the result; any failed save turns ok
                // false for good.
                const auto save = [&](CQuelmiDlg::Page page, const char* name) {
                    window.SelectPage(page);
                    QTest::qWait(200);
                    const bool saved = window.grab().save(folder + "/" + name);
                    std::printf("%s %s/%s\n", saved ? "wrote" : "could not write", qPrintable(folder), name);
                    ok = ok && saved;
                };
                save(CQuelmiDlg::CallPage, "main-window.png");
                save(CQuelmiDlg::ContactPage, "main-window-contacts.png");
                save(CQuelmiDlg::SettingsPage, "main-window-settings.png");
                // Sub-pages live inside the settings page, so the sub-page is chosen first and the
                // settings page is then grabbed under the given name.
                const auto saveSub = [&](CSetDlg::SubPage sub, const char* name) {
                    window.SettingsPageWidget()->SelectPage(sub);
                    save(CQuelmiDlg::SettingsPage, name);
                };
                saveSub(CSetDlg::AreaCodePage, "settings-area-code.png");
                saveSub(CSetDlg::FindPwdPage, "settings-find-password.png");
                CAboutDlg about(TestServices(), &window);
                about.show();
                QTest::qWait(200);
                const bool saved = about.grab().save(folder + "/about-box.png");
                std::printf("%s %s/about-box.png\n", saved ? "wrote" : "could not write", qPrintable(folder));
                ok = ok && saved;
                status = ok ? 0 : 1;
            }
            app.SetServerRequest(nullptr);
            sandbox.Stop();
        }
        app.session().Close();
    }
    std::error_code ignored;
    std::filesystem::remove_all(home.data(), ignored);
    return status;
}

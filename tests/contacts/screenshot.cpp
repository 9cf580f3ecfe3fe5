// Renders the contacts page with a few contacts into docs/screenshots/contacts.png
// (or the path given as the first argument). Run by hand, not a test.
#include <stdlib.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "ContactsTestSupport.h"
#include "LoggedIn.h"
#include "app/QuelmiApp.h"
#include "contacts/ContactDlg.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    setenv("HOME", home.path().toUtf8().constData(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        setenv(name, home.path().toUtf8().constData(), 1);
    }
    setenv("QUELMI_CONFIG", (home.path() + "/none.conf").toUtf8().constData(), 1);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                 : QStringLiteral(QUELMI_SOURCE_DIR "/docs/screenshots/contacts.png");

    CQuelmiApp app(argc, argv);
    app.SetDataDir((home.path() + "/data").toStdString());
    std::filesystem::create_directories(app.dataDir());
    if (!app.session().contactDb().OpenContactDb((home.path() + "/contact.db").toStdString())) return 1;
    InsertContact(app.session().contactDb(), {"张三", "13912345678", "广东深圳"});
    InsertContact(app.session().contactDb(), {"李四", "02087654321", "广东广州"});
    InsertContact(app.session().contactDb(), {"王小明", "13700002222", "北京"});
    InsertContact(app.session().contactDb(), {"赵六", "075512345678", "广东深圳"});

    int result = 1;
    {
        CContactDlg page{TestSession()};
        page.show();
        if (!QTest::qWaitForWindowExposed(&page)) return 1;
        // The mouse over 李四's row: its hover background and the dial icon's hover frame.
        CListCtrlEx* list = page.List();
        const QPoint icon = list->CellRect(1, 2).center();
        list->setFocus();
        QTest::mouseMove(list->viewport(), icon);
        QTest::qWait(50);
        result = page.grab().save(out) ? 0 : 1;
    }
    app.session().contactDb().Close();
    return result;
}

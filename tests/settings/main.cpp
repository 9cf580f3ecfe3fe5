#include <QDir>

#include "WidgetTest.h"
#include "app/QuelmiApp.h"

// The settings page with the account folder of account 10001 and the program's version.
int main(int argc, char** argv) {
    WidgetTestRun run;
    run.setUp = [](CQuelmiApp& app) {
        app.SetVersion(CQuelmiApp::ReadVersion());
        AccountLogin login;
        login.accountId = login.loginName = "10001";
        return app.session().Open(login) != SqliteDB::ContactDbState::Failed &&
               QDir(QString::fromStdString(app.session().userDir())).exists();
    };
    return RunWidgetTests(argc, argv, run);
}

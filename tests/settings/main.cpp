#include <QDir>

#include "QuelmiApp.h"
#include "WidgetTest.h"

// The settings page with the account folder of account 10001 and the program's version.
int main(int argc, char** argv) {
    WidgetTestRun run;
    run.setUp = [](CQuelmiApp& app) {
        app.userDir = app.dataDir + "/10001";
        app.version = CQuelmiApp::ReadVersion();
        return QDir().mkpath(QString::fromStdString(app.userDir));
    };
    return RunWidgetTests(argc, argv, run);
}

// Writes docs/screenshots/login.png (input state) and login-busy.png (logging-in
// state with the animation). Usage: login_screenshots <output folder>. The
// service it logs in to is a loopback port that accepts and never answers.
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>

#include "LoggedIn.h"
#include "RawHttpServer.h"
#include "app/AppConfig.h"
#include "app/DataPaths.h"
#include "app/QuelmiApp.h"
#include "controls/PictureEx.h"
#include "login/DlgLogin.h"
#include "stores/LoginStore.h"

namespace {

// Always runs the full time, handing events to the loop in slices of at most 20 ms, so timers and
// the busy animation advance while nothing is awaited.
void Pump(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool Save(QWidget& window, const QString& path) {
    // Grabs the widget as rendered now and reports the result on stdout.
    const bool ok = window.grab().toImage().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir home;
    // Points every home and XDG folder into the temporary directory, so the run neither reads nor
    // writes the real user's settings; owner-only permissions are what Qt expects of
    // XDG_RUNTIME_DIR.
    for (const char* name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = home.path() + "/" + name;
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, path.toLocal8Bit());
    }
    CQuelmiApp app(argc, argv);
    app.SetDataDir(home.path().toStdString() + "/data");
    DataPaths::CreateFolder(app.dataDir());
    app.loginDb().OpenLoginDb(app.dataDir() + "/loginInfo.db");
    // A remembered login, so the first picture shows a filled account and password.
    LoginStore(app.loginDb()).Save("13800138000", "secret123", true, false);

    RawHttpServer silent;
    if (!silent.Start()) return 1;
    // Silent mode keeps the request unanswered, so the window stays in its logging-in state for
    // the second picture.
    silent.SetMode(RawHttpServer::Mode::Silent);
    AppConfig config = AppConfig::Get();
    config.baseUrl = silent.Url();
    app.SetServerRequest(std::make_unique<ServerRequest>(config, &app.areaCodeDb()));

    int failures = 0;
    {
        CDlgLogin dialog{TestSession()};
        dialog.show();
        Pump(300);
        failures += !Save(dialog, out + "/login.png");
        dialog.OnLogin();
        Pump(700);
        // Counts as a failure when the window has left the logging-in state or the animation has
        // no frame yet.
        failures += !dialog.IsLoggingIn() || dialog.Animation()->Shown().isNull();
        failures += !Save(dialog, out + "/login-busy.png");
        // Cancelled before the window is destroyed and the server stopped.
        dialog.OnCancelLogin();
    }
    silent.Stop();
    return failures == 0 ? 0 : 1;
}

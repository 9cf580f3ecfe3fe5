#include "app/QuelmiApp.h"

#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <exception>
#include <functional>
#include <ios>
#include <new>
#include <utility>

#include "QuelmiBuildConfig.h"
#include "app/AppConfig.h"
#include "app/DataPaths.h"
#include "controls/WindowPlace.h"
#include "login/DlgLogin.h"
#include "main/QuelmiDlg.h"
#include "tasks/TaskRunner.h"

namespace {
constexpr char kModule[] = "QuelmiApp";
CQuelmiApp* g_app = nullptr;

// Calls `then`, queued, once `widget` has been painted for the first time (it is
// on the screen by then).
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget* widget, std::function<void()> then) : QObject(widget), then_(std::move(then)) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && then_) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, std::move(then_));
            then_ = nullptr;
        }
        return false;
    }

private:
    std::function<void()> then_;
};
}  // namespace

CQuelmiApp::CQuelmiApp(int& argc, char** argv) : QApplication(argc, argv) {
    g_app = this;
    // Everything the program writes (databases, logs, settings, the engine's
    // files) is for the user alone.
    DataPaths::RestrictNewFiles();
    setApplicationName("Quelmi");
    setApplicationVersion(QUELMI_VERSION_TEXT);
    // The main window hides into the tray and the program goes on; it ends only
    // through its own ways out (quit, logout, the system's close command).
    setQuitOnLastWindowClosed(false);
    connect(&frontMarker_, &FrontWindowMarker::raiseRequested, this, &CQuelmiApp::RaiseFrontWindow);
}

CQuelmiApp::~CQuelmiApp() {
    if (!exited_) ExitInstance();
    if (g_app == this) g_app = nullptr;
}

CQuelmiApp* CQuelmiApp::Instance() {
    return g_app;
}

int CQuelmiApp::Run() {
    InitInstance();
    return ExitInstance();
}

std::string CQuelmiApp::ReadVersion() {
    return QUELMI_VERSION_TEXT;
}

bool CQuelmiApp::InitInstance() {
    // One copy only: a start that finds another copy running raises its front
    // window and ends, or waits (bounded) for it to end or to show a window.
    const SingleInstance::Outcome instance = SingleInstance::Acquire(instanceWaits_);
    if (instance != SingleInstance::Outcome::First && instance != SingleInstance::Outcome::Unlocked) {
        qInfo("Quelmi: %s", SingleInstance::Describe(instance));
        return false;
    }

    try {
        version_ = ReadVersion();

        dataDir_ = DataPaths::DataDir();
        DataPaths::CreateFolder(dataDir_);

        errorLog_ = std::make_unique<ErrorLog>(dataDir_ + "/Quelmi.log");
        ErrorLog::SetInstance(errorLog_.get());
        if (instance == SingleInstance::Outcome::Unlocked)
            WriteLog(kModule, __LINE__, SingleInstance::LockProblem());
        // A data folder made by an older version, or by hand, may be open to other
        // users: the folder, its files and the account folders are the user's alone.
        for (const std::string& narrowed : DataPaths::NarrowToOwner(dataDir_, 2))
            WriteLog(kModule, __LINE__, narrowed);

        areaCodeDb_.OpenAreaCodeDb(dataDir_ + "/areaCode.db");
        OpenLoginDb(dataDir_ + "/loginInfo.db");

        serverRequest_ = std::make_unique<ServerRequest>(AppConfig::Get(), &areaCodeDb_);
        serverRequest_->SetClientVersion(version_);

        // The engine itself starts once the login window is on the screen (see RunLoginWindow).
        pjsuaApp_ = std::make_unique<PjsuaApp>([this] { return mainWindow_ != nullptr; });

        if (!RunLoginWindow() || !StartEngine()) return false;
    } catch (const std::bad_alloc& e) {
        WriteLog(kModule, __LINE__, e.what());
    } catch (const std::ios_base::failure& e) {
        WriteLog(kModule, __LINE__, e.what());
    } catch (const std::exception& e) {
        WriteLog(kModule, __LINE__, e.what());
    }

    RunMainWindow();
    return false;
}

void CQuelmiApp::OpenLoginDb(const std::string& path) {
    loginDb_.Close();
    std::string aside;
    switch (loginDb_.OpenLoginDbRecovering(path, aside)) {
        case SqliteDB::ContactDbState::Recovered:
            loginDbOutcome_ = {LoginDbOutcome::Rebuilt, aside};
            break;
        case SqliteDB::ContactDbState::Failed:
            loginDbOutcome_ = {LoginDbOutcome::Failed, std::string()};
            break;
        default:
            loginDbOutcome_ = LoginDbOutcome();
            break;
    }
}

LoginDbOutcome CQuelmiApp::TakeLoginDbOutcome() {
    return std::exchange(loginDbOutcome_, LoginDbOutcome());
}

int CQuelmiApp::ExitInstance() {
    if (exited_) return 0;
    exited_ = true;
    UnmarkFrontWindow();
    // Writes still running (a contact being saved, an import's transaction) use
    // the error log: let them finish before it goes. Network work is left behind.
    TaskRunner::WaitForWrites();
    ErrorLog::SetInstance(nullptr);
    errorLog_.reset();
    serverRequest_.reset();
    networkWatch_.reset();
    session_.Exit();
    session_.Close();
    areaCodeDb_.Close();
    loginDb_.Close();
    return 0;
}

bool CQuelmiApp::StartEngine() {
    if (pjsuaApp_ && pjsuaApp_->IsRunning()) return true;
    if (!pjsuaApp_ || engineFailed_) return false;
    if (pjsuaApp_->PjsuaAppInit()) return true;
    engineFailed_ = true;
    WriteLog(kModule, __LINE__, "PjsuaAppInit failed");
    return false;
}

void CQuelmiApp::DestroyPjsuaApp(bool destroyEngine) {
    if (!pjsuaApp_) return;
    pjsuaApp_->PjsuaAppDestroy(destroyEngine);
    pjsuaApp_.reset();
}

bool CQuelmiApp::RunLoginWindow() {
    CDlgLogin dialog(session_);
    // The engine and its library (the bulk of the start-up work) start right after
    // the window has been drawn, so the window does not wait for them; a login that
    // completes before that starts the engine itself. An engine that cannot start
    // ends the program, as it did before the window was shown.
    new AfterFirstPaint(&dialog, [this, &dialog] {
        if (!StartEngine()) dialog.reject();
    });
    return dialog.exec() == QDialog::Accepted;
}

void CQuelmiApp::StartNetworkWatch() {
    if (networkWatch_) return;
    networkWatch_ = std::make_unique<NetworkWatch>();
    connect(networkWatch_.get(), &NetworkWatch::reachableChanged, this, [this](bool reachable) {
        if (pjsuaApp_) pjsuaApp_->SetNetworkReachable(reachable);
    });
    connect(networkWatch_.get(), &NetworkWatch::networkChanged, this, [this] {
        if (pjsuaApp_) pjsuaApp_->NetworkChanged();
    });
    // Without the kernel's routing socket the engine finds a lost network by its
    // own time-outs.
    networkWatch_->Start();
}

void CQuelmiApp::RunMainWindow() {
    // The engine follows the network from the moment the account is in use.
    StartNetworkWatch();
    CQuelmiDlg window(session_);
    SetMainWindow(&window);
    // Not QDialog::exec(): hiding a dialog ends its exec() loop, and the close
    // button hides the window into the tray. The loop ends when the window is
    // done (quit, logout, the system's close command).
    QEventLoop loop;
    connect(&window, &QDialog::finished, &loop, &QEventLoop::quit);
    window.show();
    if (window.isVisible()) loop.exec();
    SetMainWindow(nullptr);
}

void CQuelmiApp::MarkFrontWindow(QWidget* window) {
    frontWindow_ = window;
    frontMarker_.Set();
}

void CQuelmiApp::UnmarkFrontWindow() {
    frontMarker_.Remove();
    frontWindow_ = nullptr;
}

void CQuelmiApp::RaiseFrontWindow(const QString& activationToken) {
    QWidget* w = frontWindow_.data();
    if (w == nullptr) return;
    WindowPlace::BringToFront(w, activationToken);
    emit frontWindowRaised();
}

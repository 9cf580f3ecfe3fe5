#include "QuelmiApp.h"

#include <QEventLoop>
#include <QThreadPool>
#include <QWidget>
#include <exception>
#include <ios>
#include <new>

#include "AppConfig.h"
#include "DataPaths.h"
#include "DlgLogin.h"
#include "QuelmiBuildConfig.h"
#include "QuelmiDlg.h"

namespace {
constexpr char kModule[] = "QuelmiApp";
CQuelmiApp* g_app = nullptr;
}  // namespace

CQuelmiApp::CQuelmiApp(int& argc, char** argv) : QApplication(argc, argv) {
    g_app = this;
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
    if (instance != SingleInstance::Outcome::First) {
        qInfo("Quelmi: %s", SingleInstance::Describe(instance));
        return false;
    }

    try {
        version = ReadVersion();

        dataDir = DataPaths::DataDir();
        DataPaths::CreateFolder(dataDir);

        errorLog_ = std::make_unique<ErrorLog>(dataDir + "/Quelmi.log");
        ErrorLog::SetInstance(errorLog_.get());

        areaCodeDb.OpenAreaCodeDb(dataDir + "/areaCode.db");
        loginDb.OpenLoginDb(dataDir + "/loginInfo.db");

        serverRequest_ = std::make_unique<ServerRequest>(AppConfig::Get(), &areaCodeDb);
        serverRequest_->SetClientVersion(version);

        pjsuaApp_ = std::make_unique<PjsuaApp>([this] { return mainWindow_ != nullptr; });
        if (!pjsuaApp_->PjsuaAppInit()) {
            WriteLog(kModule, __LINE__, "PjsuaAppInit failed");
            return false;
        }

        if (!RunLoginWindow()) return false;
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

int CQuelmiApp::ExitInstance() {
    if (exited_) return 0;
    exited_ = true;
    UnmarkFrontWindow();
    // A contact still being saved uses the service client, the area-code table
    // and the error log: let it finish before they go.
    QThreadPool::globalInstance()->waitForDone();
    ErrorLog::SetInstance(nullptr);
    errorLog_.reset();
    serverRequest_.reset();
    networkWatch_.reset();
    DestroyPjsuaApp();
    areaCodeDb.Close();
    loginDb.Close();
    contactDb.Close();
    return 0;
}

void CQuelmiApp::DestroyPjsuaApp() {
    if (!pjsuaApp_) return;
    pjsuaApp_->PjsuaAppDestroy(true);
    pjsuaApp_.reset();
}

bool CQuelmiApp::RunLoginWindow() {
    CDlgLogin dialog;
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
    // Without a platform report (no NetworkManager or GLib monitor) the engine
    // finds a lost network by its own time-outs.
    networkWatch_->Start();
}

void CQuelmiApp::RunMainWindow() {
    // The engine follows the network from the moment the account is in use.
    StartNetworkWatch();
    CQuelmiDlg window;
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

void CQuelmiApp::RaiseFrontWindow() {
    QWidget* w = frontWindow_.data();
    if (w == nullptr) return;
    if (w->isMinimized()) w->showNormal();
    w->showNormal();
    w->raise();
    w->activateWindow();
    emit frontWindowRaised();
}

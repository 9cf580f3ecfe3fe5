#pragma once

#include <QApplication>
#include <QPointer>
#include <memory>
#include <string>

#include "ErrorLog.h"
#include "NetworkWatch.h"
#include "PjsuaApp.h"
#include "ServerRequest.h"
#include "SingleInstance.h"
#include "UserSettings.h"
#include "sqlite/SqliteDB.h"

#include <QWidget>

// The application object: the program's shared state (the logged-in account,
// folders and paths, the version, the per-account settings and the three
// long-lived database connections) and the start-up and shutdown order.
class CQuelmiApp : public QApplication {
    Q_OBJECT
public:
    CQuelmiApp(int& argc, char** argv);
    ~CQuelmiApp() override;

    // The single application object (null when none exists).
    static CQuelmiApp* Instance();

    // Runs start-up, then shutdown; returns the process exit code.
    int Run();

    // Start-up; false always once it has run to its end (the process then shuts down).
    bool InitInstance();
    // Shutdown, in order; returns the exit code.
    int ExitInstance();

    // How long a start that finds another copy running waits for it (tests shorten it).
    void SetInstanceWaits(const SingleInstance::Waits& waits) { instanceWaits_ = waits; }

    // The program's own file version text.
    static std::string ReadVersion();

    // The service client (none before start-up creates it or after shutdown).
    ServerRequest* serverRequest() const { return serverRequest_.get(); }
    // Replaces the service client (tests hand in one pointed at the sandbox).
    void SetServerRequest(std::unique_ptr<ServerRequest> request) { serverRequest_ = std::move(request); }

    // The telephony wrapper (none before start-up creates it, or after logout).
    PjsuaApp* pjsuaApp() const { return pjsuaApp_.get(); }
    // Replaces the telephony wrapper (tests hand in one bound to loopback).
    void SetPjsuaApp(std::unique_ptr<PjsuaApp> app) { pjsuaApp_ = std::move(app); }
    // Shuts the engine down and deletes the wrapper (logout and shutdown).
    void DestroyPjsuaApp();
    // Starts the engine of the telephony wrapper once (its library is loaded then).
    // True when it runs; false, logged, when there is no wrapper or it did not start.
    bool StartEngine();

    // The main window while it exists (the telephony wrapper and other windows look for it).
    QWidget* mainWindow() const { return mainWindow_.data(); }
    void SetMainWindow(QWidget* window) { mainWindow_ = window; }

    // Marks `window` as the program's front window: a second start raises it.
    void MarkFrontWindow(QWidget* window);
    // Removes the mark, so that a second start finds no window to raise.
    void UnmarkFrontWindow();

    // Account state, set by the login window.
    std::string mobile;
    std::string accountId;
    std::string password;
    bool displayEnabled = false;
    UserSettings userSettings;
    SqliteDB areaCodeDb;
    SqliteDB loginDb;
    SqliteDB contactDb;
    std::string dataDir;
    std::string loginName;
    std::string userDir;
    std::string contactDbPath;
    std::string version;
    std::string displayName;

signals:
    // The front window was brought to the front for a second start.
    void frontWindowRaised();

protected:
    // Runs the login window modally; true when it ended with a successful login.
    // A build without a login window has nothing to show and ends here.
    virtual bool RunLoginWindow();
    // Runs the main window until it ends (hiding it into the tray does not end it).
    virtual void RunMainWindow();
    void StartNetworkWatch();

private:
    void RaiseFrontWindow();

    std::unique_ptr<ErrorLog> errorLog_;
    std::unique_ptr<ServerRequest> serverRequest_;
    std::unique_ptr<PjsuaApp> pjsuaApp_;
    std::unique_ptr<NetworkWatch> networkWatch_;
    QPointer<QWidget> mainWindow_;
    FrontWindowMarker frontMarker_;
    QPointer<QWidget> frontWindow_;
    SingleInstance::Waits instanceWaits_;
    bool exited_ = false;
    bool engineFailed_ = false;
};

#define theApp (CQuelmiApp::Instance())

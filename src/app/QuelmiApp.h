#pragma once

#include <QApplication>
#include <QPointer>
#include <memory>
#include <string>

#include "app/AccountSession.h"
#include "app/AppServices.h"
#include "app/ErrorLog.h"
#include "app/NetworkWatch.h"
#include "app/SingleInstance.h"
#include "service/ServerRequest.h"
#include "sqlite/SqliteDB.h"
#include "telephony/PjsuaApp.h"

#include <QWidget>

// The application object: the start-up and shutdown order, the process-wide
// services (the service client, the telephony wrapper, the remembered logins and
// the area-code table, the data folder, the version, the front window) and the
// account session of the run. Windows are handed the session or the services
// when they are made.
class CQuelmiApp : public QApplication, public AppServices {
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

    // The account session of this run.
    AccountSession& session() { return session_; }

    ServerRequest* serverRequest() const override { return serverRequest_.get(); }
    // Replaces the service client (tests hand in one pointed at the sandbox).
    void SetServerRequest(std::unique_ptr<ServerRequest> request) { serverRequest_ = std::move(request); }

    PjsuaApp* pjsuaApp() const override { return pjsuaApp_.get(); }
    // Replaces the telephony wrapper (tests hand in one bound to loopback).
    void SetPjsuaApp(std::unique_ptr<PjsuaApp> app) { pjsuaApp_ = std::move(app); }
    void DestroyPjsuaApp(bool destroyEngine = true) override;
    bool StartEngine() override;

    SqliteDB& loginDb() override { return loginDb_; }
    // Opens "loginInfo.db" at `path`, a damaged file set aside and rebuilt (logged);
    // the outcome waits for the login window.
    void OpenLoginDb(const std::string& path);
    LoginDbOutcome TakeLoginDbOutcome() override;
    SqliteDB& areaCodeDb() override { return areaCodeDb_; }

    const std::string& dataDir() const override { return dataDir_; }
    // Another data folder (tests use a temporary one).
    void SetDataDir(const std::string& dir) { dataDir_ = dir; }
    const std::string& version() const override { return version_; }
    // Another version text (tests of the update check).
    void SetVersion(const std::string& version) { version_ = version; }

    // The main window while it exists (the telephony wrapper and other windows look for it).
    QWidget* mainWindow() const override { return mainWindow_.data(); }
    void SetMainWindow(QWidget* window) { mainWindow_ = window; }

    void MarkFrontWindow(QWidget* window) override;
    void UnmarkFrontWindow() override;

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
    void RaiseFrontWindow(const QString& activationToken);

    std::unique_ptr<ErrorLog> errorLog_;
    std::unique_ptr<ServerRequest> serverRequest_;
    std::unique_ptr<PjsuaApp> pjsuaApp_;
    std::unique_ptr<NetworkWatch> networkWatch_;
    QPointer<QWidget> mainWindow_;
    FrontWindowMarker frontMarker_;
    QPointer<QWidget> frontWindow_;
    SingleInstance::Waits instanceWaits_;
    SqliteDB areaCodeDb_;
    SqliteDB loginDb_;
    LoginDbOutcome loginDbOutcome_;
    std::string dataDir_;
    std::string version_;
    AccountSession session_{*this};
    bool exited_ = false;
    bool engineFailed_ = false;
};

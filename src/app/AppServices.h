#pragma once

#include <string>

class PjsuaApp;
class QWidget;
class ServerRequest;
class SqliteDB;

// What the program has for the whole run, before any login and after it: the
// service client, the telephony wrapper, the remembered logins and the area-code
// table, the data folder, the version and the front-window marking. Windows are
// handed this (or the account session, which carries it) when they are made.
// The application object provides it.
// What start-up found of "loginInfo.db", for the login window to tell once.
struct LoginDbOutcome {
    enum Kind { Sound, Rebuilt, Failed } kind = Sound;
    std::string setAside;  // Rebuilt: where the damaged file was kept
};

class AppServices {
public:
    virtual ~AppServices() = default;

    // The service client (none before start-up creates it or after shutdown).
    virtual ServerRequest* serverRequest() const = 0;

    // The telephony wrapper (none before start-up creates it, or after logout).
    virtual PjsuaApp* pjsuaApp() const = 0;
    // Starts the engine of the telephony wrapper once. True when it runs; false,
    // logged, when there is no wrapper or it did not start.
    virtual bool StartEngine() = 0;
    // Shuts the engine down (`destroyEngine` as PjsuaAppDestroy takes it) and
    // deletes the wrapper.
    virtual void DestroyPjsuaApp(bool destroyEngine = true) = 0;

    // "loginInfo.db" and "areaCode.db" in the data folder, open for the whole run.
    virtual SqliteDB& loginDb() = 0;
    virtual SqliteDB& areaCodeDb() = 0;
    // How "loginInfo.db" opened at start-up, handed out once (then Sound).
    virtual LoginDbOutcome TakeLoginDbOutcome() { return {}; }

    // The program's data folder and its own version text.
    virtual const std::string& dataDir() const = 0;
    virtual const std::string& version() const = 0;

    // Marks `window` as the program's front window: a second start raises it.
    virtual void MarkFrontWindow(QWidget* window) = 0;
    // Removes the mark, so that a second start finds no window to raise.
    virtual void UnmarkFrontWindow() = 0;
    // The main window while it exists.
    virtual QWidget* mainWindow() const = 0;

protected:
    AppServices() = default;
    AppServices(const AppServices&) = default;
    AppServices& operator=(const AppServices&) = default;
};

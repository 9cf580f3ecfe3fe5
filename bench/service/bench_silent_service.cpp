// The GUI thread never waits for the network: for every service request a
// window makes, the sandbox service is switched silent (it accepts and never
// answers), the request is started, and the event loop's longest stall is
// measured while the request waits and while its window closes. Each figure is
// printed beside the idle loop's stall measured in the same run; the program
// exits non-zero when any stall exceeds 200 ms (or, on a machine whose idle
// loop already stalls longer, 1.5 times that idle stall) or a request did not
// reach the sandbox.
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "LoggedIn.h"
#include "PrivateHome.h"
#include "SandboxService.h"
#include "SilentSandbox.h"
#include "account/AccountInfoDlg.h"
#include "account/ForgotPwd.h"
#include "account/ModifyPwdDlg.h"
#include "account/RegisterDlg.h"
#include "app/AppConfig.h"
#include "app/QuelmiApp.h"
#include "calls/DialingDlg.h"
#include "contacts/ContactInput.h"
#include "controls/ButtonEdit.h"
#include "service/ServerRequest.h"
#include "service/ServiceTask.h"
#include "update/UpdateAppDlg.h"

namespace fs = std::filesystem;

namespace {

constexpr double kAimMs = 200.0;
constexpr int kWaitMs = 1500;  // the request waits this long, measured
constexpr int kCloseMs = 300;  // then its window closes, measured this long
constexpr int kSettleMs = 30000;

// The longest gap between the ticks of a 1 ms timer while the loop runs.
class StallMeter {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    }
    // Runs the loop for `ms` with `first` (if any) called from inside it; the longest stall.
    double Run(int ms, const std::function<void()>& first) {
        longestNs_ = 0;
        clock_.start();
        last_ = 0;
        timer_.start();
        if (first) QTimer::singleShot(0, [first] { first(); });
        QElapsedTimer whole;
        whole.start();
        while (whole.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        Tick();
        timer_.stop();
        return longestNs_ / 1e6;
    }

private:
    void Tick() {
        const qint64 now = clock_.nsecsElapsed();
        if (now - last_ > longestNs_) longestNs_ = now - last_;
        last_ = now;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longestNs_ = 0;
};

void Type(CButtonEdit* edit, const char* text) {
    edit->setFocus();
    QTest::keyClicks(edit, QString::fromUtf8(text));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Spin(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The account page once its own first fetch has been answered.
std::unique_ptr<CAccountInfoDlg> FetchedPage() {
    auto page = std::make_unique<CAccountInfoDlg>(TestSession());
    bool fetched = false;
    QObject::connect(page.get(), &CAccountInfoDlg::fetchFinished, [&fetched] { fetched = true; });
    if (!Spin([&] { return fetched; }, kSettleMs)) std::fprintf(stderr, "the account page fetched nothing\n");
    QObject::disconnect(page.get(), &CAccountInfoDlg::fetchFinished, nullptr, nullptr);
    return page;
}

struct Case {
    const char* name;
    // Builds the window (shown) and returns it with the action that starts its request.
    std::function<std::unique_ptr<QWidget>(std::function<void()>& start)> make;
};

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const PrivateHome privateHome("silent");
    if (!privateHome.Ok()) return 1;
    const fs::path& home = privateHome.Path();

    int result = 0;
    {
        CQuelmiApp app(argc, argv);
        SandboxService::Options options;
        options.executable = QUELMI_SANDBOX_SERVICE;
        SandboxService sandbox(options);
        std::string error;
        if (!sandbox.Start(&error)) {
            std::fprintf(stderr, "the sandbox service did not start: %s\n", error.c_str());
            return 1;
        }
        AppConfig::Set(AppConfig::FromText(ReadFile(sandbox.ClientConfigPath())));
        app.SetDataDir((home / "data").string());
        fs::create_directories(app.dataDir());
        if (!app.areaCodeDb().OpenAreaCodeDb((home / "areaCode.db").string())) {
            std::fprintf(stderr, "cannot open the data files\n");
            return 1;
        }
        app.SetServerRequest(std::make_unique<ServerRequest>(AppConfig::Get(), &app.areaCodeDb()));
        if (app.session().Open(DemoLogin(sandbox)) == SqliteDB::ContactDbState::Failed) {
            std::fprintf(stderr, "cannot open the data files\n");
            return 1;
        }

        const std::vector<Case> cases = {
            {"account page fetch (刷新: SearchBalance)",
             [](std::function<void()>& start) {
                 auto page = FetchedPage();
                 CAccountInfoDlg* raw = page.get();
                 start = [raw] { raw->InitData(); };
                 return page;
             }},
            {"automatic renewal (AutoDisplayPay)",
             [](std::function<void()>& start) {
                 auto page = FetchedPage();
                 CAccountInfoDlg* raw = page.get();
                 start = [raw] { raw->AutoRenewBox()->click(); };
                 return page;
             }},
            {"sign-up code (CheckRegistStatus, SendRegisterSMS)",
             [](std::function<void()>& start) {
                 auto dlg = std::make_unique<CRegisterDlg>(TestServices());
                 Type(dlg->NumberEdit(), "13912345678");
                 CRegisterDlg* raw = dlg.get();
                 start = [raw] { raw->OnGetCode(); };
                 return dlg;
             }},
            {"sign-up (RegisterUserSMS)",
             [](std::function<void()>& start) {
                 auto dlg = std::make_unique<CRegisterDlg>(TestServices());
                 dlg->AgreeBox()->setChecked(true);
                 Type(dlg->NumberEdit(), "13912345678");
                 Type(dlg->CodeEdit(), "123456");
                 Type(dlg->PasswordEdit(), "abc123");
                 Type(dlg->RepeatEdit(), "abc123");
                 CRegisterDlg* raw = dlg.get();
                 start = [raw] { raw->OnRegister(); };
                 return dlg;
             }},
            {"password recovery (CheckRegistStatus, FindPassword)",
             [](std::function<void()>& start) {
                 auto dlg = std::make_unique<CForgotPwd>(TestServices());
                 Type(dlg->NumberEdit(), "13800138000");
                 CForgotPwd* raw = dlg.get();
                 start = [raw] { raw->OnSubmit(); };
                 return dlg;
             }},
            {"password change (ResetPassword)",
             [&app](std::function<void()>& start) {
                 auto page = std::make_unique<CModifyPwdDlg>(TestSession());
                 Type(page->CurrentEdit(), app.session().password().c_str());
                 Type(page->NewEdit(), "newpass1");
                 Type(page->ConfirmEdit(), "newpass1");
                 CModifyPwdDlg* raw = page.get();
                 start = [raw] { raw->OnModify(); };
                 return page;
             }},
            {"update check (CheckVersion)",
             [](std::function<void()>& start) {
                 auto page = std::make_unique<CUpdateAppDlg>(TestServices());
                 CUpdateAppDlg* raw = page.get();
                 start = [raw] { raw->StartCheck(); };
                 return page;
             }},
            {"call window location (GetLocating)",
             [](std::function<void()>& start) {
                 auto window = std::make_unique<CDialingDlg>(
                     new Call(TestSession().services().pjsuaApp(), TestSession().contactDb(),
                              TestSession().services().serverRequest()));
                 CDialingDlg* raw = window.get();
                 start = [raw] { raw->SetCallNumber(QStringLiteral("13800138000")); };
                 return window;
             }},
            {"contact locations (GetLocating)",
             [](std::function<void()>& start) {
                 auto form = std::make_unique<QWidget>();
                 QWidget* raw = form.get();
                 start = [raw] {
                     ContactInput::LocateThen(TestServices().serverRequest(), raw, nullptr,
                                              {"13800138000", "13507550000"},
                                              [](const std::vector<std::string>&) {});
                 };
                 return form;
             }},
        };

        StallMeter meter;
        const double idle = std::max(meter.Run(kWaitMs, nullptr), meter.Run(kCloseMs, nullptr));
        // On a machine so loaded that the idle loop itself stalls past 200 ms, the
        // aim is the idle stall of this run with half as much again; a request
        // waiting on the GUI thread would stall for the whole 1.5 s it is held.
        const double aim = std::max(kAimMs, idle * 1.5);
        std::printf("idle event loop: longest stall %.1f ms (aim for every request: at most %.0f ms%s)\n",
                    idle, aim, aim > kAimMs ? ", raised for this loaded machine" : "");
        for (const Case& c : cases) {
            std::function<void()> start;
            std::unique_ptr<QWidget> window = c.make(start);
            window->show();
            if (!QTest::qWaitForWindowExposed(window.get()))
                std::fprintf(stderr, "%s: not exposed\n", c.name);
            SilentSandbox silent(sandbox);
            if (!silent.On()) {
                std::fprintf(stderr, "%s: the sandbox did not go silent\n", c.name);
                result = 1;
                continue;
            }
            const double waiting = meter.Run(kWaitMs, start);
            const int held = silent.Held();  // measured outside: this request is blocking
            const double closing = meter.Run(kCloseMs, [&window] { window.reset(); });
            const double worst = std::max(waiting, closing);
            const bool ok = held >= 1 && worst <= aim;
            std::printf("%-55s waiting %6.1f ms, closing %6.1f ms (%.1fx idle), held requests %d  %s\n",
                        c.name, waiting, closing, idle > 0 ? worst / idle : 0.0, held, ok ? "ok" : "MISSED");
            if (!ok) result = 1;
            silent.Release();
            if (!Spin([] { return ServiceTask::Running() == 0; }, kSettleMs)) {
                std::fprintf(stderr, "%s: the request did not end after the service answered\n", c.name);
                result = 1;
            }
        }
        app.session().Close();
        app.areaCodeDb().Close();
    }
    return result;
}

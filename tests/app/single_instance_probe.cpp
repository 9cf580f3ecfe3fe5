// Runs the program's real start-up with a tiny window standing in for the login
// window. It prints "started" when start-up reaches its window, "listening" once
// its window listens for a second start, "raised" each time
// a second start asks it to come to the front, and ends when its standard input
// closes. Options:
//   --no-window          show nothing and never listen, like a copy that is ending
//                        after a logout (it keeps the lock until it ends)
//   --window-after-ms N  show the window only N ms after start-up reached it, like
//                        a copy that is still starting
//   --busy-ms N          once listening, keep the GUI thread busy for N ms
//                        (prints "busy" and "free"), like a copy in a long request
//   --answer-ms N, --lock-wait-ms N   this copy's waits for a running copy
#include <unistd.h>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/QuelmiApp.h"

namespace {

struct ProbeOptions {
    bool window = true;
    int windowAfterMs = 0;
    int busyMs = 0;
    SingleInstance::Waits waits;
};

void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

class ProbeApp : public CQuelmiApp {
public:
    ProbeApp(int& argc, char** argv, const ProbeOptions& options)
        : CQuelmiApp(argc, argv), options_(options) {
        SetInstanceWaits(options.waits);
    }

protected:
    bool RunLoginWindow() override {
        QWidget window;
        window.setWindowTitle("probe");
        window.resize(120, 80);
        connect(this, &CQuelmiApp::frontWindowRaised, this, [] { Say("raised"); });
        auto show = [this, &window] {
            window.show();
            MarkFrontWindow(&window);
            Say("listening");
            if (options_.busyMs > 0) {
                Say("busy");
                ::usleep(static_cast<useconds_t>(options_.busyMs) * 1000);
                Say("free");
            }
        };
        if (options_.window) QTimer::singleShot(options_.windowAfterMs, this, show);
        Say("started");
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, [&input] {
            char buffer[64];
            if (::read(STDIN_FILENO, buffer, sizeof(buffer)) <= 0) {
                input.setEnabled(false);
                QCoreApplication::quit();
            }
        });
        exec();
        UnmarkFrontWindow();
        return false;
    }

private:
    ProbeOptions options_;
};

}  // namespace

int main(int argc, char** argv) {
    ProbeOptions options;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--no-window") == 0) {
            options.window = false;
        } else if (std::strcmp(argv[i], "--window-after-ms") == 0 && hasValue) {
            options.windowAfterMs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--busy-ms") == 0 && hasValue) {
            options.busyMs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--answer-ms") == 0 && hasValue) {
            options.waits.answerMs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--lock-wait-ms") == 0 && hasValue) {
            options.waits.lockMs = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "single_instance_probe: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    ProbeApp app(argc, argv, options);
    return app.Run();
}

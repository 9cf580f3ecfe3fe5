// Runs the program's real start-up with a tiny window standing in for the login
// window. It prints "started" when its window shows, "raised" each time a second
// start asks it to come to the front, and ends when its standard input closes.
// With the argument "--no-window" it shows nothing and never listens, like a copy
// that is still starting.
#include <QSocketNotifier>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "QuelmiApp.h"

namespace {

class ProbeApp : public CQuelmiApp {
public:
    ProbeApp(int& argc, char** argv, bool showWindow) : CQuelmiApp(argc, argv), showWindow_(showWindow) {}

protected:
    bool RunLoginWindow() override {
        QWidget window;
        window.setWindowTitle("probe");
        window.resize(120, 80);
        if (showWindow_) {
            window.show();
            MarkFrontWindow(&window);
        }
        connect(this, &CQuelmiApp::frontWindowRaised, this, [] {
            std::printf("raised\n");
            std::fflush(stdout);
        });
        std::printf("started\n");
        std::fflush(stdout);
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
    bool showWindow_;
};

}  // namespace

int main(int argc, char** argv) {
    bool showWindow = !(argc > 1 && std::strcmp(argv[1], "--no-window") == 0);
    ProbeApp app(argc, argv, showWindow);
    return app.Run();
}

// Shows a few skinned controls on the X display named by DISPLAY and, after the
// given seconds (in which the caller presses Tab, e.g. with xdotool), saves what
// the X server shows of the window into the PNG file given. Run by hand, not a test.
#include <QApplication>
#include <QGridLayout>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "controls/ColorButton.h"
#include "controls/GdipButton.h"
#include "controls/LinkButton.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.png SECONDS\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("焦点"));
    window.setStyleSheet(QStringLiteral("background: white"));
    auto* grid = new QGridLayout(&window);
    const int keys[6] = {182, 183, 184, 185, 186, 187};  // the dial keys 1 to 6
    for (int i = 0; i < 6; ++i) {
        auto* key = new CGdipButton(&window);
        key->SetImage(keys[i]);
        key->setFixedSize(145, 60);
        grid->addWidget(key, i / 3, i % 3);
    }
    auto* call = new CColorButton(QStringLiteral("呼叫"), &window);
    call->SetBkColors(QColor(0, 152, 74), QColor(28, 186, 104), QColor(2, 128, 63), QColor(46, 150, 82));
    call->SetTextColor(Qt::white);
    call->SetCentered(true);
    call->SetRightText(QString());
    call->setFixedHeight(45);
    grid->addWidget(call, 2, 0, 1, 2);
    grid->addWidget(new CLinkButton(QStringLiteral("忘记密码"), &window), 2, 2);
    window.show();
    QTimer::singleShot(static_cast<int>(std::atof(argv[2]) * 1000), &app, [&] {
        const QRect r = window.frameGeometry();
        const QPixmap shot = window.screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
        app.exit(shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1);
    });
    return app.exec();
}

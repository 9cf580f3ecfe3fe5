// Shows the message box with the damaged address book's notice on the display
// it runs on (a real X server with a window manager) and saves the screen
// around it as a PNG (the path is the first argument). Run by hand, not a test.
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "controls/DlgMessage.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <out.png>\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    CDlgMessage box;
    box.SetMessage(QStringLiteral("提示"),
                   QStringLiteral("通讯录文件已损坏，已另存为/home/user/Documents/Quelmi/10001/"
                                  "contact.db.damaged-20261218-040000，并新建了通讯录"),
                   true);
    int status = 1;
    QTimer::singleShot(1500, &box, [&] {
        const QRect frame = box.frameGeometry().adjusted(-20, -20, 20, 20);
        const QPixmap shot = box.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        status = shot.save(out) ? 0 : 1;
        box.done(CDlgMessage::Ok);
    });
    QTimer::singleShot(10000, &box, [&box] { box.done(CDlgMessage::Cancel); });  // bound
    box.exec();
    return status;
}

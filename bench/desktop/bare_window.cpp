// The floor for the client's start-up: a bare Qt 6 Widgets window of the login
// window's size (500x360, frameless) with a title, a hint, one line edit, a button
// and a status line in Chinese, in the client's UI font. Built in the same tree
// and measured in the same run as the client.
#include <QApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(14);
    QApplication::setFont(font);

    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setWindowTitle(QStringLiteral("bare window"));
    window.setFixedSize(500, 360);

    auto* title = new QLabel(QStringLiteral("欢迎使用网络电话"));
    QFont big = font;
    big.setPixelSize(22);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    auto* hint = new QLabel(QStringLiteral("请输入手机号码和密码登录"));
    hint->setAlignment(Qt::AlignCenter);
    auto* number = new QLineEdit;
    number->setPlaceholderText(QStringLiteral("例如 13912345678"));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("手机号码：")));
    row->addWidget(number);
    auto* login = new QPushButton(QStringLiteral("登录"));
    login->setFixedHeight(36);
    auto* status = new QLabel(QStringLiteral("状态：未登录"));
    status->setAlignment(Qt::AlignCenter);

    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(40, 30, 40, 30);
    column->addWidget(title);
    column->addWidget(hint);
    column->addStretch(1);
    column->addLayout(row);
    column->addWidget(login);
    column->addStretch(1);
    column->addWidget(status);
    window.show();
    return app.exec();
}

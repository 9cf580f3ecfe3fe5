#pragma once

#include <QDialog>
#include <QImage>
#include <string>

class AppServices;
class CColorButton;
class CStaticEx;

// CAboutDlg (dialog 100): the small about box of the main window's system menu:
// the program icon, its name with the version, and "确定".
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(AppServices& services, QWidget* parent = nullptr);

    // "Quelmi网络电话" followed by `version` and "版".
    static QString VersionText(const std::string& version);

    CStaticEx* VersionLabel() const { return text_; }
    CColorButton* OkButton() const { return ok_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppServices& services_;
    CStaticEx* text_ = nullptr;
    CColorButton* ok_ = nullptr;
    QImage icon_;
};

#pragma once

#include <QImage>
#include <QWidget>
#include <string>

#include "shared/UrlOpener.h"

class AppServices;
class CLinkButton;
class CStaticEx;

// CAboutQuelmiDlg (dialog 146): the settings sub-page "关于Quelmi". The header
// picture, the program's version, the web site, the two microblogs, the
// customer-service telephone (a click calls it through the dial pad) and QQ,
// and two footer lines naming the operator. Enter and Escape do nothing here.
class CAboutQuelmiDlg : public QWidget {
    Q_OBJECT
public:
    enum Row { HomeRow = 0, TencentWeiboRow, SinaWeiboRow, PhoneRow, QqRow, kRowCount };

    explicit CAboutQuelmiDlg(AppServices& services, QWidget* parent = nullptr);

    // Replaces the default browser (tests).
    void SetUrlOpener(UrlOpener opener) { opener_ = std::move(opener); }

    // "Quelmi网络电话" + version + "版".
    static QString VersionText(const std::string& version);
    // The customer-service number with a hyphen after its area code: three
    // digits for 01x/02x, four for other numbers starting with 0.
    static QString PhoneText(const std::string& number);

    CStaticEx* VersionLabel() const { return version_; }
    CStaticEx* RowLabel(Row row) const { return labels_[row]; }
    CLinkButton* RowLink(Row row) const { return links_[row]; }
    CStaticEx* FooterLabel(int index) const { return footer_[index]; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    AppServices& services_;
    void Layout();
    void Open(const std::string& url);

    UrlOpener opener_ = DefaultUrlOpener();
    QImage header_;
    CStaticEx* version_;
    CStaticEx* labels_[kRowCount];
    CLinkButton* links_[kRowCount];
    CStaticEx* footer_[2];
};

#pragma once

#include <QWidget>

class CGdipButton;
class CLinkButton;
class CStaticEx;

// CCustomerInfoDlg (dialog 150): the customer-service page shown in the contact
// details panel for the customer-service contact. Its telephone number and QQ,
// and links to the web site, the mobile site and the two microblogs, all from
// the configuration. "呼叫" calls the number through the dial pad.
class CCustomerInfoDlg : public QWidget {
    Q_OBJECT
public:
    explicit CCustomerInfoDlg(QWidget* parent = nullptr);

    // The number as shown: a space after its area code.
    static QString DisplayNumber(const std::string& number);

    CStaticEx* NumberLabel() const { return number_; }
    CStaticEx* QqLabel() const { return qq_; }
    CGdipButton* CallButton() const { return call_; }
    // 0 "电脑官网", 1 "手机官网", 2 "新浪微博", 3 "腾讯微博"
    CLinkButton* Link(int index) const { return links_[index]; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CStaticEx* number_;
    CStaticEx* qq_;
    CGdipButton* call_;
    CLinkButton* links_[4];
};

#pragma once

#include <QDialog>
#include <vector>

#include "controls/WindowDrag.h"
#include "shared/UrlOpener.h"

class CColorButton;
class CGdipButton;
class CStaticEx;

// CVipPrivilegeDlg (dialog 138): what a VIP account gets, shown modally by the
// main window's "升级为VIP". 350 x 500, no system caption, a purple title band,
// "充值" opens the recharge page, "关闭" and the close image button close it.
// The whole window drags.
class CVipPrivilegeDlg : public QDialog {
    Q_OBJECT
public:
    explicit CVipPrivilegeDlg(QWidget* parent = nullptr);

    // Replaces the default browser (tests).
    void SetUrlOpener(UrlOpener opener) { opener_ = std::move(opener); }

    CStaticEx* TitleLabel() const { return title_; }
    // The texts from the top, in order.
    const std::vector<CStaticEx*>& Texts() const { return texts_; }
    CColorButton* RechargeButton() const { return recharge_; }
    CColorButton* CloseTextButton() const { return closeText_; }
    CGdipButton* CloseButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void OnRecharge();

    UrlOpener opener_ = DefaultUrlOpener();
    CStaticEx* title_;
    std::vector<CStaticEx*> texts_;
    CColorButton* recharge_;
    CColorButton* closeText_;
    CGdipButton* close_;
    WindowDrag drag_;
};

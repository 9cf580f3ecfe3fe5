#pragma once

#include <QDialog>
#include <QPoint>
#include "controls/WindowDrag.h"

class CColorButton;
class CStaticEx;

// CDlgChargeTip (dialog 224): the confirmation asked before anything that costs
// money. A white "温馨提示" on the purple band, one text set before it opens,
// "确定" (Accepted) and "取消" (Rejected). The whole window drags.
class CDlgChargeTip : public QDialog {
    Q_OBJECT
public:
    explicit CDlgChargeTip(QWidget* parent = nullptr);

    void SetText(const QString& text);

    CStaticEx* TitleLabel() const { return title_; }
    CStaticEx* TextLabel() const { return text_; }
    CColorButton* OkButton() const { return ok_; }
    CColorButton* CancelButton() const { return cancel_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CStaticEx* title_;
    CStaticEx* text_;
    CColorButton* ok_;
    CColorButton* cancel_;
    WindowDrag drag_;
};

#pragma once

#include <QDialog>
#include <QPoint>
#include "controls/WindowDrag.h"

class CGdipButton;
class CStaticEx;

// The frame shared by the account pop-ups: a borderless dialog with a 30 px
// purple title band holding a white title and an image close button, a white
// body inside a one-pixel purple frame. Any point of its surface drags it.
class CSkinPopup : public QDialog {
    Q_OBJECT
public:
    CSkinPopup(const QString& title, int width, int height, QWidget* parent = nullptr);

    CStaticEx* TitleLabel() const { return title_; }
    CGdipButton* CloseButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CStaticEx* title_;
    CGdipButton* close_;
    WindowDrag drag_;
};

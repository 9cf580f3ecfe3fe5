#pragma once

#include <QDialog>
#include <QPoint>
#include "controls/WindowDrag.h"

class CColorButton;
class CGdipButton;
class CStaticEx;

// CDlgMessage (dialog 162): the program's skinned message box. 320 x 140,
// white, a purple title band with the title and a close button, the message
// text, and one ("确定") or two ("确定", "取消") buttons. The whole window drags.
// A text longer than a line wraps (at word boundaries, or anywhere inside a
// longer word such as a path) and the box grows downwards, so that every line
// shows above the buttons.
// exec() returns Ok (1) for the OK button or the Enter key, Cancel (2) for the
// Cancel button, the close button and Escape.
class CDlgMessage : public QDialog {
    Q_OBJECT
public:
    enum Result { Ok = 1, Cancel = 2 };

    explicit CDlgMessage(QWidget* parent = nullptr);

    // Everything the box shows, set before it is shown.
    void SetMessage(const QString& title, const QString& text, bool singleButton = false,
                    const QString& okText = QStringLiteral("确定"),
                    const QString& cancelText = QStringLiteral("取消"));

    // Where the text goes in a box of width `boxWidth`: its width is estimated
    // at 6 px per byte of the text in code page 936; when that fits within the
    // width less 30 px the text is centred in a rectangle of that width,
    // otherwise it runs from 15 px to width - 15 px, left-aligned. 50 px from
    // the top, 50 px tall.
    static QRect TextRect(const QString& text, int boxWidth, bool* centred = nullptr);

    // The size of `text` in `font` wrapped within `width` px as the box wraps it:
    // the widest line and the height of all lines.
    static QSize TextSize(const QString& text, const QFont& font, int width);

    CStaticEx* TitleLabel() const { return title_; }
    CStaticEx* TextLabel() const { return text_; }
    CColorButton* OkButton() const { return ok_; }
    CColorButton* CancelButton() const { return cancel_; }
    CGdipButton* CloseButton() const { return close_; }

public slots:
    void reject() override;  // Cancel (2)

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Layout();

    CStaticEx* title_;
    CStaticEx* text_;
    CColorButton* ok_;
    CColorButton* cancel_;
    CGdipButton* close_;
    bool singleButton_ = false;
    int textHeight_ = 0;  // of the text's lines, wrapped within the box
    WindowDrag drag_;
};

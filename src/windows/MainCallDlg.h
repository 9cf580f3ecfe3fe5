#pragma once

#include <QPointer>
#include <QWidget>

// CMainCallDlg (dialog 137): the call page. A borderless container filling the
// area below the main window's header: the call history in its left half and
// the dial pad in its right half. The purple background shows as a one-pixel
// divider between the halves. Enter and Escape close nothing.
class CMainCallDlg : public QWidget {
    Q_OBJECT
public:
    explicit CMainCallDlg(QWidget* parent = nullptr);

    // The left child (the history page; empty place until it is set) and the right child.
    void SetLeft(QWidget* left);
    void SetRight(QWidget* right);
    QWidget* Left() const { return left_.data(); }
    QWidget* Right() const { return right_.data(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Layout();

    QPointer<QWidget> left_;
    QPointer<QWidget> right_;
};

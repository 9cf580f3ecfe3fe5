#pragma once

#include <QPointer>
#include <QWidget>

// SplitPage: a borderless container filling the area below the main window's
// header, with one page in its left half and one in its right half. The purple
// background shows as a one-pixel divider between the halves. Enter and Escape
// close nothing.
class SplitPage : public QWidget {
    Q_OBJECT
public:
    explicit SplitPage(QWidget* parent = nullptr);

    // The left child (an empty place until it is set) and the right child.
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

#pragma once

#include <QWidget>

class CStaticEx;

// CTariffDlg (dialog 145): the settings sub-page "标准资费". Five fixed lines
// about the prices, the first in a light band.
class CTariffDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLineCount = 5;

    explicit CTariffDlg(QWidget* parent = nullptr);

    CStaticEx* Line(int index) const { return lines_[index]; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Layout();

    CStaticEx* lines_[kLineCount];
};

#pragma once

#include <QWidget>

class CMySliderControl;

// A volume popup of the in-call window: one vertical slider, 0 at the top. Its
// level is 100 minus the slider position. Every move the user makes reports the
// level: a click on the groove, the wheel, the keys, and a drag when the thumb is
// released (not on every step of the drag).
class CDlgMicrophone : public QWidget {
    Q_OBJECT
public:
    explicit CDlgMicrophone(QWidget* parent = nullptr);

    int Level() const { return level_; }
    // Stores `level` (0..100) and moves the slider to 100 minus it.
    void SetLevel(int level);
    // 100 minus the slider's current position.
    int SliderLevel() const;
    CMySliderControl* Slider() const { return slider_; }

signals:
    // _WM_VOLUME (1056): the user moved the slider to `level`.
    void volumeChanged(CDlgMicrophone* popup, int level);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Report();

    CMySliderControl* slider_;
    int level_ = 100;
    bool settingLevel_ = false;
};

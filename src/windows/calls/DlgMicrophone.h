#pragma once

#include <QWidget>

class CMySliderControl;

// A volume popup of the in-call window: one vertical slider, 0 at the top. Its
// level is 100 minus the slider position; releasing the thumb reports the level.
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
    // _WM_VOLUME (1056): the user released the thumb at `level`.
    void volumeChanged(CDlgMicrophone* popup, int level);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CMySliderControl* slider_;
    int level_ = 100;
};

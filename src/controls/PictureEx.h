#pragma once

#include <QColor>
#include <QImage>
#include <QMutex>
#include <QWidget>
#include <atomic>
#include <memory>

#include "controls/GifImage.h"
#include "tasks/TaskRunner.h"

// CPictureEx: shows a picture that may be an animated GIF and plays its frames
// in a loop as a task of the TaskRunner (the animation). The animation composes
// each frame into an off-screen copy of the picture (disposal 2 fills the
// frame's rectangle with the background colour, 3 puts back what it covered;
// after the last frame the picture starts again from the background) and the
// control shows that copy. A frame stays for its delay x 10 ms when the delay
// is above 4, otherwise for 100 ms. Stop() cuts the current wait short.
class CPictureEx : public QWidget {
    Q_OBJECT
public:
    // The animation's clock. Wait returns after `ms` milliseconds or as soon
    // as Wake() is called; Wake() stays in force until Reset().
    class FrameWait {
    public:
        virtual ~FrameWait() = default;
        virtual void Wait(int ms) = 0;
        virtual void Wake() = 0;
        virtual void Reset() = 0;
    };

    explicit CPictureEx(QWidget* parent = nullptr);
    ~CPictureEx() override;  // stops the animation and waits for it

    // Loads resource `resourceId` of type "GIF"; false when it is missing or cannot be decoded.
    bool Load(int resourceId, const QString& type = QStringLiteral("GIF"));
    // Loads GIF bytes; false when they cannot be decoded.
    bool LoadData(const QByteArray& bytes);
    // Several frames: starts the animation. One frame: draws it once.
    // True when drawing started (or is already running).
    bool Draw();
    // Requests the stop, cuts the wait short and waits at most 5000 ms for the
    // animation to end; true when no animation is left.
    bool Stop();

    void SetBkColor(const QColor& colour);  // default white
    QColor BkColor() const { return background_; }
    // Replaces the clock (stops a running animation first).
    void SetFrameWait(std::unique_ptr<FrameWait> wait);

    bool IsPlaying() const;
    int FrameCount() const { return int(picture_.Frames().size()); }
    QSize PictureSize() const { return picture_.ScreenSize(); }
    int CurrentFrame() const { return current_.load(); }
    // What the control shows now (null before the first Draw).
    QImage Shown() const;

    // How long a frame with this delay (hundredths of a second) stays.
    static int FrameDelayMs(int delay);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Run(const QColor& background, const TaskRunner::Progress& progress);
    void Show(const QImage& canvas);

    GifImage picture_;
    QColor background_{255, 255, 255};
    std::unique_ptr<FrameWait> wait_;
    TaskRunner::Task animation_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<int> current_{0};
    QImage canvas_;  // used by the animation while it runs
    mutable QMutex shownLock_;
    QImage shown_;
};

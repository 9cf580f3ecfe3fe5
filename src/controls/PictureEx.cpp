/*
 * Plays a decoded GIF in a widget. Load and LoadData decode into picture_. Draw then shows a
 * one-frame picture at once, or starts a background task that composites frames into canvas_ one
 * after another, keeping each frame's delay and disposal. The task publishes a copy of the canvas
 * under a mutex and posts a repaint to the GUI thread, where paintEvent draws the latest copy over
 * the background colour. Stop asks the task to end, wakes its frame wait and waits for it; a new
 * picture or a new wait object is accepted only once Stop succeeds.
 */
#include "controls/PictureEx.h"

#include <QFile>
#include <QPainter>
#include <condition_variable>
#include <mutex>

#include "controls/Skin.h"

namespace {

// Sleeps for a frame's delay on a condition variable, ending early when Wake is called.
class SystemFrameWait : public CPictureEx::FrameWait {
public:
    void Wait(int ms) override {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate ends a wait at once if Wake came first; woken_ stays set until Reset, so
        // every later Wait also returns immediately.
        cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return woken_; });
    }
    void Wake() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            woken_ = true;
        }
        cv_.notify_all();
    }
    void Reset() override {
        std::lock_guard<std::mutex> lock(mutex_);
        woken_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
};

// How long Stop waits for the animation task to end before it gives up.
constexpr int kStopWaitMs = 5000;

}  // namespace

CPictureEx::CPictureEx(QWidget* parent) : QWidget(parent), wait_(std::make_unique<SystemFrameWait>()) {}

CPictureEx::~CPictureEx() {
    Stop();
    // The animation still uses this object: it must end before the object goes.
    animation_.Wait();
}

bool CPictureEx::Load(int resourceId, const QString& type) {
    QFile file(Skin::ResourcePath(resourceId, type));
    if (!file.open(QIODevice::ReadOnly)) return false;
    return LoadData(file.readAll());
}

bool CPictureEx::LoadData(const QByteArray& bytes) {
    // The running task reads picture_, so it must end before picture_ is replaced; if Stop times
    // out, the old picture stays.
    if (!Stop()) return false;
    GifImage decoded;
    // Decoding into a local keeps the current picture when the bytes fail to decode.
    if (!decoded.Decode(bytes)) return false;
    picture_ = std::move(decoded);
    current_ = 0;
    updateGeometry();
    return true;
}

bool CPictureEx::Draw() {
    if (picture_.IsNull()) return false;
    // A running animation is left alone, so a new background colour reaches the frames only after
    // Stop and another Draw.
    if (animation_.Started()) return true;  // already playing
    canvas_ = QImage(picture_.ScreenSize(), QImage::Format_ARGB32_Premultiplied);
    canvas_.fill(background_);
    // A one-frame picture is composited once on the GUI thread and no task is started.
    if (picture_.Frames().size() == 1) {
        const GifImage::Frame& frame = picture_.Frames().front();
        QPainter p(&canvas_);
        p.drawImage(frame.rect.topLeft(), frame.image);
        p.end();
        current_ = 0;
        Show(canvas_);
        update();
        return true;
    }
    current_ = 0;
    stopRequested_ = false;
    // Clears any earlier Wake so the new task's frame delays are honoured.
    wait_->Reset();
    TaskRunner::Options options;
    options.module = "PictureEx";
    animation_ = TaskRunner::Start(
        this,
        [this, background = background_](const TaskRunner::Progress& progress) { Run(background, progress); },
        nullptr, options);
    return animation_.Started();
}

bool CPictureEx::Stop() {
    if (!animation_.Started()) return true;
    stopRequested_ = true;
    wait_->Wake();
    // If the task has not ended in time, its handle is kept and false is returned so callers
    // change nothing.
    if (!animation_.Wait(kStopWaitMs)) return false;
    animation_ = TaskRunner::Task();
    stopRequested_ = false;
    wait_->Reset();
    return true;
}

void CPictureEx::SetBkColor(const QColor& colour) {
    background_ = colour;
    update();
}

void CPictureEx::SetFrameWait(std::unique_ptr<FrameWait> wait) {
    // A null wait is ignored, and the wait in use is swapped only after the animation has stopped.
    if (!wait || !Stop()) return;
    wait_ = std::move(wait);
}

bool CPictureEx::IsPlaying() const {
    return animation_.Started() && !animation_.Finished();
}

QImage CPictureEx::Shown() const {
    QMutexLocker lock(&shownLock_);
    return shown_;
}

int CPictureEx::FrameDelayMs(int delay) {
    // Frame delays are in hundredths of a second: 5 gives 50 ms, while 4 or less gives 100 ms.
    return delay > 4 ? delay * 10 : 100;
}

QSize CPictureEx::sizeHint() const {
    return picture_.IsNull() ? QSize(100, 100) : picture_.ScreenSize();
}

// The animation's work. Only the off-screen copy is drawn here; the control
// repaints itself on the GUI thread.
void CPictureEx::Run(const QColor& background, const TaskRunner::Progress& progress) {
    const std::vector<GifImage::Frame>& frames = picture_.Frames();
    int index = 0;
    QImage saved;
    while (!stopRequested_) {
        const GifImage::Frame& frame = frames[index];
        // Disposal 3 restores the area to its state before the frame, so that area is saved before
        // drawing.
        if (frame.disposal == 3) saved = canvas_.copy(frame.rect);
        {
            QPainter p(&canvas_);
            p.drawImage(frame.rect.topLeft(), frame.image);
        }
        Show(canvas_);
        // Repainting must happen on the GUI thread, so it is posted there.
        progress.Post([this] { update(); });
        if (stopRequested_) break;
        wait_->Wait(FrameDelayMs(frame.delay));
        // Checking after the wait lets Stop's Wake end the loop before the next frame is drawn.
        if (stopRequested_) break;
        {
            QPainter p(&canvas_);
            // Source mode makes the restored pixels, transparency included, replace what the frame
            // drew.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            if (frame.disposal == 2) {
                p.fillRect(frame.rect, background);
            } else if (frame.disposal == 3 && !saved.isNull()) {
                p.drawImage(frame.rect.topLeft(), saved);
            }
        }
        if (++index == int(frames.size())) {
            index = 0;
            // After the last frame the canvas is cleared, so the loop starts again from the
            // background.
            canvas_.fill(background);
        }
        current_ = index;
    }
}

void CPictureEx::Show(const QImage& canvas) {
    {
        QMutexLocker lock(&shownLock_);
        // A deep copy, because the task keeps drawing on canvas_ while paintEvent reads shown_.
        shown_ = canvas.copy();
    }
}

void CPictureEx::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), background_);
    const QImage image = Shown();
    if (!image.isNull()) p.drawImage(0, 0, image);
}

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QRandomGenerator>
#include <condition_variable>
#include <mutex>

#include "ControlsTestSupport.h"
#include "GifWriter.h"
#include "controls/GifImage.h"
#include "controls/PictureEx.h"
#include "controls/Skin.h"

namespace {

QImage Filled(int w, int h, const QColor& c) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

QByteArray TwoColourGif(const std::vector<int>& delays) {
    std::vector<GifWriter::Frame> frames;
    for (size_t i = 0; i < delays.size(); ++i) {
        frames.push_back({Filled(8, 8, i % 2 ? Qt::blue : Qt::red), QPoint(0, 0), delays[i], 1});
    }
    return GifWriter::Write(QSize(8, 8), frames);
}

// A clock that does not wait: it records every requested wait (and the frame
// then shown) and returns at once, until `limit` waits have been recorded;
// from then on it blocks until the control wakes it.
class FakeWait : public CPictureEx::FrameWait {
public:
    FakeWait(const CPictureEx* picture, size_t limit) : picture_(picture), limit_(limit) {}
    void Wait(int ms) override {
        std::unique_lock<std::mutex> lock(mutex_);
        waits_.push_back(ms);
        frames_.push_back(picture_->CurrentFrame());
        shown_.push_back(picture_->Shown());
        recorded_.notify_all();
        if (waits_.size() >= limit_) woken_cv_.wait(lock, [this] { return woken_; });
    }
    void Wake() override {
        std::lock_guard<std::mutex> lock(mutex_);
        woken_ = true;
        woken_cv_.notify_all();
    }
    void Reset() override {
        std::lock_guard<std::mutex> lock(mutex_);
        woken_ = false;
    }
    // Waits (at most 10 s) until `limit` waits were recorded.
    bool ReachedLimit() {
        std::unique_lock<std::mutex> lock(mutex_);
        return recorded_.wait_for(lock, std::chrono::seconds(10), [this] { return waits_.size() >= limit_; });
    }
    std::vector<int> Waits() {
        std::lock_guard<std::mutex> lock(mutex_);
        return waits_;
    }
    std::vector<int> Frames() {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }
    std::vector<QImage> Shown() {
        std::lock_guard<std::mutex> lock(mutex_);
        return shown_;
    }

private:
    const CPictureEx* picture_;
    size_t limit_;
    std::mutex mutex_;
    std::condition_variable recorded_;
    std::condition_variable woken_cv_;
    bool woken_ = false;
    std::vector<int> waits_;
    std::vector<int> frames_;
    std::vector<QImage> shown_;
};

TEST(PictureExTest, FrameDelayRule) {
    const std::vector<std::pair<int, int>> cases = {{0, 100}, {1, 100},  {4, 100},
                                                    {5, 50},  {10, 100}, {25, 250}};
    for (auto [delay, ms] : cases) EXPECT_EQ(CPictureEx::FrameDelayMs(delay), ms) << "delay " << delay;
}

TEST(PictureExTest, AnimationThreadWaitsEachFramesDelayInALoop) {
    CPictureEx picture;
    auto* clock = new FakeWait(&picture, 7);
    picture.SetFrameWait(std::unique_ptr<CPictureEx::FrameWait>(clock));
    ASSERT_TRUE(picture.LoadData(TwoColourGif({0, 4, 10, 25, 5})));
    ASSERT_TRUE(picture.Draw());
    EXPECT_TRUE(picture.IsPlaying());
    ASSERT_TRUE(clock->ReachedLimit());
    EXPECT_EQ(clock->Waits(), (std::vector<int>{100, 100, 100, 250, 50, 100, 100}));
    EXPECT_EQ(clock->Frames(), (std::vector<int>{0, 1, 2, 3, 4, 0, 1}));
    EXPECT_TRUE(picture.Stop());
    EXPECT_FALSE(picture.IsPlaying());
}

// Frames on a 4 x 4 screen, background yellow:
//   0: red 4 x 2 at (0,0), keep        1: green 2 x 2 at (2,2), restore previous
//   2: blue 2 x 2 at (0,0), restore background   3: black 1 x 1 at (3,0), keep
TEST(PictureExTest, FramesAreComposedWithTheirDisposal) {
    const QColor R(255, 0, 0), G(0, 255, 0), B(0, 0, 255), K(0, 0, 0), Y(255, 255, 0);
    const std::vector<GifWriter::Frame> frames = {
        {Filled(4, 2, R), QPoint(0, 0), 10, 1},
        {Filled(2, 2, G), QPoint(2, 2), 10, 3},
        {Filled(2, 2, B), QPoint(0, 0), 10, 2},
        {Filled(1, 1, K), QPoint(3, 0), 10, 1},
    };
    CPictureEx picture;
    picture.SetBkColor(Y);
    auto* clock = new FakeWait(&picture, 5);
    picture.SetFrameWait(std::unique_ptr<CPictureEx::FrameWait>(clock));
    ASSERT_TRUE(picture.LoadData(GifWriter::Write(QSize(4, 4), frames)));
    ASSERT_TRUE(picture.Draw());
    ASSERT_TRUE(clock->ReachedLimit());
    ASSERT_TRUE(picture.Stop());
    const std::vector<std::vector<QColor>> expected = {
        // rows top to bottom, as seen while each frame waits
        {R, R, R, R, R, R, R, R, Y, Y, Y, Y, Y, Y, Y, Y}, {R, R, R, R, R, R, R, R, Y, Y, G, G, Y, Y, G, G},
        {B, B, R, R, B, B, R, R, Y, Y, Y, Y, Y, Y, Y, Y},  // the green area was restored
        {Y, Y, R, K, Y, Y, R, R, Y, Y, Y, Y, Y, Y, Y, Y},  // the blue area went back to the background
        {R, R, R, R, R, R, R, R, Y, Y, Y, Y, Y, Y, Y, Y},  // next round starts from the background
    };
    const std::vector<QImage> shown = clock->Shown();
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        for (int p = 0; p < 16; ++p) {
            EXPECT_EQ(shown[i].pixelColor(p % 4, p / 4), expected[i][p]) << "wait " << i << " pixel " << p;
        }
    }
}

TEST(PictureExTest, OneFrameIsDrawnOnceWithoutAThread) {
    CPictureEx picture;
    picture.resize(8, 8);
    ASSERT_TRUE(picture.LoadData(TwoColourGif({50})));
    EXPECT_EQ(picture.FrameCount(), 1);
    ASSERT_TRUE(picture.Draw());
    EXPECT_FALSE(picture.IsPlaying());
    EXPECT_EQ(picture.Shown().pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(picture.grab().toImage().pixelColor(3, 3), QColor(Qt::red));
}

TEST(PictureExTest, StopDuringALongDelayEndsTheThreadAtOnce) {
    CPictureEx picture;                                           // the real clock
    ASSERT_TRUE(picture.LoadData(TwoColourGif({60000, 60000})));  // ten minutes per frame
    ASSERT_TRUE(picture.Draw());
    ASSERT_TRUE(ControlsTest::WaitUntil([&] { return !picture.Shown().isNull(); }));
    // Stop gives up after 5000 ms when the wait is not cut short; it must succeed.
    EXPECT_TRUE(picture.Stop());
    EXPECT_FALSE(picture.IsPlaying());
    // It can play again, and the control may go while it plays.
    EXPECT_TRUE(picture.Draw());
    EXPECT_TRUE(picture.IsPlaying());
}

TEST(PictureExTest, LoadsTheSkinAnimations) {
    for (int id : {169, 234}) {
        SCOPED_TRACE(id);
        CPictureEx picture;
        ASSERT_TRUE(picture.Load(id));
        EXPECT_GT(picture.FrameCount(), 1);
        EXPECT_EQ(picture.PictureSize(), QSize(100, 100));
    }
    CPictureEx picture;
    EXPECT_FALSE(picture.Load(999));
    EXPECT_FALSE(picture.LoadData("GIF89a but nothing else"));
    EXPECT_FALSE(picture.Draw());
}

// Fully transparent pixels compare equal whatever colour they carry.
QImage Normalised(const QImage& image) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            if (qAlpha(line[x]) == 0) line[x] = 0;
        }
    }
    return out;
}

// Our decoder against Qt's own GIF reader, on GIFs written by the skin's writer.
void ExpectSameAsQt(const QByteArray& gif, bool fullFrames) {
    GifImage ours;
    ASSERT_TRUE(ours.Decode(gif));
    QBuffer buffer;
    buffer.setData(gif);
    QImageReader reader(&buffer, "gif");
    std::vector<QImage> theirs;
    std::vector<int> delays;
    for (QImage img; reader.read(&img);) {
        theirs.push_back(Normalised(img));
        delays.push_back(reader.nextImageDelay());
    }
    ASSERT_EQ(theirs.size(), ours.Frames().size());
    for (size_t i = 0; i < theirs.size(); ++i) {
        SCOPED_TRACE(i);
        const GifImage::Frame& f = ours.Frames()[i];
        if (!fullFrames && i > 0) continue;  // Qt composes later frames itself
        const QImage mine = Normalised(f.image);
        ASSERT_EQ(f.rect, QRect(QPoint(0, 0), theirs[i].size()));
        EXPECT_EQ(mine, theirs[i]);
        EXPECT_EQ(f.delay * 10, delays[i]);
    }
}

TEST(GifImageTest, DecodesLikeQtsReader) {
    // Many colours: the palette is reduced and LZW runs through code size 12 and table resets.
    QImage noise(120, 90, QImage::Format_ARGB32);
    QRandomGenerator random(4);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, 0xFF000000u | random.bounded(0x1000000u));
    }
    QImage gradient(256, 4, QImage::Format_ARGB32);
    for (int x = 0; x < 256; ++x) {
        for (int y = 0; y < 4; ++y) gradient.setPixelColor(x, y, QColor(x, 255 - x, (x * 7) % 256));
    }
    ExpectSameAsQt(GifWriter::Write(noise.size(), {{noise, {0, 0}, 7, 1}}), true);
    ExpectSameAsQt(GifWriter::Write(gradient.size(), {{gradient, {0, 0}, 12, 1},
                                                      {gradient.mirrored(true, false), {0, 0}, 30, 1}}),
                   true);
    GifWriter::Frame interlaced{noise, {0, 0}, 5, 1};
    interlaced.interlaced = true;
    ExpectSameAsQt(GifWriter::Write(noise.size(), {interlaced}), true);
    for (int id : {169, 234}) {
        QFile file(Skin::ResourcePath(id, "GIF"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ExpectSameAsQt(file.readAll(), false);
    }
}

TEST(GifImageTest, DamagedOrOversizedDataIsBounded) {
    const QByteArray good = TwoColourGif({10, 10, 10});
    GifImage gif;
    EXPECT_TRUE(gif.Decode(good));
    EXPECT_EQ(gif.Frames().size(), 3u);

    QByteArray cut = good.left(good.size() * 2 / 3);  // the last frames are lost
    EXPECT_TRUE(gif.Decode(cut));
    EXPECT_GE(gif.Frames().size(), 1u);
    EXPECT_LT(gif.Frames().size(), 3u);

    QByteArray huge = good;
    huge[6] = char(0x60);  // logical width 60000
    huge[7] = char(0xEA);
    EXPECT_FALSE(gif.Decode(huge));
    EXPECT_FALSE(gif.Decode(good.left(13)));  // header only
    EXPECT_FALSE(gif.Decode(QByteArray("PNG")));
}

}  // namespace

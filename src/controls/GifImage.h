#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <vector>

// A decoded GIF (GIF87a/GIF89a): the logical screen size and its frames, each
// with its position, pixels (transparent where the frame is transparent),
// delay in hundredths of a second and disposal method (0/1 keep, 2 restore to
// background, 3 restore to previous). Decoding is bounded: screens and frames
// up to 4096 x 4096 pixels, at most 4096 frames; a damaged file yields the
// frames read before the damage.
class GifImage {
public:
    struct Frame {
        QRect rect;
        QImage image;  // Format_ARGB32, rect.size()
        int delay = 0;
        int disposal = 0;
    };

    // False (and no frames) when the data is not a GIF or holds no frame.
    bool Decode(const QByteArray& data);

    QSize ScreenSize() const { return screen_; }
    const std::vector<Frame>& Frames() const { return frames_; }
    bool IsNull() const { return frames_.empty(); }

private:
    QSize screen_;
    std::vector<Frame> frames_;
};

#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <vector>

// Writes GIF89a files: a global colour table of at most 256 colours (pixels
// whose alpha is below 128 become the transparent index), one graphic control
// extension per frame and an endless loop.
namespace GifWriter {

struct Frame {
    QImage image;             // the frame's pixels; its size is the frame's size
    QPoint offset;            // position on the logical screen
    int delayCs = 10;         // delay in hundredths of a second
    int disposal = 1;         // 0 none, 1 keep, 2 restore to background, 3 restore to previous
    bool interlaced = false;  // rows stored in the four interlace passes
};

// The encoded file; empty when there is no frame or a frame is empty.
QByteArray Write(QSize screen, const std::vector<Frame>& frames);

}  // namespace GifWriter

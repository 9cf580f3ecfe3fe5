#pragma once

#include <QImage>
#include <vector>

#include "GifWriter.h"
#include "SkinIndex.h"

// Paints the program's skin: every picture of SkinIndex, drawn with QPainter in
// one flat look (purple bands RGB(139,43,143), white pages).
namespace SkinPainter {

// The picture of a PNG or icon entry: frameWidth * frames wide, height high.
QImage Paint(const SkinIndex::Entry& entry);

// The frames of a GIF entry.
std::vector<GifWriter::Frame> PaintAnimation(const SkinIndex::Entry& entry);

}  // namespace SkinPainter

#pragma once

#include <QImage>
#include <vector>

#include "GifWriter.h"
#include "SkinIndex.h"

// Paints the program's skin: every picture of SkinIndex, drawn with QPainter in
// one flat look (purple bands RGB(139,43,143), white pages).
namespace SkinPainter {

// The picture of a PNG or icon entry: frameWidth * frames wide, height high, in
// logical pixels; drawn at the scale set (device pixel ratio 1 or 2).
QImage Paint(const SkinIndex::Entry& entry);

// Draws later pictures at this many device pixels per logical pixel (1 or 2);
// animations are always drawn at 1.
void SetScale(int scale);

// The frames of a GIF entry.
std::vector<GifWriter::Frame> PaintAnimation(const SkinIndex::Entry& entry);

}  // namespace SkinPainter

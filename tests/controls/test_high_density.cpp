#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "SkinIndex.h"
#include "controls/ButtonEdit.h"
#include "controls/GdipButton.h"
#include "controls/Skin.h"

namespace {

// Every picture comes drawn at twice the pixels and covers the same logical
// size as on an ordinary screen, so layouts stay as they are.
TEST(HighDensity, EveryPictureHasItsDoubleAndKeepsItsLogicalSize) {
    ASSERT_EQ(qApp->devicePixelRatio(), 2.0);
    for (const SkinIndex::Entry& e : SkinIndex::All()) {
        if (e.kind == SkinIndex::Kind::Gif) continue;
        SCOPED_TRACE(e.id);
        const QImage img = Skin::Picture(e.id, e.kind == SkinIndex::Kind::Icon ? "ICON" : "PNG");
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.devicePixelRatio(), 2.0);
        EXPECT_EQ(img.size(), QSize(e.frameWidth * e.frames * 2, e.height * 2));
        EXPECT_EQ(Skin::Size(img), QSize(e.frameWidth * e.frames, e.height));
        if (e.frames == 4) {
            const QImage frame = Skin::Frame(img, 1);
            EXPECT_EQ(frame.devicePixelRatio(), 2.0);
            EXPECT_EQ(Skin::Size(frame), QSize(e.frameWidth, e.height));
        }
    }
}

// A picture button shows the double's own pixels, not a stretched small picture:
// every opaque pixel of the frame reaches the screen unchanged.
TEST(HighDensity, AButtonShowsTheSharpPicture) {
    CGdipButton button;
    button.SetImage(233);  // the microphone strip: a glyph with hard edges
    const QImage frame = Skin::Frame(Skin::Picture(233), 0).convertToFormat(QImage::Format_ARGB32);
    const QSize logical = Skin::Size(frame);
    button.resize(logical);
    const QImage shown = button.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shown.devicePixelRatio(), 2.0);
    ASSERT_EQ(shown.size(), frame.size());
    int opaque = 0;
    int same = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb want = frame.pixel(x, y);
            if (qAlpha(want) != 255) continue;
            ++opaque;
            if (shown.pixel(x, y) == want) ++same;
        }
    }
    ASSERT_GT(opaque, 100);
    EXPECT_EQ(same, opaque);
}

// The edit box's clear button keeps its place and size in logical pixels.
TEST(HighDensity, EditBoxClearButtonKeepsItsLogicalSize) {
    CButtonEdit edit;
    edit.resize(200, 30);
    edit.SetClearButton(226);
    const SkinIndex::Entry* entry = SkinIndex::Find(226, SkinIndex::Kind::Png);
    ASSERT_NE(entry, nullptr);
    const QRect clear = edit.ClearButtonRect();
    EXPECT_EQ(clear.size(), QSize(entry->frameWidth, entry->height));
    EXPECT_EQ(clear.right(), 199);
}

}  // namespace

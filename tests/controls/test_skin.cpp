#include <gtest/gtest.h>

#include <QFile>
#include <set>

#include "SkinIndex.h"
#include "controls/GifImage.h"
#include "controls/Skin.h"

namespace {

// Every picture the windows name by number, with its kind.
TEST(SkinTest, EveryNamedPictureIsEmbeddedWithItsGeometry) {
    const std::set<int> named = {7,   128, 169, 170, 177, 178, 179, 180, 181, 182, 183, 184,
                                 185, 186, 187, 189, 190, 191, 192, 194, 195, 197, 203, 205,
                                 206, 208, 209, 210, 211, 212, 213, 216, 217, 218, 219, 220,
                                 221, 223, 225, 226, 230, 231, 232, 233, 234, 236, 242};
    std::set<int> indexed;
    for (const SkinIndex::Entry& e : SkinIndex::All()) {
        SCOPED_TRACE(e.id);
        indexed.insert(e.id);
        QFile file(SkinIndex::Path(e.id, e.kind));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
        if (e.kind == SkinIndex::Kind::Gif) {
            GifImage gif;
            ASSERT_TRUE(gif.Decode(file.readAll()));
            EXPECT_EQ(gif.ScreenSize(), QSize(e.frameWidth, e.height));
            EXPECT_GT(gif.Frames().size(), 1u);
            continue;
        }
        const QString type = e.kind == SkinIndex::Kind::Icon ? "ICON" : "PNG";
        const QImage img = Skin::Picture(e.id, type);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.size(), QSize(e.frameWidth * e.frames, e.height));
        EXPECT_TRUE(e.frames == 1 || e.frames == 4);
        // A button strip's frames differ from each other: every state has its own look.
        if (e.frames == 4) {
            EXPECT_NE(Skin::Frame(img, 0), Skin::Frame(img, 1));
            EXPECT_NE(Skin::Frame(img, 0), Skin::Frame(img, 3));
        }
    }
    EXPECT_EQ(indexed, named);
}

TEST(SkinTest, FontAsksForTheSkinFamilies) {
    const QFont normal = Skin::Font(-16);
    EXPECT_EQ(normal.pixelSize(), 16);
    EXPECT_EQ(normal.families().value(0), "Microsoft YaHei");
    EXPECT_EQ(normal.families().value(1), "WenQuanYi Micro Hei");
    EXPECT_EQ(Skin::Font(13, 400, "微软雅黑").families(), normal.families());
    const QFont other = Skin::Font(12, 600, "Arial");
    EXPECT_EQ(other.families().value(0), "Arial");
    EXPECT_EQ(other.weight(), QFont::Weight(600));
}

TEST(SkinTest, MissingPictureIsNull) {
    EXPECT_TRUE(Skin::Picture(4242).isNull());
    EXPECT_TRUE(Skin::Frame(QImage(), 0).isNull());
    EXPECT_TRUE(Skin::Frame(Skin::Picture(177), 4).isNull());
    for (int state = 0; state < 4; ++state) EXPECT_TRUE(Skin::ButtonFrame(4242, state).isNull());
    EXPECT_TRUE(Skin::ButtonFrame(177, 4).isNull());
    EXPECT_TRUE(Skin::ButtonFrame(177, -1).isNull());
}

// Compacting keeps every pixel, alpha included, and the size on screen; a
// picture of more than 256 colours stays as it is.
TEST(SkinTest, CompactKeepsThePixels) {
    // 256 colours exactly, alpha varying, a transparent one among them.
    QImage fewer(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) fewer.setPixel(x, y, qRgba(x * 16, 255 - y * 16, 9, x * 16 + y));
    }
    fewer.setDevicePixelRatio(2.0);
    const QImage compact = Skin::Compact(fewer);
    EXPECT_EQ(compact.format(), QImage::Format_Indexed8);
    EXPECT_EQ(compact.convertToFormat(QImage::Format_ARGB32), fewer);
    EXPECT_EQ(Skin::Size(compact), QSize(8, 8));
    // One colour more: kept as it is.
    QImage many(fewer.width() + 1, fewer.height(), QImage::Format_ARGB32);
    many.fill(qRgba(1, 2, 3, 255));
    for (int y = 0; y < many.height(); ++y) {
        for (int x = 0; x < 16; ++x) many.setPixel(x, y, fewer.pixel(x, y));
    }
    EXPECT_EQ(Skin::Compact(many).format(), QImage::Format_ARGB32);
    EXPECT_EQ(Skin::Compact(many), many);
    EXPECT_TRUE(Skin::Compact(QImage()).isNull());
    // The skin's own pictures: the header band and a dial key's look.
    EXPECT_EQ(Skin::Picture(170).format(), QImage::Format_Indexed8);
    EXPECT_EQ(Skin::ButtonFrame(183, 0).format(), QImage::Format_Indexed8);
}

// A button's looks made from its frame alone are the looks of the whole strip,
// asked for in any order and again.
TEST(SkinTest, ButtonLooksAreTheStripsFrames) {
    const QImage strip = Skin::Picture(183);
    ASSERT_FALSE(strip.isNull());
    const QImage want[4] = {Skin::Frame(strip, 0), Skin::Brightened(Skin::Frame(strip, 1)),
                            Skin::Frame(strip, 2), Skin::Greyed(Skin::Frame(strip, 3))};
    for (int state : {2, 0, 3, 1, 0, 2}) {
        SCOPED_TRACE(state);
        const QImage look = Skin::ButtonFrame(183, state);
        EXPECT_EQ(look.convertToFormat(QImage::Format_ARGB32),
                  want[state].convertToFormat(QImage::Format_ARGB32));
        EXPECT_EQ(Skin::Size(look), QSize(145, 60));
    }
}

}  // namespace

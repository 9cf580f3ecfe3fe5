/*
 * Checks the rules by which a saved window place is kept on the screens attached now, and how a
 * place is written to text and read back. The table gives each case the saved point, the screens
 * and the point expected for an 870 x 700 window. The parse test requires a place's text to read
 * back as exactly the point it came from, and every malformed text to give no value.
 */
#include <gtest/gtest.h>

#include "controls/WindowPlace.h"

namespace {

// The window's remembered place against the screens attached now.
TEST(WindowPlace, ARememberedPlaceIsKeptOnTheScreensAttachedNow) {
    const QSize size(870, 700);
    const QRect left(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1280, 1024);
    struct Case {
        const char* what;
        QPoint saved;
        QList<QRect> screens;
        QPoint expected;
    };
    // In "half over the edge", (1500, 900) on the 1920 x 1080 screen becomes (1920 - 870, 1080 -
    // 700) = (1050, 380). In "mostly on the right screen", y becomes 1024 - 700 = 324.
    const Case cases[] = {
        {"fits where it was", {100, 50}, {left}, {100, 50}},
        {"on the second screen", {2000, 100}, {left, right}, {2000, 100}},
        {"second screen gone", {2000, 100}, {left}, {1050, 100}},
        {"left of every screen", {-5000, -40}, {left, right}, {0, 0}},
        {"half over the edge", {1500, 900}, {left}, {1050, 380}},
        {"mostly on the right screen", {2300, 500}, {left, right}, {2300, 324}},
        {"larger than the screen", {300, 300}, {QRect(0, 0, 800, 600)}, {0, 0}},
        {"no screens", {7, 9}, {}, {7, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WindowPlace::Clamp(c.saved, size, c.screens), c.expected);
    }
}

TEST(WindowPlace, OnlyTwoNumbersReadBackAsAPlace) {
    EXPECT_EQ(WindowPlace::Parse(WindowPlace::Text({-12, 34})), QPoint(-12, 34));
    // Empty text, a single number, non-digits, a third field, spaces or a seven-digit coordinate
    // must all give no value.
    for (const char* text : {"", "12", "12,", "a,b", "1,2,3", "1234567,1", " 1 , 2"})
        EXPECT_FALSE(WindowPlace::Parse(QString::fromLatin1(text)).has_value()) << text;
}

}  // namespace

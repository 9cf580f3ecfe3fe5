/*
 * Table-driven tests of CallQualityWatch: each case feeds its samples in order and then checks
 * whether there is a rating, the bar count, the poor flag and the notice text. A separate test
 * checks that Reset clears a watch that has turned poor.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "telephony/CallQuality.h"

namespace {

// One table row: the samples to feed in order, and the four results expected after the last one.
struct QualityCase {
    const char* name;
    std::vector<CallQualitySample> samples;
    bool hasRating;
    int bars;
    bool poor;
    std::string notice;
};

// Gives the parameterised test the case's name in its output instead of a byte dump.
void PrintTo(const QualityCase& c, std::ostream* os) {
    *os << c.name;
}

class QualityWatchCases : public ::testing::TestWithParam<QualityCase> {};

TEST_P(QualityWatchCases, RatingBarsAndNotice) {
    const QualityCase& c = GetParam();
    CallQualityWatch watch;
    for (const CallQualitySample& sample : c.samples) watch.Feed(sample);
    EXPECT_EQ(watch.HasRating(), c.hasRating);
    EXPECT_EQ(watch.Bars(), c.bars);
    EXPECT_EQ(watch.Poor(), c.poor);
    EXPECT_EQ(watch.NoticeText(), c.notice);
}

// The second value shows up in the notice as a whole percentage; kPoor's 23.4 appears as 23.
const CallQualitySample kGood{4.6f, 0.0f};
const CallQualitySample kFair{3.4f, 2.0f};
const CallQualitySample kPoor{1.6f, 23.4f};
// -1 in both fields stands for an engine with no figure; fed after a good sample, it removes the
// rating again (FigureLostHidesTheRating).
const CallQualitySample kNone{-1.0f, -1.0f};

// Bars follow the latest sample (good 5, fair 3, poor 2, 0.2 gives 0, 7.5 is clamped to 5). The
// notice needs five poor readings in a row, since four poor readings and then another sample raise
// nothing. Once raised, the notice survives one or two good readings and clears after three.
INSTANTIATE_TEST_SUITE_P(
    Table, QualityWatchCases,
    ::testing::Values(
        QualityCase{"NothingYet", {}, false, 0, false, ""},
        QualityCase{"EngineHasNoFigure", {kNone, kNone}, false, 0, false, ""},
        QualityCase{"Good", {kGood}, true, 5, false, ""},
        QualityCase{"FairIsNotPoor", {kFair, kFair, kFair, kFair, kFair, kFair}, true, 3, false, ""},
        QualityCase{"ShortDipRaisesNoNotice", {kPoor, kPoor, kPoor, kPoor, kGood}, true, 5, false, ""},
        QualityCase{
            "DipInterruptedStartsAgain", {kPoor, kPoor, kPoor, kPoor, kFair, kPoor}, true, 2, false, ""},
        QualityCase{"StaysPoor", {kPoor, kPoor, kPoor, kPoor, kPoor}, true, 2, true, "网络较差（丢包 23%）"},
        QualityCase{"PoorWithoutLossFigure",
                    {{1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, -1.0f}, {0.2f, -1.0f}},
                    true,
                    0,
                    true,
                    "网络较差"},
        QualityCase{"NoticeOutlivesOneGoodReading",
                    {kPoor, kPoor, kPoor, kPoor, kPoor, kGood, kGood},
                    true,
                    5,
                    true,
                    "网络较差（丢包 23%）"},
        QualityCase{"NoticeGoesAfterThreeGood",
                    {kPoor, kPoor, kPoor, kPoor, kPoor, kGood, kGood, kGood},
                    true,
                    5,
                    false,
                    ""},
        QualityCase{"FigureLostHidesTheRating", {kGood, kNone}, false, 0, false, ""},
        QualityCase{"OutOfRangeIsClamped", {{7.5f, 0.0f}}, true, 5, false, ""}));

TEST(QualityWatch, ResetForgetsTheCall) {
    CallQualityWatch watch;
    // Feeding exactly kPoorReadings poor samples is enough to make the watch poor before Reset.
    for (int i = 0; i < CallQualityWatch::kPoorReadings; ++i) watch.Feed(kPoor);
    ASSERT_TRUE(watch.Poor());
    watch.Reset();
    EXPECT_FALSE(watch.Poor());
    EXPECT_FALSE(watch.HasRating());
    EXPECT_EQ(watch.NoticeText(), "");
}

}  // namespace

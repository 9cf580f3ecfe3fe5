#include <gtest/gtest.h>

#include <QSignalSpy>

#include "NetworkWatch.h"

namespace {

using Action = NetworkWatch::Action;

struct DecideCase {
    bool wasReachable;
    bool reachable;
    bool mediumChanged;
    Action action;
};

class NetworkDecide : public ::testing::TestWithParam<DecideCase> {};

TEST_P(NetworkDecide, WhatAReportMeans) {
    const DecideCase& c = GetParam();
    EXPECT_EQ(NetworkWatch::Decide(c.wasReachable, c.reachable, c.mediumChanged), c.action);
}

INSTANTIATE_TEST_SUITE_P(Table, NetworkDecide,
                         ::testing::Values(DecideCase{true, true, false, Action::None},
                                           DecideCase{true, false, false, Action::Lost},
                                           DecideCase{true, false, true, Action::Lost},
                                           DecideCase{false, true, false, Action::Back},
                                           DecideCase{false, true, true, Action::Back},
                                           DecideCase{false, false, true, Action::None},
                                           DecideCase{true, true, true, Action::Changed}));

// A run of reports, as a laptop sees them: Wi-Fi, cable, nothing, Wi-Fi again.
TEST(NetworkWatchReports, SignalOnlyWhatChanges) {
    NetworkWatch watch;
    QSignalSpy reachable(&watch, &NetworkWatch::reachableChanged);
    QSignalSpy changed(&watch, &NetworkWatch::networkChanged);
    watch.Feed(true, 2);  // first report: the starting point
    watch.Feed(true, 2);  // the same again
    EXPECT_EQ(reachable.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    watch.Feed(true, 1);  // another link, still reachable
    EXPECT_EQ(changed.count(), 1);
    watch.Feed(false, 0);
    watch.Feed(false, 0);
    ASSERT_EQ(reachable.count(), 1);
    EXPECT_FALSE(reachable.at(0).at(0).toBool());
    EXPECT_FALSE(watch.Reachable());
    watch.Feed(true, 2);
    ASSERT_EQ(reachable.count(), 2);
    EXPECT_TRUE(reachable.at(1).at(0).toBool());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(watch.Reachable());
}

}  // namespace

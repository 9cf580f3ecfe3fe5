// What the user is told of the registration: a failure once, until a
// registration succeeds, then the next failure again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "telephony/RegistrationNotice.h"

namespace {

TEST(RegistrationNotice, AFailureIsToldOnceAndClearedByASuccess) {
    RegistrationNotice notice;
    std::vector<std::string> told;
    QObject::connect(&notice, &RegistrationNotice::failed,
                     [&](int s) { told.push_back("failed " + std::to_string(s)); });
    QObject::connect(&notice, &RegistrationNotice::cleared, [&] { told.push_back("cleared"); });
    struct Step {
        int status;
        std::vector<std::string> after;
    };
    const std::vector<Step> steps = {
        {200, {}},              // registered at login: nothing to tell
        {401, {"failed 401"}},  // fails
        {408, {"failed 401"}},  // the retries fail too: told once
        {503, {"failed 401"}},
        {200, {"failed 401", "cleared"}},                // registered again
        {200, {"failed 401", "cleared"}},                // a refresh: nothing
        {302, {"failed 401", "cleared", "failed 302"}},  // the next failure is told again
    };
    for (const Step& step : steps) {
        notice.OnStatus(step.status);
        EXPECT_EQ(told, step.after) << step.status;
    }
    EXPECT_TRUE(notice.Told());
    // Following another engine starts afresh.
    notice.Watch(nullptr);
    EXPECT_FALSE(notice.Told());
    notice.OnStatus(401);
    EXPECT_EQ(told.back(), "failed 401");
}

}  // namespace

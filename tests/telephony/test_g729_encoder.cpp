#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "telephony/G729Encoder.h"

// The far end's fmtp as the calls' G.729 encoder passes it on: annexb always "no",
// every other parameter as it came.
TEST(G729Encoder, AnnexBIsHeldAtNoAndTheRestKept) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"annexb=yes", "annexb=no"},
        {"annexb=no", "annexb=no"},
        {"AnnexB=Yes", "annexb=no"},
        {"ptime=20;annexb=yes", "ptime=20;annexb=no"},
        {"annexb=yes; maxptime=40", "annexb=no; maxptime=40"},
        {"ptime=20; annexb=yes ;maxptime=60", "ptime=20; annexb=no;maxptime=60"},
        {"annexb", "annexb=no"},
        {"ptime=20", "ptime=20"},
        {"annexbx=yes", "annexbx=yes"},
        {"", ""},
    };
    for (const auto& [fmtp, expected] : cases) EXPECT_EQ(G729Encoder::WithoutAnnexB(fmtp), expected) << fmtp;
}

#pragma once

#include <string>

// What the test rig may do without. `make test` exports QUELMI_STRICT_TESTS=1:
// scripts/install-deps installs every component the rig starts (Kamailio, the
// sandbox, the sound server, the X server and tray host), so a missing one
// there means a broken set-up and fails the run. A developer running a single
// test binary by hand may lack one; the tests that need it then skip, and say
// so loudly.
namespace TestRig {

// True when every component is required (QUELMI_STRICT_TESTS set and not "0").
bool Strict();

// Reports a missing component on stderr. Strict: the caller must fail (false).
// By hand: a banner says what is not being tested, and the caller may skip (true).
bool AllowMissing(const std::string& what);

}  // namespace TestRig

// In a test body or SetUp(): fails under `make test`, skips loudly by hand.
#define QUELMI_REQUIRE_COMPONENT(present, what)                                           \
    do {                                                                                  \
        if (!(present)) {                                                                 \
            if (!TestRig::AllowMissing(what)) FAIL() << (what) << " is missing";          \
            GTEST_SKIP() << (what) << " is missing (run by hand; make test requires it)"; \
        }                                                                                 \
    } while (0)

/*
 * Decides from QUELMI_STRICT_TESTS whether a missing test component fails the run or only skips,
 * and prints the matching message on stderr.
 */
#include "TestRig.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace TestRig {

bool Strict() {
    const char* value = std::getenv("QUELMI_STRICT_TESTS");
    // Unset, empty or "0" means lenient; any other value, such as "1" or "no", means strict.
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

bool AllowMissing(const std::string& what) {
    // Strict runs print a one-line report and return false so the caller fails; otherwise a boxed
    // banner is printed and the caller may skip.
    if (Strict()) {
        std::fprintf(
            stderr,
            "\nTEST RIG BROKEN: %s is missing. `make test` requires it; scripts/install-deps installs "
            "it.\n\n",
            what.c_str());
        return false;
    }
    std::fprintf(stderr,
                 "\n"
                 "************************************************************************\n"
                 "*  %s is missing: the tests that need it are SKIPPED.\n"
                 "*  They are not tested by this run. `make test` would fail here.\n"
                 "************************************************************************\n\n",
                 what.c_str());
    return true;
}

}  // namespace TestRig

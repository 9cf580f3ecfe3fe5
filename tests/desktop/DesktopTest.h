#pragma once

#include <gtest/gtest.h>

#include <string>

#include "XDesktop.h"

class SandboxService;

// Every desktop test needs the X desktop; without one it fails under
// QUELMI_STRICT_TESTS and is skipped, loudly, otherwise.
class DesktopTest : public ::testing::Test {
public:
    static XDesktop* desktop;           // none when it could not be started
    static std::string desktopMissing;  // why not
    static SandboxService* sandbox;     // the service the program logs in to

protected:
    void SetUp() override {
        if (desktop != nullptr) return;
        if (StrictTests()) FAIL() << "no X desktop: " << desktopMissing;
        GTEST_SKIP() << "NO X DESKTOP, test skipped: " << desktopMissing;
    }
};

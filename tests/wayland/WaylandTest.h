#pragma once

#include <gtest/gtest.h>

#include <string>

#include "TestRig.h"
#include "WaylandDesktop.h"

class SandboxService;

// Every test here needs the Wayland desktop: without it, it fails under
// QUELMI_STRICT_TESTS and is skipped, loudly, otherwise.
class WaylandTest : public ::testing::Test {
public:
    static WaylandDesktop* desktop;     // none when it could not be started
    static std::string desktopMissing;  // why not
    static SandboxService* sandbox;     // the service the account logs in to

protected:
    void SetUp() override {
        QUELMI_REQUIRE_COMPONENT(desktop != nullptr, "Wayland desktop: " + desktopMissing);
    }
};

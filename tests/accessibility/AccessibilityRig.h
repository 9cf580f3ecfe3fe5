#pragma once

#include <string>

// What main() started for the accessibility tests: empty when the X display,
// the private session bus and the accessibility bus run, else what is missing.
namespace AccessibilityRig {
extern std::string ready;
}

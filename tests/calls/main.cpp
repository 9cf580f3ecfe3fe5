#include "SoundServer.h"
#include "WidgetTest.h"

int main(int argc, char** argv) {
    // Calls meet a private PulseAudio server, as on a desktop.
    ::testing::AddGlobalTestEnvironment(new SoundServerEnvironment);
    return RunWidgetTests(argc, argv);
}

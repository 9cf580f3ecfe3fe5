#include <gtest/gtest.h>

#include <QCoreApplication>

#include "SoundServer.h"

// The engine wrapper runs on a Qt event loop, as in the program.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // A private sound server: the engine meets PulseAudio as on a desktop.
    ::testing::AddGlobalTestEnvironment(new SoundServerEnvironment);
    return RUN_ALL_TESTS();
}

// quelmi-raw-dialer: the raw liblinphone dialer as a process of its own, so that
// the desktop benchmark can measure it from outside like the client.
//
//   quelmi-raw-dialer DIR SERVER USER PASSWORD [NUMBER]
//
// Registers USER at SERVER (host:port) and prints "REGISTERED"; with NUMBER it
// then calls NUMBER at SERVER and prints "ANSWERED" once the call is answered.
// Media goes through the sound card (the default sound server), with the codecs
// the client has. It keeps the engine going until SIGTERM or SIGINT, then hangs
// up. Exit: 0 after a clean run, 1 when registration or the call failed.
#include <csignal>
#include <cstdio>
#include <string>

#include "RawDialer.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void Stop(int) {
    g_stop = 1;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: quelmi-raw-dialer DIR SERVER USER PASSWORD [NUMBER]\n");
        return 2;
    }
    std::signal(SIGTERM, Stop);
    std::signal(SIGINT, Stop);
    const std::string server = argv[2];
    RawDialer dialer(argv[1], std::string());
    if (!dialer.Register(argv[3], argv[4], server, 10000)) {
        std::printf("REGISTRATION FAILED\n");
        return 1;
    }
    std::printf("REGISTERED\n");
    std::fflush(stdout);
    if (argc == 6) {
        if (!dialer.Call(std::string("sip:") + argv[5] + "@" + server) || !dialer.WaitForAnswer(10000)) {
            std::printf("CALL FAILED\n");
            return 1;
        }
        std::printf("ANSWERED\n");
        std::fflush(stdout);
    }
    while (!g_stop) dialer.RunFor(100);
    dialer.Hangup();
    dialer.WaitForEnd(2000);
    return 0;
}

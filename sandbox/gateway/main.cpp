// quelmi-sandbox-gateway: the sandbox's telephone network. See Gateway.h.
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>

#include "Gateway.h"

// Turns the command line into GatewayOptions, starts the Gateway, and then feeds it lines read
// from standard input until the gateway's finished signal quits the event loop.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("quelmi-sandbox-gateway");

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Stands in for the telephone network behind the sandbox SIP server: rings, answers after a delay, "
        "plays "
        "a tone, hangs up when told or after a limit, and reports call durations.");
    parser.addHelpOption();
    const QCommandLineOption server("server", "SIP server, host:port.", "host:port");
    const QCommandLineOption user("user", "The gateway's own SIP account (default gateway).", "user",
                                  "gateway");
    const QCommandLineOption password("password", "The account's password.", "password");
    const QCommandLineOption bind("bind", "Local address (default 127.0.0.1).", "address", "127.0.0.1");
    const QCommandLineOption workDir("work-dir", "Folder for the tone, recordings and engine files.", "dir");
    const QCommandLineOption reportUrl("report-url", "URL that receives call durations (POST, JSON).", "url");
    const QCommandLineOption answerDelay("answer-delay-ms", "Ringing time before answering (default 1000).",
                                         "ms", "1000");
    const QCommandLineOption maxCall("max-call-seconds", "Hang up answered calls after this (default 600).",
                                     "seconds", "600");
    const QCommandLineOption toneHz("tone-hz", "Frequency of the tone played into calls (default 440).", "hz",
                                    "440");
    parser.addOptions({server, user, password, bind, workDir, reportUrl, answerDelay, maxCall, toneHz});
    parser.process(app);
    // Missing required options exit with status 2; a failed Start exits with status 1.
    if (!parser.isSet(server) || !parser.isSet(workDir)) {
        std::fputs("--server and --work-dir are required\n", stderr);
        return 2;
    }

    GatewayOptions options;
    options.server = parser.value(server);
    options.user = parser.value(user);
    options.password = parser.value(password);
    options.bindAddress = parser.value(bind);
    options.workDir = parser.value(workDir);
    options.reportUrl = parser.value(reportUrl);
    // QString::toInt yields 0 for text that is not a number, so a malformed value becomes 0 rather
    // than the option's default.
    options.answerDelayMs = parser.value(answerDelay).toInt();
    options.maxCallSeconds = parser.value(maxCall).toInt();
    options.toneHz = parser.value(toneHz).toInt();

    Gateway gateway(options);
    // Emitting finished makes app.exec() below return, which ends the process.
    QObject::connect(&gateway, &Gateway::finished, &app, &QCoreApplication::quit);
    if (!gateway.Start()) return 1;

    // Commands arrive on standard input, one per line; at its end the gateway
    // simply goes on running.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // Holds bytes of an unfinished line between reads, since one read may stop mid-line or carry
    // several lines.
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[1024];
        ssize_t n = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        // Zero means end of input and a negative value an error; disabling the notifier stops it
        // firing again on a descriptor that stays readable at end of file. A partial line left in
        // pending without a newline is never passed on.
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, static_cast<int>(n));
        int newline;
        // Each complete line is handed over without its newline; a carriage return before it stays
        // part of the command.
        while ((newline = pending.indexOf('\n')) >= 0) {
            gateway.Command(QString::fromUtf8(pending.left(newline)));
            pending.remove(0, newline + 1);
        }
    });
    // Blocks in the Qt event loop, which serves both the gateway and the stdin notifier.
    return app.exec();
}

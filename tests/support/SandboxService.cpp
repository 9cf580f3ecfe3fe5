/*
 * Starts the sandbox service as a child with posix_spawn, sending its output to a log file in a
 * fresh temporary folder, and learns everything else by reading that log. Start polls the log for
 * the "listening:" line, then takes the ports and the demo account's fields from the same text.
 * Stop signals the recorded process id, and the destructor stops the service before removing its
 * folder. LastSms and LastSmsCode also work only on the log text.
 */
#include "SandboxService.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "app/AppConfig.h"

// The child inherits this process's environment through posix_spawn.
extern char** environ;

namespace {

// The value after "key=" up to the next blank or the end of the line.
std::string Field(const std::string& line, const std::string& key) {
    size_t at = line.find(key + "=");
    if (at == std::string::npos) return std::string();
    size_t start = at + key.size() + 1;
    size_t end = line.find_first_of(" \r\n", start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// With `last` false this gives the first line beginning with `head`, otherwise the last one; it is
// empty when no line matches.
std::string LineStartingWith(const std::string& text, const std::string& head, bool last) {
    std::string found;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, head.size(), head) == 0) {
            found = line;
            if (!last) break;
        }
    }
    return found;
}

// Polls every 10 ms, so a 5000 ms bound makes 501 checks; a waitpid error, such as a child that
// was already reaped, also counts as ended.
bool WaitForExit(pid_t pid, int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 10) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || r < 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

SandboxService::SandboxService() : SandboxService(Options()) {}

// Empty options are filled here, once: the executable from the environment, and the keys from the
// process configuration.
SandboxService::SandboxService(Options options) : options_(std::move(options)) {
    if (options_.executable.empty()) {
        const char* env = std::getenv("QUELMI_SANDBOX_SERVICE");
        if (env != nullptr) options_.executable = env;
    }
    if (options_.signKey.empty()) options_.signKey = AppConfig::Get().signKey;
    if (options_.signupKey.empty()) options_.signupKey = AppConfig::Get().signupKey;
}

SandboxService::~SandboxService() {
    // Stopping first means the service no longer writes into the folder while it is being removed.
    Stop();
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

bool SandboxService::Start(std::string* error) {
    auto fail = [&](const std::string& text) {
        // Every failure appends the log so far to the error and stops whatever was started.
        if (error != nullptr) *error = text + (logPath_.empty() ? "" : "\n" + Log());
        Stop();
        return false;
    };
    if (pid_ > 0) return true;
    if (options_.executable.empty()) return fail("no sandbox service executable given");
    // A second Start after Stop reuses the folder, so the state file and the log carry over.
    if (folder_.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "quelmi-sandbox-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr) return fail("cannot create a temporary folder");
        folder_ = buffer.data();
    }
    logPath_ = folder_ + "/service.log";
    statePath_ = folder_ + "/state.db";
    clientConfigPath_ = folder_ + "/quelmi.conf";

    // Port 0 lets the service pick free ports, which it reports on its "listening:" line.
    std::vector<std::string> args = {options_.executable,
                                     "--port=0",
                                     "--location-port=0",
                                     "--state=" + statePath_,
                                     "--client-config=" + clientConfigPath_,
                                     "--sign-key=" + options_.signKey,
                                     "--signup-key=" + options_.signupKey,
                                     "--demo-password=" + options_.demoPassword,
                                     "--latest-version=" + options_.latestVersion};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The service gets stdin from /dev/null, and its stdout and stderr both go into the appended
    // log.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, options_.executable.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return fail("cannot start " + options_.executable);
    pid_ = pid;

    // Checks the log every 20 ms until `startTimeoutMs`.
    for (int waited = 0; waited <= options_.startTimeoutMs; waited += 20) {
        std::string log = Log();
        std::string ready = LineStartingWith(log, "listening:", false);
        if (!ready.empty()) {
            baseUrl_ = Field(ready, "service");
            locationUrl_ = Field(ready, "location");
            // The demo account and publisher key lines are read from the same log text that held
            // the listening line.
            std::string demo = LineStartingWith(log, "demo account:", false);
            demoId_ = Field(demo, "id");
            demoMobile_ = Field(demo, "mobile");
            demoPassword_ = Field(demo, "password");
            const std::string keyHead = "publisher key: ";
            std::string keyLine = LineStartingWith(log, keyHead, false);
            publisherKey_ = keyLine.size() > keyHead.size() ? keyLine.substr(keyHead.size()) : std::string();
            return true;
        }
        int status = 0;
        // When the child has exited, it is already reaped here, so `pid_` is cleared first to keep
        // Stop from signalling it.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return fail("the sandbox service ended before it listened");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return fail("the sandbox service did not listen in time");
}

void SandboxService::Stop() {
    // Only one SIGTERM and then a SIGKILL, each followed by a wait of at most 5 s; afterwards the
    // process id is forgotten, so calling Stop again does nothing.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (!WaitForExit(pid_, 5000)) {
        kill(pid_, SIGKILL);
        WaitForExit(pid_, 5000);
    }
    pid_ = -1;
}

std::string SandboxService::Log() const {
    return ReadFile(logPath_);
}

std::string SandboxService::LastSms(const std::string& phone) const {
    // For phone "13800000000" the head is "SMS to 13800000000: ", and only the last such line in
    // the log is used.
    std::string head = "SMS to " + phone + ": ";
    std::string line = LineStartingWith(Log(), head, true);
    return line.empty() ? std::string() : line.substr(head.size());
}

std::string SandboxService::LastSmsCode(const std::string& phone) const {
    const std::string marker = "验证码是";
    std::string sms = LastSms(phone);
    size_t at = sms.find(marker);
    if (at == std::string::npos) return std::string();
    size_t start = at + marker.size();
    size_t end = start;
    while (end < sms.size() && sms[end] >= '0' && sms[end] <= '9') ++end;
    return sms.substr(start, end - start);
}

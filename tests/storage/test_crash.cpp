// A writer killed (SIGKILL) at random moments of its saves leaves "contact.db"
// and "loginInfo.db" sound, with every row whose commit it had reported.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>
#include <string>

#include "StorageTestEnv.h"

// Declared for posix_spawn, so the writer inherits the test's own environment.
extern char** environ;

namespace {

// Gathers every reported commit across all rounds, so each later round also checks that rows
// committed by earlier, killed writers are still there; the sets keep each id, number or account
// once.
struct Committed {
    std::set<int> contacts;
    std::set<std::string> calls;
    std::set<std::string> logins;
};

// Reads one line from `fd`, waiting at most `timeoutMs` for each chunk; false at
// the end of the output or on time-out.
bool ReadLine(int fd, std::string& pending, std::string& line, int timeoutMs) {
    // Bytes past the first newline stay in `pending` for the next call, so one read that holds
    // several lines yields them one by one without polling again.
    for (;;) {
        const size_t end = pending.find('\n');
        if (end != std::string::npos) {
            line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return true;
        }
        pollfd ready{fd, POLLIN, 0};
        // Zero from poll is the time-out and a negative value an error; both end the reading just
        // as the end of output does.
        if (::poll(&ready, 1, timeoutMs) <= 0) return false;
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // Zero means every write end is closed, which happens once the writer is dead because the
        // parent has already closed its own copy.
        if (got <= 0) return false;
        pending.append(buffer, size_t(got));
    }
}

// Lines such as "contact 42" or "call 13800000001" are sorted by their prefix; any other line is
// ignored here but is still counted by RunAndKill.
void Note(const std::string& line, Committed& committed) {
    if (line.rfind("contact ", 0) == 0) committed.contacts.insert(std::stoi(line.substr(8)));
    if (line.rfind("call ", 0) == 0) committed.calls.insert(line.substr(5));
    if (line.rfind("login ", 0) == 0) committed.logins.insert(line.substr(6));
}

// Starts the writer, lets it report `lines` commits, kills it and collects what it
// reported until then (lines already in the pipe included). False when the
// writer ended or fell silent before.
bool RunAndKill(const std::string& folder, int first, int lines, Committed& committed) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The writer's stdout becomes the pipe's write end, and the child drops the read end it
    // inherited.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const std::string firstText = std::to_string(first);
    char* argv[] = {const_cast<char*>(CRASH_WRITER), const_cast<char*>(folder.c_str()),
                    const_cast<char*>(firstText.c_str()), const_cast<char*>("100000"), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, CRASH_WRITER, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return false;
    }
    std::string pending, line;
    int seen = 0;
    // Up to 60 s for each chunk, so a slow writer is not taken for a silent one.
    while (seen < lines && ReadLine(pipeFds[0], pending, line, 60000)) {
        Note(line, committed);
        ++seen;
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    while (ReadLine(pipeFds[0], pending, line, 1000)) Note(line, committed);
    ::close(pipeFds[0]);
    // A writer that exited by itself, died of another signal or reported fewer lines fails the
    // round.
    return seen == lines && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Returns -1 when the step yields no row, which fails every expectation of exactly one match.
int Count(sqlite3* db, const std::string& sql, const std::string& value) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, value.c_str(), -1, SQLITE_TRANSIENT);
    const int count = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return count;
}

TEST(CrashTest, KilledWhileSavingLeavesSoundFilesWithEveryCommittedRow) {
    StorageTestEnv env;
    // A fixed seed gives the same kill points on every run.
    std::mt19937 random(16);
    Committed committed;
    // Every round uses the same folder; `first` grows by 100000 per round, so round 3 passes
    // 300000.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int lines = std::uniform_int_distribution<int>(1, 400)(random);
        ASSERT_TRUE(RunAndKill(env.Dir(), 100000 * round, lines, committed));

        for (const char* name : {"contact.db", "loginInfo.db"}) {
            sqlite3* db = nullptr;
            // Opened without SQLITE_OPEN_CREATE, so a missing file fails here instead of being
            // created empty.
            ASSERT_EQ(sqlite3_open_v2(env.PathOf(name).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr),
                      SQLITE_OK);
            EXPECT_EQ(QueryText(db, "PRAGMA integrity_check"), "ok") << name;
            if (std::string(name) == "contact.db") {
                // Exactly one row: a committed row is neither lost nor written twice.
                for (int id : committed.contacts)
                    EXPECT_EQ(Count(db, "select count(*) from contact where id=?1", std::to_string(id)), 1)
                        << id;
                for (const std::string& number : committed.calls)
                    EXPECT_EQ(Count(db, "select count(*) from history where number=?1", number), 1) << number;
            } else {
                for (const std::string& account : committed.logins)
                    EXPECT_EQ(Count(db, "select count(*) from login where account=?1", account), 1)
                        << account;
            }
            sqlite3_close(db);
        }
    }
    // Each kind must have been reported at least once, so the checks above cannot pass on empty
    // sets.
    EXPECT_GT(committed.contacts.size(), 0u);
    EXPECT_GT(committed.calls.size(), 0u);
    EXPECT_GT(committed.logins.size(), 0u);
}

}  // namespace

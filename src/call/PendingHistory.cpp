/*
 * Keeps history rows whose write failed, grouped by the address book's file path, and tries them
 * again until they are written or given up. Each entry holds the path, the Call it came from (null
 * once that call is forgotten or when it was read from a journal) and the row itself. After every
 * change the rows of that path are saved to its journal. Rows are retried on the GUI thread
 * through WriteKept, and by a timer-driven TaskRunner task that works on copies. OnRetried then
 * matches the task's results back to rows_ by content, because rows_ may have changed while the
 * task ran.
 */
#include "call/PendingHistory.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <filesystem>

#include "app/ErrorLog.h"
#include "sqlite/SqliteDB.h"
#include "stores/HistoryStore.h"
#include "tasks/TaskRunner.h"

namespace {

// The error log's file field, as for the call that kept the row.
const char kModule[] = "DialingDlg";

// Rows carry no id, so a row is matched by its content; city and tries are left out, so a row
// whose location was filled in later still matches its earlier copy.
bool SameCall(const PendingHistoryRow& a, const PendingHistoryRow& b) {
    return a.name == b.name && a.number == b.number && a.startTime == b.startTime && a.duration == b.duration;
}

}  // namespace

// The QPointer turns null when the application object deletes the instance, so a later call builds
// a fresh one instead of returning a dangling reference.
PendingHistory& PendingHistory::Instance() {
    static QPointer<PendingHistory> instance;
    if (!instance) instance = new PendingHistory(QCoreApplication::instance());
    return *instance;
}

PendingHistory::PendingHistory(QObject* parent) : QObject(parent) {
    retry_.setInterval(kRetryMs);
    connect(&retry_, &QTimer::timeout, this, &PendingHistory::Retry);
}

void PendingHistory::SetRetryInterval(int ms) {
    retry_.setInterval(ms);
}

void PendingHistory::Open(const SqliteDB& db) {
    const std::string& path = db.GetPath();
    // An empty path means the address book was never opened; a path already in loaded_ has had its
    // journal read this run, so each journal is read at most once.
    if (path.empty() || !loaded_.insert(path).second) return;
    for (PendingHistoryRow& row : HistoryJournal::Load(path)) {
        // Skips a journal row that is already kept in memory for the same file, so it is not tried
        // twice.
        const bool known = std::any_of(rows_.begin(), rows_.end(), [&](const Entry& entry) {
            return entry.dbPath == path && SameCall(entry.row, row);
        });
        if (!known) rows_.push_back({path, nullptr, std::move(row)});
    }
    // Rows taken in from a journal have no call to trigger them, so only the timer brings them to
    // a retry.
    if (!rows_.empty() && !retry_.isActive()) retry_.start();
}

void PendingHistory::Keep(const SqliteDB& db, const Call* call, PendingHistoryRow row) {
    Open(db);  // what an earlier run kept stays in the journal beside this row
    // Counts the failed write that led here; with kMaxTries 20, a fresh row is given up after 19
    // further failures, while a row that has already failed before keeps its higher count.
    row.tries = std::max(row.tries, 1);
    rows_.push_back({db.GetPath(), call, std::move(row)});
    Journal(db.GetPath());
    if (!retry_.isActive()) retry_.start();
}

void PendingHistory::Journal(const std::string& dbPath) {
    if (dbPath.empty()) return;  // never opened: nowhere to keep it but here
    // Passes every row of the path, so the saved journal mirrors the in-memory list for that file;
    // once its last row has gone, an empty list is passed.
    std::vector<PendingHistoryRow> rows;
    for (const Entry& entry : rows_) {
        if (entry.dbPath == dbPath) rows.push_back(entry.row);
    }
    std::string error;
    if (!HistoryJournal::Save(dbPath, rows, error)) QUELMI_LOG(kModule, "history journal: " + error);
}

bool PendingHistory::Failed(Entry& entry, int& givenUp) {
    // Pre-increment: a row at 19 tries goes to 20 and is given up on this failure.
    if (++entry.row.tries < kMaxTries) return false;
    QUELMI_LOG(kModule, "WriteHistory given up");
    ++givenUp;
    return true;
}

bool PendingHistory::WriteKept(SqliteDB& db) {
    Open(db);
    const std::string path = db.GetPath();
    bool wrote = false;
    bool changed = false;
    int givenUp = 0;
    // rows_ is in the order rows were kept, so rows are written oldest first; rows of other files
    // are passed over.
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (it->dbPath != path) {
            ++it;
            continue;
        }
        const PendingHistoryRow& row = it->row;
        // Set for any row of this path, so the journal is rewritten even when every write fails
        // again and only the try counts changed.
        changed = true;
        if (HistoryStore(db).RecordCall(row.name, row.number, row.city, row.startTime, row.duration)) {
            wrote = true;
            it = rows_.erase(it);
        } else if (Failed(*it, givenUp)) {
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    if (changed) Journal(path);
    if (rows_.empty()) retry_.stop();
    // this-> names the signal, not the local counter of the same name.
    if (givenUp > 0) emit this->givenUp(givenUp);
    return wrote;
}

void PendingHistory::FillCity(const Call* call, const std::string& city) {
    for (Entry& entry : rows_) {
        // Overwrites any city; once Forget has cleared the call pointer, the call's rows are
        // reached only through the path-and-number overload, which fills only empty cities.
        if (entry.call == call) entry.row.city = city;
    }
}

void PendingHistory::FillCity(const std::string& dbPath, const std::string& number, const std::string& city) {
    for (Entry& entry : rows_) {
        if (entry.dbPath == dbPath && entry.row.number == number && entry.row.city.empty())
            entry.row.city = city;
    }
}

bool PendingHistory::Forget(const Call* call) {
    bool had = false;
    for (Entry& entry : rows_) {
        if (entry.call == call) {
            // The rows stay and are still retried; clearing the pointer stops a later Call at the
            // same address from matching them.
            entry.call = nullptr;
            had = true;
        }
    }
    return had;
}

// The rows of one address book at a time, on a connection of the task's own.
void PendingHistory::Retry() {
    // Runs one task at a time; each tick serves only the file of the oldest row, and rows of other
    // files wait for later ticks.
    if (retrying_ || rows_.empty()) return;
    const std::string path = rows_.front().dbPath;
    std::vector<PendingHistoryRow> rows;
    for (const Entry& entry : rows_) {
        if (entry.dbPath == path) rows.push_back(entry.row);
    }
    // Shared so that the task fills it and the completion reads it after the task's own copy is
    // gone.
    auto written = std::make_shared<std::vector<bool>>();
    TaskRunner::Options options;
    options.atExit = TaskRunner::AtExit::Finish;  // a write
    options.module = kModule;
    retrying_ = TaskRunner::Start(
                    this,
                    [path, rows, written](const TaskRunner::Progress&) {
                        // Sized before any early return, so a missing or unopened file reports
                        // every row as failed and each row's try count rises.
                        written->assign(rows.size(), false);
                        std::error_code error;
                        if (!std::filesystem::exists(path, error)) return;  // never made anew here
                        SqliteDB db;
                        db.OpenContactDb(path);
                        if (!db.IsOpen()) return;
                        for (size_t i = 0; i < rows.size(); ++i) {
                            const PendingHistoryRow& row = rows[i];
                            (*written)[i] = HistoryStore(db).RecordCall(row.name, row.number, row.city,
                                                                        row.startTime, row.duration);
                        }
                        db.Close();
                    },
                    [this, path, rows, written] { OnRetried(path, rows, *written); }, options)
                    .Started();
}

void PendingHistory::OnRetried(const std::string& dbPath, const std::vector<PendingHistoryRow>& tried,
                               const std::vector<bool>& written) {
    retrying_ = false;
    bool wrote = false;
    int givenUp = 0;
    // Bounded by both sizes, so a short result vector cannot be read past its end.
    for (size_t i = 0; i < tried.size() && i < written.size(); ++i) {
        const auto it = std::find_if(rows_.begin(), rows_.end(), [&](const Entry& entry) {
            return entry.dbPath == dbPath && SameCall(entry.row, tried[i]);
        });
        if (it == rows_.end()) continue;  // written on the GUI thread meanwhile
        if (written[i]) {
            wrote = true;
            rows_.erase(it);
        } else if (Failed(*it, givenUp)) {
            rows_.erase(it);
        }
    }
    // Rewritten even if no tried row was still kept, so the journal follows rows_ after writes
    // made on the GUI thread meanwhile.
    Journal(dbPath);
    if (rows_.empty()) retry_.stop();
    if (wrote) emit this->written();
    if (givenUp > 0) emit this->givenUp(givenUp);
}

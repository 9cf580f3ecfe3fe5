#pragma once

#include <QObject>
#include <QTimer>
#include <set>
#include <string>
#include <vector>

#include "stores/HistoryJournal.h"

class Call;
class SqliteDB;

// The call-history rows whose write failed, for every address book. Each row is
// kept in memory and in its address book's journal (HistoryJournal, beside
// "contact.db"), so that neither a full disk nor an import holding the file past
// the busy wait loses it, nor a restart before it could be written. A row is
// written again as soon as can be:
//   - before the next history write on the same address book, and when its call
//     goes away (on the GUI thread, on the address book's connection);
//   - every retry interval while rows are kept, off the GUI thread (a TaskRunner
//     task on a connection of its own to the file, so that a file an import holds
//     never stops the GUI thread), also for rows a journal held at start-up.
// A row that has failed kMaxTries times is given up: logged, removed from the
// journal and announced once (givenUp, with the rows given up at that moment).
//
// One instance (Instance), owned by the application object, used on the GUI thread.
class PendingHistory : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxTries = 20;
    static constexpr int kRetryMs = 30000;

    static PendingHistory& Instance();

    // Rows kept, of every address book.
    int Count() const { return int(rows_.size()); }
    // How often the kept rows are tried off the GUI thread (tests shorten it).
    void SetRetryInterval(int ms);

    // The address book is in use: rows its journal holds from an earlier run
    // are taken in (once per run and file) and tried at the next retry.
    void Open(const SqliteDB& db);
    // `row` of `call` could not be written to `db`: it is kept and journalled.
    void Keep(const SqliteDB& db, const Call* call, PendingHistoryRow row);
    // Writes the rows kept for this address book, oldest first, on its
    // connection; a row that fails again stays. True when a row was written.
    bool WriteKept(SqliteDB& db);
    // Rows of this call get its location that arrived later.
    void FillCity(const Call* call, const std::string& city);
    // Rows of this number on this address book without a location get it.
    void FillCity(const std::string& dbPath, const std::string& number, const std::string& city);
    // The call goes; true when it had rows kept (they stay, no longer its).
    bool Forget(const Call* call);

signals:
    // Rows were written by a retry: the history page reloads its list.
    void written();
    // `rows` rows were given up (failed kMaxTries times).
    void givenUp(int rows);

private:
    explicit PendingHistory(QObject* parent);
    struct Entry {
        std::string dbPath;
        const Call* call;
        PendingHistoryRow row;
    };
    void Journal(const std::string& dbPath);
    // A failed try of this entry; true when it is given up (removed by the caller).
    bool Failed(Entry& entry, int& givenUp);
    void Retry();
    void OnRetried(const std::string& dbPath, const std::vector<PendingHistoryRow>& tried,
                   const std::vector<bool>& written);

    std::vector<Entry> rows_;
    std::set<std::string> loaded_;  // journals read in this run
    QTimer retry_;
    bool retrying_ = false;  // a retry task runs
};

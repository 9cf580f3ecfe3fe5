#pragma once

#include <array>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>

struct sqlite3;

// One long-lived SQLite connection with its file path and the small query
// operations the pages use. Text is UTF-8 throughout. Every connection it opens
// has the collation PINYIN registered.
class SqliteDB {
public:
    SqliteDB();
    ~SqliteDB();
    SqliteDB(const SqliteDB&) = delete;
    SqliteDB& operator=(const SqliteDB&) = delete;

    // "areaCode.db": true when the table was new and has been filled.
    bool OpenAreaCodeDb(const std::string& path);
    // "loginInfo.db": true when the login table was created.
    bool OpenLoginDb(const std::string& path);
    // "contact.db": true when the tables were created (with the seeded contact).
    bool OpenContactDb(const std::string& path);

    // How the address book opened at login.
    enum class ContactDbState {
        Opened,     // an existing, sound file
        Created,    // a new file with its tables and the seeded contact
        Recovered,  // the file could not be opened or was damaged: it has been
                    // set aside (see setAside) and a new one created
        Failed      // nothing usable (logged); the connection is closed
    };
    // Opens "contact.db" like OpenContactDb, but an existing file that cannot be
    // opened as a database or fails the engine's quick check is renamed to
    // "<path>.damaged-YYYYMMDD-HHMMSS" (its -wal and -shm files alongside) and a
    // new address book created in its place. `setAside` receives that new name.
    ContactDbState OpenContactDbRecovering(const std::string& path, std::string& setAside);
    // The same for "loginInfo.db": a damaged file is set aside the same way and a
    // new, empty login table created (the states read alike).
    ContactDbState OpenLoginDbRecovering(const std::string& path, std::string& setAside);

    // How long a write waits for another connection's lock before it fails
    // (5000 ms); applies to connections opened afterwards. Only tests shorten it.
    static void SetBusyTimeout(int milliseconds);

    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    const std::string& GetPath() const { return path_; }
    sqlite3* Handle() const { return db_; }

    // What a user of the connection keeps of its rows between calls (the contacts
    // and history search boxes' rows between keystrokes): tied to this connection,
    // told to forget them when it closes.
    class ConnectionCache {
    public:
        virtual ~ConnectionCache();
        virtual void Forget() = 0;
    };
    enum class Cache { ContactSearch, HistorySearch, Count };
    // The connection's cache in `slot`, made (as a T) on first use. Safe on any
    // thread; a slot is always used with the same T.
    template <class T>
    T& CacheOf(Cache slot) const {
        std::lock_guard<std::mutex> lock(cachesMutex_);
        std::unique_ptr<ConnectionCache>& cache = caches_[static_cast<size_t>(slot)];
        if (!cache) cache = std::make_unique<T>();
        return static_cast<T&>(*cache);
    }

    // Runs statements that return no rows; errors are logged with the engine's text.
    // Returns true on success; most callers have nothing to do with a failure.
    bool Exec(const std::string& sql);

    // "select distinct %s from %s where %s limit 1"; empty on no row, null or failure.
    std::string SelectText(const std::string& column, const std::string& table, const std::string& condition);
    // "select %s from %s where %s limit 1"; 0 on no row or failure.
    int SelectInt(const std::string& column, const std::string& table, const std::string& condition);

    std::string CityOfPhone(int contactId, const std::string& number);
    void AddPhoneToContact(const std::string& number, const std::string& city, int contactId);
    int PhoneCount(const std::string& name);

    // A text as an SQL string literal: single quotes around it, embedded quotes doubled.
    static std::string Quote(const std::string& text);

    // Opens a short-lived connection (read-write, created when missing, PINYIN
    // registered). On failure logs "open sqlite database failed:" + path under
    // `module` and returns nullptr. Close it with sqlite3_close.
    static sqlite3* OpenShortLived(const std::string& path, const std::string& module);

private:
    bool Open(const std::string& path);
    // Opens with `create` (true when it made the tables), setting aside a file
    // that fails the quick check or lacks one of `tables`.
    ContactDbState OpenRecovering(const std::string& path, std::string& setAside,
                                  bool (SqliteDB::*create)(const std::string&),
                                  std::initializer_list<const char*> tables);
    // Write-ahead log with synchronous=NORMAL: a crash or power cut loses at
    // most the latest commits, never the file's consistency.
    void UseWriteAheadLog();

    sqlite3* db_ = nullptr;
    std::string path_;
    mutable std::mutex cachesMutex_;
    mutable std::array<std::unique_ptr<ConnectionCache>, static_cast<size_t>(Cache::Count)> caches_;
};

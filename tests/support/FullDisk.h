#pragma once

#include <sqlite3.h>

#include <string>

// A disk that fills up on demand, through SQLite's own VFS interface: while it
// exists it is the default VFS, so connections opened afterwards write through
// it; after Fill(true) every write and truncation of their files fails with
// SQLITE_FULL ("database or disk is full"), as on a full disk, and reads go on
// working. Connections opened before it was made are not affected; those opened
// through it may outlive it (they then write normally). One at a time.
class FullDisk {
public:
    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // With a path, only the files whose path starts with it (a database, its
    // -wal and -shm files) fill up.
    void Fill(bool full, const std::string& onlyPathsStartingWith = std::string());
    bool Registered() const { return registered_; }

private:
    sqlite3_vfs* previous_ = nullptr;
    bool registered_ = false;
};

/*
 * Simulates a full disk for SQLite tests with a VFS that wraps the previous default and, while
 * switched on, answers writes and truncations with SQLITE_FULL. Each opened file is a ShimFile
 * with the real file right behind it in the buffer SQLite allocates, and every other call is
 * forwarded unchanged. FullDisk makes the wrapper the default and later restores the earlier one,
 * while Fill sets the shared flag and prefix that IsFull reads from any thread.
 */
#include "FullDisk.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Read without the mutex on every write; the prefix is only consulted once this is true.
std::atomic<bool> diskFull{false};
std::mutex prefixMutex;
std::string fullPrefix;  // only files whose path starts with it fill up; all when empty
// The VFS wrapped by every ShimFile; set by the first FullDisk that builds the wrapper and never
// reset afterwards.
sqlite3_vfs* realVfs = nullptr;

// The file as this VFS hands it out: the real file's state follows it.
struct ShimFile {
    // Must stay the first member: SQLite hands back a pointer to it, and every method casts that
    // pointer to ShimFile.
    sqlite3_file base;
    sqlite3_file* real;
    const char* name;  // valid until the file is closed; null for temporary files
};

sqlite3_file* Real(sqlite3_file* file) {
    return reinterpret_cast<ShimFile*>(file)->real;
}

// With prefix "/tmp/a", "/tmp/ab.db" counts as full and "/tmp/b.db" does not; a temporary file
// with no name is full only when the prefix is empty.
bool IsFull(sqlite3_file* file) {
    if (!diskFull.load()) return false;
    const char* name = reinterpret_cast<ShimFile*>(file)->name;
    std::lock_guard<std::mutex> lock(prefixMutex);
    return fullPrefix.empty() ||
           (name != nullptr && std::strncmp(name, fullPrefix.c_str(), fullPrefix.size()) == 0);
}

int Close(sqlite3_file* f) {
    return Real(f)->pMethods->xClose(Real(f));
}
int Read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
    return Real(f)->pMethods->xRead(Real(f), data, amount, offset);
}
int Write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    if (IsFull(f)) return SQLITE_FULL;
    return Real(f)->pMethods->xWrite(Real(f), data, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    if (IsFull(f)) return SQLITE_FULL;
    return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
    return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    return Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int level) {
    return Real(f)->pMethods->xLock(Real(f), level);
}
int Unlock(sqlite3_file* f, int level) {
    return Real(f)->pMethods->xUnlock(Real(f), level);
}
int CheckReservedLock(sqlite3_file* f, int* out) {
    return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f) {
    return Real(f)->pMethods->xSectorSize(Real(f));
}
int DeviceCharacteristics(sqlite3_file* f) {
    return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) {
    Real(f)->pMethods->xShmBarrier(Real(f));
}
int ShmUnmap(sqlite3_file* f, int deleteFlag) {
    return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag);
}
// No memory-mapped reads or writes: every write goes through Write above.
int Fetch(sqlite3_file*, sqlite3_int64, int, void** out) {
    *out = nullptr;
    return SQLITE_OK;
}
int Unfetch(sqlite3_file*, sqlite3_int64, void*) {
    return SQLITE_OK;
}

// Version 3 makes SQLite call xFetch and xUnfetch, so the stubs here decide memory-mapped access
// rather than the real file's.
const sqlite3_io_methods kMethods = {
    3,
    Close,
    Read,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    ShmMap,
    ShmLock,
    ShmBarrier,
    ShmUnmap,
    Fetch,
    Unfetch,
};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* shim = reinterpret_cast<ShimFile*>(file);
    // The real file lives in the bytes just past the ShimFile, which szOsFile reserved when the
    // VFS was built.
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    shim->name = name;
    // Stays null unless the real open set its methods, since SQLite does not close a file whose
    // pMethods is null; the real result code is returned as is.
    shim->base.pMethods = nullptr;
    const int rc = realVfs->xOpen(realVfs, name, shim->real, flags, outFlags);
    if (shim->real->pMethods != nullptr) shim->base.pMethods = &kMethods;
    return rc;
}
int Delete(sqlite3_vfs*, const char* name, int syncDir) {
    return realVfs->xDelete(realVfs, name, syncDir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return realVfs->xAccess(realVfs, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return realVfs->xFullPathname(realVfs, name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) {
    return realVfs->xDlOpen(realVfs, name);
}
void DlError(sqlite3_vfs*, int size, char* out) {
    realVfs->xDlError(realVfs, size, out);
}
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return realVfs->xDlSym(realVfs, handle, symbol);
}
void DlClose(sqlite3_vfs*, void* handle) {
    realVfs->xDlClose(realVfs, handle);
}
int Randomness(sqlite3_vfs*, int size, char* out) {
    return realVfs->xRandomness(realVfs, size, out);
}
int Sleep(sqlite3_vfs*, int micro) {
    return realVfs->xSleep(realVfs, micro);
}
int CurrentTime(sqlite3_vfs*, double* out) {
    return realVfs->xCurrentTime(realVfs, out);
}
int GetLastError(sqlite3_vfs*, int size, char* out) {
    return realVfs->xGetLastError ? realVfs->xGetLastError(realVfs, size, out) : 0;
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return realVfs->xCurrentTimeInt64(realVfs, out);
}

// Registered once and never taken back: connections opened through it may
// outlive the FullDisk that made it the default (they then simply write).
sqlite3_vfs fullDiskVfs{};

}  // namespace

FullDisk::FullDisk() {
    previous_ = sqlite3_vfs_find(nullptr);
    // Version 2 is needed for xCurrentTimeInt64, which the wrapper forwards; with no default or an
    // older one nothing is registered, and Fill only changes a flag no file reads.
    if (previous_ == nullptr || previous_->iVersion < 2) return;
    diskFull.store(false);
    if (realVfs == nullptr) {
        realVfs = previous_;
        sqlite3_vfs& vfs = fullDiskVfs;
        vfs.iVersion = 2;
        // Room for the ShimFile plus the real VFS's own file object, laid out as Open expects.
        vfs.szOsFile = int(sizeof(ShimFile)) + realVfs->szOsFile;
        vfs.mxPathname = realVfs->mxPathname;
        vfs.zName = "quelmi-full-disk";
        vfs.xOpen = Open;
        vfs.xDelete = Delete;
        vfs.xAccess = Access;
        vfs.xFullPathname = FullPathname;
        vfs.xDlOpen = DlOpen;
        vfs.xDlError = DlError;
        vfs.xDlSym = DlSym;
        vfs.xDlClose = DlClose;
        vfs.xRandomness = Randomness;
        vfs.xSleep = Sleep;
        vfs.xCurrentTime = CurrentTime;
        vfs.xGetLastError = GetLastError;
        vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    } else if (previous_ == &fullDiskVfs) {
        previous_ = realVfs;
    }
    // Registering the same object again just makes it the default, so later instances reuse it.
    registered_ = sqlite3_vfs_register(&fullDiskVfs, 1) == SQLITE_OK;
}

FullDisk::~FullDisk() {
    diskFull.store(false);
    if (registered_) sqlite3_vfs_register(previous_, 1);  // the default again; ours stays known
}

// The prefix is stored before the flag, so a writer that sees the flag turn on also finds the new
// prefix.
void FullDisk::Fill(bool full, const std::string& onlyPathsStartingWith) {
    {
        std::lock_guard<std::mutex> lock(prefixMutex);
        fullPrefix = onlyPathsStartingWith;
    }
    diskFull.store(full);
}

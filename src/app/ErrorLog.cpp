/*
 * Appends one-line error records to a log file and provides a process-wide instance for WriteLog.
 * Write, WriteLog and SetInstance all hold g_writeMutex, so records never interleave and the
 * instance cannot be replaced in the middle of a record. WriteLocked converts each record to GBK
 * and appends it with a fresh open and close. The constructor only makes sure the file exists.
 */
#include "app/ErrorLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>

#include "app/DataPaths.h"
#include "app/Gbk.h"

namespace {

// The atomic lets Instance() read the pointer without taking the lock; swapping it still goes
// through SetInstance under the mutex.
std::atomic<ErrorLog*> g_instance{nullptr};
std::mutex g_writeMutex;

std::string LocalTimeText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // When the clock or the conversion to local time fails, the time field of the record is left
    // empty.
    if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr) return {};
    char buffer[128];
    // strftime returns 0 if the buffer were too small; the fixed 19-character format fits easily.
    size_t n = std::strftime(buffer, sizeof(buffer), "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buffer, n);
}

bool WriteAll(int fd, const std::string& data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        // write may store only part of the data, so the loop resumes after the bytes already
        // written and retries on EINTR.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

ErrorLog::ErrorLog(std::string path) : path_(path.empty() ? DefaultPath() : std::move(path)) {
    // O_EXCL: creation only succeeds when the file is new; an existing log is left alone.
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // The descriptor is only closed; the file stays empty until the first record.
    if (fd >= 0) ::close(fd);
}

std::string ErrorLog::DefaultPath() {
    return DataPaths::DataDir() + "/Quelmi.log";
}

std::string ErrorLog::FormatRecord(const std::string& module, int line, const std::string& reason,
                                   const std::string& time) {
    return "文件名：" + module + "  行数：" + std::to_string(line) + "  时间：" + time + "  出错原因：" +
           reason;
}

bool ErrorLog::Write(const std::string& module, int line, const std::string& reason) const {
    std::lock_guard<std::mutex> lock(g_writeMutex);
    return WriteLocked(module, line, reason);
}

bool ErrorLog::WriteLocked(const std::string& module, int line, const std::string& reason) const {
    try {
        // GBK conversion or string growth can throw; the catch turns any exception into a false
        // return.
        std::string record = Gbk::FromUtf8(FormatRecord(module, line, reason, LocalTimeText()));
        // The line break is added after conversion; CR and LF are the same bytes in GBK.
        record += "\r\n";
        // Open the existing file only: a deleted log stays deleted until the next start.
        int fd = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
        if (fd < 0) return false;
        bool ok = WriteAll(fd, record);
        if (::close(fd) != 0) ok = false;
        return ok;
    } catch (...) {
        return false;
    }
}

ErrorLog* ErrorLog::Instance() {
    return g_instance.load();
}

void ErrorLog::SetInstance(ErrorLog* log) {
    // Taken under the write lock so that no record is half-way through an instance
    // that is about to be deleted.
    std::lock_guard<std::mutex> lock(g_writeMutex);
    g_instance.store(log);
}

bool WriteLog(const std::string& module, int line, const std::string& reason) {
    std::lock_guard<std::mutex> lock(g_writeMutex);
    // The instance is read inside the lock, so SetInstance cannot replace it while this record is
    // being written.
    ErrorLog* log = g_instance.load();
    return log != nullptr && log->WriteLocked(module, line, reason);
}

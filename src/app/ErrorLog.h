#pragma once

#include <string>

// The process-wide error log "Quelmi.log" in the data folder. Every record is
// "文件名：%s  行数：%d  时间：%s  出错原因：%s" followed by CR LF, written in GBK.
// The file is opened and closed for every record; records from several threads
// are serialised so that each one is appended whole.
class ErrorLog {
public:
    // Uses the default path (data folder / "Quelmi.log") when `path` is empty.
    // Creates the file, empty, when it does not exist; any failure is silent.
    explicit ErrorLog(std::string path = std::string());

    ErrorLog(const ErrorLog&) = delete;
    ErrorLog& operator=(const ErrorLog&) = delete;

    // Appends one record; false when the file is missing or cannot be written.
    bool Write(const std::string& module, int line, const std::string& reason) const;

    const std::string& Path() const { return path_; }

    // The default file path: the data folder joined with "Quelmi.log".
    static std::string DefaultPath();

    // The record text without the line break (UTF-8), as Write formats it.
    static std::string FormatRecord(const std::string& module, int line, const std::string& reason,
                                    const std::string& time);

    // The process-wide instance used by WriteLog (none before start-up creates it).
    static ErrorLog* Instance();
    static void SetInstance(ErrorLog* log);

private:
    friend bool WriteLog(const std::string&, int, const std::string&);
    bool WriteLocked(const std::string& module, int line, const std::string& reason) const;

    std::string path_;
};

// Writes through the process-wide ErrorLog; false when there is none or the write failed.
bool WriteLog(const std::string& module, int line, const std::string& reason);

// The usual call site form: the line number is the caller's own.
#define QUELMI_LOG(module, reason) WriteLog((module), __LINE__, (reason))

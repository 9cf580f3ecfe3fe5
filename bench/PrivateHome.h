#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

// A benchmark's own home: a fresh temporary folder as HOME and as every XDG
// folder, and a configuration file that does not exist (the program's defaults).
// The folder is removed when the object goes.
class PrivateHome {
public:
    explicit PrivateHome(const std::string& name) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("quelmi-bench-" + name + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        path_ = pattern;
        setenv("HOME", path_.c_str(), 1);
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            setenv(variable, path_.c_str(), 1);
        setenv("QUELMI_CONFIG", (path_ / "none.conf").c_str(), 1);
    }
    ~PrivateHome() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    bool Ok() const { return !path_.empty(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

#pragma once

#include <string>

// The per-account settings file "user.ini": section "user", key "areaCode".
class UserSettings {
public:
    std::string areaCode;  // the local area code, possibly empty
    std::string iniPath;   // the full path of the account's "user.ini"; empty until login

    // Reads the area code from the file at `path`; creates the file with its two
    // lines ("[user]" and "areaCode=") when it does not exist.
    void Load(const std::string& path);

    // Takes the new area code and, when a file is known, writes it, keeping every
    // other section and key. False when the file could not be written: the old
    // value then stays, in the file and for the run.
    bool SaveAreaCode(const std::string& value);
};

/*
 * RAII guard for one test: saves HOME and three XDG variables, points HOME, XDG_CONFIG_HOME and
 * XDG_RUNTIME_DIR at a fresh QTemporaryDir and unsets XDG_DOCUMENTS_DIR; the destructor restores
 * each value, or unsets it where it was unset.
 */
#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>

// Points HOME and the XDG folders at a fresh temporary folder for one test.
class TempHome {
public:
    TempHome() {
        Save("HOME");
        Save("XDG_CONFIG_HOME");
        Save("XDG_RUNTIME_DIR");
        Save("XDG_DOCUMENTS_DIR");
        qputenv("HOME", dir_.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (dir_.path() + "/.config").toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", dir_.path().toLocal8Bit());
        qunsetenv("XDG_DOCUMENTS_DIR");
    }
    ~TempHome() {
        for (int i = 0; i < count_; ++i) {
            if (saved_[i].had)
                qputenv(saved_[i].name, saved_[i].value);
            else
                qunsetenv(saved_[i].name);
        }
    }
    std::string Path() const { return dir_.path().toStdString(); }

private:
    struct Saved {
        const char* name;
        QByteArray value;
        // qgetenv gives an empty value for both unset and empty variables, so this tells them
        // apart.
        bool had;
    };
    void Save(const char* name) { saved_[count_++] = {name, qgetenv(name), qEnvironmentVariableIsSet(name)}; }

    // Destroyed after the destructor body, so the environment is restored before the folder goes.
    QTemporaryDir dir_;
    Saved saved_[4];
    int count_ = 0;
};

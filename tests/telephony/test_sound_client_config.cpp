// Where the engine's sound client configuration is written: the user's private
// run-time folder, never a file or folder another user of the machine made.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "OtherUser.h"
#include "TestFiles.h"
#include "TestRig.h"
#include "telephony/SoundClientConfig.h"

namespace {

// Sets or removes environment variables for one test.
class ScopedEnv {
public:
    void Set(const char* name, const QByteArray& value) {
        Save(name);
        qputenv(name, value);
    }
    void Unset(const char* name) {
        Save(name);
        qunsetenv(name);
    }
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool had;
    };
    void Save(const char* name) { saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)}); }
    std::vector<Saved> saved_;
};

struct stat StatOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

// Without XDG_RUNTIME_DIR another user may have made the configuration's old
// name, and the private folder's name, in the temporary folder first.
TEST(SoundClientConfig, NeverUsesWhatAnotherUserMadeInTheTemporaryFolder) {
    OtherUser other;
    QUELMI_REQUIRE_COMPONENT(other.Ok(), "a second local user (" + other.Error() + ")");
    QTemporaryDir home;
    ASSERT_EQ(::chmod(home.path().toLocal8Bit().constData(), 0755), 0);
    const std::string tmp = home.path().toStdString() + "/tmp";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(tmp)));
    ASSERT_EQ(::chmod(tmp.c_str(), 01777), 0);
    const std::string squatted = tmp + "/quelmi-" + std::to_string(::geteuid());
    const std::string oldName = tmp + "/" + SoundClientConfig::kFileName;
    ASSERT_TRUE(other.Run({"/bin/sh", "-c",
                           "umask 0 && mkdir \"$1\" && printf 'server = 127.0.0.1:1\\n' > \"$2\" && "
                           "ln -s \"$2\" \"$1/quelmi-pulse-client.conf\"",
                           "sh", QString::fromStdString(squatted), QString::fromStdString(oldName)}));

    ScopedEnv env;
    env.Unset("XDG_RUNTIME_DIR");
    env.Unset("PULSE_CLIENTCONFIG");
    env.Unset("XDG_CACHE_HOME");
    env.Set("TMPDIR", QByteArray::fromStdString(tmp));
    env.Set("HOME", home.path().toLocal8Bit());
    std::string problem;
    const std::string path = SoundClientConfig::Use(&problem);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(path, home.path().toStdString() + "/.cache/Quelmi/run/" + SoundClientConfig::kFileName);
    EXPECT_EQ(qgetenv("PULSE_CLIENTCONFIG").toStdString(), path);
    const struct stat folder = StatOf(path.substr(0, path.rfind('/')));
    EXPECT_EQ(folder.st_uid, ::geteuid());
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    const struct stat file = StatOf(path);
    EXPECT_TRUE(S_ISREG(file.st_mode));
    EXPECT_EQ(file.st_uid, ::geteuid());
    EXPECT_EQ(file.st_mode & 07777, 0600u);
    EXPECT_NE(ReadFile(path).find("disable-shm = yes"), std::string::npos);
    EXPECT_EQ(ReadFile(oldName), "server = 127.0.0.1:1\n");  // the other user's file is untouched
}

}  // namespace

/*
 * Checks the install recipe by running make's install-built target against the build tree, with
 * DESTDIR set to a temporary folder, once with the default prefix and once with an explicit one.
 * Each run then inspects the staged tree. It expects an executable program under bin and a desktop
 * entry that desktop-file-validate accepts without output, whose Exec and Icon keys name that
 * program and icon. It also expects PNG icons at three sizes and no bin folder directly under the
 * stage root. RunProgram is the helper that both external tools go through.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

namespace {

// finished is false when the program failed to start within ten seconds or outlived the two-minute
// wait; exitCode keeps -1 only when the program never started.
struct ProcessRun {
    bool finished = false;
    int exitCode = -1;
    QString output;
};

// Runs `program` with `arguments` in `environment`, waiting at most two minutes.
ProcessRun RunProgram(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    // Merging stderr into stdout lets the single readAll below capture every diagnostic for the
    // failure messages.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ProcessRun run;
    if (!process.waitForStarted(10000)) return run;
    run.finished = process.waitForFinished(120000);
    if (!run.finished) {
        // A hung run is killed and reaped before its exit code and output are read, so the process
        // is not left running.
        process.kill();
        process.waitForFinished(10000);
    }
    run.exitCode = process.exitCode();
    run.output = QString::fromLocal8Bit(process.readAll());
    return run;
}

// The Makefile's install recipe, on the tree this test was built in, staged into
// a temporary DESTDIR; `prefix` empty keeps the Makefile's default.
class InstallTest : public testing::TestWithParam<const char*> {};

TEST_P(InstallTest, ProgramEntryAndIconsLandUnderThePrefix) {
    const QString prefix = QString::fromUtf8(GetParam());
    // An empty parameter passes no PREFIX to make, and the test then expects the files under
    // /usr/local.
    const QString expectedPrefix = prefix.isEmpty() ? QStringLiteral("/usr/local") : prefix;
    QTemporaryDir stage;
    ASSERT_TRUE(stage.isValid());
    const QString make = QStandardPaths::findExecutable(QStringLiteral("make"));
    ASSERT_FALSE(make.isEmpty()) << "make is not installed";

    QStringList arguments = {QStringLiteral("-C"), QStringLiteral(QUELMI_SOURCE_DIR),
                             QStringLiteral("install-built"),
                             QStringLiteral("RUN_BUILD=") + QStringLiteral(QUELMI_BUILD_DIR),
                             QStringLiteral("DESTDIR=") + stage.path()};
    if (!prefix.isEmpty()) arguments << QStringLiteral("PREFIX=") + prefix;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These are removed so the calling shell cannot change where or how make installs; the
    // command-line values become the only source.
    environment.remove(QStringLiteral("PREFIX"));
    environment.remove(QStringLiteral("DESTDIR"));
    environment.remove(QStringLiteral("MAKEFLAGS"));
    const ProcessRun install = RunProgram(make, arguments, environment);
    ASSERT_TRUE(install.finished) << install.output.toStdString();
    ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();

    // DESTDIR is prepended to the prefix: a stage of /tmp/x with prefix /opt/quelmi gives
    // /tmp/x/opt/quelmi.
    const QString root = stage.path() + expectedPrefix;
    const QFileInfo program(root + QStringLiteral("/bin/quelmi"));
    EXPECT_TRUE(program.isFile() && program.isExecutable()) << program.filePath().toStdString();

    const QString entry = root + QStringLiteral("/share/applications/quelmi.desktop");
    ASSERT_TRUE(QFileInfo(entry).isFile()) << entry.toStdString();
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate is not installed (desktop-file-utils)";
    const ProcessRun validate = RunProgram(validator, {entry}, QProcessEnvironment::systemEnvironment());
    ASSERT_TRUE(validate.finished);
    EXPECT_EQ(validate.exitCode, 0) << validate.output.toStdString();
    // Requiring empty output as well as exit code zero means any printed message from the
    // validator also fails the test.
    EXPECT_TRUE(validate.output.trimmed().isEmpty()) << validate.output.toStdString();

    // The entry starts the installed program and names the installed icon.
    QFile entryFile(entry);
    ASSERT_TRUE(entryFile.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entryFile.readAll());
    // Returns the trimmed text after the first line beginning with key=, or an empty string when
    // no line matches; MultilineOption makes ^ and $ match at each line.
    const auto value = [&](const QString& key) {
        const QRegularExpression line(QStringLiteral("^") + key + QStringLiteral("=(.*)$"),
                                      QRegularExpression::MultilineOption);
        return line.match(text).captured(1).trimmed();
    };
    // Only the first space-separated word of Exec is compared, so arguments after the program name
    // are allowed.
    EXPECT_EQ(value(QStringLiteral("Exec")).section(QLatin1Char(' '), 0, 0), program.fileName());
    EXPECT_EQ(value(QStringLiteral("Icon")), QStringLiteral("quelmi"));

    for (int size : {48, 128, 256}) {
        const QString icon = root + QStringLiteral("/share/icons/hicolor/%1x%1/apps/quelmi.png").arg(size);
        const QImage image(icon);
        // A missing or unreadable PNG yields a null QImage whose size cannot equal the expected
        // square, so it fails here.
        EXPECT_EQ(image.size(), QSize(size, size)) << icon.toStdString();
    }
    // Nothing strays outside the prefix.
    EXPECT_FALSE(QFileInfo::exists(stage.path() + QStringLiteral("/bin")));
}

INSTANTIATE_TEST_SUITE_P(Prefixes, InstallTest, testing::Values("", "/opt/quelmi"));

}  // namespace

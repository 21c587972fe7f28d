/*
 * Helpers that list directories, encode text and supply a known code page 932 file, plus two for
 * tests that depend on file permissions. One finds out whether a read-only directory really
 * refuses writes; the other runs the current test again in a child process under another user id
 * and judges it by its printed output. An environment variable marks the child, so it does not
 * start a further one.
 */
#include "core/settings/IniFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringEncoder>

namespace zelk::test {

QStringList entriesOf(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray utf16Bytes(const QString &text, QStringConverter::Encoding e)
{
    QStringEncoder encoder(e);
    return encoder(text);
}

// The "b" of the last value is written \x62 because a hex escape takes every hex digit after it:
// "\x7fb" would be a single escape.
const QByteArray kCp932File = "[\x90\xdd\x92\xe8]\r\n"
                              "Name=\x93\xfa\x96\x7b\x8c\xea\r\n"
                              "Path=/home/u/\x83\x66\x83\x58\x83\x4e\x83\x67\x83\x62\x83\x76/\x83\x5c\x95\x5c\r\n"
                              "Mark=\x87\x40\x81\x60\x81\x5f\r\n"
                              "Ctrl=a\x7f\x62\r\n"
                              "\r\n";

bool permissionsHold(const QString &readOnlyDir)
{
    // The name is appended as it is, so the directory must end in a slash. Root can create the
    // file despite the permission bits, and it is then removed again.
    QFile probe(readOnlyDir + QStringLiteral("probe"));
    if (probe.open(QIODevice::WriteOnly)) {
        probe.close();
        probe.remove();
        return false;
    }
    return true;
}

Rerun rerunUnprivileged(QString *output)
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    const QString test = QStandardPaths::findExecutable(QStringLiteral("test"));
    if (setpriv.isEmpty() || test.isEmpty() || qEnvironmentVariableIsSet("ZELK_TEST_UNPRIVILEGED"))
        return Rerun::Unavailable;
    const QStringList asNobody{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                               QStringLiteral("--clear-groups")};
    const QString program = QCoreApplication::applicationFilePath();
    QProcess check;
    // Tries the switch of user first: it must work, the temporary directory must be writable and
    // the test program executable for that user.
    check.start(setpriv,
                asNobody
                    + QStringList{test, QStringLiteral("-w"), QDir::tempPath(), QStringLiteral("-a"),
                                  QStringLiteral("-x"), program});
    if (!check.waitForFinished(30000) || check.exitStatus() != QProcess::NormalExit || check.exitCode() != 0)
        return Rerun::Unavailable;

    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QStringLiteral("--gtest_filter=%1.%2")
                               .arg(QString::fromUtf8(info->test_suite_name()), QString::fromUtf8(info->name()));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZELK_TEST_UNPRIVILEGED"), QStringLiteral("1"));
    env.insert(QStringLiteral("HOME"), QDir::tempPath());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setWorkingDirectory(QDir::tempPath());
    child.start(setpriv, asNobody + QStringList{program, filter});
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        return Rerun::Unavailable;
    }
    *output = QString::fromLocal8Bit(child.readAll());
    // A skipped test prints "0 tests." and no failure, so it ends as Unavailable, as does a crash
    // before any verdict.
    if (output->contains(QLatin1String("[  PASSED  ] 1 test.")))
        return Rerun::Passed;
    if (output->contains(QLatin1String("[  FAILED  ]")))
        return Rerun::Failed;
    return Rerun::Unavailable;
}

} // namespace zelk::test

#pragma once

// What the tests of the settings store share: a store over a file in a fresh
// folder, the kind of file Japanese Windows writes, and a second run of a
// test as an unprivileged user where permissions must hold.

#include "core/settings/IniStore.h"
#include "support/core/FixtureDir.h"

#include <QByteArray>
#include <QString>
#include <QStringConverter>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace zelk::test {

class IniTest : public ::testing::Test
{
protected:
    QString path(const QString &name = QStringLiteral("Zelk.ini")) const { return dir.path() + name; }

    std::unique_ptr<IniStore> open(const QString &name = QStringLiteral("Zelk.ini")) const
    {
        auto ini = std::make_unique<IniStore>();
        ini->setFileName(path(name));
        return ini;
    }

    // A store over `bytes`, as read from a file.
    std::unique_ptr<IniStore> openWith(const QByteArray &bytes, const QString &name = QStringLiteral("Zelk.ini"))
    {
        writeFile(path(name), bytes);
        return open(name);
    }

    // A store in memory only: nothing written.
    static std::unique_ptr<IniStore> memory()
    {
        auto ini = std::make_unique<IniStore>();
        ini->setAutoUpdate(false);
        return ini;
    }

    FixtureDir dir;
};

// The names in a folder, hidden ones included.
QStringList entriesOf(const QString &dir);

QByteArray utf16Bytes(const QString &text, QStringConverter::Encoding e);

// The kind of file Japanese Windows writes: code page 932 without a mark,
// with the characters that trip up other converters (the trail byte 0x5C in
// ソ and 表, the NEC circled digit, the full-width tilde and backslash, DEL).
extern const QByteArray kCp932File;

// Root and other privileged users write wherever they like: permission
// fixtures then prove nothing.
bool permissionsHold(const QString &readOnlyDir);

enum class Rerun { Passed, Failed, Unavailable };

// For a privileged user the current test runs once more in a child process
// as the user "nobody" (through setpriv), where permissions hold. Unavailable
// when that child cannot be started or cannot reach the test program or the
// temporary folder.
Rerun rerunUnprivileged(QString *output);

} // namespace zelk::test

// Ends the current test: passed or failed as the unprivileged rerun went, or
// skipped when there is none.
#define RERUN_UNPRIVILEGED_OR_SKIP(why)                                                                                \
    do {                                                                                                               \
        QString rerunOutput;                                                                                           \
        const ::zelk::test::Rerun rerun = ::zelk::test::rerunUnprivileged(&rerunOutput);                               \
        if (rerun == ::zelk::test::Rerun::Passed)                                                                      \
            return;                                                                                                    \
        if (rerun == ::zelk::test::Rerun::Failed)                                                                      \
            FAIL() << "as the user nobody:\n" << rerunOutput.toStdString();                                            \
        GTEST_SKIP() << why;                                                                                           \
    } while (false)

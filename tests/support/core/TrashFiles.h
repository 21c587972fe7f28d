#pragma once

// What the trash tests make by hand: folders only their owner may enter
// (as a trash's must be) and files of given bytes.

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace zelk::test {

inline void makeDir(const QString &path)
{
    ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

inline void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

} // namespace zelk::test

#pragma once

// The fixture of the file-operation engine's tests: a source folder and a
// destination folder in a fresh temporary folder, with a trash of its own.

#include "support/core/FileOpTestUtil.h"
#include "support/core/ScopedEnvironment.h"

#include <QFile>

#include <map>
#include <string>

namespace zelk::test {

using Snapshot = std::map<std::string, std::string>;

// A source folder and a destination folder in a fresh temporary folder.
class Folders : public ::testing::Test
{
protected:
    QByteArray root() const { return QFile::encodeName(m_dir.path()); }
    QByteArray src() const { return root() + "/src"; }
    QByteArray dst() const { return root() + "/dst"; }
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        mkdirs(src());
        mkdirs(dst());
        // A replace puts the old file in the trash: the test's own.
        m_env.set("XDG_DATA_HOME", root() + "/data");
    }
    ~Folders() override
    {
        m_env.restore();
        removeAll(root());
    }
    FileOpResult run(FileOpKind kind, const QList<QByteArray> &sources, const QByteArray &dest, ScriptedHost &host,
                     platform::FileOpsSystem &sys)
    {
        FileOpRequest r;
        r.kind = kind;
        for (const QByteArray &s : sources)
            r.sources << qpath(s);
        r.destination = qpath(dest);
        return runFileOperation(r, host, sys);
    }
    FileOpResult run(FileOpKind kind, const QList<QByteArray> &sources, const QByteArray &dest, ScriptedHost &host)
    {
        return run(kind, sources, dest, host, *platform::systemFileOps());
    }

    QTemporaryDir m_dir;
    ScopedEnvironment m_env;
};

} // namespace zelk::test

#pragma once

// A fixture for file commands run on real files: a fresh folder with "src"
// in it, a trash of its own, and run / undo / redo as the journal does them.

#include "support/core/FileOpTestUtil.h"

#include "core/fileops/FileCommand.h"

#include <QFile>

namespace zelk::test {

class CommandFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The trash of these tests lives in their own folder.
        qputenv("XDG_DATA_HOME", root() + "/data");
        mkdirs(root() + "/data");
        mkdirs(src());
    }
    void TearDown() override
    {
        qunsetenv("XDG_DATA_HOME");
        removeAll(root());
    }
    QByteArray root() const { return QFile::encodeName(m_dir.path()); }
    QByteArray src() const { return root() + "/src"; }
    QString at(const QByteArray &path) const { return qpath(path); }
    QByteArray trashFiles() const { return root() + "/data/Trash/files"; }

    CommandRecord run(const FileCommand &command, platform::FileOpsSystem &system)
    {
        return CommandRecord{.command = command, .outcome = runFileCommand(command, host, system)};
    }
    CommandRecord run(const FileCommand &command) { return run(command, sys); }
    CommandRecord undo(const CommandRecord &record)
    {
        return run(UndoCommand{.undone = std::make_shared<CommandRecord>(record)});
    }
    CommandRecord redo(const CommandRecord &undoRecord)
    {
        const auto again = redoCommand(undoRecord);
        EXPECT_TRUE(again.has_value());
        return again ? run(*again) : CommandRecord{};
    }

    QTemporaryDir m_dir;
    ScriptedHost host;
    platform::FileOpsSystem &sys = *platform::systemFileOps();
};

} // namespace zelk::test

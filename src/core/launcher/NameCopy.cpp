/*
 * Turns a name-copy command into clipboard text by picking one row, all rows or the folder, and
 * passes each piece through displayFileName.
 */
#include "core/launcher/NameCopy.h"

#include "core/platform/FileNames.h"

namespace zelk {

QString bareName(const QString &name)
{
    // Only the last dot counts: "archive.tar.gz" gives "archive.tar", and a name without a dot
    // comes back whole.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

std::optional<QString> nameCopyText(NameCopyCommand command, const QStringList &names, int firstSelected,
                                    const QString &basePath)
{
    // The clipboard gets text: bytes of a name that are not UTF-8 show as
    // the replacement character there, as they do in the list.
    using platform::displayFileName;
    // Covers -1 as well as a row at or past the end, so the single-row commands can index names
    // without a check of their own.
    const bool hasSelection = firstSelected >= 0 && firstSelected < names.size();

    switch (command) {
    case NameCopyCommand::BareName:
        if (!hasSelection)
            return std::nullopt;
        return displayFileName(bareName(names[firstSelected]));
    case NameCopyCommand::FullName:
        if (!hasSelection)
            return std::nullopt;
        return displayFileName(names[firstSelected]);
    case NameCopyCommand::FullPath:
        if (!hasSelection)
            return std::nullopt;
        return displayFileName(basePath + names[firstSelected]);
    case NameCopyCommand::AllBareNames:
    case NameCopyCommand::AllFullNames: {
        // With no rows this stays empty but is still returned as a value, which empties the
        // clipboard.
        QString text;
        for (const QString &name : names) {
            text += displayFileName(command == NameCopyCommand::AllBareNames ? bareName(name) : name);
            text += QStringLiteral("\r\n");
        }
        return text;
    }
    case NameCopyCommand::FolderPath: return displayFileName(basePath);
    }
    return std::nullopt;
}

} // namespace zelk

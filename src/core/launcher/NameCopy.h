#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zelk {

// The name-copy commands of the toolbar's name menu.
enum class NameCopyCommand {
    BareName,     // first selected row, without its extension
    FullName,     // first selected row, with its extension
    FullPath,     // first selected row, with the shown folder in front
    AllBareNames, // every row in list order, each followed by CR LF
    AllFullNames, // the same with extensions
    FolderPath,   // the shown folder with its trailing "/"
};

// A name without the part from its last dot on; empty when that dot is the
// first character (".gitignore"). Folders follow the same rule.
QString bareName(const QString &name);

// The text a command puts on the clipboard. `names` are the rows' names in
// list order, `firstSelected` the lowest selected row (-1 for none) and
// `basePath` the shown folder. No value when the clipboard is to stay as it
// is (a single-row command with nothing selected); an empty text empties it.
std::optional<QString> nameCopyText(NameCopyCommand command, const QStringList &names, int firstSelected,
                                    const QString &basePath);

} // namespace zelk

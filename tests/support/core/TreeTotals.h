#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <filesystem>
#include <system_error>

namespace zelk::test {

// The files below `root` added up by walking it the plain way: links are
// not followed, so each real file counts once. 0 when it is no folder.
inline qint64 physicalTotal(const QByteArray &root)
{
    namespace fs = std::filesystem;
    qint64 total = 0;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(root.toStdString(), ec)))
        return 0;
    for (auto it = fs::recursive_directory_iterator(root.toStdString(), ec); it != fs::end(it); it.increment(ec)) {
        if (it->is_regular_file() && !it->is_symlink())
            total += qint64(it->file_size());
    }
    return total;
}

} // namespace zelk::test

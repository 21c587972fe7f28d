#include "core/fileops/SerialNames.h"

#include <algorithm>

namespace zelk {

namespace {

// No file name is longer than this; padding beyond it only makes a name the
// rename refuses anyway, so it is not built.
constexpr int kLongestPadding = 256;

} // namespace

std::optional<QString> serialNumberText(qint64 counter, int digits)
{
    if (digits < 0)
        return std::nullopt;
    // The magnitude as an unsigned number, so that the smallest value has one too.
    const quint64 magnitude = counter < 0 ? quint64(0) - quint64(counter) : quint64(counter);
    QString text = QString::number(magnitude);
    const int width = std::min(digits, kLongestPadding);
    if (text.size() < width)
        text.prepend(QString(width - text.size(), u'0'));
    if (counter < 0)
        text.prepend(u'-');
    return text;
}

std::optional<std::vector<SerialRename>> serialRenames(const SerialRenameRequest &request,
                                                       const std::vector<TFileRec> &selected)
{
    std::vector<SerialRename> renames;
    if (request.newName.isEmpty() || selected.empty())
        return renames;
    if (request.digits < 0)
        return std::nullopt;
    renames.reserve(selected.size());
    qint64 counter = request.start;
    for (const TFileRec &rec : selected) {
        const QString number = *serialNumberText(counter, request.digits);
        const QString base = request.numberAfter ? request.newName + number : number + request.newName;
        const QString ext = rec.isDir ? QString() : rec.ext;
        renames.push_back({request.folder + rec.name, request.folder + base + ext});
        ++counter;
    }
    return renames;
}

} // namespace zelk

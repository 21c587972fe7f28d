// Bookmarks: a name and a folder each, kept as "name,path".
#include "ui/app/TForm1.h"

#include "core/base/Paths.h"

#include "ui/navigation/Bookmarks.h"
#include "core/platform/SpecialFolders.h"

#include <QLineEdit>
#include <QListWidget>

namespace zelk {

// The result has one field more than there are separating commas, so even an empty entry gives a
// list of one empty field. The entry `"a,b",/x/` gives `a,b` and `/x/`.
QStringList splitBookmark(const QString &entry)
{
    // Split at commas; a field that starts with a double quote runs to its
    // closing quote, a doubled quote inside standing for one.
    QStringList fields;
    QString field;
    qsizetype i = 0;
    const qsizetype n = entry.size();
    // The loop also runs at i == n so that a trailing comma yields a last empty field: for "a,"
    // the second pass starts at i = 2 = n and adds "".
    while (i <= n) {
        field.clear();
        if (i < n && entry[i] == u'"') {
            ++i;
            while (i < n) {
                if (entry[i] == u'"') {
                    if (i + 1 < n && entry[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += entry[i++];
            }
            // Text between a closing quote and the next comma is kept as part of the field:
            // `"a"b,c` gives `ab` and `c`.
            while (i < n && entry[i] != u',')
                field += entry[i++];
        } else {
            while (i < n && entry[i] != u',')
                field += entry[i++];
        }
        fields << field;
        ++i; // the comma
    }
    return fields;
}

QString joinBookmark(const QString &name, const QString &path)
{
    // Quoting only what would not survive the split keeps every other entry
    // exactly as the file has always held them.
    const auto field = [](const QString &text) {
        // A quote further inside needs no quoting, because splitBookmark only treats one at the
        // start of a field as special: `a"b` is stored as it is.
        if (!text.contains(u',') && !text.startsWith(u'"'))
            return text;
        QString quoted = text;
        quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        return u'"' + quoted + u'"';
    };
    return field(name) + u',' + field(path);
}

void TForm1::addDefaultBookmarks()
{
    using platform::SpecialFolder;
    const auto folder = [](SpecialFolder f) { return paths::withSlash(platform::GetSpecialFolderPath(f)); };
    FavList << joinBookmark(QStringLiteral("Documents"), folder(SpecialFolder::Documents))
            << joinBookmark(QStringLiteral("Desktop"), folder(SpecialFolder::Desktop))
            << joinBookmark(QStringLiteral("Picture"), folder(SpecialFolder::Pictures))
            << joinBookmark(QStringLiteral("Video"), folder(SpecialFolder::Videos))
            << joinBookmark(QStringLiteral("Music"), folder(SpecialFolder::Music))
            << joinBookmark(QStringLiteral("DownLoad"), folder(SpecialFolder::Downloads));
}

// Appends the rows in FavList's order to both lists, which have to be empty beforehand: the click
// and delete handlers use a row's number as its index in FavList.
void TForm1::ShowFavorites()
{
    for (const QString &entry : FavList) {
        const QString name = splitBookmark(entry).value(0);
        FavListBox->addItem(name);
        RecFavListBox->addItem(name);
    }
}

void TForm1::AddFevDirBtnClick()
{
    QString name = paths::lastComponent(BasePath);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    // A name typed by the user wins over the one derived from the folder, which ends before its
    // last dot ("photos.2020" gives "photos").
    if (!FavNameEdit->text().isEmpty())
        name = FavNameEdit->text();
    FavList << joinBookmark(name, BasePath);
    RecFavListBox->addItem(name);
    FavListBox->addItem(name);
}

void TForm1::DelFavBtnClick()
{
    const int i = RecFavListBox->currentRow();
    // A list can keep a current row while nothing is selected, so the selection is checked too
    // before anything is deleted.
    if (i < 0 || i >= FavList.size() || RecFavListBox->selectedItems().isEmpty())
        return;
    FavList.removeAt(i);
    // takeItem() hands the item over to the caller, which has to delete it. FavList and both lists
    // lose the same index, so they stay aligned.
    delete FavListBox->takeItem(i);
    delete RecFavListBox->takeItem(i);
}

void TForm1::FavListBoxClick()
{
    isNavi = false;
    const int i = FavListBox->currentRow();
    if (i < 0 || i >= FavList.size())
        return;
    const QStringList fields = splitBookmark(FavList[i]);
    if (fields.size() < 2)
        return;
    ShowFolder(fields[1], MaskEdit->text());
}

} // namespace zelk

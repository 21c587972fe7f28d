#pragma once

#include <QWidget>

class QListWidget;

namespace zelk {

// The "BookMark" tab ("TabSheet4"): the bookmark list.
class BookmarkPage final : public QWidget
{
    Q_OBJECT

public:
    BookmarkPage();

    QListWidget *FavListBox;
};

} // namespace zelk

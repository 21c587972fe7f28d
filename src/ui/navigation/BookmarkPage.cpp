/*
 * Builds a page with a single list widget that fills it without margins; the list starts empty and
 * is reachable through a public pointer.
 */
#include "ui/navigation/BookmarkPage.h"

#include "ui/common/Named.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace zelk {

BookmarkPage::BookmarkPage()
{
    setObjectName(QStringLiteral("TabSheet4"));
    auto *favLayout = new QVBoxLayout(this);
    favLayout->setContentsMargins(0, 0, 0, 0);
    FavListBox = named(new QListWidget(this), "FavListBox");
    FavListBox->setAccessibleName(QStringLiteral("BookMark"));
    favLayout->addWidget(FavListBox);
}

} // namespace zelk

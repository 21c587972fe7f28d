#pragma once

#include "core/platform/Inotify.h"

#include <QHash>
#include <QString>

#include <memory>

namespace zelk {

// A watch set up away from the owner's thread (adding a watch touches the
// folder, which may sit on a share that stopped answering), ready to start.
// TplFolderWatcher::prepareWatch makes one, TplFolderWatcher::StartWatch
// takes it; the listing carries it from the worker to the window.
struct PreparedWatch
{
    std::unique_ptr<platform::Inotify> inotify;
    QString root; // no trailing "/"
    int rootWatch = -1;
    QHash<int, QString> folders; // watch id -> folder path (the root among them)
    // When the system refused the watch (its limits used up) of a folder
    // that is there: its state then, for checking it instead.
    platform::FolderStamp stamp;
    bool isValid() const { return inotify && rootWatch >= 0; }
    bool canPoll() const { return !isValid() && stamp.exists; }
};

} // namespace zelk

#pragma once

#include "folderview/FileRec.h"

#include <QString>

#include <atomic>

namespace zelk {

namespace platform { class DirectoryReader; }

struct ListingRequest {
    QString path;        // ends in "/"; empty = the current directory
    QString mask = QStringLiteral("*.*");
    int fileAttr = 511;  // attribute filter: 511 all, 505 without hidden and system
    bool systemIcons = true; // "アイコン取得": leave icon indices for the list to fetch
};

struct ListingResult {
    bool found = false;  // the search yielded at least one acceptable entry ("." and ".." count)
    TFileList files;     // in search order
    qint64 total = 0;    // sum of the file sizes
};

// Reads one folder into records. Runs on any thread.
ListingResult listFolder(platform::DirectoryReader &reader, const ListingRequest &request,
                         const std::atomic_bool &cancel);

} // namespace zelk

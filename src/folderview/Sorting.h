#pragma once

#include "folderview/FileRec.h"

#include <QStringList>
#include <QStringView>

namespace zelk {

// Code-unit comparison with only a-z folded to A-Z: locale-free, so "b" < "C"
// < "_" < "ä" < Japanese text. Returns <0, 0 or >0.
int compareText(QStringView left, QStringView right);

// Sign of (left - right) / 10 rounded half to even, over the full 64-bit
// range: sizes 5 bytes apart or closer are equal.
int compareSize(qint64 left, qint64 right);

// Equal when both fall within the same millisecond.
int compareDate(double left, double right);

// The comparison of the list's eight orders: folders first always, then the
// key |no| (1 name, 2 kind, 3 size, 4 date), reversed for a negative no.
int compareFiles(const TFileRec &left, const TFileRec &right, int no);

bool isValidSortNo(int no);

// The order a directory lists its entries in where people see it (the
// folder tree, the breadcrumb's subfolder menus): by name without case
// (simple upper-casing of each code unit), names equal that way by their raw
// bytes. The order NTFS keeps, not the file system's hash order.
int compareEntryNames(const QString &left, const QString &right);
void sortEntryNames(QStringList &names);

// Sorts in place by `no`; other values than +-1..4 leave the list as it is.
void SortFile(TFileList &files, int no);

} // namespace zelk

#pragma once

#include "core/listing/FileRec.h"

#include <QStringList>
#include <QStringView>

#include <atomic>
#include <memory>
#include <vector>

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

// What a sort needs of each record, packed so that nearly every comparison
// is one of integers: the first sixteen code units of the name or kind as
// the comparison sees them, or the size or date. The records are read again
// only where two texts agree that far, so they must stay as they are until
// the order is worked out.
class SortKeys
{
public:
    SortKeys() = default;
    SortKeys(const TFileRec *rows, size_t count, int no);
    SortKeys(const TFileList &files, int no) : SortKeys(files.data(), files.size(), no) {}
    int sortNo() const { return m_no; }
    size_t size() const { return m_count; }
    static constexpr int kPrefixUnits = 16;

private:
    friend std::vector<quint32> sortedOrder(SortKeys keys, int threads, const std::atomic_bool &cancel);
    // Left unset until filled: a million keys are written once, by the
    // threads that fill them, not zeroed first on one.
    struct Key
    {
        // Key 1 and 2: the text's first 16 code units, folded, four to a
        // word, a shorter text padded with 0; keys 3 and 4: the size or the
        // date in milliseconds in prefix[0], its sign bit flipped, the rest 0.
        quint64 prefix[kPrefixUnits / 4];
        quint32 row;
        quint32 length; // of the text
        bool isDir;
    };
    int m_no = 0;
    const TFileRec *m_rows = nullptr;
    size_t m_count = 0;
    std::unique_ptr<Key[]> m_keys;
};

// The rows in the order `no` as row indices: the order of compareFiles,
// with an exact size deciding between sizes it calls equal, and records
// still equal then in their present order, so that the result is the same
// however the work is split. Spreads the work over up to `threads` threads
// of its own, all joined before it returns. An invalid order keeps the
// rows as they are; a cancel returns an empty list.
std::vector<quint32> sortedOrder(SortKeys keys, int threads, const std::atomic_bool &cancel);

// Puts the records in the order sortedOrder gave: record order[i] goes to i.
void applyOrder(TFileList &files, const std::vector<quint32> &order);
// The same, handing back the emptied records: freeing a million of them
// takes a while, which a caller in a hurry leaves for later.
TFileList reorder(TFileList &files, const std::vector<quint32> &order);
// The records in that order as a new list, copied on up to `threads`
// threads (the rows stay as they are: a worker sorts what the window shows).
TFileList copyInOrder(const TFileRec *rows, const std::vector<quint32> &order, int threads);

// A list shorter than this is sorted where it is asked for, even on the
// window's thread: it takes a few milliseconds.
constexpr size_t kSortOnWindowThreadBelow = 5000;

// The threads a sort of `count` records is worth: one for a few thousand,
// the machine's cores beyond.
int sortThreads(size_t count);

// Sorts in place by `no`; other values than +-1..4 leave the list as it is.
void SortFile(TFileList &files, int no);

} // namespace zelk

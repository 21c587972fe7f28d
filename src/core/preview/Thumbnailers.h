#pragma once

#include "core/preview/ThumbnailCache.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <optional>

// The desktop's thumbnailers: small programs, each described by a
// ".thumbnailer" key file, that make a PNG of a file of the types they
// name (videos, documents). They are started without a shell, their
// arguments split by the desktop entry rules once, before any file name
// is put in, so no name can add or change an argument.

namespace zelk {

struct Thumbnailer
{
    QString file;     // the .thumbnailer file it came from
    QString program;  // the program Exec starts, found in PATH (absolute)
    QStringList exec; // Exec split into arguments, field codes not yet expanded
    QStringList mimeTypes;
};

// Splits an Exec value (string escapes already undone) into arguments as
// the desktop entry rules say: spaces separate arguments; a double-quoted
// argument keeps its spaces, and inside it a backslash escapes `"`, `` ` ``,
// `$` and `\`. Nothing for an unbalanced quote, a reserved character
// outside quotes or another escape inside them.
std::optional<QStringList> splitExec(const QString &exec);

// The arguments with %i (the file's path), %o (the PNG to write), %s (the
// size in pixels), %u (the file's URI) and %% put in. Each value becomes
// part of the one argument it stands in, never more arguments. Nothing for
// another field code or a '%' at the end.
std::optional<QStringList> expandThumbnailerArgs(const QStringList &exec, const QString &input, const QString &output,
                                                 int size, const QByteArray &uri);

// One .thumbnailer file: its [Thumbnailer Entry] group, whose Exec and
// MimeType are required. TryExec, when given, and Exec's program must be
// found (an absolute path or a name in PATH) and executable. Nothing when
// the thumbnailer cannot run.
std::optional<Thumbnailer> parseThumbnailer(const QByteArray &content, const QString &file);

// The folders thumbnailers are found in, first wins: $XDG_DATA_HOME (or
// ~/.local/share) then each of $XDG_DATA_DIRS (or /usr/local/share and
// /usr/share), each with "/thumbnailers/".
QStringList thumbnailerFolders();

// Every thumbnailer of the folders; a file name seen in an earlier folder
// hides the later ones. Reads files: a worker only.
QList<Thumbnailer> loadThumbnailers(const QStringList &folders);

// The first thumbnailer for the MIME type (or one of its aliases and
// parents, as the caller lists them); null when there is none.
const Thumbnailer *thumbnailerFor(const QList<Thumbnailer> &thumbnailers, const QStringList &mimeTypes);

struct ThumbnailerOutcome
{
    bool ok = false;
    QByteArray png;      // ok: the PNG it wrote, known to be well-formed
    bool killed = false; // it ran past its time (or was cancelled) and was killed
};

// Runs the thumbnailer on the source for `pixels`, its output a new
// temporary file in `tempFolder` removed afterwards, killed past `limit`.
// Its output must be a well-formed PNG of at most `maxBytes`.
ThumbnailerOutcome runThumbnailer(const Thumbnailer &thumbnailer, const ThumbnailSource &source, int pixels,
                                  const QString &tempFolder, std::chrono::milliseconds limit,
                                  const std::atomic_bool &cancel, qint64 maxBytes = 16 << 20);

} // namespace zelk

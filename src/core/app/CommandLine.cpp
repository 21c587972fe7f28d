/*
 * Turns the raw argument bytes into the one path or trash address to open. startPathFromArguments
 * tests each argument as an option, a trash address, a URL and last a plain path, and returns at
 * the first that gives a result. A URL is cut apart as bytes and becomes text only at the end.
 */
#include "core/app/CommandLine.h"

#include "core/platform/FileNames.h"

#include <QDir>

namespace zelk {

namespace {

// A URL's scheme: letters, digits, "+", "-", "." before "://".
bool hasScheme(const QByteArray &text, QByteArray *scheme)
{
    const qsizetype colon = text.indexOf("://");
    // Zero means nothing stands before "://", so "://x" has no scheme and is later treated as a
    // path.
    if (colon <= 0)
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        const char c = text[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
            || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok)
            return false;
    }
    *scheme = text.left(colon).toLower();
    return true;
}

} // namespace

QString localPathOfUrl(const QByteArray &url)
{
    QByteArray scheme;
    if (!hasScheme(url, &scheme) || scheme != "file")
        return {};
    // file://host/path: only this machine's files.
    const QByteArray rest = url.mid(7);
    const qsizetype slash = rest.indexOf('/');
    if (slash < 0)
        return {};
    const QByteArray host = rest.left(slash).toLower();
    if (!host.isEmpty() && host != "localhost")
        return {};
    QByteArray encoded = rest.mid(slash);
    // Query and fragment go before decoding, so an escaped "%3F" or "%23" stays part of the file
    // name.
    const qsizetype query = encoded.indexOf('?');
    if (query >= 0)
        encoded.truncate(query);
    const qsizetype fragment = encoded.indexOf('#');
    if (fragment >= 0)
        encoded.truncate(fragment);
    const QByteArray path = platform::decodeUrlPath(encoded);
    if (path.isEmpty())
        return {};
    return QDir::cleanPath(platform::decodeFileName(path));
}

QString trashPlaceAddressOf(const QString &typed)
{
    const QString t = typed.trimmed();
    if (!t.startsWith(QStringLiteral("trash:"), Qt::CaseInsensitive))
        return {};
    // Skips the six characters of "trash:"; one character other than "/" after them rejects the
    // text.
    for (QChar c : QStringView(t).mid(6))
        if (c != u'/')
            return {};
    return QStringLiteral("trash:///");
}

QString startPathFromArguments(const QList<QByteArray> &arguments, const QString &currentFolder)
{
    bool options = true;
    for (const QByteArray &argument : arguments) {
        if (argument.isEmpty())
            continue;
        if (options && argument == "--") {
            options = false;
            continue;
        }
        if (options && argument.startsWith('-'))
            continue;
        // The trash place, as the path bar takes its address.
        if (const QString place = trashPlaceAddressOf(QString::fromUtf8(argument)); !place.isEmpty())
            return place;

        QByteArray scheme;
        if (hasScheme(argument, &scheme)) {
            const QString path = localPathOfUrl(argument);
            // A URL that gives no local path doesn't end the search; the next argument is tried.
            if (path.isEmpty())
                continue;
            return path;
        }
        QString text = platform::decodeFileName(argument);
        // With "/home/u" as current folder, "sub/../a" becomes "/home/u/a" after cleaning.
        if (!text.startsWith(u'/'))
            text = currentFolder + u'/' + text;
        return QDir::cleanPath(text);
    }
    return {};
}

} // namespace zelk

/*
 * Checks the text given for error numbers, both those with a Japanese text and those that fall
 * back to the system's message. One test puts a table of errno values through general conditions,
 * then pins four exact wordings; the other compares the result with what the C library returns.
 */
#include "core/platform/ErrorText.h"

#include "support/core/QtPrinters.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using zelk::platform::errorText;

namespace {

QString systemMessage(int error)
{
    // The GNU strerror_r may return a constant string and leave the buffer untouched, so the
    // returned pointer is converted, not the buffer.
    char buffer[256];
    return QString::fromLocal8Bit(::strerror_r(error, buffer, sizeof buffer));
}

bool hasJapanese(const QString &text)
{
    // Kana, kanji and full-width forms lie at or above U+3000, accented Latin far below, so one
    // such character decides; an empty text gives false.
    for (const QChar c : text)
        if (c.unicode() >= 0x3000)
            return true;
    return false;
}

// Every error the file operations can meet reads as Japanese, the same for
// the positive and the negative number, and none shows a bare number.
TEST(ErrorText, EveryErrorOfTheFileOperationsHasAJapaneseText)
{
    const int errors[] = {
        EPERM,        ENOENT,       EIO,          ENXIO,     EBADF,        EAGAIN,    ENOMEM,      EACCES,
        EBUSY,        EEXIST,       EXDEV,        ENODEV,    ENOTDIR,      EISDIR,    EINVAL,      ENFILE,
        EMFILE,       ENOTTY,       ETXTBSY,      EFBIG,     ENOSPC,       ESPIPE,    EROFS,       EMLINK,
        EPIPE,        ENAMETOOLONG, ENOSYS,       ENOTEMPTY, ELOOP,        EOVERFLOW, EOPNOTSUPP,  EILSEQ,
        EINTR,        ENOTCONN,     ESTALE,       EHOSTDOWN, EHOSTUNREACH, ENETDOWN,  ENETUNREACH, ETIMEDOUT,
        ECONNABORTED, ECONNRESET,   ECONNREFUSED, EDQUOT,    ENOLINK,      ECOMM,     EREMOTEIO,   ENOMEDIUM,
        EMEDIUMTYPE,  EUCLEAN,      EBADMSG,      ENODATA,   ECANCELED,    ENOKEY,    ENOLCK,      EPROTO,
        ERANGE,       E2BIG,        ENOBUFS,      EDEADLK,   ESHUTDOWN,    ENETRESET,
    };
    for (const int e : errors) {
        SCOPED_TRACE(strerror(e));
        const QString text = errorText(e);
        EXPECT_TRUE(hasJapanese(text)) << text.toStdString();
        EXPECT_EQ(errorText(-e), text);
        // A plain substring search: for EPERM, 1 on Linux, an ASCII digit 1 anywhere in the text
        // fails.
        EXPECT_FALSE(text.contains(QString::number(e))) << text.toStdString();
        EXPECT_FALSE(text.endsWith(u'。')) << text.toStdString();
    }
    EXPECT_EQ(errorText(-EACCES), QStringLiteral("アクセスが拒否されました"));
    EXPECT_EQ(errorText(ENOSPC), QStringLiteral("ディスクの空き容量が不足しています"));
    EXPECT_EQ(errorText(-ENAMETOOLONG), QStringLiteral("名前が長すぎます"));
    EXPECT_EQ(errorText(ECONNABORTED), QStringLiteral("接続が中断されました"));
}

// A number without a text of ours shows the system's own message for it.
TEST(ErrorText, AnUnknownErrorShowsTheSystemsMessage)
{
    // 4000 is beyond the errno values Linux defines; the system's message for it may carry the
    // number, so no digit check here.
    for (const int e : {EADV, ENOSTR, 4000}) {
        EXPECT_EQ(errorText(e), systemMessage(e));
        EXPECT_FALSE(errorText(e).isEmpty());
        EXPECT_FALSE(errorText(e).contains(QStringLiteral("システムエラー")));
    }
}

} // namespace

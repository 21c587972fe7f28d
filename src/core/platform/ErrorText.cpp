/*
 * Turns a system error number into a text for the user. errorText drops the sign and asks the
 * table in japaneseText first; a number the table leaves out goes on to strerror_r, whose message
 * is read in the locale's encoding. Nothing is stored between calls.
 */
#include "core/platform/ErrorText.h"

#include <cerrno>
#include <cstring>

namespace zelk::platform {

namespace {

// The sign must be gone before the call: the errno constants are positive, so -2 would match
// nothing. The returned texts are literals in static storage, so no caller frees them; null means
// the table has no entry.
const char *japaneseText(int error)
{
    switch (error) {
    // Zero means that no error was recorded, yet it needs a text here: strerror_r would describe
    // it as success.
    case 0: return "不明なエラーです";
    case EACCES:
    case EPERM: return "アクセスが拒否されました";
    case ENOENT: return "ファイルまたはフォルダーが見つかりません";
    case EEXIST: return "同じ名前の項目が既にあります";
    case ENOTDIR: return "フォルダーではありません";
    case EISDIR: return "同じ名前のフォルダーがあります";
    case ENOTEMPTY: return "フォルダーが空ではありません";
    case ENAMETOOLONG: return "名前が長すぎます";
    case EILSEQ: return "名前に使えない文字が含まれています";
    case EINVAL: return "名前または操作が無効です";
    case ELOOP: return "シンボリックリンクの階層が深すぎます";
    case EXDEV: return "別のドライブへは名前の変更で移動できません";
    case EMLINK: return "フォルダーの項目数またはリンク数が上限に達しています";
    case ENOSPC: return "ディスクの空き容量が不足しています";
    case EDQUOT: return "ディスクの使用量の上限 (クォータ) を超えています";
    case EFBIG: return "ファイルが大きすぎます";
    case EOVERFLOW: return "ファイルが大きすぎて扱えません";
    case EROFS: return "読み取り専用のドライブです";
    case EBUSY: return "ファイルまたはフォルダーは使用中です";
    case ETXTBSY: return "実行中のプログラムのファイルは変更できません";
    case EIO: return "デバイスの入出力エラーです";
    case ENXIO:
    case ENODEV: return "デバイスが見つかりません";
    case ENOMEDIUM: return "ドライブにメディアがありません";
    case EMEDIUMTYPE: return "メディアの種類が正しくありません";
    case EUCLEAN: return "ファイルシステムが壊れています";
    case EBADMSG: return "ディスク上のデータが壊れています";
    case ENODATA: return "データがありません";
    case EOPNOTSUPP: return "このファイルシステムではできない操作です";
    case ENOTTY: return "この種類のファイルではできない操作です";
    case ENOSYS: return "このシステムではできない操作です";
    case ESPIPE: return "この種類のファイルでは位置を指定できません";
    case EMFILE:
    case ENFILE: return "開いているファイルが多すぎます";
    case ENOMEM: return "メモリが不足しています";
    case ENOBUFS: return "システムのバッファーが不足しています";
    case EAGAIN: return "一時的に使用できません。しばらくしてからやり直してください";
    case EINTR: return "操作が中断されました";
    case ECANCELED: return "操作が取り消されました";
    case EBADF: return "ファイルの参照が無効です";
    case EDEADLK:
    case ENOLCK: return "ファイルをロックできません";
    case ENOKEY: return "暗号化されたフォルダーの鍵がありません";
    case E2BIG: return "引数または属性が長すぎます";
    case ERANGE: return "値が範囲外です";
    case EPIPE: return "接続先が閉じられました";
    case ENOTCONN: return "ドライブとの接続が切れています";
    case ESTALE: return "ネットワーク上のファイルへの参照が古くなっています";
    case EHOSTDOWN: return "接続先のコンピューターが停止しています";
    case EHOSTUNREACH: return "接続先のコンピューターに到達できません";
    case ENETDOWN:
    case ENETUNREACH: return "ネットワークに接続できません";
    case ENETRESET:
    case ECONNRESET: return "接続がリセットされました";
    case ECONNABORTED: return "接続が中断されました";
    case ECONNREFUSED: return "接続が拒否されました";
    case ETIMEDOUT: return "接続がタイムアウトしました";
    case ESHUTDOWN: return "接続先が終了しています";
    case ENOLINK:
    case ECOMM:
    case EPROTO:
    case EREMOTEIO: return "リモートとの通信でエラーが発生しました";
    default: return nullptr;
    }
}

} // namespace

QString errorText(int error)
{
    // A plain errno and the negated form that Fd::reset returns end up the same: 13 and -13 both
    // read as EACCES.
    const int e = error < 0 ? -error : error;
    if (const char *text = japaneseText(e))
        return QString::fromUtf8(text);
    // The system's own words for it, in the user's language where the
    // system has them.
    char buffer[256];
    // This is the GNU form of strerror_r, which returns the text. It may point to a fixed string
    // and leave buffer unused, so only the returned pointer is read.
    const char *text = ::strerror_r(e, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

} // namespace zelk::platform

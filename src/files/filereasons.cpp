/*
 * Turns an error number into a Japanese reason and builds the file errors that carry it.
 * FileErrorReason scans one table for the number; each builder puts the file's name and that
 * reason into a FileError that also keeps the number, so a caller can word its own message from
 * error().
 */
#include "files/filereasons.h"

#include <cerrno>

namespace pksm {
namespace {

// One row: a system errno or one of the program's negative numbers, and its text in UTF-16.
struct Reason {
    int error;
    const char16_t* text;
};

// The one table of reasons. Several numbers share a text where the user
// would do the same about them.
constexpr Reason kReasons[] = {
    {ReadOnlyFileError, u"読み取り専用です"},
    {NotRegularFileError, u"通常のファイルではありません"},
    {ForeignLinkError, u"ほかのユーザーのシンボリック リンクです"},
    {UnreadRestError, u"ヌル文字のあとに読み込まれない部分があります"},
    {ENOENT, u"ファイルが見つかりません"},
    {ENOTDIR, u"パスが見つかりません"},
    {EACCES, u"アクセスが拒否されました"},
    {EPERM, u"アクセスが拒否されました"},
    {EWOULDBLOCK, u"ほかのプログラムが使用中です"},
    {EBUSY, u"ほかのプログラムが使用中です"},
    {ETXTBSY, u"ほかのプログラムが使用中です"},
    {EISDIR, u"フォルダーです"},
    // Opening a socket, or a device without its hardware, fails with these.
    {ENXIO, u"通常のファイルではありません"},
    {ENODEV, u"通常のファイルではありません"},
    {ENOSPC, u"ディスクの空き容量が足りません"},
    {EDQUOT, u"ディスクの空き容量が足りません"},
    {EFBIG, u"ファイルが大きすぎます"},
    {EROFS, u"書き込みのできないドライブです"},
    {ENAMETOOLONG, u"ファイル名が長すぎます"},
    {ELOOP, u"シンボリック リンクをたどれません"},
    {EMFILE, u"開いているファイルが多すぎます"},
    {ENFILE, u"開いているファイルが多すぎます"},
    {ENOMEM, u"メモリが足りません"},
};

}  // namespace

// The first row with the number wins. An unknown number, say 9999, gets the general reason with
// "9999" in it.
QString FileErrorReason(int error) {
    for (const Reason& reason : kReasons)
        if (reason.error == error) return QString::fromUtf16(reason.text);
    return QStringLiteral("予期しないエラーです (エラー番号 %1)").arg(error);
}

// The number is kept as given, so error() returns it even when the reason is the general one.
FileError CannotOpenError(const QString& fileName, int error) {
    return FileError(
        QStringLiteral("ファイル \"%1\" を開けません (%2)").arg(fileName, FileErrorReason(error)),
        error);
}

FileError CannotCreateError(const QString& fileName, int error) {
    return FileError(QStringLiteral("ファイル \"%1\" を作成できません (%2)")
                         .arg(fileName, FileErrorReason(error)),
                     error);
}

FileError CannotCreateFolderError(const QString& folderName, int error) {
    return FileError(QStringLiteral("フォルダー \"%1\" を作成できません (%2)")
                         .arg(folderName, FileErrorReason(error)),
                     error);
}

FileError WriteError(const QString& fileName, int error) {
    return FileError(QStringLiteral("ファイル \"%1\" に書き込めません (%2)")
                         .arg(fileName, FileErrorReason(error)),
                     error);
}

}  // namespace pksm

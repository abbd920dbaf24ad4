#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>
#include <string>

namespace pksm {

// The text encoding of a list file, decided for the whole file when it is
// read. Entries stay the bytes that were read; the encoding says how they are
// shown, sorted and copied.
enum class ListEncoding { Cp932, Utf8 };

// The byte-order mark that starts a UTF-8 file.
inline constexpr QByteArrayView Utf8ByteOrderMark("\xEF\xBB\xBF", 3);

// 3 when `text` starts with a UTF-8 byte-order mark, else 0.
qsizetype ByteOrderMarkLength(QByteArrayView text);

// The encoding of a list file's text as read (up to its first NUL, where the
// text ends):
// - a UTF-8 byte-order mark means UTF-8;
// - otherwise text that is valid UTF-8 with at least one byte above 0x7F is
//   UTF-8 when it holds a character of three or four bytes, or when it is
//   not valid code page 932;
// - everything else is code page 932.
// Half-width katakana pairs look like two-byte UTF-8 characters, so text
// with nothing but two-byte characters that is also valid code page 932
// stays code page 932. One pass over the bytes; a text without a byte above
// 0x7F is decided at the speed of a byte search.
ListEncoding DetectListEncoding(QByteArrayView text);

// An entry's text. Bytes that do not form a character show as U+FFFD.
QString DecodeEntry(QByteArrayView entry, ListEncoding encoding);
// Appends an entry's UTF-16 text to `out`, as DecodeEntry gives it.
void AppendEntryAsUtf16(QByteArrayView entry, ListEncoding encoding, std::u16string& out);

// True when every byte of `entry` belongs to a character of `encoding`.
bool DecodesWhole(QByteArrayView entry, ListEncoding encoding);

// The bytes of `text` in `encoding`; none when the encoding cannot hold one
// of its characters. Decoding them gives exactly `text`.
std::optional<QByteArray> EncodeEntry(QStringView text, ListEncoding encoding);

// An entry read in `from` as bytes of `to` that show the same text; none
// when `to` cannot hold its text. An entry whose bytes are not whole
// characters of `from` is given back unchanged: nothing of it is lost.
std::optional<QByteArray> ConvertEntry(QByteArrayView entry, ListEncoding from, ListEncoding to);

}  // namespace pksm

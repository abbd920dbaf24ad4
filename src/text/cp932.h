#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace pksm {

// Code page 932 (Shift-JIS as Windows writes it) to Unicode, for display and
// the clipboard. The bytes themselves are never re-encoded: files keep the
// exact bytes they were read with. Bytes that are not valid code page 932
// show as U+FFFD.
QString Cp932ToUnicode(QByteArrayView bytes);

// Appends the UTF-16 form of `bytes` to `out` (the fast path for bulk work).
void AppendCp932AsUtf16(QByteArrayView bytes, std::u16string& out);

// True when every byte of `bytes` is a character of code page 932, so that
// the display conversion shows no U+FFFD.
bool IsWholeCp932(QByteArrayView bytes);

// The code-page-932 bytes of `text`, the ones Windows writes for it; none
// when the code page cannot hold one of its characters. Converting the bytes
// back gives exactly `text`.
std::optional<QByteArray> UnicodeToCp932(QStringView text);

// True when `byte` starts a double-byte character of code page 932.
constexpr bool IsCp932LeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace pksm

#pragma once

#include <QByteArrayView>
#include <QString>

namespace pksm {

// Code page 932 (Shift-JIS as Windows writes it) to Unicode, for display and
// the clipboard. The bytes themselves are never re-encoded: files keep the
// exact bytes they were read with. Bytes that are not valid code page 932
// show as U+FFFD.
QString Cp932ToUnicode(QByteArrayView bytes);

// Appends the UTF-16 form of `bytes` to `out` (the fast path for bulk work).
void AppendCp932AsUtf16(QByteArrayView bytes, std::u16string& out);

// True when `byte` starts a double-byte character of code page 932.
constexpr bool IsCp932LeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace pksm

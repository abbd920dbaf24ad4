/*
 * Decides a list file's encoding and turns entries between their bytes and UTF-16 text, in code
 * page 932 or UTF-8. Detection makes one pass with ICU's U8_NEXT; decoding hands code page 932 to
 * the cp932 functions and UTF-8 to a local decoder that writes into a buffer of one unit per byte
 * and then shrinks it. ConvertEntry chains DecodesWhole, DecodeEntry and EncodeEntry.
 */
#include "text/listencoding.h"

#include "text/cp932.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstring>

namespace pksm {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Decodes UTF-8 into `out`, which has room for one unit per byte (no
// character has more UTF-16 units than UTF-8 bytes); returns the end. Each
// maximal part of an ill-formed sequence becomes one U+FFFD.
char16_t* DecodeUtf8(QByteArrayView bytes, char16_t* out) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const qsizetype length = bytes.size();
    qsizetype i = 0;
    while (i < length) {
        if (s[i] < 0x80) {
            *out++ = s[i++];
            continue;
        }
        UChar32 c;
        U8_NEXT(s, i, length, c);
        // U8_NEXT has already moved `i` past the ill-formed part and set a negative `c`, so that
        // whole part yields a single U+FFFD.
        if (c < 0) {
            *out++ = kReplacement;
        } else if (c <= 0xFFFF) {
            *out++ = char16_t(c);
        } else {
            *out++ = U16_LEAD(c);
            *out++ = U16_TRAIL(c);
        }
    }
    return out;
}

bool IsValidUtf8(QByteArrayView bytes) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const qsizetype length = bytes.size();
    for (qsizetype i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace

qsizetype ByteOrderMarkLength(QByteArrayView text) {
    return text.startsWith(Utf8ByteOrderMark) ? Utf8ByteOrderMark.size() : 0;
}

ListEncoding DetectListEncoding(QByteArrayView text) {
    if (ByteOrderMarkLength(text) > 0) return ListEncoding::Utf8;
    // The text ends at its first NUL.
    if (const void* nul = std::memchr(text.data(), 0, size_t(text.size())))
        text.truncate(static_cast<const char*>(nul) - text.data());

    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const qsizetype length = text.size();
    bool nonAscii = false;
    bool longCharacter = false;
    qsizetype i = 0;
    while (i < length) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        // Any ill-formed sequence settles it at once: the rest of the text is not scanned.
        if (c < 0) return ListEncoding::Cp932;  // not UTF-8
        nonAscii = true;
        // The character's byte count: "あ" (E3 81 82) takes three bytes and settles on UTF-8, while
        // a two-byte character can also be a code page 932 pair.
        if (i - start >= 3) longCharacter = true;
    }
    if (!nonAscii) return ListEncoding::Cp932;
    if (longCharacter) return ListEncoding::Utf8;
    // Only two-byte characters remain, so code page 932 validity breaks the tie.
    return IsWholeCp932(text) ? ListEncoding::Cp932 : ListEncoding::Utf8;
}

QString DecodeEntry(QByteArrayView entry, ListEncoding encoding) {
    if (encoding == ListEncoding::Cp932) return Cp932ToUnicode(entry);
    QString text(entry.size(), Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(text.data());
    // The buffer holds one unit per byte and is cut to what was written: "é" (C3 A9) is two bytes
    // but leaves one unit.
    text.truncate(DecodeUtf8(entry, begin) - begin);
    return text;
}

void AppendEntryAsUtf16(QByteArrayView entry, ListEncoding encoding, std::u16string& out) {
    if (encoding == ListEncoding::Cp932) {
        AppendCp932AsUtf16(entry, out);
        return;
    }
    const size_t start = out.size();
    out.resize(start + entry.size());
    // The grown string is cut back to the units actually written after `start`.
    out.resize(DecodeUtf8(entry, out.data() + start) - out.data());
}

bool DecodesWhole(QByteArrayView entry, ListEncoding encoding) {
    if (encoding == ListEncoding::Cp932) return IsWholeCp932(entry);
    return IsValidUtf8(entry);
}

std::optional<QByteArray> EncodeEntry(QStringView text, ListEncoding encoding) {
    if (encoding == ListEncoding::Cp932) return UnicodeToCp932(text);
    // Unpaired surrogates have no UTF-8 form.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // A lead unit followed by a trail unit is a valid pair, so its trail is skipped.
        if (U16_IS_LEAD(unit) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1].unicode()))
            ++i;
        else if (U16_IS_SURROGATE(unit))
            return std::nullopt;
    }
    return text.toUtf8();
}

std::optional<QByteArray> ConvertEntry(QByteArrayView entry, ListEncoding from, ListEncoding to) {
    // Here nothing can fail: the bytes come back unchanged, never as none.
    if (from == to || !DecodesWhole(entry, from)) return entry.toByteArray();
    return EncodeEntry(DecodeEntry(entry, from), to);
}

}  // namespace pksm

// The UTF-8 side of list files: deciding a file's encoding never crashes and
// keeps its promises (a byte-order mark means UTF-8; UTF-8 without one is
// valid UTF-8 with a byte above 0x7F; valid UTF-8 with a character of three
// or four bytes is never taken for code page 932); decoding UTF-8 gives no
// more units than bytes and no lone surrogate, agrees with Qt on valid
// UTF-8 and gives those bytes back when encoded; an entry converted between
// the encodings shows the same text.

#include "fuzzcheck.h"
#include "text/cp932.h"
#include "text/listencoding.h"

#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <string>

using pksm::ListEncoding;

namespace {

bool HasLoneSurrogate(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (unit.isSurrogate())
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes = FuzzBytes(data, size);

    // The decision, checked against Qt's own UTF-8 validation.
    const ListEncoding encoding = pksm::DetectListEncoding(bytes);
    QByteArrayView text = bytes;
    if (const void* nul = std::memchr(data, 0, size))
        text.truncate(static_cast<const uint8_t*>(nul) - data);
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    const bool valid = text.isValidUtf8();
    const bool nonAscii = std::any_of(text.begin(), text.end(), [](char c) { return c & 0x80; });
    const bool longCharacter =
        std::any_of(text.begin(), text.end(), [](char c) { return uchar(c) >= 0xE0; });
    if (bom) Require(encoding == ListEncoding::Utf8, "a byte-order mark not taken for UTF-8");
    if (!bom && encoding == ListEncoding::Utf8)
        Require(valid && nonAscii, "taken for UTF-8 without being UTF-8 with a byte above 0x7F");
    if (!bom && valid && longCharacter)
        Require(encoding == ListEncoding::Utf8, "UTF-8 with a long character taken for 932");
    if (!bom && valid && nonAscii && !pksm::IsWholeCp932(text))
        Require(encoding == ListEncoding::Utf8, "UTF-8 that is no code page 932 taken for 932");

    // Decoding.
    const QString decoded = pksm::DecodeEntry(bytes, ListEncoding::Utf8);
    Require(decoded.size() <= qsizetype(size), "more units than bytes");
    Require(!HasLoneSurrogate(decoded), "a lone surrogate");
    std::u16string bulk = u"kept";
    pksm::AppendEntryAsUtf16(bytes, ListEncoding::Utf8, bulk);
    Require(
        bulk.compare(0, 4, u"kept") == 0 &&
            bulk.compare(4, std::u16string::npos,
                         reinterpret_cast<const char16_t*>(decoded.utf16()), decoded.size()) == 0,
        "the bulk conversion differs from the display conversion");
    const bool whole = pksm::DecodesWhole(bytes, ListEncoding::Utf8);
    Require(whole == bytes.isValidUtf8(), "whole UTF-8 judged otherwise than Qt does");
    if (whole) {
        // A byte-order mark is no part of the file's text, but inside an
        // entry it is a character like any other.
        QStringDecoder qt(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        Require(decoded == QString(qt.decode(bytes)), "valid UTF-8 decoded otherwise than by Qt");
        const std::optional<QByteArray> again = pksm::EncodeEntry(decoded, ListEncoding::Utf8);
        Require(again && *again == bytes, "valid UTF-8 does not encode back to its bytes");
    } else {
        Require(decoded.contains(QChar(0xFFFD)), "invalid UTF-8 without a replacement");
    }

    // Conversion, both ways.
    const std::optional<QByteArray> toCp932 =
        pksm::ConvertEntry(bytes, ListEncoding::Utf8, ListEncoding::Cp932);
    if (toCp932) {
        if (whole)
            Require(pksm::Cp932ToUnicode(*toCp932) == decoded, "932 shows another text");
        else
            Require(*toCp932 == bytes, "bytes that were no whole text were changed");
    } else {
        Require(whole, "bytes that were no whole text were refused");
    }
    const std::optional<QByteArray> toUtf8 =
        pksm::ConvertEntry(bytes, ListEncoding::Cp932, ListEncoding::Utf8);
    Require(toUtf8.has_value(), "UTF-8 refused a text");
    if (pksm::IsWholeCp932(bytes))
        Require(pksm::DecodeEntry(*toUtf8, ListEncoding::Utf8) == pksm::Cp932ToUnicode(bytes),
                "UTF-8 shows another text than 932 did");
    else
        Require(*toUtf8 == bytes, "bytes that were no whole 932 text were changed");
    return 0;
}

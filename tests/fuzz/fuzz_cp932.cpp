// The display conversion from code page 932: never crashes, gives exactly one
// UTF-16 unit per character of the input (a lead byte with its trail byte,
// or any other single byte), so never more units than bytes; each character
// converts the same alone as inside the text; bytes below 0x80 stand for
// themselves; the bulk form gives the same units as the display form.

#include "fuzzcheck.h"
#include "text/cp932.h"

#include <QString>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes = FuzzBytes(data, size);
    const QString text = pksm::Cp932ToUnicode(bytes);
    Require(text.size() <= qsizetype(size), "more units than bytes");

    qsizetype unit = 0;
    std::u16string alone;
    for (size_t i = 0; i < size;) {
        // A character is one byte, or a lead byte with the byte after it
        // when the two convert to a single unit.
        const bool pair = pksm::IsCp932LeadByte(data[i]) && i + 1 < size &&
                          pksm::Cp932ToUnicode(bytes.sliced(qsizetype(i), 2)).size() == 1;
        const size_t length = pair ? 2 : 1;
        Require(unit < text.size(), "fewer units than characters");
        const char16_t got = text.at(unit).unicode();
        Require(!QChar::isSurrogate(got), "a character became a surrogate");
        if (data[i] < 0x80) Require(got == data[i], "a byte below 0x80 changed");
        alone.clear();
        pksm::AppendCp932AsUtf16(bytes.sliced(qsizetype(i), qsizetype(length)), alone);
        Require(alone.size() == 1 && alone[0] == got,
                "a character converts otherwise inside the text");
        i += length;
        ++unit;
    }
    Require(unit == text.size(), "more units than characters");

    std::u16string bulk = u"kept";
    pksm::AppendCp932AsUtf16(bytes, bulk);
    Require(bulk.size() == 4 + size_t(text.size()) && bulk.compare(0, 4, u"kept") == 0 &&
                bulk.compare(4, std::u16string::npos,
                             reinterpret_cast<const char16_t*>(text.utf16()), text.size()) == 0,
            "the bulk conversion differs from the display conversion");
    return 0;
}

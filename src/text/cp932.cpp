#include "text/cp932.h"

#include <QStringDecoder>

#include <array>
#include <memory>

namespace pksm {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

constexpr bool IsTrailByte(unsigned char byte) {
    return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

constexpr int kLeadCount = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);
constexpr int kTrailCount = 0xFC - 0x40 + 1;

constexpr int LeadIndex(unsigned char lead) {
    return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
}

// The whole code page as two tables, built once from Qt's "windows-31j"
// decoder (ICU's table) with the places where it differs from Windows mended.
struct Cp932Table {
    std::array<char16_t, 256> single{};
    std::array<char16_t, kLeadCount * kTrailCount> dual{};

    Cp932Table() {
        QStringDecoder decoder("windows-31j", QStringDecoder::Flag::Stateless);
        // ICU answers a byte sequence it cannot map with the SUB control
        // (U+001A); we show U+FFFD for those instead.
        auto decodeOne = [&decoder](QByteArrayView bytes) -> char16_t {
            const QString text = decoder.decode(bytes);
            decoder.resetState();
            if (text.size() != 1 || text.at(0).unicode() == 0x1A) return kReplacement;
            return text.at(0).unicode();
        };
        for (int byte = 0; byte < 256; ++byte) {
            const char c = char(byte);
            single[byte] = IsCp932LeadByte(byte) ? kReplacement : decodeOne(QByteArrayView(&c, 1));
        }
        // Windows maps the control bytes 0x1A, 0x1C and 0x7F to themselves;
        // ICU rotates them. Every byte below 0x80 is its own code point.
        for (int byte = 0; byte < 0x80; ++byte) single[byte] = char16_t(byte);

        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!IsCp932LeadByte(lead)) continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                const char pair[2] = {char(lead), char(trail)};
                dual[LeadIndex(lead) * kTrailCount + (trail - 0x40)] =
                    IsTrailByte(trail) ? decodeOne(QByteArrayView(pair, 2)) : kReplacement;
            }
        }
    }
};

const Cp932Table& Table() {
    static const Cp932Table table;
    return table;
}

// Walks `bytes` character by character and hands each one's UTF-16 unit to
// `unit`: U+FFFD where the code page has no character, and for a lead byte
// without its trail byte (the next byte then starts afresh). Stops, returning
// false, when `unit` does.
template <typename Unit>
bool ForEachUnit(QByteArrayView bytes, Unit&& unit) {
    const Cp932Table& table = Table();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char byte = *p++;
        char16_t c = kReplacement;
        if (!IsCp932LeadByte(byte))
            c = table.single[byte];
        else if (p < end && IsTrailByte(*p))
            c = table.dual[LeadIndex(byte) * kTrailCount + (*p++ - 0x40)];
        if (!unit(c)) return false;
    }
    return true;
}

// Decodes into `out`, which has room for one unit per byte (a character of
// code page 932 never becomes more units than it has bytes); returns the end.
char16_t* Decode(QByteArrayView bytes, char16_t* out) {
    ForEachUnit(bytes, [&out](char16_t c) {
        *out++ = c;
        return true;
    });
    return out;
}

// Unicode back to code page 932: for each UTF-16 unit below U+10000 the
// bytes that stand for it (a double-byte character as lead * 256 + trail),
// or 0 where the code page has none. Where several byte sequences give the
// same character, the one Windows writes is kept: the lowest, except that
// the NEC-selected IBM extensions (lead bytes ED and EE) come last.
struct Cp932Encoder {
    std::array<quint16, 0x10000> bytes{};

    Cp932Encoder() {
        const Cp932Table& table = Table();
        auto offer = [this](char16_t unit, quint16 code) {
            if (unit != kReplacement && bytes[unit] == 0) bytes[unit] = code;
        };
        for (int byte = 0; byte < 0x80; ++byte) bytes[byte] = quint16(byte);
        for (int byte = 0x80; byte < 0x100; ++byte)
            if (!IsCp932LeadByte(byte)) offer(table.single[byte], quint16(byte));
        auto offerLead = [&](int lead) {
            for (int trail = 0x40; trail <= 0xFC; ++trail)
                if (IsTrailByte(trail))
                    offer(table.dual[LeadIndex(lead) * kTrailCount + (trail - 0x40)],
                          quint16(lead << 8 | trail));
        };
        for (int lead = 0x81; lead <= 0xFC; ++lead)
            if (IsCp932LeadByte(lead) && lead != 0xED && lead != 0xEE) offerLead(lead);
        offerLead(0xED);
        offerLead(0xEE);
    }
};

}  // namespace

bool IsWholeCp932(QByteArrayView bytes) {
    return ForEachUnit(bytes, [](char16_t c) { return c != kReplacement; });
}

std::optional<QByteArray> UnicodeToCp932(QStringView text) {
    static const std::unique_ptr<const Cp932Encoder> encoder = std::make_unique<Cp932Encoder>();
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar unit : text) {
        // A surrogate half is never stored: the code page has no character
        // beyond U+FFFF, and U+FFFD stands for bytes that were not read.
        const quint16 code = encoder->bytes[unit.unicode()];
        if (code == 0 && unit.unicode() != 0) return std::nullopt;
        if (code > 0xFF) bytes.append(char(code >> 8));
        bytes.append(char(code & 0xFF));
    }
    return bytes;
}

void AppendCp932AsUtf16(QByteArrayView bytes, std::u16string& out) {
    const size_t start = out.size();
    out.resize(start + bytes.size());
    out.resize(Decode(bytes, out.data() + start) - out.data());
}

QString Cp932ToUnicode(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(text.data());
    text.truncate(Decode(bytes, begin) - begin);
    return text;
}

}  // namespace pksm

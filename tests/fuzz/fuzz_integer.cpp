// The settings file's integer rule against an independent reading built on
// std::from_chars: after leading spaces, hexadecimal ("$", "x", "X", "0x",
// "0X" and hex digits whose value fits in 32 bits, two's complement) or
// decimal (optional sign and digits, -2147483647 to 2147483647), with
// nothing after the digits.

#include "fuzzcheck.h"
#include "settings/profilefile.h"

#include <QByteArray>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace {

std::optional<qint32> Reference(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    text.remove_prefix(first == std::string_view::npos ? text.size() : first);

    std::string_view hex;
    bool isHex = true;
    if (text.starts_with("0x") || text.starts_with("0X"))
        hex = text.substr(2);
    else if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X'))
        hex = text.substr(1);
    else
        isHex = false;

    if (isHex) {
        // from_chars takes no sign for an unsigned type; an empty text fails.
        uint64_t value = 0;
        const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
        if (error != std::errc() || end != hex.data() + hex.size() || value > 0xFFFFFFFFu)
            return std::nullopt;
        return qint32(uint32_t(value));
    }

    // from_chars takes "-" but not "+".
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < -2147483647 || value > 2147483647) return std::nullopt;
    return qint32(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView value = FuzzBytes(data, size);
    const std::optional<qint32> parsed = pksm::ParseProfileInteger(value);
    Require(parsed == Reference(std::string_view(value.data(), size)),
            "the integer rule reads the value otherwise");

    // What the program writes for a value reads back as that value.
    if (parsed && *parsed != INT32_MIN)
        Require(pksm::ParseProfileInteger(QByteArray::number(*parsed)) == parsed,
                "a written integer does not read back");
    return 0;
}

#include "settings/profilefile.h"

#include "errors/exception.h"
#include "files/filereasons.h"
#include "files/sharedfile.h"
#include "files/userfiles.h"
#include "text/cp932.h"

#include <algorithm>
#include <cerrno>

namespace pksm {
namespace {

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

QByteArrayView Trimmed(QByteArrayView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.sliced(begin, end - begin);
}

constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// ASCII letters match either case; a double-byte character matches only
// itself, since its second byte may look like a letter ("ア" is 83 41).
bool SameName(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (IsCp932LeadByte(static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
            ++i;
        } else if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// The name of a section line, or nothing when the line is no section line.
std::optional<QByteArrayView> SectionName(QByteArrayView line) {
    const QByteArrayView content = Trimmed(line);
    if (!content.startsWith('[')) return std::nullopt;
    qsizetype end = 1;
    // "]" can be the second byte of a double-byte character, so step over those.
    while (end < content.size() && content[end] != ']')
        end += IsCp932LeadByte(static_cast<unsigned char>(content[end])) ? 2 : 1;
    return Trimmed(content.sliced(1, std::min(end, content.size()) - 1));
}

struct Line {
    qsizetype begin;  // first byte
    qsizetype end;    // after the last byte before the CRs and the LF ending the line
    qsizetype next;   // first byte of the next line
};

// One "Key=Value" line of the section asked for.
struct KeyLine {
    Line line;
    qsizetype valueBegin;  // after "=" and the blanks that follow it
};

// Where a key is in the text, or where it would go.
struct KeyPlace {
    std::optional<KeyLine> found;  // the first line of the key in the section
    std::optional<Line> lastLine;  // the section's last key line, else its section line
};

// The UTF-8 byte-order mark some editors put at the start of a file.
constexpr QByteArrayView ByteOrderMark = "\xEF\xBB\xBF";

// Where the first line starts: after a byte-order mark.
qsizetype TextStart(QByteArrayView text) {
    return text.startsWith(ByteOrderMark) ? ByteOrderMark.size() : 0;
}

template <typename Visit>
void ForEachLine(QByteArrayView text, Visit&& visit) {
    qsizetype begin = TextStart(text);
    while (begin < text.size()) {
        qsizetype end = text.indexOf('\n', begin);
        if (end < 0) end = text.size();
        const qsizetype next = std::min(end + 1, text.size());
        while (end > begin && text[end - 1] == '\r') --end;
        if (!visit(Line{begin, end, next})) return;
        begin = next;
    }
}

KeyPlace FindKey(QByteArrayView text, QByteArrayView section, QByteArrayView key) {
    KeyPlace place;
    bool inSection = false;
    bool inFirstSection = false;
    bool sectionSeen = false;
    ForEachLine(text, [&](const Line& line) {
        const QByteArrayView content = text.sliced(line.begin, line.end - line.begin);
        if (const auto name = SectionName(content)) {
            inSection = SameName(*name, section);
            inFirstSection = inSection && !sectionSeen;
            if (inFirstSection) place.lastLine = line;
            sectionSeen = sectionSeen || inSection;
            return true;
        }
        if (!inSection) return true;
        // "=" is never the second byte of a double-byte character.
        const qsizetype equals = content.indexOf('=');
        if (equals < 0) return true;
        if (inFirstSection) place.lastLine = line;
        if (!SameName(Trimmed(content.first(equals)), key)) return true;
        qsizetype valueBegin = line.begin + equals + 1;
        while (valueBegin < line.end && IsBlank(text[valueBegin])) ++valueBegin;
        place.found = KeyLine{line, valueBegin};
        return false;
    });
    return place;
}

Exception CannotWriteError(const QString& fileName, int error) {
    return Exception(QStringLiteral("設定ファイル \"%1\" に書き込めません (%2)")
                         .arg(fileName, FileErrorReason(error)));
}

Exception TooLongError(const QString& fileName) {
    return Exception(QStringLiteral("設定ファイル \"%1\" を読み込めません (%2)")
                         .arg(fileName, FileErrorReason(EFBIG)));
}

}  // namespace

QByteArray ReadProfileValue(QByteArrayView text, QByteArrayView section, QByteArrayView key) {
    const KeyPlace place = FindKey(text, section, key);
    if (!place.found) return QByteArray();
    const qsizetype begin = place.found->valueBegin;
    const QByteArrayView value = Trimmed(text.sliced(begin, place.found->line.end - begin));
    return value.first(std::min(value.size(), MaxProfileValueLength)).toByteArray();
}

QByteArray SetProfileValue(QByteArrayView text, QByteArrayView section, QByteArrayView key,
                           QByteArrayView value) {
    const KeyPlace place = FindKey(text, section, key);
    QByteArray result;
    result.reserve(text.size() + section.size() + key.size() + value.size() + 8);
    const auto keyLine = [&] { result.append(key).append('=').append(value).append("\r\n"); };

    if (place.found) {
        const qsizetype valueBegin = place.found->valueBegin;
        result.append(text.first(valueBegin)).append(value).append("\r\n");
        result.append(text.sliced(place.found->line.next));
    } else if (place.lastLine) {
        const Line& after = *place.lastLine;
        result.append(text.first(after.next));
        if (text[after.next - 1] != '\n') result.append("\r\n");  // the last line had no LF yet
        keyLine();
        result.append(text.sliced(after.next));
    } else {
        result.append(text);
        if (text.size() > TextStart(text) && !text.endsWith('\n')) result.append("\r\n");
        result.append('[').append(section).append("]\r\n");
        keyLine();
    }
    return result;
}

std::optional<qint32> ParseProfileInteger(QByteArrayView value) {
    qsizetype i = 0;
    while (i < value.size() && value[i] == ' ') ++i;
    const QByteArrayView text = value.sliced(i);

    qsizetype prefix = 0;
    if (text.startsWith("0x") || text.startsWith("0X"))
        prefix = 2;
    else if (text.startsWith('$') || text.startsWith('x') || text.startsWith('X'))
        prefix = 1;

    if (prefix > 0) {
        const QByteArrayView hexDigits = text.sliced(prefix);
        if (hexDigits.isEmpty()) return std::nullopt;
        quint64 pattern = 0;
        for (const char c : hexDigits) {
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return std::nullopt;
            pattern = pattern * 16 + digit;
            if (pattern > 0xFFFFFFFFu) return std::nullopt;
        }
        return static_cast<qint32>(static_cast<quint32>(pattern));
    }

    QByteArrayView digits = text;
    const bool negative = digits.startsWith('-');
    if (negative || digits.startsWith('+')) digits = digits.sliced(1);
    if (digits.isEmpty()) return std::nullopt;
    qint64 magnitude = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > 2147483647) return std::nullopt;  // -2147483648 does not read either
    }
    return static_cast<qint32>(negative ? -magnitude : magnitude);
}

QString ProfileFile::source() const {
    if (m_fallback.isEmpty() || ExistsOrIsLink(m_fileName)) return m_fileName;
    return m_fallback;
}

QByteArray ProfileFile::fallbackText() const {
    // The fallback is only read, never replaced: one that cannot be read
    // gives a fresh file.
    if (m_fallback.isEmpty()) return QByteArray();
    try {
        QByteArray text = ReadFileShared(m_fallback, MaxBytes);
        return text.size() > MaxBytes ? QByteArray() : text;
    } catch (const Exception&) {
        return QByteArray();
    }
}

QByteArray ProfileFile::readText() const {
    const QString file = source();
    QByteArray text;
    try {
        text = ReadFileShared(file, MaxBytes);
    } catch (const Exception&) {
        return QByteArray();
    }
    if (text.size() > MaxBytes) throw TooLongError(file);
    return text;
}

QByteArray ProfileFile::readString(QByteArrayView section, QByteArrayView key) const {
    try {
        return ReadProfileValue(readText(), section, key);
    } catch (const Exception&) {
        return QByteArray();
    }
}

std::optional<qint32> ProfileFile::readInteger(QByteArrayView section, QByteArrayView key) const {
    return ParseProfileInteger(readString(section, key));
}

void ProfileFile::rewrite(const std::function<QByteArray(QByteArray)>& edit) {
    try {
        // Read under the rewrite's lock, so that no other writer comes in
        // between; a file that exists but cannot be read is not overwritten
        // with a text that lacks its other lines.
        MakeUserFolderFor(m_fileName);
        FileRewrite rewrite(m_fileName);
        const QByteArray old = rewrite.oldStamp() ? rewrite.readOld(MaxBytes) : fallbackText();
        if (old.size() > MaxBytes) throw CannotWriteError(m_fileName, EFBIG);
        const QByteArray text = edit(old);
        if (text.size() > MaxBytes) throw CannotWriteError(m_fileName, EFBIG);
        rewrite.replace(text);
    } catch (const FileError& error) {
        throw CannotWriteError(m_fileName, error.error());
    }
}

void ProfileFile::writeString(QByteArrayView section, QByteArrayView key, QByteArrayView value) {
    rewrite([&](const QByteArray& text) { return SetProfileValue(text, section, key, value); });
}

void ProfileFile::writeInteger(QByteArrayView section, QByteArrayView key, qint32 value) {
    writeString(section, key, QByteArray::number(value));
}

}  // namespace pksm

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

namespace pksm {

// A profile (INI) file as the Windows profile functions keep it, on bytes:
// "[Section]" lines and "Key=Value" lines. Values are code page 932 bytes and
// are never decoded.
//
// - A line ends at LF; CRs just before it (or at the end of the text) belong
//   to the line end. Blanks are space and tab.
// - A section line starts (after blanks) with "["; its name runs to the next
//   "]" (or the line's end) with blanks around it removed. Key lines are the
//   other lines holding "="; the key is the text before the first "=", the
//   value the text after it, each with blanks around it removed.
// - Section and key names match without regard to ASCII letter case; bytes
//   of double-byte characters are never folded.
// - A section name that occurs twice is one section; where a key occurs twice
//   the first one counts, for reading and for writing.
// - A UTF-8 byte-order mark at the start of the text (as some editors save
//   one) is no part of the first line; a write keeps it where it is.

// Longest value a read gives back, in bytes; the rest of a longer value is
// ignored.
inline constexpr qsizetype MaxProfileValueLength = 2047;

// The value of `key` in `section`, at most MaxProfileValueLength bytes of it;
// empty when the section or the key is missing.
QByteArray ReadProfileValue(QByteArrayView text, QByteArrayView section, QByteArrayView key);

// `text` with `key` in `section` set to `value` (which holds no line break).
// An existing key keeps its line up to the start of its old value; the old
// value and the rest of that line give way to the new value and CR LF. A
// missing key is added after the section's last key line (or after its
// section line), a missing section at the end of the text. Every other line
// stays byte for byte; lines written end in CR LF.
QByteArray SetProfileValue(QByteArrayView text, QByteArrayView section, QByteArrayView key,
                           QByteArrayView value);

// A value read as a 32-bit integer, or nothing when it does not read as one.
// After leading spaces either a hexadecimal form ("$", "x", "X", "0x" or "0X"
// and hex digits whose value fits in 32 bits, taken as two's complement) or
// a decimal form (optional sign and digits, -2147483647 to 2147483647), with
// nothing after the digits.
std::optional<qint32> ParseProfileInteger(QByteArrayView value);

// Our stand-in for the Windows private profile functions. The file is read
// afresh by every read and rewritten as a whole by every write, so nothing
// is held open between calls.
class ProfileFile {
public:
    // The longest file that is read. A settings file is some fifty bytes; a
    // longer one is never read, nor held in memory, nor rewritten.
    static constexpr qint64 MaxBytes = 1 << 20;

    // While `fileName` does not exist, `fallback` (when given) is read in its
    // place, and the first write starts from the fallback's text.
    explicit ProfileFile(QString fileName, QString fallback = QString())
        : m_fileName(std::move(fileName)), m_fallback(std::move(fallback)) {}

    // The file's text, or the fallback's while it does not exist. Raises
    // "cannot read the settings file" naming it when it is longer than
    // MaxBytes; a file that is missing or cannot be read for another reason
    // reads as empty text.
    QByteArray readText() const;

    // Reading a value never fails: a file that is missing, cannot be read or
    // is too long reads as empty text.
    QByteArray readString(QByteArrayView section, QByteArrayView key) const;
    std::optional<qint32> readInteger(QByteArrayView section, QByteArrayView key) const;

    // Replaces the file atomically, once, with the text that `edit` makes of
    // its old text (the fallback's while it does not exist); `edit` runs once
    // the file is open and read. Raises "cannot write to the settings file"
    // naming it, with the reason, when that fails: also when the old text or
    // the new one is longer than MaxBytes, since a file the next read would
    // refuse is never written. The old file is left whole.
    void rewrite(const std::function<QByteArray(QByteArray)>& edit);

    // rewrite() with the key set.
    void writeString(QByteArrayView section, QByteArrayView key, QByteArrayView value);
    void writeInteger(QByteArrayView section, QByteArrayView key, qint32 value);

private:
    // The file whose text is read: the file itself, or the fallback while
    // the file does not exist.
    QString source() const;
    // The fallback's text, empty when there is none or it cannot be read.
    QByteArray fallbackText() const;

    QString m_fileName;
    QString m_fallback;
};

}  // namespace pksm

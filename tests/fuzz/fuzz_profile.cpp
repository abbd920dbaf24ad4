// The settings file's reader and writer: any text, one key set in it. The
// key must read back as the value written; every other line must stay byte
// for byte (a last line without a line end may gain CR LF when a line goes
// after it), and so does a byte-order mark at the start; setting the same
// value again changes nothing.
//
// The input gives the section, the key and the value (each up to a lone
// backslash, as libFuzzer's FuzzedDataProvider reads them) and then the text.
// Names and values are first made ones that can be written at all: no line
// breaks, no blanks around them, no "]" in a section name and no lead byte
// left without its trail, no "=" in a key and no "[" starting it.

#include "fuzzcheck.h"
#include "settings/profilefile.h"
#include "text/cp932.h"

#include <QByteArray>
#include <QList>

#include <fuzzer/FuzzedDataProvider.h>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

QByteArray Without(QByteArray text, const char* bytes) {
    for (const char* b = bytes; *b; ++b) text.replace(*b, QByteArrayView());
    return text;
}

QByteArray Trimmed(QByteArray text) {
    while (!text.isEmpty() && IsBlank(text.front())) text.remove(0, 1);
    while (!text.isEmpty() && IsBlank(text.back())) text.chop(1);
    return text;
}

// A section name whose last character is a lead byte would swallow the "]".
QByteArray WritableSection(QByteArray name) {
    name = Trimmed(Without(name, "\r\n]"));
    for (;;) {
        qsizetype i = 0;
        while (i + 1 < name.size()) i += pksm::IsCp932LeadByte(uchar(name[i])) ? 2 : 1;
        if (i != name.size() - 1 || !pksm::IsCp932LeadByte(uchar(name.back()))) return name;
        name = Trimmed(name.chopped(1));
    }
}

QByteArray WritableKey(QByteArray name) {
    name = Trimmed(Without(name, "\r\n="));
    while (name.startsWith('[')) name = Trimmed(name.sliced(1));
    return name;
}

// The text cut after every LF; the last piece may lack one.
QList<QByteArrayView> Lines(QByteArrayView text) {
    QList<QByteArrayView> lines;
    qsizetype begin = 0;
    while (begin < text.size()) {
        const qsizetype lf = text.indexOf('\n', begin);
        const qsizetype end = lf < 0 ? text.size() : lf + 1;
        lines.append(text.sliced(begin, end - begin));
        begin = end;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const QByteArray section =
        WritableSection(QByteArray::fromStdString(input.ConsumeRandomLengthString()));
    const QByteArray key =
        WritableKey(QByteArray::fromStdString(input.ConsumeRandomLengthString()));
    const QByteArray value =
        Trimmed(Without(QByteArray::fromStdString(input.ConsumeRandomLengthString()), "\r\n"));
    const QByteArray text = QByteArray::fromStdString(input.ConsumeRemainingBytesAsString());

    // Reading any text, with any names, is safe.
    (void)pksm::ReadProfileValue(text, section, key);

    const QByteArray written = pksm::SetProfileValue(text, section, key, value);
    Require(pksm::ReadProfileValue(written, section, key) ==
                value.first(std::min(value.size(), pksm::MaxProfileValueLength)),
            "the key does not read back as written");
    Require(pksm::SetProfileValue(written, section, key, value) == written,
            "setting the same value again changed the text");

    // Lines the same at the start and at the end; what lies between is the
    // changed or added key line, maybe its new section line, and maybe the
    // old last line with CR LF added.
    // A leading byte-order mark stays where it is, before every line.
    const QByteArrayView mark = "\xEF\xBB\xBF";
    const qsizetype start = text.startsWith(mark) ? mark.size() : 0;
    Require(!start || written.startsWith(mark), "the byte-order mark went");
    const QList<QByteArrayView> before = Lines(QByteArrayView(text).sliced(start));
    const QList<QByteArrayView> after = Lines(QByteArrayView(written).sliced(start));
    qsizetype head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
    qsizetype tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    const QList<QByteArrayView> removed = before.sliced(head, before.size() - head - tail);
    QList<QByteArrayView> added = after.sliced(head, after.size() - head - tail);

    const QByteArray keyLine = key + '=' + value + "\r\n";
    const QByteArray sectionLine = '[' + section + "]\r\n";
    if (removed.size() == 1 && !removed[0].endsWith('\n') && head + 1 == before.size() &&
        added.size() >= 2 && added[0] == removed[0].toByteArray() + "\r\n") {
        added.removeFirst();  // the old last line, now ended
        Require(added == QList<QByteArrayView>{keyLine} ||
                    added == QList<QByteArrayView>{sectionLine, keyLine},
                "lines other than the key's changed");
    } else if (removed.size() == 1) {
        // The key's own line: its text up to the old value stays.
        const qsizetype equals = removed[0].indexOf('=');
        Require(added.size() == 1 && equals >= 0 && added[0].endsWith("\r\n") &&
                    added[0].startsWith(removed[0].first(equals + 1)),
                "lines other than the key's changed");
    } else {
        Require(removed.isEmpty(), "lines went missing");
        Require(added.isEmpty() || added == QList<QByteArrayView>{keyLine} ||
                    added == QList<QByteArrayView>{sectionLine, keyLine},
                "lines other than the key's changed");
    }
    return 0;
}

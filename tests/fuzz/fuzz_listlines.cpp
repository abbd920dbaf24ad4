// The list-file line cutter against a plain reading of its rules: the first
// NUL ends the text; CR LF, a lone CR and a lone LF each end a line; every
// line is an entry, empty ones included; a line end at the very end adds no
// empty entry. Also: an early stop visits a prefix of the same entries, and
// the entries written back with CR LF cut into the same entries again.

#include "fuzzcheck.h"
#include "lists/listfile.h"

#include <QByteArray>
#include <QList>

namespace {

struct Entry {
    qsizetype offset;
    qsizetype length;
    bool operator==(const Entry&) const = default;
};

QList<Entry> Cut(QByteArrayView text, qsizetype stopAfter = -1) {
    QList<Entry> entries;
    pksm::ForEachListLine(text, [&](qsizetype offset, qsizetype length) {
        entries.append({offset, length});
        return stopAfter < 0 || entries.size() < stopAfter;
    });
    return entries;
}

// The rules read one at a time, on a text cut short at its first NUL.
QList<Entry> Reference(QByteArrayView text) {
    const qsizetype nul = text.indexOf('\0');
    const qsizetype size = nul < 0 ? text.size() : nul;
    QList<Entry> entries;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < size) {
        if (text[i] == '\r' || text[i] == '\n') {
            entries.append({start, i - start});
            i += (text[i] == '\r' && i + 1 < size && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < size) entries.append({start, size - start});
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView text = FuzzBytes(data, size);
    const QList<Entry> entries = Cut(text);
    Require(entries == Reference(text), "entries differ from the line rules");

    QByteArray joined;
    for (const Entry& entry : entries) {
        const QByteArrayView bytes = text.sliced(entry.offset, entry.length);
        Require(!bytes.contains('\r') && !bytes.contains('\n') && !bytes.contains('\0'),
                "an entry holds a line end or a NUL");
        joined.append(bytes).append("\r\n");
    }

    // Written back as the program writes a list, the text cuts the same way.
    const QList<Entry> again = Cut(joined);
    Require(again.size() == entries.size(), "the written text has another number of entries");
    for (qsizetype i = 0; i < again.size(); ++i)
        Require(joined.sliced(again[i].offset, again[i].length) ==
                    text.sliced(entries[i].offset, entries[i].length),
                "an entry changed on the way through a write");

    // Stopping early visits the first entries only.
    if (!entries.isEmpty()) {
        const qsizetype stop = 1 + qsizetype(size % entries.size());
        Require(Cut(text, stop) == entries.first(stop), "an early stop visited other entries");
    }
    return 0;
}

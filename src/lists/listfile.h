#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <bit>
#include <cstring>

namespace pksm {

class FaceList;
struct FileStamp;

// The first NUL, LF or CR from `p` on, or `end`.
inline const char* ListLineEnd(const char* p, const char* end) {
    for (; p < end; ++p) {
        // Eight bytes at a time up to the first below 14 (NUL, LF, CR are).
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            const quint64 low = (word - 0x0E0E0E0E0E0E0E0EULL) & ~word & 0x8080808080808080ULL;
            if (low != 0) {
                p += std::countr_zero(low) / 8;
                break;
            }
            p += 8;
        }
        if (p == end || *p == '\0' || *p == '\r' || *p == '\n') return p;
    }
    return end;
}

// A list file is plain text, one entry per line, in code page 932 or UTF-8
// (see DetectListEncoding; a UTF-8 byte-order mark is cut off first).
// Reading cuts it byte by byte: the first NUL ends the text; CR LF, a lone CR and a lone LF each
// end a line; every line is an entry, empty ones included; a line end at the very end adds no empty
// entry. Every other byte belongs to the entry.
//
// Calls visit(offset, length) for each entry in file order; stops early when
// visit returns false.
template <typename Visit>
void ForEachListLine(QByteArrayView text, Visit&& visit) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* line = begin;
    const char* p = begin;
    for (;;) {
        p = ListLineEnd(p, end);
        if (p == end || *p == '\0') break;
        if (!visit(line - begin, p - line)) return;
        if (*p == '\r' && p + 1 < end && p[1] == '\n') ++p;
        line = ++p;
    }
    // A last line without a line end, also one cut short by a NUL.
    if (p > line) visit(line - begin, p - line);
}

// The length of the entry that starts at `offset` of a text ForEachListLine
// cut: it runs to its line's end (or a NUL, or the text's end).
inline qsizetype ListLineLength(QByteArrayView text, qsizetype offset) {
    const char* const begin = text.data() + offset;
    return ListLineEnd(begin, text.data() + text.size()) - begin;
}

// Every entry followed by CR LF, in list order, after a byte-order mark when
// the list is UTF-8; an empty list gives no bytes.
QByteArray JoinListText(FaceList& list);

// Fills `list` from the named file; raises "cannot open" naming the file and
// leaves `list` as it was when the file cannot be read. A file beyond what a
// list can take fills it as far as it can and raises "the list can take no
// more" naming the file; no more of it than that is read. `stamp`, when
// given, receives the stamp of the file that was read.
void ReadListFile(FaceList& list, const QString& fileName, FileStamp* stamp = nullptr);

// Fills `list` from the text of the file shown as `shownName` (read with
// FaceList::MaxBytes as its limit); a list that can take no more names it.
void FillFromFile(FaceList& list, QByteArray text, const QString& shownName);

}  // namespace pksm

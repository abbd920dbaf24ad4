#pragma once

// What a list file holds when it is written from these entries: each at its
// sorted place, each ended by CR LF; and list texts near the limits.

#include "lists/facelist.h"
#include "lists/listfile.h"

#include <QByteArray>
#include <QList>
#include <QStringEncoder>

namespace pksmtest {

inline QByteArray JoinSorted(const QList<QByteArray>& entries) {
    pksm::FaceList list;
    for (const QByteArray& entry : entries) list.insert(entry);
    return pksm::JoinListText(list);
}

}  // namespace pksmtest

// A long line and 20 short ones, all ended by a lone LF, that the program
// writes (CR LF) as `writtenSize` bytes: 21 bytes more than they are.
inline QByteArray LfLines(qsizetype writtenSize) {
    return QByteArray(writtenSize - 62, 'x') + "\n" + QByteArray("a\n").repeated(20);
}

// Code-page-932 lines of "あ" (and a last one of ASCII) that the program
// writes as `utf8Size` bytes once they are UTF-8, half as long again.
inline QByteArray LinesLongerInUtf8(qsizetype utf8Size) {
    const QByteArray line = QStringEncoder("windows-31j").encode(QString(12000, u'あ')) + "\r\n";
    const qsizetype utf8Line = 12000 * 3 + 2;
    const qsizetype lines = (utf8Size - 3) / utf8Line - 1;  // after a byte-order mark
    const qsizetype rest = utf8Size - 3 - lines * utf8Line - 2;
    return line.repeated(lines) + QByteArray(rest, 'x') + "\r\n";
}

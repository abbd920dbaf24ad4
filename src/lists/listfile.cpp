#include "lists/listfile.h"

#include "files/sharedfile.h"
#include "lists/facelist.h"

namespace pksm {

QByteArray JoinListText(FaceList& list) {
    // A UTF-8 list starts with a byte-order mark, so that it is never taken
    // for code page 932 when it is read again.
    const QByteArrayView mark = list.encoding() == ListEncoding::Utf8 && list.count() > 0
                                    ? Utf8ByteOrderMark
                                    : QByteArrayView();
    QByteArray text;
    text.reserve(list.textSize());
    text.append(mark);
    for (int i = 0; i < list.count(); ++i) {
        text.append(list.entryAt(i));
        text.append("\r\n", 2);
    }
    return text;
}

void ReadListFile(FaceList& list, const QString& fileName, FileStamp* stamp) {
    FillFromFile(list, ReadFileShared(fileName, FaceList::MaxBytes, QString(), stamp), fileName);
}

void FillFromFile(FaceList& list, QByteArray text, const QString& shownName) {
    try {
        list.fill(std::move(text));
    } catch (const ListFullError&) {
        throw ListFullError(shownName);
    }
}

}  // namespace pksm

#pragma once

// What a list file holds when it is written from these entries: each at its
// sorted place, each ended by CR LF.

#include "lists/facelist.h"
#include "lists/listfile.h"

#include <QByteArray>
#include <QList>

namespace pksmtest {

inline QByteArray JoinSorted(const QList<QByteArray>& entries) {
    pksm::FaceList list;
    for (const QByteArray& entry : entries) list.insert(entry);
    return pksm::JoinListText(list);
}

}  // namespace pksmtest

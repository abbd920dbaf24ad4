#pragma once

// The one table of files that are no regular files, which every level that
// opens a list or settings file is tried with: the file layer, a list file,
// the lists at start and the settings. A folder has its own reason and is
// tried beside these.

#include "pksmtest/testfiles.h"

#include <vector>

namespace pksmtest {

struct NotRegularKind {
    const char* name;  // the row's name
    Special kind;
    bool rewritable;  // a rewrite may be tried: never one that could reach /dev
};

inline const std::vector<NotRegularKind>& NotRegularKinds() {
    static const std::vector<NotRegularKind> kinds{
        {"fifo", Special::Fifo, true},
        {"link to a fifo", Special::FifoLink, true},
        {"link to /dev/zero", Special::DevZeroLink, false},
        {"socket", Special::Socket, true},
        {"device", Special::Device, true},
        {"link to a device", Special::DeviceLink, true},
    };
    return kinds;
}

// The FIFO that `path`, made as `kind`, reads from, for a FifoWatchdog;
// empty for the other kinds.
inline QStringList FifoBehind(const QString& path, Special kind) {
    if (kind == Special::Fifo) return {path};
    if (kind == Special::FifoLink) return {path + QStringLiteral(".target")};
    return {};
}

}  // namespace pksmtest

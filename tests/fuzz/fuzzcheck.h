#pragma once

// What every fuzz target shares: a check that stops the run with a message
// when a rule is broken, so that libFuzzer keeps the input as a crash.

#include <QByteArrayView>

#include <cstdio>
#include <cstdlib>

inline void Require(bool holds, const char* rule) {
    if (holds) return;
    std::fprintf(stderr, "rule broken: %s\n", rule);
    std::abort();
}

inline QByteArrayView FuzzBytes(const uint8_t* data, size_t size) {
    return QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size));
}

#pragma once

// The message of the program's error that some work raised.

#include "errors/exception.h"

#include <QString>

namespace pksmtest {

// What `work` raised, or the empty text when it raised nothing.
template <typename Work>
QString ErrorOf(Work&& work) {
    try {
        work();
    } catch (const pksm::Exception& error) {
        return error.message();
    }
    return QString();
}

}  // namespace pksmtest

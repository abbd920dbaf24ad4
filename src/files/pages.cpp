#include "files/pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace pksm {
namespace {

// The whole pages inside [data, data + size), when there are at least 16:
// the pages at its ends may hold other data, and fewer are not worth a call.
bool WholePages(void* data, std::size_t size, std::uintptr_t& start, std::uintptr_t& end) {
    static const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    start = (std::uintptr_t(data) + page - 1) & ~(page - 1);
    end = (std::uintptr_t(data) + size) & ~(page - 1);
    return end >= start + 16 * page;
}

}  // namespace

void MakePagesNow(void* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
    std::uintptr_t start, end;
    if (WholePages(data, size, start, end))
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
}

void GiveBackPages(void* data, std::size_t size) {
    std::uintptr_t start, end;
    if (WholePages(data, size, start, end))
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

}  // namespace pksm

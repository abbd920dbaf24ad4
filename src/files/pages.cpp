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

// From this size on a range is asked for in large pages.
constexpr std::uintptr_t kLargePagesFrom = std::uintptr_t(4) << 20;

}  // namespace

void MakePagesNow(void* data, std::size_t size, bool large) {
#ifdef MADV_POPULATE_WRITE
    std::uintptr_t start, end;
    if (!WholePages(data, size, start, end)) return;
#ifdef MADV_HUGEPAGE
    if (large && end - start >= kLargePagesFrom)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)large;
#endif
    ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
    (void)large;
#endif
}

void GiveBackPages(void* data, std::size_t size) {
    std::uintptr_t start, end;
    if (WholePages(data, size, start, end))
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

}  // namespace pksm

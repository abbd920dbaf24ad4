#include "files/pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace pksm {

void MakePagesNow(void* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
    static const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    // Only the whole pages inside the range: the pages at its ends may hold
    // other data, which is made already.
    const auto start = (std::uintptr_t(data) + page - 1) & ~(page - 1);
    const auto end = (std::uintptr_t(data) + size) & ~(page - 1);
    if (end < start + 16 * page) return;  // too few to be worth a call
    ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
}

}  // namespace pksm

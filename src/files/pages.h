#pragma once

#include <cstddef>

namespace pksm {

// Has the system make the memory pages of [data, data + size) now, in one
// go, ahead of their first writes. Made one by one, each page's first write
// traps into the kernel, which on some machines (virtual ones above all)
// costs more than filling the page; a large list's text and entries are
// made several times faster so. Does nothing for a small range or where the
// kernel cannot; the memory is the same either way.
// With `large`, a range of some megabytes is made of the system's large pages
// (2 MiB on a PC) where it gives them on request: walking a large list's text
// then misses the processor's cache of pages far less often. To find them the
// kernel may first gather free memory while it holds the process's memory
// map, which stalls every thread that maps memory meanwhile: for reads the
// window waits for anyway, never while it runs.
void MakePagesNow(void* data, std::size_t size, bool large = false);

// Gives the memory pages of [data, data + size) back to the system while
// the memory stays allocated: a range written once and not needed now costs
// no memory until it is written again, and then reads as zeros.
void GiveBackPages(void* data, std::size_t size);

}  // namespace pksm

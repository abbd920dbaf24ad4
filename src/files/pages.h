#pragma once

#include <cstddef>

namespace pksm {

// Has the system make the memory pages of [data, data + size) now, in one
// go, ahead of their first writes. Made one by one, each page's first write
// traps into the kernel, which on some machines (virtual ones above all)
// costs more than filling the page; a large list's text and entries are
// made several times faster so. A range of some megabytes is made of large
// pages where the system gives them on request. Does nothing for a small
// range or where the kernel cannot; the memory is the same either way.
void MakePagesNow(void* data, std::size_t size);

// Gives the memory pages of [data, data + size) back to the system while
// the memory stays allocated: a range written once and not needed now costs
// no memory until it is written again, and then reads as zeros.
void GiveBackPages(void* data, std::size_t size);

}  // namespace pksm

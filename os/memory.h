// Hints to the system about large buffers.
#pragma once

#include <cstddef>

namespace ncreloc {

// The buffer of a large program is filled once from start to end: large
// pages spare the system a page fault per 4 KiB of it.  Only a hint; parts
// that are not whole large pages stay as they are.
void PreferLargePages(void* buffer, std::size_t size);

// The buffer is about to be written whole: its pages are made ready in one
// call instead of one page fault at a time.  Only a hint.
void PrepareForWriting(void* buffer, std::size_t size);

}  // namespace ncreloc

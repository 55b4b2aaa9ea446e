#pragma once

namespace ward::platform {

// For programs that load and drop documents of tens of megabytes again and again (the console reads the
// whole user database at each connect): keep up to 64 MiB of freed heap for the next document instead of
// handing it back to the kernel after each one and taking it again page by page. On this kind of machine
// a fresh page costs microseconds, and a 40 MB database is ten thousand of them. 64 MiB is the most the
// C library's own adaptive rule would keep; this fixes it from the start. Call once, early in main.
void KeepFreedHeapForReuse();

}  // namespace ward::platform

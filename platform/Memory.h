#pragma once

namespace ward::platform {

// For programs that load, build and drop documents of tens of megabytes again and again (the console
// reads the whole user database at each connect and writes it again at each change): every block comes
// from the one heap, and up to 256 MiB of freed heap is kept for the next document. By default each
// block over 128 KiB is mapped fresh from the kernel and handed back when freed, so a 40 MB document
// costs ten thousand page faults every time it is built; on a virtual machine that is a third of the
// work. Peak memory is no higher (blocks are reused, not added), and a small database changes nothing.
// Call once, early in main.
void KeepFreedHeapForReuse();

}  // namespace ward::platform

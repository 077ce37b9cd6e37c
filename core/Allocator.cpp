// The C library's allocator, suited to a long queue.
#include "Allocator.h"

#include "core/Logging.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

void TuneAllocator()
{
#ifdef __GLIBC__
    // A long queue frees hundreds of thousands of small blocks at once: the
    // rows, texts and records of tasks that change or go. glibc keeps freed
    // small blocks aside in its fast bins and merges them all at the next
    // large allocation or free, which then walks every one of them while
    // the window waits, long after they left the cache. Merged as each is
    // freed, they cost less in all, and none is left for a later pause.
    // Sanitizers bring an allocator of their own, which keeps its ways.
    if (mallopt(M_MXFAST, 0) != 1)
        qCDebug(lcStartup) << "The allocator keeps its fast bins";
#endif
}

/*
 * Switches off malloc's fast bins where M_MXFAST exists, otherwise does nothing.
 */
#include "core/platform/Allocator.h"

#include <malloc.h>

namespace zelk::platform {

void tuneAllocator()
{
#ifdef M_MXFAST
    mallopt(M_MXFAST, 0);
#endif
}

} // namespace zelk::platform

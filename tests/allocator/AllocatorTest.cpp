#include "core/platform/Allocator.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <vector>

// Small blocks freed in bulk are merged as they are freed, not kept in fast
// bins for one long merge later (which holds the heap's lock while the
// window's thread may be waiting for it).
TEST(Allocator, SmallBlocksFreedInBulkAreNotKeptInFastBins)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer brings an allocator of its own";
#endif
    zelk::platform::tuneAllocator();
    std::vector<void *> blocks;
    for (int i = 0; i < 4000; ++i)
        blocks.push_back(malloc(16 + i % 4 * 16));
    // Every other one, so that freed blocks have live neighbours and
    // would stay where they are in a fast bin.
    for (size_t i = 0; i < blocks.size(); i += 2)
        free(blocks[i]);
    const struct mallinfo2 info = mallinfo2();
    for (size_t i = 1; i < blocks.size(); i += 2)
        free(blocks[i]);
    EXPECT_EQ(info.fsmblks, 0u);
}

// The board memory library, loaded by name as its users load it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "bsp_mmz.h"
#include "nuvi_testing.h"

namespace {

// Loads the board memory library with dlopen for each test and reaches it only through the two
// pointers dlsym finds, so the exported C names are checked along with the blocks. A test body
// runs only if SetUp found the library and both symbols. TearDown closes the library, after which
// the pointers must not be called.
class BspMmz : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string path = nuvi::testing::BuildLibDir() + "/" + BSP_MMZ_LIBRARY;
        handle_ = dlopen(path.c_str(), RTLD_LAZY);
        ASSERT_NE(nullptr, handle_) << dlerror();
        alloc_ = reinterpret_cast<BspMscMallocFn>(dlsym(handle_, BSP_MSC_MALLOC_NAME));
        release_ = reinterpret_cast<BspMscFreeFn>(dlsym(handle_, BSP_MSC_FREE_NAME));
        ASSERT_NE(nullptr, alloc_);
        ASSERT_NE(nullptr, release_);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when the handle can still be null.
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }

    void *handle_ = nullptr;
    BspMscMallocFn alloc_ = nullptr;
    BspMscFreeFn release_ = nullptr;
};

TEST_F(BspMmz, BlocksArePageAlignedAndWritable)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // With 4096-byte pages the last size is 12293, which ends five bytes into a fourth page.
    for (size_t size : {size_t(1), size_t(100), page, 3 * page + 5}) {
        SCOPED_TRACE(size);
        void *block = nullptr;
        ASSERT_GE(alloc_(size, &block), 1);
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % page);
        std::memset(block, 0x5a, size);
        EXPECT_EQ(0x5a, static_cast<unsigned char *>(block)[size - 1]);
        release_(block);
    }
}

TEST_F(BspMmz, AGuardPageCanBeProtectedInsideABlock)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void *block = nullptr;
    ASSERT_GE(alloc_(2 * page, &block), 1);
    char *guard = static_cast<char *>(block) + page;
    EXPECT_EQ(0, mprotect(guard, page, PROT_READ));
    // Write access comes back before the release, since the heap may write to this page or hand it
    // out again.
    EXPECT_EQ(0, mprotect(guard, page, PROT_READ | PROT_WRITE));
    release_(block);
}

TEST_F(BspMmz, RefusedRequestsLeaveOutAlone)
{
    int marker = 0;
    // Starting from a non-null address makes any write to out show, even a write of null.
    void *out = &marker;
    EXPECT_EQ(0, alloc_(0, &out));
    EXPECT_EQ(&marker, out);
    EXPECT_EQ(0, alloc_(16, nullptr));
    release_(nullptr);
}

}  // namespace

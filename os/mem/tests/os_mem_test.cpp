// Unmonitored allocation: this program never switches monitoring on.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "nuvi_testing.h"
#include "os_mem.h"

namespace {

// Stops at the first byte that differs; a length of 0 counts as a match.
bool AllBytes(const void *p, size_t n, unsigned char v)
{
    const unsigned char *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i) {
        if (b[i] != v) {
            return false;
        }
    }
    return true;
}

// A real callback that drops the text, so a -1 from a report means that monitoring is off and not
// that the callback was null.
void Sink(const char *, u32) {}

TEST(OsMemPlain, NullFileOrZeroSizeGivesNull)
{
    EXPECT_EQ(nullptr, OSMemTypeMallocMon(0, 0, 0, __LINE__, __FILE__));
    EXPECT_EQ(nullptr, OSMemTypeMallocMon(16, 0, 0, __LINE__, nullptr));
    EXPECT_EQ(nullptr, OsMemMallocSetCharMon(0, 0, 0, 1, __LINE__, __FILE__));
    EXPECT_EQ(nullptr, OsMemMallocSetCharMon(16, 0, 0, 1, __LINE__, nullptr));
    EXPECT_EQ(-1, OSMemTypeFreeMon(nullptr, 0, 0, __LINE__, __FILE__));
}

// The flag is passed for each type: fixed memory needs it to go back, and the other types must
// accept it and still return 0. Type 1 also needs the special library beside the allocator.
TEST(OsMemPlain, EveryTypeGivesUsableMemory)
{
    for (u32 type = 0; type <= 7; ++type) {
        SCOPED_TRACE(type);
        auto *p = static_cast<unsigned char *>(OSMemTypeMallocMon(300, type, 0, __LINE__, __FILE__));
        ASSERT_NE(nullptr, p);
        memset(p, 0x5a, 300);
        if (type == OS_MEM_TYPE_ALN) {
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % OS_MEM_ALIGN_BLOCK);
        }
        EXPECT_EQ(0, OSMemTypeFreeMon(p, type, OS_MEM_FIXED_FREE_FLAG, __LINE__, __FILE__));
    }
}

TEST(OsMemPlain, SetFillsEveryByte)
{
    // Zero fills of plain blocks skip the fill; a block freed dirty just
    // before must still come back as zeros, small (heap) or large (mapped).
    struct Case {
        u32 size;
        u8 value;
    } cases[] = { { 1000, 0xc3 }, { 1000, 0 }, { 1u << 20, 0xc3 }, { 1u << 20, 0 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes of " << int(c.value));
        // Same size as the block under test and freed right before it, so the allocator is likely
        // to hand out the same dirty memory again.
        void *dirty = OsMemMallocSetCharMon(c.size, 0, 0, 0x5a, __LINE__, __FILE__);
        ASSERT_NE(nullptr, dirty);
        OsMemFree(dirty);
        void *p = OsMemMallocSetCharMon(c.size, 0, 0, c.value, __LINE__, __FILE__);
        ASSERT_NE(nullptr, p);
        EXPECT_TRUE(AllBytes(p, c.size, c.value));
        OsMemFree(p);
    }
}

TEST(OsMemPlain, CallocZeroesAndRejectsBadCounts)
{
    // Type 1 is the fixed memory of the special library, which has to be zeroed as well as the
    // plain type.
    for (u32 type : {0u, 1u}) {
        SCOPED_TRACE(type);
        // Dirty blocks first so that reused memory would show missing zeroing.
        void *dirty[8];
        for (void *&d : dirty) {
            d = OsMemMallocSetCharMon(4096, type, 0, 0xff, __LINE__, __FILE__);
            ASSERT_NE(nullptr, d);
        }
        for (void *d : dirty) {
            // Without the flag the fixed blocks would stay taken and the calloc below could not
            // get dirty memory back.
            OSMemTypeFreeMon(d, type, OS_MEM_FIXED_FREE_FLAG, __LINE__, __FILE__);
        }
        void *p = OSMemCallocMon(64, 64, type, 0, __LINE__, __FILE__);
        ASSERT_NE(nullptr, p);
        EXPECT_TRUE(AllBytes(p, 4096, 0));
        OSMemTypeFreeMon(p, type, OS_MEM_FIXED_FREE_FLAG, __LINE__, __FILE__);

        // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits, so the product has to be checked
        // before it is used as a size.
        EXPECT_EQ(nullptr, OSMemCallocMon(65536, 65536, type, 0, __LINE__, __FILE__));
        EXPECT_EQ(nullptr, OSMemCallocMon(-1, 16, type, 0, __LINE__, __FILE__));
        EXPECT_EQ(nullptr, OSMemCallocMon(16, -1, type, 0, __LINE__, __FILE__));
    }
}

// 0, 3 and 100 are no powers of two and fall back to 128. The remainder proves at least the
// expected alignment; a block may be aligned more strictly by chance.
TEST(OsMemPlain, AlignHonoursPowersOfTwoElse128)
{
    struct Case {
        u32 asked;
        uintptr_t expected;
    } cases[] = {
        {1, 1}, {2, 2}, {4, 4}, {8, 8}, {64, 64}, {256, 256}, {4096, 4096}, {0, 128}, {3, 128}, {100, 128},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.asked);
        void *p = OSMemAlignMon(c.asked, 200, 0, 0, __LINE__, __FILE__);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % c.expected);
        memset(p, 1, 200);
        OsMemFree(p);
    }
}

TEST(OsMemPlain, InitAfterAllocationLeavesReportsOff)
{
    // Allocates first by itself, so the case doesn't depend on which others ran before it in this
    // process.
    void *p = OsMemMalloc(8);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0, OsMemInitMemMange());
    EXPECT_EQ(0u, OsMemSetMaxRec(5000));
    EXPECT_EQ(-1, OsMemGetMemStatus(Sink));
    EXPECT_EQ(-1, OsMemGetMemRec(0, 0, nullptr, Sink));
    EXPECT_EQ(-1, OsMemGetMemScan(Sink));
    EXPECT_EQ(-1, OsMemGetMemoryUseMonitor(Sink));
    OsMemFree(p);
}

TEST(OsMemPlain, FixedMemoryComesFromTheLibraryBeside)
{
    auto *p = static_cast<unsigned char *>(OSMemTypeMallocMon(256, OS_MEM_TYPE_FIXED, 0, __LINE__, __FILE__));
    ASSERT_NE(nullptr, p) << "libnuvi_bsp_mmz.so beside libnuvi_os_mem.so";
    memset(p, 0x77, 256);
    EXPECT_EQ(0, OSMemTypeFreeMon(p, OS_MEM_TYPE_FIXED, OS_MEM_FIXED_FREE_FLAG, __LINE__, __FILE__));
}

// A copy of the allocator in a folder of its own, beside the counting
// stand-in of the special library; the copy has its own state, so it can
// also be switched to monitoring here. Copies stay loaded: the monitor's
// tables live as long as the process.
class CopiedAllocator : public ::testing::Test {
protected:
    // Both files must be in the folder before the allocator's first fixed request, since it looks
    // for the special library beside itself. A failed ASSERT here or in Bind is fatal, so the test
    // body does not run.
    void SetUp() override
    {
        namespace fs = std::filesystem;
        setenv("NUVI_DATA_ROOT", dir_.path().c_str(), 1);  // an out-of-memory report stays here
        const std::string lib = nuvi::testing::BuildLibDir();
        fs::copy_file(lib + "/libnuvi_os_mem.so", dir_.file("libnuvi_os_mem.so"));
        fs::copy_file(lib + "/os_mem_test/libnuvi_bsp_mmz.so", dir_.file("libnuvi_bsp_mmz.so"));
        // Loading a file that is already loaded gives the same instance, so the counters read
        // through this handle are those changed by the allocator's calls.
        bsp_ = dlopen(dir_.file("libnuvi_bsp_mmz.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, bsp_) << dlerror();
        // RTLD_LOCAL keeps the copy's symbols out of the global scope; they are reached through
        // dlsym on this handle.
        mem_ = dlopen(dir_.file("libnuvi_os_mem.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, mem_) << dlerror();
        Bind(mem_, "OSMemTypeMallocMon", alloc);
        Bind(mem_, "OsMemMallocSetCharMon", set);
        Bind(mem_, "OSMemCallocMon", calloc);
        Bind(mem_, "OSMemAlignMon", align);
        Bind(mem_, "OSMemTypeFreeMon", release);
        Bind(mem_, "OsMemInitMemMange", init);
        Bind(mem_, "OsMemGetMemStatus", status);
        Bind(bsp_, "TestBspMallocCount", mallocs);
        Bind(bsp_, "TestBspFreeCount", frees);
        Bind(bsp_, "TestBspLastFreed", lastFreed);
        Bind(bsp_, "TestBspShift", shift);
        // Makes sure that the lookup found the copy. The program's own allocator has already
        // allocated without monitoring and would not use the counting library.
        ASSERT_NE(reinterpret_cast<void *>(alloc), reinterpret_cast<void *>(&OSMemTypeMallocMon));
    }
    template <typename F>
    void Bind(void *handle, const char *name, F &fn)
    {
        // F comes from the field passed in, and the allocator fields take their types from the
        // header, so a changed signature carries over without an edit here.
        fn = reinterpret_cast<F>(dlsym(handle, name));
        ASSERT_NE(nullptr, reinterpret_cast<void *>(fn)) << name;
    }

    decltype(&OSMemTypeMallocMon) alloc = nullptr;
    decltype(&OsMemMallocSetCharMon) set = nullptr;
    // Within the tests of this fixture the name calloc means this member, not the C function.
    decltype(&OSMemCallocMon) calloc = nullptr;
    decltype(&OSMemAlignMon) align = nullptr;
    decltype(&OSMemTypeFreeMon) release = nullptr;
    decltype(&OsMemInitMemMange) init = nullptr;
    decltype(&OsMemGetMemStatus) status = nullptr;
    int (*mallocs)() = nullptr;
    int (*frees)() = nullptr;
    void *(*lastFreed)() = nullptr;
    void (*shift)(size_t) = nullptr;

private:
    nuvi::testing::TempDir dir_;
    void *bsp_ = nullptr;
    void *mem_ = nullptr;
};

TEST_F(CopiedAllocator, FixedMemoryGoesBackOnlyWithTheFlag)
{
    void *p = alloc(256, OS_MEM_TYPE_FIXED, 0, __LINE__, __FILE__);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(1, mallocs());
    // The flag is compared as a whole value: 0xffffffff has every bit set, yet it must not give
    // the memory back.
    for (u32 flag : {0u, 2u, 0xffffffffu}) {
        EXPECT_EQ(0, release(p, OS_MEM_TYPE_FIXED, flag, __LINE__, __FILE__));
    }
    EXPECT_EQ(0, frees());
    EXPECT_EQ(0, release(p, OS_MEM_TYPE_FIXED, OS_MEM_FIXED_FREE_FLAG, __LINE__, __FILE__));
    EXPECT_EQ(1, frees());
    // The library gets the same pointer that it handed out.
    EXPECT_EQ(p, lastFreed());

    void *a = align(64, 100, OS_MEM_TYPE_FIXED, 0, __LINE__, __FILE__);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(2, mallocs());
    release(a, OS_MEM_TYPE_FIXED, OS_MEM_FIXED_FREE_FLAG, __LINE__, __FILE__);
    EXPECT_EQ(2, frees());
}

TEST_F(CopiedAllocator, FixedMemoryIsZeroedOrSetWhenAsked)
{
    auto *z = static_cast<unsigned char *>(calloc(10, 100, OS_MEM_TYPE_FIXED, 0, __LINE__, __FILE__));
    ASSERT_NE(nullptr, z);
    EXPECT_EQ(1, mallocs());
    EXPECT_TRUE(AllBytes(z, 1000, 0));
    auto *s = static_cast<unsigned char *>(set(1000, OS_MEM_TYPE_FIXED, 0, 0x11, __LINE__, __FILE__));
    ASSERT_NE(nullptr, s);
    EXPECT_TRUE(AllBytes(s, 1000, 0x11));
    release(z, OS_MEM_TYPE_FIXED, OS_MEM_FIXED_FREE_FLAG, __LINE__, __FILE__);
    release(s, OS_MEM_TYPE_FIXED, OS_MEM_FIXED_FREE_FLAG, __LINE__, __FILE__);
}

// Holds just the latest status text, as each call replaces the one before.
std::string g_status;
void CaptureStatus(const char *text, u32 length)
{
    g_status.assign(text, length);
}

TEST_F(CopiedAllocator, MonitoredFixedBlockGoesBackOnlyWithTheFlag)
{
    ASSERT_EQ(0, init());
    // Runs with library memory on a page boundary and 16 bytes off it. Both passes share one copy,
    // so the counts are compared with values read at the start of each pass.
    for (size_t off : {0, 16}) {
        SCOPED_TRACE(off);
        shift(off);
        int m0 = mallocs();
        int f0 = frees();
        auto *p = static_cast<unsigned char *>(alloc(100, OS_MEM_TYPE_FIXED, 0, __LINE__, __FILE__));
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % OS_MEM_ALIGN_PLAIN);
        // Memory off a page boundary is given back and asked again, bigger.
        EXPECT_EQ(off == 0 ? m0 + 1 : m0 + 2, mallocs());
        EXPECT_EQ(off == 0 ? f0 : f0 + 1, frees());
        auto *z = static_cast<unsigned char *>(calloc(50, 2, OS_MEM_TYPE_FIXED, 0, __LINE__, __FILE__));
        ASSERT_NE(nullptr, z);
        EXPECT_TRUE(AllBytes(z, 100, 0));
        memset(p, 0, 100);

        int f1 = frees();
        EXPECT_EQ(0, release(p, OS_MEM_TYPE_FIXED, 0, __LINE__, __FILE__));
        // Nothing went back without the flag, although the record is dropped, as the count of 0
        // below shows.
        EXPECT_EQ(f1, frees());
        EXPECT_EQ(0, release(z, OS_MEM_TYPE_FIXED, OS_MEM_FIXED_FREE_FLAG, __LINE__, __FILE__));
        EXPECT_EQ(f1 + 1, frees());
        // The library must get its own address back and not the one given to the caller: with a
        // shift of 16 the remainder is 16.
        EXPECT_EQ(off, reinterpret_cast<uintptr_t>(lastFreed()) % 4096);
        ASSERT_EQ(0, status(CaptureStatus));
        EXPECT_EQ(0u, g_status.find("Current mem record cnt: 0\n\r")) << g_status;
    }
    shift(0);
}

// The special library is looked up only beside this library: a copy of it in
// a folder without one has no type-1 memory, whatever the search path holds.
TEST(OsMemPlain, FixedMemoryFailsWithoutTheLibraryBeside)
{
    // Just the allocator is copied, so this folder has no special library.
    nuvi::testing::TempDir dir;
    std::string copy = dir.file("libnuvi_os_mem.so");
    std::filesystem::copy_file(nuvi::testing::BuildLibDir() + "/libnuvi_os_mem.so", copy);
    void *handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, handle) << dlerror();
    auto alloc = reinterpret_cast<decltype(&OSMemTypeMallocMon)>(dlsym(handle, "OSMemTypeMallocMon"));
    auto release = reinterpret_cast<decltype(&OSMemTypeFreeMon)>(dlsym(handle, "OSMemTypeFreeMon"));
    ASSERT_NE(nullptr, alloc);
    ASSERT_NE(nullptr, release);
    ASSERT_NE(reinterpret_cast<void *>(alloc), reinterpret_cast<void *>(&OSMemTypeMallocMon));

    EXPECT_EQ(nullptr, alloc(64, OS_MEM_TYPE_FIXED, 0, __LINE__, __FILE__));
    // The failed fixed request must not stop the other types from working.
    void *p = alloc(64, OS_MEM_TYPE_DYN, 0, __LINE__, __FILE__);
    EXPECT_NE(nullptr, p);
    release(p, OS_MEM_TYPE_DYN, 0, __LINE__, __FILE__);
    // Comes last, because alloc and release point into the library and can't be called once it is
    // unloaded.
    dlclose(handle);
}

}  // namespace

// Monitored allocation. Monitoring is switched on once per process before
// the first allocation, so every case runs in a fresh forked child; the
// parent never allocates through the allocator.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_testing.h"
#include "os_mem.h"
#include "os_thread.h"

namespace {

// PageLines compares a page's start with this text byte for byte, so a change in the spacing or
// line ends of the listing makes pages parse as having no lines.
const char kHeader[] = "\r\nRecID\tAddress\t\tLength\tLine \t\tFile\t\t\tType\tStatus\tThread\t\tTime\r\n";

// One entry per callback call, which is why cases can count pages by its size. Each forked child
// fills its own copy, so nothing carries over from one case to the next.
std::vector<std::string> g_out;

// Copies exactly length bytes, so the text is kept after the callback returns and need not end in
// a NUL.
void Capture(const char *text, u32 length)
{
    g_out.emplace_back(text, length);
}

// Runs fn in a fresh process; a failed expectation there fails the case.
// Reports go to a temporary data root unless the case sets its own.
void InFreshProcess(const std::function<void()> &fn)
{
    // Made in the parent, so the folder exists before the child starts and the path is fixed when
    // the child reads it.
    nuvi::testing::TempDir root;
    nuvi::testing::ExpectChildPasses([&] {
        // Set before fn runs, so a case that calls setenv again with its own root replaces this
        // value.
        setenv("NUVI_DATA_ROOT", root.path().c_str(), 1);
        fn();
    });
}

// Status of a child that is expected to die.
int ChildStatus(const std::function<void()> &fn)
{
    nuvi::testing::TempDir root;
    return nuvi::testing::RunInChild([&] {
        setenv("NUVI_DATA_ROOT", root.path().c_str(), 1);
        fn();
    });
}

// Must come before the first allocation of the child. Init also returns 0 when it comes too late,
// so the status call is the real check that monitoring is on. A failed ASSERT leaves only this
// helper, and the caller runs on.
void StartMonitor()
{
    ASSERT_EQ(0, OsMemInitMemMange());
    ASSERT_EQ(0, OsMemGetMemStatus(Capture));
    // Drops the status text captured just above, so that g_out[0] is the first report the case
    // itself asks for.
    g_out.clear();
}

// A listing line up to and including the thread field; the time follows.
std::string LinePrefix(u32 pos, u32 length, u32 line, const char *file, const char *type, const char *status,
                       int tid)
{
    char buf[512];
    // The address column is matched as eleven asterisks padded to 13, so no pointer value is
    // needed. The length starts at column 23: 7 for the position, 2 spaces, 13 for the address and
    // 1 space.
    snprintf(buf, sizeof(buf), "%-7u  %-13s %-10u %-5u %-31s %s    %-9s %d    ", pos, "***********", length, line,
             file, type, status, tid);
    return buf;
}

// Lines of one page, without the header.
std::vector<std::string> PageLines(const std::string &page)
{
    std::vector<std::string> lines;
    // A page that doesn't start with the header yields no lines, the same result as a page with
    // the header alone. A case that must tell the two apart has to compare the page with kHeader.
    if (page.compare(0, sizeof(kHeader) - 1, kHeader) != 0) {
        return lines;
    }
    size_t at = sizeof(kHeader) - 1;
    while (at < page.size()) {
        size_t end = page.find("\r\n", at);
        // A last line without its line end is dropped, so a cut-off record shows up as a wrong
        // line count.
        if (end == std::string::npos) {
            break;
        }
        // The line keeps its "\r\n"; code that cuts out the last field has to take off those two
        // bytes.
        lines.push_back(page.substr(at, end + 2 - at));
        at = end + 2;
    }
    return lines;
}

// Last text of a scan. The count adds damaged live blocks and logged errors: one damaged block and
// an empty log give 1. Callers match it as a prefix, so text after it is not checked.
std::string ScanTail(u32 count)
{
    char buf[64];
    snprintf(buf, sizeof(buf), "\n\rCurrent mem exception record cnt:       %u\n\r", count);
    return buf;
}

// Whole status report, compared for equality: live records, the highest number live at once, the
// record limit, and the rounded bytes of the live blocks. These lines end in "\n\r", while the
// listings use "\r\n".
std::string StatusText(u32 count, u32 maxCount, u32 limit, u32 bytes)
{
    char buf[256];
    snprintf(buf, sizeof(buf),
             "Current mem record cnt: %u\n\rMax mem record cnt: %u\n\rMax mem record limit : %u\n\r"
             "User malloc mem:   %u (Bytes)\n\r",
             count, maxCount, limit, bytes);
    return buf;
}

// The first line of /proc/self/status is "Name:", a tab and the name, so the text between the
// first tab and the first newline is the name. Linux cuts it to 15 characters, so it can be
// shorter than the program's file name.
std::string ProcessName()
{
    std::string status = nuvi::testing::ReadFile("/proc/self/status");
    size_t tab = status.find('\t');
    size_t end = status.find('\n');
    return status.substr(tab + 1, end - tab - 1);
}

bool Contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// A request of 100 bytes is rounded to 112, so offsets 100 and 103 lie in the padding behind the
// request and must read as "Down". Offsets -1 and -4 lie just in front of the block and must read
// as "Up".
TEST(OsMemMonitor, BrokenGuardIsFoundByScanAndKeptOnFree)
{
    struct Case {
        int offset;  // from the caller's pointer
        const char *status;
        u32 statusValue;
    } cases[] = {
        {100, "Down", OS_MEM_STATUS_DOWN},
        {103, "Down", OS_MEM_STATUS_DOWN},
        {-1, "Up", OS_MEM_STATUS_UP},
        {-4, "Up", OS_MEM_STATUS_UP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        // A new child for each offset keeps the block at listing position 0 and the error log
        // empty at the start.
        InFreshProcess([&] {
            StartMonitor();
            auto *p = static_cast<unsigned char *>(OSMemTypeMallocMon(100, 0, 0, 4321, "/src/over/run.c"));
            ASSERT_NE(nullptr, p);
            memset(p, 0x11, 100);
            // XOR with a non-zero value changes the byte whatever it held, so the damage can't
            // happen to match the guard pattern.
            p[c.offset] ^= 0x55;

            ASSERT_EQ(0, OsMemGetMemScan(Capture));
            // With one live block a scan gives three texts: damaged live blocks, the error log,
            // and the count.
            ASSERT_EQ(3u, g_out.size());
            std::vector<std::string> bad = PageLines(g_out[0]);
            ASSERT_EQ(1u, bad.size());
            EXPECT_EQ(0u, bad[0].find(LinePrefix(0, 100, 4321, "run.c", "Dyn", c.status, OsGetTId()))) << bad[0];
            EXPECT_TRUE(PageLines(g_out[1]).empty());
            EXPECT_EQ(0u, g_out[2].find(ScanTail(1)));

            g_out.clear();
            // The free reports success even though the guard is broken. The damage is only seen in
            // the log, which the second scan below reads.
            EXPECT_EQ(0, OSMemTypeFreeMon(p, 0, 0, 77, "free.c"));
            ASSERT_EQ(0, OsMemGetMemStatus(Capture));
            // The record is gone (0 live, 0 bytes) although the memory is kept; the peak stays at
            // 1.
            EXPECT_EQ(StatusText(0, 1, OS_MEM_MAX_REC_DEFAULT, 0), g_out[0]);
            // The free logged the block with its own status; the block was kept.
            g_out.clear();
            ASSERT_EQ(0, OsMemGetMemScan(Capture));
            ASSERT_EQ(3u, g_out.size());
            EXPECT_TRUE(PageLines(g_out[0]).empty());
            std::vector<std::string> errs = PageLines(g_out[1]);
            ASSERT_EQ(1u, errs.size());
            // The spaces on both sides make this match the status field and not a part of some
            // other word.
            EXPECT_TRUE(Contains(errs[0], std::string(" ") + c.status + " ")) << errs[0];
            EXPECT_TRUE(Contains(errs[0], "run.c"));
            EXPECT_EQ(0u, g_out[2].find(ScanTail(1)));
            EXPECT_EQ(0x11, p[50]);
        });
    }
}

// Sizes are rounded up to a multiple of 16 and the block ends right at a page that can't be
// written: 5000 becomes 5008, bytes 0 to 5007 take writes, and byte 5008 must kill the child with
// SIGSEGV.
TEST(OsMemMonitor, WriteIntoGuardPageFaults)
{
    struct Case {
        u32 size;
        u32 rounded;
    } cases[] = {{100, 112}, {112, 112}, {1, 16}, {4096, 4096}, {5000, 5008}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        int status = ChildStatus([&] {
            if (OsMemInitMemMange() != 0) {
                // The exit codes tell the failures apart in the printed status: 2 for a failed
                // init, 3 for no memory, 4 when the write past the end did not fault.
                _exit(2);
            }
            // Volatile keeps the compiler from dropping the stores, which nothing reads back.
            auto *p = static_cast<volatile unsigned char *>(OsMemMalloc(c.size));
            if (p == nullptr) {
                _exit(3);
            }
            for (u32 i = 0; i < c.rounded; ++i) {
                p[i] = 1;  // the rounded area is writable
            }
            // With the default action the fault ends the child by signal, which the parent checks;
            // a handler left in place could turn it into a normal exit.
            signal(SIGSEGV, SIG_DFL);
            p[c.rounded] = 1;
            _exit(4);
        });
        EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(SIGSEGV, WTERMSIG(status));
        }
    }
}

// The log takes what it can from the free call itself: its line, its file name without folders,
// and its type. The length is 0 because no record was found.
TEST(OsMemMonitor, FreeOfUnknownPointerIsLoggedAsNofound)
{
    InFreshProcess([] {
        StartMonitor();
        alignas(16) static unsigned char buf[64];
        // Pointing 16 bytes into the buffer keeps the bytes in front of the pointer inside it,
        // where a real block has its record number. The backslash path checks that both kinds of
        // separator are cut.
        EXPECT_EQ(0, OSMemTypeFreeMon(buf + 16, OS_MEM_TYPE_CACHE, 0, 777, "some\\dir\\free_site.c"));
        // A second free of a block is the same mistake; a corrupted block's
        // memory is kept, so its second free reads nothing released.
        auto *kept = static_cast<unsigned char *>(OsMemMalloc(40));
        ASSERT_NE(nullptr, kept);
        // 40 is rounded to 48, so byte 40 is padding. Damaging it makes the first free keep the
        // memory, which the second free relies on.
        kept[40] ^= 1;
        EXPECT_EQ(0, OsMemFree(kept));
        EXPECT_EQ(0, OSMemTypeFreeMon(kept, 0, 0, 778, "free_site.c"));

        ASSERT_EQ(0, OsMemGetMemScan(Capture));
        ASSERT_EQ(3u, g_out.size());
        std::vector<std::string> errs = PageLines(g_out[1]);
        // Oldest first: the unknown pointer, the damaged block at its first free, and the same
        // block at its second free, when its record is already gone.
        ASSERT_EQ(3u, errs.size());
        EXPECT_EQ(0u, errs[0].find(LinePrefix(0, 0, 777, "free_site.c", "Cache", "Nofound", OsGetTId()))) << errs[0];
        EXPECT_TRUE(Contains(errs[1], " Down ")) << errs[1];
        EXPECT_EQ(0u, errs[2].find(LinePrefix(0, 0, 778, "free_site.c", "Dyn", "Nofound", OsGetTId()))) << errs[2];
        EXPECT_EQ(0u, g_out[2].find(ScanTail(3)));
    });
}

// The limit is held between 1000 and 40000: 10 becomes 1000 and 50000 becomes 40000. The first
// call fixes it, and later calls just return it until monitoring starts.
TEST(OsMemMonitor, RecordLimitIsClampedAndSetOnce)
{
    struct Case {
        u32 asked;
        u32 limit;
    } cases[] = {{50000, 40000}, {10, 1000}, {0, 1000}, {1000, 1000}, {40000, 40000}, {12345, 12345}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.asked);
        InFreshProcess([&] {
            EXPECT_EQ(c.limit, OsMemSetMaxRec(c.asked));
            // 5000 lies within the range, so getting c.limit back shows that the second request
            // was ignored and not clamped.
            EXPECT_EQ(c.limit, OsMemSetMaxRec(5000));
            StartMonitor();
            // Once monitoring runs the call returns 0 and the limit stays, as the status text
            // below shows.
            EXPECT_EQ(0u, OsMemSetMaxRec(5000));
            ASSERT_EQ(0, OsMemGetMemStatus(Capture));
            EXPECT_EQ(StatusText(0, 0, c.limit, 0), g_out[0]);
        });
    }
    // An allocation without monitoring also ends the time in which the limit can be set.
    InFreshProcess([] {
        void *p = OsMemMalloc(4);
        EXPECT_EQ(0u, OsMemSetMaxRec(5000));
        OsMemFree(p);
    });
}

TEST(OsMemMonitor, FullTableFailsWithNoMemAndWritesOutOfMemoryFileOnce)
{
    nuvi::testing::TempDir root;
    InFreshProcess([&] {
        // Clears the umask so that the folder mode checked below is the one the allocator asked
        // for.
        umask(0);
        setenv("NUVI_DATA_ROOT", root.path().c_str(), 1);
        // Asking for 1 gives the smallest table, 1000 records, which the loop below fills exactly.
        ASSERT_EQ(1000u, OsMemSetMaxRec(1));
        StartMonitor();
        std::vector<void *> blocks;
        for (int i = 0; i < 1000; ++i) {
            void *p = OsMemMalloc(32);
            ASSERT_NE(nullptr, p) << i;
            blocks.push_back(p);
        }
        // Memory is not short here; the call fails because no record is free. The second failure
        // goes through another entry point and must be logged but must not write a second file.
        EXPECT_EQ(nullptr, OSMemTypeMallocMon(33, 0, 0, 99, "full.c"));
        EXPECT_EQ(nullptr, OsMemMallocSetCharMon(34, 0, 0, 0, 98, "full.c"));

        ASSERT_EQ(0, OsMemGetMemScan(Capture));
        // The error page is taken from the end, since the count is the last text and the errors
        // come right before it.
        std::vector<std::string> errs = PageLines(g_out[g_out.size() - 2]);
        ASSERT_EQ(2u, errs.size());
        EXPECT_EQ(0u, errs[0].find(LinePrefix(0, 33, 99, "full.c", "Dyn", "NoMem", OsGetTId()))) << errs[0];
        EXPECT_EQ(0u, errs[1].find(LinePrefix(0, 34, 98, "full.c", "Dyn", "NoMem", OsGetTId()))) << errs[1];

        std::string dir = root.path() + "/nuvi_memory/out_of_memory";
        struct stat st;
        ASSERT_EQ(0, stat(dir.c_str(), &st));
        EXPECT_EQ(0740u, st.st_mode & 0777);
        std::vector<std::string> files;
        for (const auto &e : std::filesystem::directory_iterator(dir)) {
            files.push_back(e.path().filename().string());
        }
        ASSERT_EQ(1u, files.size());
        std::string prefix = "out_of_memory_" + ProcessName() + "_" + std::to_string(getpid()) + "-";
        EXPECT_EQ(0u, files[0].find(prefix)) << files[0];
        // The name is the prefix, 14 digits of time and the 4 characters of ".txt".
        EXPECT_EQ(prefix.size() + 14 + 4, files[0].size()) << files[0];  // yyyymmddhhmmss.txt
        std::string dump = nuvi::testing::ReadFile(dir + "/" + files[0]);
        EXPECT_EQ(0u, dump.find(std::string("\r\n-------MemInfo 1000----\r\n") + kHeader));
        // The file was written at the first failure, so it lists one error while the scan above
        // already shows two.
        EXPECT_TRUE(Contains(dump, "\r\n-------ErrMem 1----\r\n"));

        // A freed record is taken again.
        EXPECT_EQ(0, OsMemFree(blocks.back()));
        blocks.pop_back();
        void *again = OsMemMalloc(32);
        EXPECT_NE(nullptr, again);
        blocks.push_back(again);
        for (void *p : blocks) {
            EXPECT_EQ(0, OsMemFree(p));
        }
        g_out.clear();
        ASSERT_EQ(0, OsMemGetMemStatus(Capture));
        // The peak stays at 1000: one block was freed before the next was taken, so 1001 were
        // never live together.
        EXPECT_EQ(StatusText(0, 1000, 1000, 0), g_out[0]);
    });
}

// After an early allocation init still returns 0, but the reports return -1 and never call back.
// The return value of init therefore doesn't tell whether monitoring is on.
TEST(OsMemMonitor, FirstAllocationClosesTheWindow)
{
    const std::function<void *()> firsts[] = {
        [] { return OsMemMalloc(10); },
        [] { return OsMemMallocSetNull(10); },
        [] { return OSMemCallocMon(2, 5, 0, 0, __LINE__, __FILE__); },
    };
    // Each entry point needs its own process, because the first successful allocation decides for
    // the rest of that process.
    for (const auto &first : firsts) {
        InFreshProcess([&] {
            void *p = first();
            ASSERT_NE(nullptr, p);
            OsMemFree(p);
            EXPECT_EQ(0, OsMemInitMemMange());
            EXPECT_EQ(-1, OsMemGetMemStatus(Capture));
            EXPECT_EQ(-1, OsMemGetMemRec(0, 0, nullptr, Capture));
            EXPECT_EQ(-1, OsMemGetMemScan(Capture));
            EXPECT_EQ(-1, OsMemGetMemoryUseMonitor(Capture));
            EXPECT_TRUE(g_out.empty());
        });
    }
    // Failed calls allocate nothing and leave the window open.
    InFreshProcess([] {
        EXPECT_EQ(nullptr, OsMemMalloc(0));
        EXPECT_EQ(nullptr, OSMemTypeMallocMon(8, 0, 0, 1, nullptr));
        StartMonitor();
        // A repeated init returns 0 and leaves monitoring running.
        EXPECT_EQ(0, OsMemInitMemMange());
        EXPECT_EQ(0, OsMemGetMemStatus(Capture));
    });
}

TEST(OsMemMonitor, NullFileOrZeroSizeGivesNull)
{
    InFreshProcess([] {
        StartMonitor();
        EXPECT_EQ(nullptr, OSMemTypeMallocMon(16, 0, 0, 1, nullptr));
        EXPECT_EQ(nullptr, OsMemMallocSetCharMon(16, 0, 0, 1, 1, nullptr));
        EXPECT_EQ(nullptr, OsMemMalloc(0));
        EXPECT_EQ(nullptr, OSMemCallocMon(0, 8, 0, 0, 1, "f.c"));
        EXPECT_EQ(nullptr, OSMemCallocMon(8, 0, 0, 0, 1, "f.c"));
        EXPECT_EQ(nullptr, OSMemCallocMon(-2, 8, 0, 0, 1, "f.c"));
        // The product is 2^32 + 65536, which wraps to 65536 in 32 bits. Without an overflow check
        // the caller would get a block far smaller than asked for.
        EXPECT_EQ(nullptr, OSMemCallocMon(65536, 65537, 0, 0, 1, "f.c"));
        EXPECT_EQ(-1, OsMemFree(nullptr));
        ASSERT_EQ(0, OsMemGetMemStatus(Capture));
        // A peak of 0 shows that the refused calls never took a record, not even for a moment.
        EXPECT_EQ(StatusText(0, 0, OS_MEM_MAX_REC_DEFAULT, 0), g_out[0]);
    });
}

// The sizes sit on and next to multiples of 16, 128 and 4096, where rounding and guard placement
// change. Writing the full size must leave the guards whole; a broken one would be logged at the
// free and counted by the scan at the end.
TEST(OsMemMonitor, BlocksAreAlignedAndFilledAsAsked)
{
    InFreshProcess([] {
        StartMonitor();
        const u32 sizes[] = {1, 3, 7, 15, 16, 17, 100, 127, 128, 4095, 4096, 4097, 70000};
        for (u32 size : sizes) {
            SCOPED_TRACE(size);
            auto *m = static_cast<unsigned char *>(OsMemMalloc(size));
            ASSERT_NE(nullptr, m);
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(m) % OS_MEM_ALIGN_PLAIN);
            memset(m, 0xff, size);
            OsMemFree(m);

            auto *s = static_cast<unsigned char *>(OsMemMallocSetCharMon(size, 0, 0, 0x3c, __LINE__, __FILE__));
            ASSERT_NE(nullptr, s);
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(s) % OS_MEM_ALIGN_PLAIN);
            for (u32 i = 0; i < size; ++i) {
                ASSERT_EQ(0x3c, s[i]) << i;
            }
            // Leaves the block dirty before it is freed, so memory used again by the calloc below
            // would show missing zeroing.
            memset(s, 0xff, size);
            OsMemFree(s);

            auto *c = static_cast<unsigned char *>(OSMemCallocMon(1, (i32)size, 0, 0, __LINE__, __FILE__));
            ASSERT_NE(nullptr, c);
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(c) % OS_MEM_ALIGN_PLAIN);
            for (u32 i = 0; i < size; ++i) {
                ASSERT_EQ(0, c[i]) << i;
            }
            OsMemFree(c);

            // Whatever alignment is asked for, including 3, which is no power of two, this case
            // expects at least OS_MEM_ALIGN_BLOCK.
            for (u32 asked : {1u, 16u, 4096u, 3u}) {
                void *a = OSMemAlignMon(asked, size, 0, 0, __LINE__, __FILE__);
                ASSERT_NE(nullptr, a);
                EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(a) % OS_MEM_ALIGN_BLOCK);
                memset(a, 0xff, size);
                OsMemFree(a);
            }
            void *t3 = OSMemTypeMallocMon(size, OS_MEM_TYPE_ALN, 0, __LINE__, __FILE__);
            ASSERT_NE(nullptr, t3);
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(t3) % OS_MEM_ALIGN_BLOCK);
            OSMemTypeFreeMon(t3, OS_MEM_TYPE_ALN, 0, __LINE__, __FILE__);
        }
        ASSERT_EQ(0, OsMemGetMemScan(Capture));
        EXPECT_EQ(0u, g_out.back().find(ScanTail(0)));
        g_out.clear();
        ASSERT_EQ(0, OsMemGetMemStatus(Capture));
        // Each block is freed before the next is allocated, so the peak is 1 after all these
        // calls.
        EXPECT_EQ(StatusText(0, 1, OS_MEM_MAX_REC_DEFAULT, 0), g_out[0]);
    });
}

TEST(OsMemMonitor, StatusCountsLiveBlocksAndRoundedBytes)
{
    InFreshProcess([] {
        StartMonitor();
        void *a = OsMemMalloc(100);                                         // 112
        void *b = OsMemMalloc(200);                                         // 208
        void *c = OSMemTypeMallocMon(100, OS_MEM_TYPE_ALN, 0, 1, "x.c");  // 128
        OsMemFree(b);
        ASSERT_EQ(0, OsMemGetMemStatus(Capture));
        ASSERT_EQ(1u, g_out.size());
        // Two blocks are left, 112 + 128 = 240 bytes; the freed 208 no longer count, but the peak
        // of 3 does.
        EXPECT_EQ(StatusText(2, 3, OS_MEM_MAX_REC_DEFAULT, 240), g_out[0]);
        OsMemFree(a);
        OsMemFree(c);
        // Monitoring is on here, so the -1 comes from the missing callback alone.
        EXPECT_EQ(-1, OsMemGetMemStatus(nullptr));
        EXPECT_EQ(-1, OsMemGetMemRec(0, 0, nullptr, nullptr));
        EXPECT_EQ(-1, OsMemGetMemScan(nullptr));
        EXPECT_EQ(-1, OsMemGetMemoryUseMonitor(nullptr));
    });
}

// Builds 50 records: 30 from alpha.c with lengths 1 to 30, then 20 from Beta.c with lengths 300
// down to 281. The falling lengths make the sorted order differ from the order of allocation.
TEST(OsMemMonitor, ListingPagesFiltersAndSorts)
{
    InFreshProcess([] {
        StartMonitor();
        int tid = 0;
        void *first = nullptr;
        // The first block comes from another thread, so its line must carry that thread's id and
        // not the id of the thread that asks for the listing.
        std::thread t([&] {
            tid = OsGetTId();
            first = OSMemTypeMallocMon(1, OS_MEM_TYPE_CACHE, 0, 10, "dir/sub/alpha.c");
        });
        t.join();
        ASSERT_NE(nullptr, first);
        u32 bytes = 16;
        for (u32 i = 1; i < 30; ++i) {
            ASSERT_NE(nullptr, OSMemTypeMallocMon(i + 1, OS_MEM_TYPE_PLAIN, 0, 10 + i, "dir/sub/alpha.c"));
            bytes += (i + 1 + 15) / 16 * 16;
        }
        for (u32 i = 0; i < 20; ++i) {
            ASSERT_NE(nullptr, OSMemTypeMallocMon(300 - i, OS_MEM_TYPE_SD, 0, 500 + i, "C:\\src\\Beta.c"));
            // Same rounding as the allocator: 300 gives (300 + 15) / 16 * 16 = 304.
            bytes += (300 - i + 15) / 16 * 16;
        }

        // Index order: the first record is the first block.
        ASSERT_EQ(0, OsMemGetMemRec(0, 9, nullptr, Capture));
        // A page holds 24 records, so 50 records give pages of 24, 24 and 2, followed by the
        // totals.
        ASSERT_EQ(4u, g_out.size());
        std::vector<std::string> p1 = PageLines(g_out[0]);
        ASSERT_EQ(24u, p1.size());
        EXPECT_EQ(24u, PageLines(g_out[1]).size());
        EXPECT_EQ(2u, PageLines(g_out[2]).size());
        std::string line0 = LinePrefix(0, 1, 10, "alpha.c", "Cache", "Good", tid);
        ASSERT_EQ(0u, p1[0].find(line0)) << p1[0];
        // What is left between the thread field and the two bytes of line end is the time,
        // expected to be digits only.
        std::string time = p1[0].substr(line0.size(), p1[0].size() - line0.size() - 2);
        EXPECT_FALSE(time.empty());
        EXPECT_EQ(std::string::npos, time.find_first_not_of("0123456789")) << time;
        EXPECT_EQ(0u, p1[1].find(LinePrefix(1, 2, 11, "alpha.c", "Dyn", "Good", OsGetTId()))) << p1[1];
        EXPECT_EQ("\r\nTotal malloc mem: 50\r\nThis User malloc mem : " + std::to_string(bytes) + " (Bytes)\r\n",
                  g_out[3]);

        // By requested length, ascending.
        g_out.clear();
        ASSERT_EQ(0, OsMemGetMemRec(0, 1, nullptr, Capture));
        std::vector<u32> lengths;
        // Stops before the last text, which holds the totals and no records.
        for (size_t i = 0; i + 1 < g_out.size(); ++i) {
            for (const std::string &l : PageLines(g_out[i])) {
                lengths.push_back((u32)strtoul(l.c_str() + 23, nullptr, 10));
            }
        }
        ASSERT_EQ(50u, lengths.size());
        for (size_t i = 1; i < lengths.size(); ++i) {
            EXPECT_LE(lengths[i - 1], lengths[i]);
        }
        EXPECT_EQ(300u, lengths.back());

        // By file name part, any case.
        struct Case {
            i32 mode;
            const char *filter;
            u32 records;
        } cases[] = {{1, "BETA", 20}, {1, "ha.C", 30}, {1, "", 50}, {1, nullptr, 50}, {0, "beta", 50}, {1, "gamma", 0}};
        // Mode 1 matches the filter as part of the file name without regard to case: "ha.C" finds
        // the 30 alpha.c records. A null or empty filter matches everything, and mode 0 ignores
        // the filter.
        for (const Case &c : cases) {
            SCOPED_TRACE(c.filter != nullptr ? c.filter : "(null)");
            g_out.clear();
            ASSERT_EQ(0, OsMemGetMemRec(c.mode, 0, c.filter, Capture));
            u32 n = 0;
            for (size_t i = 0; i + 1 < g_out.size(); ++i) {
                n += (u32)PageLines(g_out[i]).size();
            }
            EXPECT_EQ(c.records, n);
            EXPECT_EQ(0u, g_out.back().find("\r\nTotal malloc mem: " + std::to_string(c.records) + "\r\n"));
        }
        // An empty listing is one page with the header alone.
        g_out.clear();
        ASSERT_EQ(0, OsMemGetMemRec(1, 0, "gamma", Capture));
        ASSERT_EQ(2u, g_out.size());
        EXPECT_EQ(kHeader, g_out[0]);

        g_out.clear();
        // Mode 2 gives no page at all, just zero totals, unlike a filter without a match, which
        // still gives the header page.
        ASSERT_EQ(0, OsMemGetMemRec(2, 0, nullptr, Capture));
        ASSERT_EQ(1u, g_out.size());
        EXPECT_EQ("\r\nTotal malloc mem: 0\r\nThis User malloc mem : 0 (Bytes)\r\n", g_out[0]);
    });
}

TEST(OsMemMonitor, FreeInAnyOrderKeepsTheTableConsistent)
{
    InFreshProcess([] {
        StartMonitor();
        std::vector<void *> blocks;
        for (int i = 0; i < 9; ++i) {
            blocks.push_back(OsMemMalloc(10 + i));
        }
        // Frees from the middle, the start and the end of the table, the places where removing a
        // record could upset its neighbours.
        for (int i : {4, 0, 8, 2}) {
            EXPECT_EQ(0, OsMemFree(blocks[i]));
            blocks[i] = nullptr;
        }
        ASSERT_EQ(0, OsMemGetMemRec(0, 9, nullptr, Capture));
        std::vector<std::string> lines = PageLines(g_out[0]);
        ASSERT_EQ(5u, lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            // Positions must run 0 to 4 without gaps after the four frees. strtoul stops at the
            // space behind the number.
            EXPECT_EQ(i, strtoul(lines[i].c_str(), nullptr, 10));
        }
        for (void *p : blocks) {
            if (p != nullptr) {
                EXPECT_EQ(0, OsMemFree(p));
            }
        }
        // The empty scan shows that the later frees found their records too; a lost one would have
        // been logged as "Nofound".
        g_out.clear();
        ASSERT_EQ(0, OsMemGetMemScan(Capture));
        EXPECT_EQ(0u, g_out.back().find(ScanTail(0)));
    });
}

// Each thread holds at most 41 blocks, so at most 164 are live and the record limit can't be the
// cause of a null result.
TEST(OsMemMonitor, ThreadsAllocateAndFreeTogether)
{
    InFreshProcess([] {
        StartMonitor();
        std::vector<std::thread> threads;
        std::atomic<int> failures{0};
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&failures, t] {
                std::vector<unsigned char *> held;
                for (int i = 0; i < 1500; ++i) {
                    u32 size = (u32)(1 + (i * 7 + t) % 300);
                    auto *p = static_cast<unsigned char *>(OsMemMalloc(size));
                    if (p == nullptr) {
                        failures++;
                        continue;
                    }
                    memset(p, t, size);
                    held.push_back(p);
                    if (held.size() > 40) {
                        // The free and the erase use the same index, as held changes size only in
                        // the erase; the freed pointer is the one that leaves the list.
                        OsMemFree(held[(size_t)i % held.size()]);
                        held.erase(held.begin() + (long)((size_t)i % held.size()));
                    }
                }
                for (unsigned char *p : held) {
                    OsMemFree(p);
                }
            });
        }
        for (std::thread &th : threads) {
            th.join();
        }
        EXPECT_EQ(0, failures.load());
        ASSERT_EQ(0, OsMemGetMemScan(Capture));
        EXPECT_EQ(0u, g_out.back().find(ScanTail(0)));
        g_out.clear();
        ASSERT_EQ(0, OsMemGetMemStatus(Capture));
        // Only the first line is compared, since the peak depends on how the threads happened to
        // overlap.
        EXPECT_EQ(0u, g_out[0].find("Current mem record cnt: 0\n\r"));
    });
}

TEST(OsMemMonitor, FixedBlocksComeFromTheSpecialLibrary)
{
    InFreshProcess([] {
        StartMonitor();
        auto *p = static_cast<unsigned char *>(OSMemTypeMallocMon(100, OS_MEM_TYPE_FIXED, 0, 5, "fixed.c"));
        ASSERT_NE(nullptr, p) << "libnuvi_bsp_mmz.so beside libnuvi_os_mem.so";
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % OS_MEM_ALIGN_PLAIN);
        memset(p, 0x42, 100);
        ASSERT_EQ(0, OsMemGetMemRec(0, 0, nullptr, Capture));
        std::vector<std::string> lines = PageLines(g_out[0]);
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(0u, lines[0].find(LinePrefix(0, 100, 5, "fixed.c", "Fixed", "Good", OsGetTId())));
        // Without the return flag the record goes but the memory stays.
        EXPECT_EQ(0, OSMemTypeFreeMon(p, OS_MEM_TYPE_FIXED, 0, 6, "fixed.c"));
        // Reading and writing after the free is valid only because the memory was not given back.
        // The block q below is freed with the flag and must not be touched afterwards.
        EXPECT_EQ(0x42, p[99]);
        p[0] = 1;

        void *q = OSMemTypeMallocMon(100, OS_MEM_TYPE_FIXED, 0, 7, "fixed.c");
        ASSERT_NE(nullptr, q);
        EXPECT_EQ(0, OSMemTypeFreeMon(q, OS_MEM_TYPE_FIXED, OS_MEM_FIXED_FREE_FLAG, 8, "fixed.c"));
        g_out.clear();
        ASSERT_EQ(0, OsMemGetMemScan(Capture));
        EXPECT_EQ(0u, g_out.back().find(ScanTail(0)));
    });
}

TEST(OsMemMonitor, DumpFileListsBadBlocksFirstAndTheErrors)
{
    nuvi::testing::TempDir root;
    InFreshProcess([&] {
        umask(0);
        setenv("NUVI_DATA_ROOT", root.path().c_str(), 1);
        StartMonitor();
        void *good = OSMemTypeMallocMon(64, 0, 0, 1, "good.c");
        auto *down = static_cast<unsigned char *>(OSMemTypeMallocMon(60, 0, 0, 2, "down.c"));
        auto *lost = static_cast<unsigned char *>(OSMemTypeMallocMon(64, 0, 0, 3, "lost.c"));
        ASSERT_TRUE(good != nullptr && down != nullptr && lost != nullptr);
        // 60 is rounded to 64, so this is the first padding byte. The damage is seen only as long
        // as the guard byte there is not 0.
        down[60] = 0;
        memset(lost - 8, 0xff, 4);  // the record number in front of the block
        alignas(16) static unsigned char buf[32];
        OSMemTypeFreeMon(buf + 16, 0, 0, 4, "stray.c");

        std::string dir = root.path() + "/nuvi_memory/mem_record";
        std::string path = dir + "/mem_record_" + ProcessName() + "_" + std::to_string(getpid()) + ".txt";
        // The first dump creates the folders and the file; the second must replace the filler
        // written in between.
        ASSERT_EQ(0, OsMemGetMemoryUseMonitor(Capture));
        ASSERT_TRUE(nuvi::testing::FileExists(path));
        nuvi::testing::WriteFile(path, std::string(100000, 'x'));  // replaced, not appended to
        g_out.clear();
        ASSERT_EQ(0, OsMemGetMemoryUseMonitor(Capture));
        ASSERT_EQ(1u, g_out.size());
        EXPECT_EQ("Save to " + path, g_out[0]);
        struct stat st;
        for (const std::string &d : {root.path() + "/nuvi_memory", dir}) {
            ASSERT_EQ(0, stat(d.c_str(), &st));
            EXPECT_EQ(0740u, st.st_mode & 0777);
        }

        std::string dump = nuvi::testing::ReadFile(path);
        // One 'x' left over would mean that the file was not cut to zero length. This works
        // because the file names used in this case contain no 'x'.
        EXPECT_EQ(std::string::npos, dump.find('x'));
        ASSERT_EQ(0u, dump.find(std::string("\r\n-------MemInfo 3----\r\n") + kHeader)) << dump;
        size_t atDown = dump.find("down.c");
        size_t atLost = dump.find("lost.c");
        size_t atGood = dump.find("good.c");
        size_t atErr = dump.find(std::string("\r\n-------ErrMem 1----\r\n") + kHeader);
        ASSERT_NE(std::string::npos, atDown);
        ASSERT_NE(std::string::npos, atLost);
        ASSERT_NE(std::string::npos, atGood);
        ASSERT_NE(std::string::npos, atErr);
        // Both damaged blocks must come before the good one; their order between themselves is
        // left open.
        EXPECT_LT(atDown, atGood);
        EXPECT_LT(atLost, atGood);
        EXPECT_LT(atGood, atErr);
        // The status starts 39 characters after the file name's start (31 + 1 + 3 + 4), so 80
        // characters hold it without reaching the status of the next line.
        EXPECT_TRUE(Contains(dump.substr(atDown, 80), " Down "));
        EXPECT_TRUE(Contains(dump.substr(atLost, 80), " InvaidMem "));
        EXPECT_TRUE(Contains(dump.substr(atErr), LinePrefix(0, 0, 4, "stray.c", "Dyn", "Nofound", OsGetTId())));
    });
}

TEST(OsMemMonitor, DumpFailsWhenTheFolderCannotBeMade)
{
    nuvi::testing::TempDir root;
    std::string notDir = root.file("plain-file");
    nuvi::testing::WriteFile(notDir, "x");
    InFreshProcess([&] {
        setenv("NUVI_DATA_ROOT", notDir.c_str(), 1);
        StartMonitor();
        // No folder can be made below a plain file. The result is 1, distinct from the -1 given
        // for a null callback or when monitoring is off, and no path is reported.
        EXPECT_EQ(1, OsMemGetMemoryUseMonitor(Capture));
        EXPECT_TRUE(g_out.empty());
    });
}

}  // namespace

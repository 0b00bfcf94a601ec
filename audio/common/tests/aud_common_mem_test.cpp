// Audio allocation wrappers and the memory monitor reports. The OS layer
// switches monitoring on only before the process's first allocation, so
// every case runs in a fresh forked child; the parent never allocates
// through the OS allocator.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "aud_common.h"
#include "nuvi_testing.h"

namespace {

// Result of a report wrapper while monitoring is off. The OS call signals this as -1 (see the
// OsMemGetMemStatus check below); seen through the wrappers' unsigned result, it is 0xFFFFFFFF.
const u32 kMonitorOff = 0xFFFFFFFFu;

// Text of the reports, one entry per output call. It sits at file level because the report
// callback gets no context pointer.
std::vector<std::string> g_out;

void Capture(const char *text, u32 length)
{
    // The text is taken by its length, so no terminator is relied on.
    g_out.emplace_back(text, length);
}

// Searches run on the joined text because one record may reach Capture in several pieces.
std::string Joined()
{
    std::string all;
    for (const std::string &s : g_out) {
        all += s;
    }
    return all;
}

void InFreshProcess(const std::function<void()> &fn)
{
    nuvi::testing::TempDir root;
    nuvi::testing::ExpectChildPasses([&] {
        // Set inside the child, so the parent's environment stays as it was. The directory is made
        // outside and outlives the child's run.
        setenv("NUVI_DATA_ROOT", root.path().c_str(), 1);
        g_out.clear();
        fn();
    });
}

bool Aligned(const void *p, uintptr_t to)
{
    return reinterpret_cast<uintptr_t>(p) % to == 0;
}

TEST(AudioMemMonitorTest, FirstAudioAllocationOpensTheMonitorAndRecordsTheCaller)
{
    InFreshProcess([] {
        void *probe = AudioMemMalloc(100, "src/probe_site.c", 42);
        void *media = AudioMediaMemMalloc(60, "media_site.c", 7);
        ASSERT_NE(nullptr, probe);
        ASSERT_NE(nullptr, media);

        // The filter is only part of a file name. The record of media_site.c must then be left
        // out, which the fourth find checks.
        ASSERT_EQ(0u, AudioMemGetMemRec("probe_site", Capture));
        std::string selected = Joined();
        EXPECT_NE(std::string::npos, selected.find("probe_site.c")) << selected;
        // The spaces on both sides keep the number from matching inside a longer one, such as
        // 1001.
        EXPECT_NE(std::string::npos, selected.find(" 100 ")) << selected;
        EXPECT_NE(std::string::npos, selected.find(" 42 ")) << selected;
        EXPECT_EQ(std::string::npos, selected.find("media_site.c")) << selected;

        g_out.clear();
        // A null filter selects the records of both call sites.
        ASSERT_EQ(0u, AudioMemGetMemRec(nullptr, Capture));
        std::string all = Joined();
        EXPECT_NE(std::string::npos, all.find("probe_site.c")) << all;
        EXPECT_NE(std::string::npos, all.find("media_site.c")) << all;

        for (auto report : {AudioMemGetMemStatus, AudioMemGetMemScan, AudioMemGetMemoryUseMonitor}) {
            g_out.clear();
            EXPECT_EQ(0u, report(Capture));
            EXPECT_FALSE(g_out.empty());
        }

        AudioMemFree(probe, "src/probe_site.c", 43);
        AudioMediaMemFree(media, "media_site.c", 8);
        g_out.clear();
        // Freeing must remove the records, although each free names another line than its
        // allocation (43 against 42, 8 against 7).
        ASSERT_EQ(0u, AudioMemGetMemRec(nullptr, Capture));
        EXPECT_EQ(std::string::npos, Joined().find("probe_site.c"));
        EXPECT_EQ(std::string::npos, Joined().find("media_site.c"));
    });
}

TEST(AudioMemMonitorTest, AReportOpensTheMonitorToo)
{
    InFreshProcess([] {
        // Nothing has been allocated yet, so the report call itself has to switch monitoring on;
        // otherwise it would give kMonitorOff and no text.
        EXPECT_EQ(0u, AudioMemGetMemStatus(Capture));
        EXPECT_FALSE(g_out.empty());
    });
}

TEST(AudioMemMonitorTest, ReportsWithoutOutputGiveOne)
{
    InFreshProcess([] {
        EXPECT_EQ(AUD_MEM_REPORT_NO_OUTPUT, AudioMemGetMemRec(nullptr, nullptr));
        EXPECT_EQ(AUD_MEM_REPORT_NO_OUTPUT, AudioMemGetMemRec("x", nullptr));
        EXPECT_EQ(AUD_MEM_REPORT_NO_OUTPUT, AudioMemGetMemStatus(nullptr));
        EXPECT_EQ(AUD_MEM_REPORT_NO_OUTPUT, AudioMemGetMemScan(nullptr));
        EXPECT_EQ(AUD_MEM_REPORT_NO_OUTPUT, AudioMemGetMemoryUseMonitor(nullptr));
    });
}

// Monitoring stays off when another user of the OS allocator came first.
TEST(AudioMemMonitorTest, EarlierAllocationLeavesTheMonitorOff)
{
    InFreshProcess([] {
        // Goes straight to the OS allocator, past the audio wrappers, so the process's first
        // allocation happens with monitoring still off.
        void *early = OsMemMalloc(64);
        ASSERT_NE(nullptr, early);
        void *block = AudioMemMalloc(32, "late.c", 1);
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(kMonitorOff, AudioMemGetMemRec(nullptr, Capture));
        EXPECT_EQ(kMonitorOff, AudioMemGetMemStatus(Capture));
        EXPECT_EQ(kMonitorOff, AudioMemGetMemScan(Capture));
        EXPECT_EQ(kMonitorOff, AudioMemGetMemoryUseMonitor(Capture));
        EXPECT_TRUE(g_out.empty());
        AudioMemFree(block, "late.c", 2);
        OsMemFree(early);
    });
}

TEST(AudioMemMonitorTest, SystemWrappersDoNotOpenTheMonitor)
{
    InFreshProcess([] {
        void *p = AudioSysMalloc(64);
        ASSERT_NE(nullptr, p);
        AudioSysFree(p);
        // Asks the OS layer directly: AudioMemGetMemStatus would open the monitor itself and hide
        // what AudioSysMalloc did.
        EXPECT_EQ(-1, OsMemGetMemStatus(Capture));
        EXPECT_TRUE(g_out.empty());
    });
}

TEST(AudioMemBlockTest, SizesAlignmentAndZeroFill)
{
    // Unmonitored (another user allocated first): the asked alignment holds.
    InFreshProcess([] {
        // One allocation is enough to fix monitoring as off for the rest of this child, even
        // though the block is freed at once.
        OsMemFree(OsMemMalloc(8));
        EXPECT_EQ(nullptr, AudioSysMalloc(0));
        EXPECT_EQ(nullptr, AudioMemMalloc(0, "z.c", 1));
        EXPECT_EQ(nullptr, AudioMemAlign(64, 0, "z.c", 1));
        EXPECT_EQ(nullptr, AudioMemCalloc(0, "z.c", 1));
        EXPECT_EQ(nullptr, AudioMediaMemMalloc(0, "z.c", 1));
        AudioSysFree(nullptr);
        AudioMemFree(nullptr, "z.c", 1);
        AudioMediaMemFree(nullptr, "z.c", 1);

        struct Case {
            u32 alignment;
            uintptr_t expected;
        };
        // 256 and 4096 are kept as asked. 100, which is no power of two, and 0 both fall back to
        // AUD_MEM_ALIGN.
        const Case cases[] = {{256, 256}, {4096, 4096}, {100, AUD_MEM_ALIGN}, {0, AUD_MEM_ALIGN}};
        for (const Case &c : cases) {
            void *p = AudioMemAlign(c.alignment, 40, "a.c", 1);
            ASSERT_NE(nullptr, p);
            EXPECT_TRUE(Aligned(p, c.expected)) << c.alignment;
            AudioMemFree(p, "a.c", 2);
        }
        void *sys = AudioSysMalloc(10);
        void *plain = AudioMemMalloc(10, "a.c", 3);
        void *media = AudioMediaMemMalloc(10, "a.c", 4);
        EXPECT_TRUE(Aligned(sys, AUD_MEM_ALIGN));
        EXPECT_TRUE(Aligned(plain, AUD_MEM_ALIGN));
        EXPECT_TRUE(Aligned(media, AUD_MEM_ALIGN));
        AudioSysFree(sys);
        AudioMemFree(plain, "a.c", 5);
        AudioMediaMemFree(media, "a.c", 6);
    });
    // Monitored: zeroed and aligned blocks as well.
    InFreshProcess([] {
        // The first AudioMemCalloc is this child's first allocation and so opens the monitor. 127
        // and 128 sit on either side of a power of two.
        for (u32 size : {1u, 127u, 128u, 3000u}) {
            u8 *p = static_cast<u8 *>(AudioMemCalloc(size, "c.c", 1));
            ASSERT_NE(nullptr, p);
            EXPECT_TRUE(Aligned(p, AUD_MEM_ALIGN));
            EXPECT_EQ(std::vector<u8>(size, 0), std::vector<u8>(p, p + size));
            AudioMemFree(p, "c.c", 2);
        }
        // Success here shows that monitoring was on, so the loop did test monitored blocks.
        EXPECT_EQ(0u, AudioMemGetMemStatus(Capture));
    });
}

}  // namespace

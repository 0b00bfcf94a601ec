/*
 * The video link binding against the stand-in library: one load from the
 * engine's own library folder, one resolution per name, library types
 * crossing the boundary both ways, missing names and a library that does
 * not load. The OS loader is observed here: the two loader entries below
 * stand in front of the os library's and forward to the dynamic loader.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "jvqv_base.h"
#include "nuvi_video_data_container.h"
#include "os_dlibrary.h"
#include "os_vid_vlink_bind.h"
#include "vlink_standin.h"

namespace {

// Needed because the racing test enters the loader functions below from eight threads at once.
std::mutex g_seenLock;
std::vector<std::string> g_opened;    // guarded by g_seenLock
std::vector<std::string> g_resolved;  // guarded by g_seenLock
// Atomic because OsDLibraryOpen reads it after giving up the lock.
std::atomic<bool> g_refuseOpen{false};

// Takes the lock itself. A caller passes the list without holding g_seenLock, since locking this
// mutex twice in one thread would hang.
size_t CountOf(const std::vector<std::string> &seen, const std::string &name)
{
    std::lock_guard<std::mutex> hold(g_seenLock);
    size_t n = 0;
    for (const std::string &s : seen) {
        n += s == name ? 1 : 0;
    }
    return n;
}

// Returns a copy, so the caller can look through it after the lock is released.
std::vector<std::string> Opened()
{
    std::lock_guard<std::mutex> hold(g_seenLock);
    return g_opened;
}

}  // namespace

// The attempt is recorded before it is refused or made, so the list counts attempts and not
// successful loads. The retry test depends on that. C linkage keeps the symbol name equal to the
// one this entry stands in front of.
extern "C" NUVI_API void *OsDLibraryOpen(const char *path)
{
    {
        std::lock_guard<std::mutex> hold(g_seenLock);
        g_opened.push_back(path != nullptr ? path : "");
    }
    return g_refuseOpen.load() || path == nullptr ? nullptr : dlopen(path, RTLD_LAZY);
}

extern "C" NUVI_API void *OsDLibrarySym(void *handle, const char *name)
{
    {
        std::lock_guard<std::mutex> hold(g_seenLock);
        // Lookups that find nothing are recorded too, which lets a test show that a missing name
        // is asked for only once.
        g_resolved.push_back(name != nullptr ? name : "");
    }
    return handle == nullptr || name == nullptr ? nullptr : dlsym(handle, name);
}

namespace {

class VlinkBindTest : public ::testing::Test {
protected:
    void SetUp() override { VlinkStandinReset(); }
};

// The engine's folder: where the stand-in is built, beside the engine.
std::string StandinPath()
{
    char folder[PATH_MAX];
    EXPECT_EQ(OsDLibraryFolderOf(reinterpret_cast<const void *>(&VlinkStandinReset), folder, sizeof(folder)), 0);
    return std::string(folder) + "/libnuvi_video_vlink.so";
}

TEST_F(VlinkBindTest, LoadsOnceByAbsolutePathBesideTheEngine)
{
    EXPECT_EQ(Call<&NuviVideoInitTermType>(3), 0);
    EXPECT_EQ(Call<&NuviVideoSetSrEnableInAdapt>(true), 0);
    EXPECT_EQ(Call<&NuviVideoInitTermType>(3), 0);
    std::vector<std::string> opened = Opened();
    // Three calls to two different functions share one load. An earlier test may already have
    // caused it; the count is 1 either way.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], StandinPath());
    EXPECT_EQ(opened[0][0], '/');
    EXPECT_NE(GetSoHandle(), nullptr);
    // Asking for the handle must not open the library again.
    EXPECT_EQ(Opened().size(), 1u);
}

TEST_F(VlinkBindTest, ThousandCallsResolveTheNameOnceAndForwardEachCall)
{
    for (u32 i = 0; i < 1000; i++) {
        ASSERT_EQ(Call<&NuviVideoHideMouse>(i), 0);
    }
    // One lookup for a thousand calls: the binding keeps the resolved address, while each call is
    // still forwarded.
    EXPECT_EQ(CountOf(g_resolved, "NuviVideoHideMouse"), 1u);
    std::vector<VlinkStandinCall> calls = VlinkStandinCallsOf("NuviVideoHideMouse");
    ASSERT_EQ(calls.size(), 1000u);
    EXPECT_EQ(calls[999].args, std::vector<u64>{999});
}

TEST_F(VlinkBindTest, ResultsComeBackUnchanged)
{
    // A marker value: the failing call must leave the output argument untouched.
    u32 chn = 77;
    EXPECT_EQ(Call<&NuviVideoFindFreeVoChnId>(0, &chn), 1);  // the library's one stub that fails
    EXPECT_EQ(chn, 77u);
    VlinkStandinFail("NuviVideoMouseStart", 7);
    EXPECT_EQ(Call<&NuviVideoMouseStart>(2), 7);
    // A negative result has to survive the crossing as well. Level 5 is refused with -1 and level
    // 4 is accepted.
    EXPECT_EQ(Call<&NuviVideoSetTraceLevel>(5), -1);
    EXPECT_EQ(Call<&NuviVideoSetTraceLevel>(4), 0);
}

TEST_F(VlinkBindTest, NameTheLibraryLacksAnswersOneAndIsLookedUpOnce)
{
    tagNuviVideoAppPositionParam pos = {{1, 2}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(Call<&NuviVideoVlinkSetAppPositionParam>(5, pos), 1);
    }
    EXPECT_EQ(Call<&NuviVideoReleaseVirtualInFrame>(nullptr), 1u);
    EXPECT_EQ(Call<&NuviVideoInitAndroidObjects>(1, 2), 1);
    // The miss is remembered: three calls, one lookup. A binding that stored only successful
    // lookups would ask the loader three times.
    EXPECT_EQ(CountOf(g_resolved, "NuviVideoVlinkSetAppPositionParam"), 1u);
    EXPECT_TRUE(VlinkStandinCalls().empty());
}

// Library types and references cross in both directions.
TEST_F(VlinkBindTest, LibraryTypesAndReferencesCross)
{
    std::vector<NuviVideoDefreezeStrategy> strategies(2);
    strategies[0].strategy = 2;
    strategies[0].flag = 1;
    strategies[1].strategy = 3;
    EXPECT_EQ(Call<&NuviVideoVlinkFreezeLastFrame>(12, true, strategies), 0);
    std::vector<VlinkStandinCall> freeze = VlinkStandinCallsOf("NuviVideoVlinkFreezeLastFrame");
    ASSERT_EQ(freeze.size(), 1u);
    EXPECT_EQ(freeze[0].args, (std::vector<u64>{12, 1, 2}));
    // Two strategies of 8 bytes each. Comparing the raw bytes shows that both sides agree on the
    // layout of the entry.
    ASSERT_EQ(freeze[0].bytes.size(), 16u);
    EXPECT_EQ(std::memcmp(freeze[0].bytes.data(), strategies.data(), 16), 0);

    // An empty function object must still be seen as empty on the library's side, which answers 1
    // for it.
    std::function<int(NuviVideoDisplayWinInfo &)> none;
    std::function<int(NuviVideoDisplayWinInfo &)> some = [](NuviVideoDisplayWinInfo &) { return 0; };
    EXPECT_EQ(Call<&NuviVideoSetWinReportCb>(none), 1);
    EXPECT_EQ(Call<&NuviVideoSetWinReportCb>(some), 0);

    unsigned int handle = 0;
    EXPECT_EQ(Call<&NuviVideoVlinkGetQueHandle>(9, handle), 0);
    std::vector<VlinkStandinCall> que = VlinkStandinCallsOf("NuviVideoVlinkGetQueHandle");
    ASSERT_EQ(que.size(), 1u);
    // The address the library saw is that of the local variable, so the binding passed the
    // reference through and made no temporary copy.
    EXPECT_EQ(que[0].args[1], static_cast<u64>(reinterpret_cast<uintptr_t>(&handle)));  // by reference

    std::string text;
    EXPECT_EQ(Call<&NuviVideoPrintOverlayCacheInfo>(text), 0);

    // A container the library hands out is the engine's to write, under its lock.
    auto *container = reinterpret_cast<DataContainer *>(Call<&NuviVideoGetDataContainer>("Node[3]PresentParam"));
    ASSERT_NE(container, nullptr);
    // The same name gives the same container, so writer and reader meet in one object.
    EXPECT_EQ(reinterpret_cast<DataContainer *>(Call<&NuviVideoGetDataContainer>("Node[3]PresentParam")), container);
    container->Access([](DataContainer::Map &map) { map["imgNo"] = JvqvAny(12u); });
    unsigned int imgNo = 0;
    EXPECT_EQ(container->GetDataByString<unsigned int>("imgNo", imgNo), 0);
    EXPECT_EQ(imgNo, 12u);
    unsigned long wide = 0;
    // The stored value is an unsigned int and must be read back as exactly that type. Reading it
    // as unsigned long answers 1 instead of widening the value.
    EXPECT_EQ(container->GetDataByString<unsigned long>("imgNo", wide), 1);
}

TEST_F(VlinkBindTest, NodeTablesAreKeyedByLinkType)
{
    tagNuviVideoCreateNodeFun *create = nullptr;
    int count = 0;
    ASSERT_EQ(Call<&NuviVideoGetCreateNodeFuncMap>(&create, &count), 0);
    ASSERT_EQ(count, 7);
    std::vector<u32> types;
    for (int i = 0; i < count; i++) {
        types.push_back(create[i].nodeType);
    }
    // The position in the table is not the type: entry 0 serves type 10 and entry 2 serves type 0.
    // Users have to search by nodeType, not index with it.
    EXPECT_EQ(types, (std::vector<u32>{10, 29, 0, 3, 2, 7, 13}));
    EXPECT_EQ(Call<&NuviVideoGetCreateNodeFuncMap>(nullptr, &count), 1);

    tagNuviVideoBindNodeFun *bind = nullptr;
    ASSERT_EQ(Call<&NuviVideoGetBindNodeFuncMap>(&bind, &count), 0);
    ASSERT_EQ(count, 10);
    // A bind entry is chosen by the pair of types. Entry 6 serves a child of type 10 under a
    // parent of type 7, and its function takes two node numbers, not types.
    EXPECT_EQ(bind[6].childType, 10u);
    EXPECT_EQ(bind[6].parentType, 7u);
    EXPECT_EQ(bind[6].func(118, 105), 0);
    EXPECT_EQ(VlinkStandinBinds(), (std::set<std::pair<u32, u32>>{{118, 105}}));
    tagNuviVideoUnBindNodeFun *unbind = nullptr;
    ASSERT_EQ(Call<&NuviVideoGetUnBindNodeFuncMap>(&unbind, &count), 0);
    VlinkStandinFail("Unbind");
    EXPECT_EQ(unbind[6].func(118, 105), 1);
    // A failed unbind must leave the link in place, so that the repeated call below still has
    // something to remove.
    EXPECT_EQ(VlinkStandinBinds().size(), 1u);
    VlinkStandinUnfail("Unbind");
    EXPECT_EQ(unbind[6].func(118, 105), 0);
    EXPECT_TRUE(VlinkStandinBinds().empty());

    tagNuviVideoSnapshotNodeFun *snap = nullptr;
    EXPECT_EQ(Call<&NuviVideoGetSnapshotFuncMap>(&snap, &count), 0);
    // An empty table is a success. The count still held the size of the unbind table, so 0 shows
    // that the call wrote it.
    EXPECT_EQ(count, 0);
}

TEST_F(VlinkBindTest, RacingFirstCallsAllReachTheLibrary)
{
    std::atomic<int> go{0};
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; t++) {
        // The thread number is captured by value because the loop changes it while the threads
        // run.
        threads.emplace_back([&, t] {
            go.fetch_add(1);
            // Spins until all eight threads have arrived, so that their first calls to this name,
            // which no other test here uses, overlap as closely as possible.
            while (go.load() < 8) {
            }
            if (Call<&NuviVideoMouseStop>(static_cast<unsigned>(t)) != 0) {
                failures.fetch_add(1);
            }
        });
    }
    for (std::thread &th : threads) {
        th.join();
    }
    EXPECT_EQ(failures.load(), 0);
    // No thread may get the answer 1 or lose its call because another one is still resolving the
    // name.
    EXPECT_EQ(VlinkStandinCallsOf("NuviVideoMouseStop").size(), 8u);
}

// In a fresh process: a library that does not load is not tried again
// within a second, every bound call answering 1; after that the next call
// loads it.
TEST(VlinkBindDeathTest, FailedLoadIsTriedAgainAtMostOnceASecond)
{
    // This style runs the test program anew for the child, so the library is not loaded there yet.
    // A plain fork could inherit a library that earlier tests had loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The checks are gathered in one flag because the child reports back through its exit code.
    // Loading is refused for at most 900 ms, inside the one-second pause, so up to 2000 bound
    // calls may leave only one attempt. The second attempt must then come at 1000 ms or later.
    EXPECT_EXIT(
        {
            g_refuseOpen.store(true);
            const u32 start = JVQV_CLK_getltime();
            bool ok = true;
            for (int i = 0; i < 1000 && JVQV_CLK_getltime() - start < 900; ++i) {
                // Two different functions are called, which shows that the pause applies to the
                // library as a whole and not to each name.
                ok = ok && Call<&NuviVideoInitTermType>(3) == 1 && Call<&NuviVideoMouseStart>(1) == 1;
            }
            ok = ok && GetSoHandle() == nullptr && Opened().size() == 1 && VlinkStandinCalls().empty();
            g_refuseOpen.store(false);
            // The retry is an event of the run time: wait for it, bounded.
            while (ok && GetSoHandle() == nullptr && JVQV_CLK_getltime() - start < 5000) {
                // Each look at the handle may trigger the retry itself. The short sleep avoids a
                // busy loop, and the 5000 ms limit ends the wait if the library never loads.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            ok = ok && GetSoHandle() != nullptr && Opened().size() == 2 && JVQV_CLK_getltime() - start >= 1000 &&
                 Call<&NuviVideoInitTermType>(3) == 0 && VlinkStandinCalls().size() == 1;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

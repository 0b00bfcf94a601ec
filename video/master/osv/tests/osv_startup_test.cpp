/*
 * Start-up of the video OS layer against the stand-in video link: the CPU
 * information, the terminal type, the callback registry and the frame
 * relays. Start-up state lives for the process, so one test walks it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "os_vid_api.h"
#include "os_vid_debug.h"
#include "os_vid_overlay.h"
#include "vlink_standin.h"

namespace {

// The engine's output function answers 1 when it took the picture, 0 when
// it refused it.
u32 g_outputCalls = 0;
// Counts the call before answering, so a test can tell a picture that was refused from one that
// never reached the output function.
u32 OutputFrame(u32, u32, u32, void *)
{
    g_outputCalls++;
    return 1;
}
u32 RefuseFrame(u32, u32, u32, void *)
{
    g_outputCalls++;
    return 0;
}
// Only its address matters: the registry test stores and compares it but never calls it.
u32 OtherFn(u32, u32, u32, void *) { return 0; }

TEST(OsvStartUp, InitHandsTheLinkItsTermTypeOnceAndWipesEarlierCallbacks)
{
    // The link's call records are shared by the whole process. The exact counts further down (1, 9
    // and 3) need them to start empty.
    VlinkStandinReset();
    // Before the CPU information is stored, nothing starts.
    EXPECT_EQ(OS_InitVideoPort(1, 11, 0), 1u);
    // Holds only while nothing in this process has started the layer yet, so this test has to run
    // before the others that call OS_VideoInit.
    EXPECT_EQ(OsvCheckInitStatus(), 0u);

    // Registered here only so that the start-up below has an entry to wipe.
    ASSERT_EQ(OS_SetEncProcessBuffer(reinterpret_cast<void *>(&OutputFrame)), 0u);

    // The second field is the terminal type. With 14 the start-up still answers 0 and ends with
    // status 1, but the stored type stays 0 and the link is told nothing. The type therefore
    // remains open for the next start-up to set.
    OsvCpuInfoIn refused = {1, 14, 1, 4, 4, 5};
    EXPECT_EQ(OS_VideoInit(&refused), 0u);
    EXPECT_EQ(OsvGetTermType(), 0u);
    EXPECT_TRUE(VlinkStandinCallsOf("NuviVideoInitTermType").empty());
    EXPECT_EQ(OsGetEncProcessBuffer(), nullptr);  // registered before start-up: wiped
    EXPECT_EQ(OsvCheckInitStatus(), 1u);

    OsvCpuInfoIn rec = {1, 11, 1, 4, 4, 5};
    EXPECT_EQ(OS_VideoInit(&rec), 0u);
    std::vector<VlinkStandinCall> term = VlinkStandinCallsOf("NuviVideoInitTermType");
    ASSERT_EQ(term.size(), 1u);
    // The link does not get the raw value: terminal type 11 is mapped to 3, and OsvGetTermType
    // answers the mapped value too.
    EXPECT_EQ(term[0].args, std::vector<u64>{3});
    EXPECT_EQ(OsvGetTermType(), 3u);
    EXPECT_EQ(OsvCheckInitStatus(), 1u);

    OsvCpuInfoIn again = {1, 12, 1, 4, 4, 5};
    EXPECT_EQ(OS_VideoInit(&again), 0u);
    EXPECT_EQ(OsvGetTermType(), 3u);  // already set: the first value stays
    EXPECT_EQ(VlinkStandinCallsOf("NuviVideoInitTermType").size(), 1u);

    // The CPU information is stored by now, so this 1 has another cause than the one at the top of
    // the test. The refused call also starts nothing, or the link start count of 3 below would be
    // higher.
    EXPECT_EQ(OS_InitVideoPort(0, 11, 0), 1u);

    // The CPU record follows the latest start-up while the mapped type keeps the first: termType
    // reads 12 here although OsvGetTermType still answers 3. The two must not be taken for one
    // value.
    OsvCpuInfo info = NuviVideoGetCpuInfo();
    EXPECT_EQ(info.valid, 1u);
    EXPECT_EQ(info.termType, 12u);
    EXPECT_EQ(info.masterFlag, 1u);
    EXPECT_EQ(info.masterCpuId, 4u);
    EXPECT_EQ(info.slaveCpuId, 5u);
    EXPECT_EQ(info.cpuId, 4u);

    // Each start-up registers the three trace outputs, starts the link and
    // registers the overlay receiver.
    std::vector<VlinkStandinCall> traces = VlinkStandinCallsOf("NuviVideoRegisterTraceCallBack");
    // Three OS_VideoInit calls with three trace outputs each give 3 * 3 = 9. The start-up with the
    // unmapped type 14 counts as well.
    ASSERT_EQ(traces.size(), 9u);
    EXPECT_EQ(traces[0].args[0], 0u);
    EXPECT_EQ(traces[1].args[0], 1u);
    EXPECT_EQ(traces[2].args[0], 2u);
    std::vector<VlinkStandinCall> init = VlinkStandinCallsOf("NuviVideoVlinkInit");
    ASSERT_EQ(init.size(), 3u);
    EXPECT_EQ(init[0].args, (std::vector<u64>{0, 0, 1}));
    EXPECT_EQ(VlinkStandinCallsOf("NuviVideoRegistVlinkOverlayCallBack").size(), 3u);
    EXPECT_EQ(OSV_GetInitFlag(), 1u);
}

TEST(OsvStartUp, AFailingLinkStartLeavesTheLayerDisabled)
{
    // OS_VideoInit answers 0 even when the link does not start, so its result cannot be used to
    // detect the failure. Only OsvCheckInitStatus shows it.
    OsvCpuInfoIn rec = {1, 11, 1, 4, 4, 5};
    VlinkStandinFail("NuviVideoVlinkInit");
    EXPECT_EQ(OS_VideoInit(&rec), 0u);
    EXPECT_EQ(OsvCheckInitStatus(), 0u);
    // Lifts the planted failure. Without this the second start-up would fail as well and leave the
    // layer disabled for the tests that follow.
    VlinkStandinReset();
    EXPECT_EQ(OS_VideoInit(&rec), 0u);
    EXPECT_EQ(OsvCheckInitStatus(), 1u);
}

TEST(OsvCallbacks, SettersRefuseNullAndKeepThePreviousEntry)
{
    // Each row pairs a setter with a getter that must show its entry. OS_SetEncProcessBuffer
    // appears twice because two getters read what it stores.
    struct Case {
        u32 (*set)(void *);
        void *(*get)(void);
    } cases[] = {
        {OS_SetDecReleaseBuffer, OsGetDecReleaseBuffer},   {OS_SetEncCreate, OsGetEncCreateFunc},
        {OS_SetVdmProcessBuffer, OsGetVdmProcessBuffer},   {OS_SetMouseInfoSendFunc, OsGetSendMouseInfoCb},
        {OS_SetImageHeaderMalloc, OsGetImageHeaderMalloc}, {OS_SetImageHeaderFree, OsGetImageHeaderFree},
        {OS_SetEncProcessBuffer, OsGetEncProcessBuffer},   {OS_SetEncProcessBuffer, OsGetOutputProcessBuffer},
    };
    for (const Case &c : cases) {
        void *fn = reinterpret_cast<void *>(&OtherFn);
        EXPECT_EQ(c.set(fn), 0u);
        EXPECT_EQ(c.get(), fn);
        // A null pointer is refused, not taken as a request to unregister. An entry once set goes
        // away through a new start-up, which wipes the registry.
        EXPECT_EQ(c.set(nullptr), 1u);
        EXPECT_EQ(c.get(), fn);
    }
    // No test registers this one: the layer's own relay is there without a setter call.
    EXPECT_EQ(OsGetLocalOutputProcessBuffer(), reinterpret_cast<void *>(&VideoVlinkProcessOneFrame));
    EXPECT_EQ(OS_GetDataAuxInKey(), 0u);
}

TEST(OsvRelays, DecodedFramesReachTheDecoderOfTheInputsNode)
{
    VlinkStandinReset();
    u8 frame[16] = {};
    EXPECT_EQ(OS_DecProcessBuffer(5, 72, frame), 1u);  // input 72 has no node
    EXPECT_EQ(OS_DecProcessBuffer(5, 27, nullptr), 1u);
    EXPECT_TRUE(VlinkStandinCallsOf("NuviVideoReceiveVDecFrame").empty());

    EXPECT_EQ(OS_DecProcessBuffer(5, 27, frame), 0u);  // node 28: decoder 1
    std::vector<VlinkStandinCall> calls = VlinkStandinCallsOf("NuviVideoReceiveVDecFrame");
    ASSERT_EQ(calls.size(), 1u);
    // The decoder number found from the input goes first, then the caller's first argument 5, then
    // the frame's address as a number.
    EXPECT_EQ(calls[0].args, (std::vector<u64>{1, 5, static_cast<u64>(reinterpret_cast<uintptr_t>(frame))}));

    VlinkStandinFail("NuviVideoReceiveVDecFrame", 0xFFF000);
    EXPECT_EQ(OS_DecProcessBuffer(5, 27, frame), 0xFFF000u);
    VlinkStandinFail("NuviVideoReceiveVDecFrame", 9);
    // Input 26 has a decoder too: the answer is the link's 9, not the 1 given for an input without
    // a node. The second planted code replaces the first.
    EXPECT_EQ(OS_DecProcessBuffer(5, 26, frame), 9u);
}

TEST(OsvRelays, EncoderFramesGoBackByTheirNodeType)
{
    VlinkStandinReset();
    // The released column is a running total, because the records are not reset between rows: type
    // 12 brings it to 1 and type 13 to 2. Types 20 and 21 succeed without a release to the link,
    // while 5 and 36 are refused.
    struct Case {
        u32 nodeType;
        u32 result;
        size_t released;
    } cases[] = {{20, 0, 0}, {21, 0, 0}, {5, 1, 0}, {36, 1, 0}, {12, 0, 1}, {13, 0, 2}};
    for (const Case &c : cases) {
        // On the heap because types 12 and 13 hand the frame over to the link, after which this
        // test must not free it.
        auto *frame = static_cast<u32 *>(std::malloc(64));
        frame[0] = 118;
        // The second 32-bit word alone differs between the rows, and it decides where the frame
        // goes.
        frame[1] = c.nodeType;
        EXPECT_EQ(OS_EncReleaseBuffer(118, frame), c.result) << c.nodeType;
        EXPECT_EQ(VlinkStandinCallsOf("NuviVideoReleaseVEncFrame").size(), c.released) << c.nodeType;
        if (c.nodeType != 12 && c.nodeType != 13) {
            std::free(frame);  // not handed on: the engine keeps it
        }
    }
    EXPECT_EQ(OS_EncReleaseBuffer(118, nullptr), 1u);
}

TEST(OsvRelays, OutputPicturesAreStampedAndRelayedWithTheLayersResults)
{
    OsvCpuInfoIn rec = {1, 11, 1, 4, 4, 5};
    ASSERT_EQ(OS_VideoInit(&rec), 0u);  // the registry starts empty
    ASSERT_EQ(OsGetOutputProcessBuffer(), nullptr);
    // 0 success, 1 failure, as the OS_ entries answer.
    struct Case {
        const char *name;
        u32 (*output)(u32, u32, u32, void *);  // registered first; null: none
        bool header;
        i32 result;
        u32 calls;
    } cases[] = {
        {"no output function", nullptr, true, 1, 0},
        {"no header", &OutputFrame, false, 1, 0},
        {"refused", &RefuseFrame, true, 1, 1},
        {"taken", &OutputFrame, true, 0, 1},
    };
    // The row without an output function has to come first: the setter refuses null, so once a
    // later row has registered a function the empty state cannot be restored here.
    for (const Case &c : cases) {
        if (c.output != nullptr) {
            ASSERT_EQ(OS_SetEncProcessBuffer(reinterpret_cast<void *>(c.output)), 0u) << c.name;
        }
        u8 header[256];
        // A fill value that differs from the stamp makes any byte written outside the stamp
        // visible.
        std::memset(header, 0xee, sizeof(header));
        g_outputCalls = 0;
        EXPECT_EQ(VideoVlinkProcessOneFrame(3, 0, 1, c.header ? header : nullptr), c.result) << c.name;
        EXPECT_EQ(g_outputCalls, c.calls) << c.name;
        if (!c.header) {
            continue;
        }
        // Stamped before the output function is looked for.
        u32 stamp[3];
        // The stamp is three 32-bit words at offset 128, so it covers bytes 128 to 139. Bytes 127
        // and 140 are its neighbours and must keep the fill.
        std::memcpy(stamp, header + 128, sizeof(stamp));
        EXPECT_EQ(stamp[0], 2u) << c.name;
        EXPECT_EQ(stamp[1], 1u) << c.name;
        EXPECT_EQ(stamp[2], 0u) << c.name;
        EXPECT_EQ(header[127], 0xee) << c.name;
        EXPECT_EQ(header[140], 0xee) << c.name;
    }
}

TEST(OsvOverlay, EntriesAndTimeText)
{
    ASSERT_EQ(OsvInitViblendCfg(), 0u);
    // Valid indexes run up to 14 for overlays and up to 2 for the entries below; the next one
    // answers null.
    EXPECT_NE(OsvGetOverlayParamByIdx(14), nullptr);
    EXPECT_EQ(OsvGetOverlayParamByIdx(15), nullptr);
    EXPECT_NE(OsvGetCapMovParamByIdx(2), nullptr);
    EXPECT_EQ(OsvGetCapMovParamByIdx(3), nullptr);
    // The time is taken once here and both reads below show it. If each read took its own, the
    // prefix comparison could fail when the clock moved on.
    OSV_UpdateOverlayCfgTime();
    char full[64];
    OSV_GetOverlayCfgTime(full, sizeof(full));
    ASSERT_EQ(std::strlen(full), 19u);  // " MM-DD hh:mm:ss.mmm"
    EXPECT_EQ(full[0], ' ');
    EXPECT_EQ(full[3], '-');
    EXPECT_EQ(full[15], '.');
    char cut[10];
    OSV_GetOverlayCfgTime(cut, sizeof(cut));
    // Ten bytes hold nine characters and the terminator, so the text is cut after " MM-DD hh".
    EXPECT_EQ(std::string(cut), std::string(full, 9));
    // The counter belongs to the process, so only its change is compared.
    u32 before = OSV_GetOverlayCfgCnt();
    VlinkAddOverlayCfgCnt();
    EXPECT_EQ(OSV_GetOverlayCfgCnt(), before + 1);
}

TEST(OsvDebugLog, RingKeepsTheNewestTenThousandNewestFirst)
{
    OSV_InitialLogRecord();
    ASSERT_EQ(OSV_GetInitFlag(), 1u);
    // One record more than the ring holds: numbers 0 to 10000 are written and number 0 is
    // overwritten.
    for (u32 i = 0; i < 10001; i++) {
        OSV_DebugLog("RingTest", i, "line %u", i);
    }
    EXPECT_EQ(OSV_IsLogFull(), 1u);
    // Static because ten thousand records are too much to put on the stack.
    static OsvLogRecord out[OSV_LOG_NUM];
    u32 total = 0;
    EXPECT_EQ(OSV_CopyNewestLogs(40, out, &total), 40u);
    EXPECT_EQ(total, OSV_LOG_NUM);
    EXPECT_STREQ(out[0].text, "line 10000");
    // Newest first, so index 39 holds 10000 - 39 = 9961.
    EXPECT_STREQ(out[39].text, "line 9961");
    // A count of 0 asks for all records, so the output array must have room for the whole ring.
    EXPECT_EQ(OSV_CopyNewestLogs(0, out, &total), OSV_LOG_NUM);
    EXPECT_STREQ(out[OSV_LOG_NUM - 1].text, "line 1");  // the first was overwritten

    std::string longText(300, 'x');
    std::string longName(80, 'f');
    OSV_DebugLog(longName.c_str(), 1, "%s", longText.c_str());
    OSV_CopyNewestLogs(1, out, &total);
    // Overlong input is cut, not refused: 300 characters of text become 255 and 80 of the function
    // name become 63.
    EXPECT_EQ(std::strlen(out[0].text), 255u);
    EXPECT_EQ(std::strlen(out[0].function), 63u);
}

}  // namespace

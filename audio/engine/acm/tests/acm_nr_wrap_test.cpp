// The jitter-buffer and FEC wrappers over a double of the network-resilience
// libraries: what they hand the libraries, the packets and PCM that come
// back, the library results mapped to the wrappers' codes, and every
// refused creation freeing what it made.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/time.h>

#include <string>
#include <vector>

#include "acm_ajb.h"
#include "acm_fec.h"
#include "acm_nr_double.h"
#include "acm_test_support.h"

namespace {

using acmtest::Mem;
using nrdouble::Double;

// Checks that a test leaves no block of the allocator and no library object.
class NrWrapTest : public ::testing::Test {
protected:
    // The double is reset before the baselines are taken. The counts outlive a test, so TearDown
    // compares against these values and not against zero.
    void SetUp() override
    {
        acmtest::CaptureEngineLog();
        nrdouble::Reset();
        acmtest::ModuleTrace().Clear();
        acmtest::EngineLog().Clear();
        live_ = Mem().live;
        buffers_ = Double().liveBuffers;
        fec_ = Double().liveFec;
    }
    void TearDown() override
    {
        // Disarms allocation failure first, because a fatal assertion may have left a test before
        // it could do so itself.
        acmtest::FailAllocation(0);
        EXPECT_EQ(live_, Mem().live.load()) << "blocks left allocated";
        EXPECT_EQ(buffers_, Double().liveBuffers) << "jitter buffers left";
        EXPECT_EQ(fec_, Double().liveFec) << "FEC objects left";
    }

private:
    // Counts at the start of the test: allocator blocks, jitter buffers and FEC objects.
    long live_ = 0;
    int buffers_ = 0;
    int fec_ = 0;
};

// ---- jitter buffer ----

// The decode function: one sample per payload byte (its value x 100); a
// lost packet gives 480 samples of 7.
std::vector<u32> g_lostFlags;
u32 DecodeBytes(void *, const u8 *data, u32 size, i16 *out, u32 *outSamples, u32 lost)
{
    // Logged per call, so a test can check both how often the decoder ran and which calls were for
    // a lost packet.
    g_lostFlags.push_back(lost);
    if (lost != 0) {
        for (u32 i = 0; i < 480; ++i) {
            out[i] = 7;
        }
        *outSamples = 480;
        return 0;
    }
    for (u32 i = 0; i < size; ++i) {
        // Byte 3 becomes 300; the largest byte, 255, gives 25500, which still fits an i16.
        out[i] = static_cast<i16>(data[i] * 100);
    }
    *outSamples = size;
    return 0;
}

// Builds an RTP packet with its 12-byte header in network byte order, followed by the payload.
std::vector<u8> Rtp(u16 seq, u32 ts, u32 ssrc, const std::vector<u8> &payload, u8 pt = 96)
{
    // 0x80 is RTP version 2 without padding, extension or contributing sources, which keeps the
    // header at 12 bytes. The casts keep the low byte: sequence 0x1234 is written as 0x12, 0x34.
    std::vector<u8> p = {0x80, pt, static_cast<u8>(seq >> 8), static_cast<u8>(seq),
                         static_cast<u8>(ts >> 24), static_cast<u8>(ts >> 16), static_cast<u8>(ts >> 8), static_cast<u8>(ts),
                         static_cast<u8>(ssrc >> 24), static_cast<u8>(ssrc >> 16), static_cast<u8>(ssrc >> 8),
                         static_cast<u8>(ssrc)};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// Needs a process in which nothing has registered yet. GoogleTest runs tests in definition order
// by default, so this one has to stay ahead of those that call AcmAjb_RegCallback.
TEST_F(NrWrapTest, AjbCreateBeforeRegistrationNamesTheMissingAllocator)
{
    EXPECT_EQ(nullptr, AcmAjb_Create(5, DecodeBytes));
    // The message is looked for in the engine log, because no trace function has been registered
    // with the module at this point.
    EXPECT_EQ(1u, acmtest::EngineLog().Count("Check pointer Failed ! m_pfnAcmAjbMalloc is NULL ~!"));
    EXPECT_EQ(nullptr, AcmAjb_Malloc(16));
}

// A refused call, with one of the three functions null, does not count as a registration. The
// first complete one logs success and the second logs the overwrite, so this test also has to run
// before AjbTest registers anything.
TEST_F(NrWrapTest, AjbRegistrationNeedsAllThreeAndOverwrites)
{
    EXPECT_EQ(1u, AcmAjb_RegCallback(nullptr, acmtest::Release, acmtest::TakeTrace));
    EXPECT_EQ(1u, AcmAjb_RegCallback(acmtest::Alloc, nullptr, acmtest::TakeTrace));
    EXPECT_EQ(1u, AcmAjb_RegCallback(acmtest::Alloc, acmtest::Release, nullptr));
    EXPECT_EQ(0u, AcmAjb_RegCallback(acmtest::Alloc, acmtest::Release, acmtest::TakeTrace));
    EXPECT_EQ(1u, acmtest::ModuleTrace().Count("<ACM_AJB>Reg Callback Success!"));
    EXPECT_EQ(0u, AcmAjb_RegCallback(acmtest::Alloc, acmtest::Release, acmtest::TakeTrace));
    EXPECT_EQ(1u, acmtest::ModuleTrace().Count("Ajb Callback Has been registed before, now Over Write!"));
}

class AjbTest : public NrWrapTest {
protected:
    // The base set-up comes first, so the logs are emptied before registration and the
    // registration's own trace line stays in the log. Tests that look at the whole trace clear it
    // again. Registering for each test works because a later registration replaces the earlier
    // one.
    void SetUp() override
    {
        NrWrapTest::SetUp();
        ASSERT_EQ(0u, AcmAjb_RegCallback(acmtest::Alloc, acmtest::Release, acmtest::TakeTrace));
        g_lostFlags.clear();
    }
};

TEST_F(AjbTest, CreationHandsTheLibraryItsRecordAndInitialisesFor48kStereo)
{
    AcmAjbObj *obj = AcmAjb_Create(5, DecodeBytes);
    ASSERT_NE(nullptr, obj);
    // The double's view of the buffer just created; it becomes null again once AcmAjb_Delete
    // destroys that buffer.
    nrdouble::JitterBuffer *jb = Double().lastBuffer;
    ASSERT_NE(nullptr, jb);
    EXPECT_EQ(ACM_AJB_CHANNEL_ID, jb->created.ulSiteId);
    EXPECT_EQ(0u, jb->created.ulLogFlag);
    // The working memory is allocated by the wrapper and lent to the library, so the wrapper has
    // to free it.
    EXPECT_EQ(obj->pvAjbMem, jb->created.pvMem);
    // The library frees packets with the registered release function itself, so packets must come
    // from the matching registered allocator.
    EXPECT_EQ(acmtest::Release, jb->created.pfRtpMemFree);
    int arg = 0;
    // The lock callback has to hand back the pointer it was given; the address of a local variable
    // serves as a recognisable value.
    EXPECT_EQ(&arg, jb->created.pfLock(&arg));
    jb->created.pfUnlock(&arg);
    struct timeval now;
    gettimeofday(&now, nullptr);
    const u32 nowMs = static_cast<u32>(static_cast<u64>(now.tv_sec) * 1000u + static_cast<u64>(now.tv_usec) / 1000u);
    EXPECT_LE(nowMs - jb->created.pfGetTime(), 1000u);
    // The library passes this pointer to the decode callback, which is how AcmAjbDecode finds its
    // object.
    EXPECT_EQ(obj, jb->decodeContext);
    EXPECT_EQ(1u, jb->init.ulMode);
    EXPECT_EQ(100u, jb->init.usInitDepth);
    EXPECT_EQ(4000u, jb->init.ulMaxDelay);
    EXPECT_EQ(0u, jb->init.enPlc);
    // Rate index 5 stands for 48000 Hz, and the channel count is 2.
    EXPECT_EQ(48000u, jb->initRate);
    EXPECT_EQ(2u, jb->initChannels);
    EXPECT_EQ(1u, acmtest::ModuleTrace().Count("Ajb Create success."));
    AcmAjb_Delete(obj);
    EXPECT_EQ(1u, acmtest::ModuleTrace().Count("Ajb Delete success."));
}

// Indices 6 and 7 are accepted although they reach the library as 0 Hz; index 8 is refused, as the
// table of refused creations shows.
TEST_F(AjbTest, RateIndicesSixAndSevenInitialiseWithZeroHertz)
{
    for (u32 rate : {6u, 7u}) {
        SCOPED_TRACE(rate);
        AcmAjbObj *obj = AcmAjb_Create(rate, DecodeBytes);
        ASSERT_NE(nullptr, obj);
        EXPECT_EQ(0u, Double().lastBuffer->initRate);
        // A failed re-initialisation reports 1 but leaves the object alive: the next call succeeds
        // and the object is deleted as usual.
        Double().initResult = -5;
        EXPECT_EQ(1u, AcmAjb_Init(obj));
        EXPECT_EQ(1u, acmtest::ModuleTrace().Count("AJB Init failed! ret:[-5]"));
        Double().initResult = 0;
        EXPECT_EQ(0u, AcmAjb_Init(obj));
        AcmAjb_Delete(obj);
        // Emptied so that the count of 1 for the failure line also holds in the second round.
        acmtest::ModuleTrace().Clear();
    }
}

// Each row stops creation at a different step. The null result and the trace line are checked
// here; blocks or buffers left behind are caught by TearDown.
TEST_F(AjbTest, RefusedCreationsFreeWhatTheyMade)
{
    struct Case {
        const char *name;
        u32 rate;
        AcmAjbDecodeFn decode;
        i32 memorySize;
        i32 createResult;
        i32 initResult;
        // Which allocation after arming fails: 1 is the wrapper's object, 2 the library's working
        // memory, and 0 lets them succeed.
        long failAt;
        const char *line;
    };
    // In the row where initialisation fails, the library buffer already exists, so the wrapper has
    // to destroy it as well as free its own two blocks.
    const Case cases[] = {
        {"no decode function", 5, nullptr, 4096, 0, 0, 0, "decodeFunc is NULL"},
        {"no memory size", 5, DecodeBytes, 0, 0, 0, 0, "Ajb Get Memory Size invalid."},
        {"no memory for the object", 5, DecodeBytes, 4096, 0, 0, 1, "malloc failed"},
        {"no working memory", 5, DecodeBytes, 4096, 0, 0, 2, "malloc failed."},
        {"the library refuses", 5, DecodeBytes, 4096, -1, 0, 0, "AJB Create failed!"},
        {"initialisation fails", 5, DecodeBytes, 4096, 0, -3, 0, "AJB Init failed! ret:[-3]"},
        {"rate index 8", 8, DecodeBytes, 4096, 0, 0, 0, "Init failed! invalid Sample Rate:[8]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        acmtest::ModuleTrace().Clear();
        // The three library settings are written for each row, so nothing carries over from the
        // row before.
        Double().memorySize = c.memorySize;
        Double().createResult = c.createResult;
        Double().initResult = c.initResult;
        // Armed right before the creation, because counting starts here, and disarmed straight
        // after.
        acmtest::FailAllocation(c.failAt);
        EXPECT_EQ(nullptr, AcmAjb_Create(c.rate, c.decode));
        acmtest::FailAllocation(0);
        EXPECT_EQ(1u, acmtest::ModuleTrace().Count(c.line));
    }
}

TEST_F(AjbTest, PacketsComeBackAsDecodedPcmInOrderThenConcealment)
{
    AcmAjbObj *obj = AcmAjb_Create(5, DecodeBytes);
    ASSERT_NE(nullptr, obj);
    const std::vector<u8> first = Rtp(0x1234, 0xA0B0C0D0, 0x01020304, {1, 2, 3});
    ASSERT_EQ(ACM_AJB_OK, AcmAjb_FillData(obj, first.data(), static_cast<u32>(first.size())));
    // The packet is a temporary that is gone after this statement, so the wrapper must have copied
    // it. The size 14 is the 12-byte header plus two payload bytes.
    ASSERT_EQ(ACM_AJB_OK, AcmAjb_FillData(obj, Rtp(0x1235, 0xA0B0C1D0, 0x01020304, {4, 5}).data(), 14));

    // The packet: the record's fields and the RTP copy behind it.
    const JbRtpPacket *pkt = Double().lastBuffer->packets.front();
    EXPECT_EQ(96u, pkt->ucPt);
    EXPECT_EQ(0x1234u, pkt->usSn);
    EXPECT_EQ(0xA0B0C0D0u, pkt->ulTs);
    EXPECT_EQ(0x01020304u, pkt->ulSsrc);
    // The RTP bytes lie directly behind the record in the same block. Releasing the record pointer
    // therefore frees both, which is what the double's single pfRtpMemFree call relies on.
    EXPECT_EQ(reinterpret_cast<const u8 *>(pkt + 1), pkt->pucData);
    EXPECT_EQ(first.size(), pkt->ulLen);
    EXPECT_EQ(0, memcmp(first.data(), pkt->pucData, first.size()));
    // A new packet carries no links to neighbours.
    EXPECT_EQ(nullptr, pkt->pstOlder);
    EXPECT_EQ(nullptr, pkt->pstNewer);

    u32 count = 0;
    EXPECT_EQ(0u, AcmAjb_GetPackNuminJB(obj, &count));
    EXPECT_EQ(2u, count);

    // Two packets and three reads: the third finds the queue empty, so the decoder is told of a
    // loss and fills in 480 samples of 7.
    const std::vector<std::vector<i16>> expected = {{100, 200, 300}, {400, 500}, std::vector<i16>(480, 7)};
    for (const std::vector<i16> &want : expected) {
        i16 *pcm = nullptr;
        u32 samples = 0;
        ASSERT_EQ(ACM_AJB_OK, AcmAjb_GetData(obj, &pcm, &samples));
        // The caller gets a pointer to the library's own buffer, not a copy. The next read
        // overwrites it, so the samples must be used before then.
        EXPECT_EQ(Double().lastBuffer->pcm, pcm);
        EXPECT_EQ(want, std::vector<i16>(pcm, pcm + samples));
    }
    EXPECT_EQ((std::vector<u32>{0, 0, 1}), g_lostFlags);
    // The decode count includes the concealment call: two packets plus one loss make 3.
    EXPECT_EQ(3u, AcmAjb_GetDecodeCnt(obj));
    AcmAjb_Delete(obj);
}

TEST_F(AjbTest, LibraryResultsMapToTheWrapperCodesAndRefusedPacketsAreReleased)
{
    AcmAjbObj *obj = AcmAjb_Create(5, DecodeBytes);
    ASSERT_NE(nullptr, obj);
    const std::vector<u8> rtp = Rtp(1, 2, 3, {9, 9});
    const u32 size = static_cast<u32>(rtp.size());
    struct FillCase {
        const char *name;
        AcmAjbObj *obj;
        const u8 *rtp;
        u32 size;
        i32 addResult;
        u32 result;
        const char *line;
    };
    // Size 11 is one byte short of an RTP header, so no packet is made. In the last two rows the
    // packet does reach the library, which frees it; a second release in the wrapper would upset
    // the count of live blocks.
    const FillCase fills[] = {
        {"no object", nullptr, rtp.data(), size, 0, ACM_AJB_ERR_HANDLE, "handle is NULL"},
        {"no packet", obj, nullptr, size, 0, ACM_AJB_ERR_PARAM, "rtpPktPtr is NULL"},
        {"shorter than an RTP header", obj, rtp.data(), 11, 0, ACM_AJB_ERR_PACKET, "Create rtp packet failed!"},
        {"re-initialise", obj, rtp.data(), size, JVQ_JB_ERR_REINIT, ACM_AJB_ERR_REINIT, "Acm Ajb need to reInit..."},
        {"refused", obj, rtp.data(), size, -3, ACM_AJB_ERR_LIB, "Ajb Add packet failed! rtn:[-3]"},
    };
    // Taken after creation, so the object's own blocks are part of the baseline.
    const long live = Mem().live;
    for (const FillCase &c : fills) {
        SCOPED_TRACE(c.name);
        acmtest::ModuleTrace().Clear();
        Double().addResult = c.addResult;
        EXPECT_EQ(c.result, AcmAjb_FillData(c.obj, c.rtp, c.size));
        EXPECT_EQ(1u, acmtest::ModuleTrace().Count(c.line));
        EXPECT_EQ(live, Mem().live.load()) << "the packet is released";
    }
    Double().addResult = 0;
    // A packet that cannot be allocated gives the same code as one that is too short.
    acmtest::FailAllocation(1);
    EXPECT_EQ(ACM_AJB_ERR_PACKET, AcmAjb_FillData(obj, rtp.data(), size));

    struct GetCase {
        const char *name;
        i32 statusResult;
        i32 pcmResult;
        u32 result;
        const char *line;
    };
    // The trace prints the signed result as 32-bit hex: -2 appears as 0xfffffffe and -4 as
    // 0xfffffffc. In the first two rows pcmResult is 0, so the error can only come from the status
    // check made before the read.
    const GetCase gets[] = {
        {"re-initialise", JVQ_JB_ERR_REINIT, 0, ACM_AJB_ERR_REINIT, "Acm Ajb need to reInit..."},
        {"status fails", -2, 0, ACM_AJB_ERR_LIB, "JB Check Buf Status Failed, rtn[0xfffffffe]"},
        {"no pcm", 0, -4, ACM_AJB_ERR_LIB, "AcmAjb_GetData Failed, ret[0xfffffffc]"},
    };
    for (const GetCase &c : gets) {
        SCOPED_TRACE(c.name);
        acmtest::ModuleTrace().Clear();
        Double().statusResult = c.statusResult;
        Double().pcmResult = c.pcmResult;
        i16 *pcm = nullptr;
        u32 samples = 0;
        EXPECT_EQ(c.result, AcmAjb_GetData(obj, &pcm, &samples));
        EXPECT_EQ(1u, acmtest::ModuleTrace().Count(c.line));
    }
    i16 *pcm = nullptr;
    u32 samples = 0;
    // pcmResult is still -4 from the last row, so these codes show that null arguments are refused
    // before the library is asked.
    EXPECT_EQ(ACM_AJB_ERR_HANDLE, AcmAjb_GetData(nullptr, &pcm, &samples));
    EXPECT_EQ(ACM_AJB_ERR_PARAM, AcmAjb_GetData(obj, nullptr, &samples));

    Double().countResult = -1;
    u32 count = 0;
    // The double does write a count, but its result of -1 makes the wrapper report a failed query.
    EXPECT_EQ(ACM_AJB_ERR_QUERY, AcmAjb_GetPackNuminJB(obj, &count));
    EXPECT_EQ(1u, acmtest::ModuleTrace().Count("get pack num failed. ret: 0xffffffff"));
    // The pointer has to be checked in the wrapper, since the double writes through it without
    // looking.
    EXPECT_EQ(ACM_AJB_ERR_QUERY, AcmAjb_GetPackNuminJB(obj, nullptr));
    EXPECT_EQ(ACM_AJB_ERR_QUERY, AcmAjb_GetDecodeCnt(nullptr));
    AcmAjb_Delete(obj);
    // Deleting null has to return without effect.
    AcmAjb_Delete(nullptr);
}

TEST_F(AjbTest, StatisticsComeFromTheRunParameters)
{
    AcmAjbObj *obj = AcmAjb_Create(1, DecodeBytes);
    ASSERT_NE(nullptr, obj);
    // 13 bytes: the header and one payload byte. The packet stays queued, and the double reports
    // its queue length as the number received.
    ASSERT_EQ(ACM_AJB_OK, AcmAjb_FillData(obj, Rtp(1, 2, 3, {1}).data(), 13));
    AcmAjbStat stat = {};
    EXPECT_EQ(0u, AcmAjb_GetStat(obj, &stat));
    EXPECT_EQ(1u, stat.PacketsReceivedNum);
    EXPECT_EQ(3u, stat.initDepth);
    EXPECT_EQ(12.5, stat.AveJitter);
    // Taken from the first entry of the double's concealment counters, 7, and not from the second,
    // 8.
    EXPECT_EQ(7u, stat.PlcCount);
    EXPECT_EQ(77u, stat.OutOfOrderThreshOld);
    // A library failure comes back here unchanged, as 9, whereas null arguments give
    // ACM_AJB_ERR_QUERY.
    Double().runResult = 9;
    EXPECT_EQ(9u, AcmAjb_GetStat(obj, &stat));
    EXPECT_EQ(ACM_AJB_ERR_QUERY, AcmAjb_GetStat(obj, nullptr));
    EXPECT_EQ(ACM_AJB_ERR_QUERY, AcmAjb_GetStat(nullptr, &stat));
    AcmAjb_Delete(obj);  // also releases the packet still held
}

TEST_F(AjbTest, TheLibrarysPrintLevelsAndTheTraceSwitches)
{
    AcmAjbObj *obj = AcmAjb_Create(5, DecodeBytes);
    ASSERT_NE(nullptr, obj);
    // The print function the wrapper gave the library at creation, called directly here in the
    // library's place.
    JbPrintFn print = Double().lastBuffer->created.pfPrintf;
    acmtest::ModuleTrace().Clear();
    print(1, "lib error 1");
    print(2, "lib info 2");
    print(3, "lib dropped 3");
    print(4, "lib info 4 %s");  // a finished line: nothing in it is a format
    const std::vector<std::string> lines = acmtest::ModuleTrace().All();
    // Four calls leave three lines, because level 3 is dropped; index 2 therefore holds the level
    // 4 line.
    ASSERT_EQ(3u, lines.size());
    // Position 0 means the line starts with this tag; the file name and the module tag come before
    // the library's text.
    EXPECT_EQ(0u, lines[0].find("[ERR ][acm_ajb.cpp:"));
    EXPECT_NE(std::string::npos, lines[0].find("]<ACM_AJB>lib error 1"));
    EXPECT_EQ(0u, lines[1].find("[INFO]"));
    EXPECT_NE(std::string::npos, lines[2].find("lib info 4 %s"));

    EXPECT_EQ(ACM_AJB_ERR_PARAM, AcmAjb_SetDebugCmd(3, 1));
    EXPECT_EQ(1u, acmtest::ModuleTrace().Count("Invalid Trace CMD, enType[0x3]"));
    // Switching off the information type silences level 2 of the library's print function.
    ASSERT_EQ(ACM_AJB_OK, AcmAjb_SetDebugCmd(ACM_TRACE_INFO, 0));
    acmtest::ModuleTrace().Clear();
    print(2, "quiet");
    EXPECT_TRUE(acmtest::ModuleTrace().All().empty());
    // Switched on again because the setting takes no object and so would carry over into later
    // tests.
    ASSERT_EQ(ACM_AJB_OK, AcmAjb_SetDebugCmd(ACM_TRACE_INFO, 1));

    JbDecParam params = {};
    // On a null argument the callback returns 1 and leaves ucFrameType at 0. Either value alone
    // makes the double's JVQ_JB_GetPcmData fail.
    EXPECT_EQ(1u, AcmAjbDecode(nullptr, &params));
    EXPECT_EQ(1u, AcmAjbDecode(obj, nullptr));
    EXPECT_EQ(0u, params.ucFrameType);
    AcmAjb_Delete(obj);
}

// ---- FEC ----

struct Released {
    std::vector<u8> packet;
    u32 channel;
    u32 recovered;
};
std::vector<Released> g_released;
u32 TakePacket(const u8 *packet, u32 size, u32 channel, u32 recovered)
{
    // The bytes are copied because they may not outlive the call: the encoder double clears its
    // parity buffer as soon as this returns.
    g_released.push_back({std::vector<u8>(packet, packet + size), channel, recovered});
    return 0;
}

std::atomic<long> g_secondAllocs{0};
// A second allocator that counts its calls; the count has to stay 0, since its registration is
// refused.
void *SecondAlloc(u32 size)
{
    ++g_secondAllocs;
    return malloc(size);
}

class FecTest : public NrWrapTest {
protected:
    // Runs once for the suite and not per test, because the FEC module accepts a single
    // registration and refuses later ones. The rejected call with a null allocator comes first and
    // does not use up that one chance.
    static void SetUpTestSuite()
    {
        ASSERT_EQ(ACM_FEC_ERR_PARAM, AcmFec_RegMemFunc(nullptr, acmtest::Release, acmtest::TakeTrace));
        ASSERT_EQ(ACM_FEC_OK, AcmFec_RegMemFunc(acmtest::Alloc, acmtest::Release, acmtest::TakeTrace));
        ASSERT_EQ(ACM_FEC_OK, AcmFec_SetDebugCmd(ACM_TRACE_ERR, 1));
    }
    void SetUp() override
    {
        NrWrapTest::SetUp();
        // The list is global, and the tests expect exact sizes such as 1 and 5, so it has to start
        // empty.
        g_released.clear();
    }
    // A complete, valid decoder set-up; tests change single fields to provoke a refusal.
    static AcmFecDecParam DecParams()
    {
        AcmFecDecParam p = {};
        p.enable = 1;
        p.maxPktLen = 1500;
        p.channel = 3;
        p.fecPt = 127;
        p.mediaPt = 96;
        p.pfnOutRtpPktData = TakePacket;
        return p;
    }
    // The encoder counterpart; mode ends up as the record's enable field, and makeMode is passed
    // on under its own name.
    static AcmFecEncParam EncParams()
    {
        AcmFecEncParam p = {};
        p.mode = 1;
        p.maxPktLen = 1500;
        p.channel = 4;
        p.fecPt = 127;
        p.mediaPt = 96;
        p.makeMode = 2;
        p.pfnOutRtpPktData = TakePacket;
        return p;
    }
};

TEST_F(FecTest, ASecondRegistrationIsRefusedAndTheFirstServes)
{
    // Unlike the jitter-buffer wrapper, which overwrites, this module keeps its first functions
    // and answers a second registration with an error.
    EXPECT_EQ(ACM_FEC_ERR_NULL, AcmFec_RegMemFunc(SecondAlloc, free, acmtest::TakeTrace));
    EXPECT_EQ(1u, acmtest::ModuleTrace().Count("Fec Mem Pro Func Has Reg!!!!!!"));
    const long calls = Mem().calls;
    void *p = AcmFec_Malloc(8);
    EXPECT_NE(nullptr, p);
    // One more call on the first allocator and none on the second show which of them serves the
    // request.
    EXPECT_EQ(calls + 1, Mem().calls.load());
    EXPECT_EQ(0, g_secondAllocs.load());
    AcmFec_Free(p);
    // A length of 0 is refused and logged, so a zero channel length from the library ends up as a
    // failed creation.
    EXPECT_EQ(nullptr, AcmFec_Malloc(0));
    EXPECT_EQ(1u, acmtest::ModuleTrace().Count("ACM FEC Malloc Failed! ulMemLen[0]"));
    EXPECT_EQ(ACM_FEC_ERR_NULL, AcmFec_SetDebugCmd(3, 1));
}

TEST_F(FecTest, TheDecoderRecordAndPackets)
{
    const AcmFecDecParam params = DecParams();
    AcmFecDecObj *obj = AcmFec_DecCreate(&params);
    ASSERT_NE(nullptr, obj);
    // A reference into the double's state. FECDEC_Create stores the record last, so it shows the
    // final version with the memory pointer and length filled in.
    const FECDEC_ChannelRecord &rec = Double().decRecord;
    EXPECT_EQ(ACM_FEC_DEC_RECORD_BYTES, rec.size);
    EXPECT_EQ(1500u, rec.maxPktLen);
    EXPECT_EQ(3u, rec.channel);
    EXPECT_EQ(127u, rec.fecPt);
    EXPECT_EQ(96u, rec.mediaPt);
    EXPECT_EQ(4u, rec.mediaSlots);
    EXPECT_EQ(3u, rec.fecSlots);
    EXPECT_EQ(1u, rec.enable);
    EXPECT_EQ(1u, rec.memMode);
    // The length the double reported as fecChannelLength, which the wrapper also uses for the
    // allocation.
    EXPECT_EQ(512u, rec.memLen);
    EXPECT_EQ(obj->pvMem, rec.memory);
    EXPECT_EQ(1u, obj->status);

    const std::vector<u8> pkt = Rtp(5, 6, 7, {1, 2, 3});
    EXPECT_EQ(ACM_FEC_OK, AcmFec_DecDecode(obj, pkt.data(), static_cast<u32>(pkt.size())));
    ASSERT_EQ(1u, g_released.size());
    EXPECT_EQ(pkt, g_released[0].packet);
    EXPECT_EQ(3u, g_released[0].channel);

    u32 status = 0;
    EXPECT_EQ(ACM_FEC_OK, AcmFec_DecCtrl(obj, ACM_FEC_CMD_GET, &status));
    EXPECT_EQ(1u, status);
    status = 0;
    EXPECT_EQ(ACM_FEC_OK, AcmFec_DecCtrl(obj, ACM_FEC_CMD_SET, &status));
    EXPECT_EQ(0u, obj->status);
    // A value other than the expected 0, so the check below proves that the read wrote to it.
    status = 5;
    EXPECT_EQ(ACM_FEC_OK, AcmFec_DecCtrl(obj, ACM_FEC_CMD_GET, &status));
    EXPECT_EQ(0u, status);

    // The double would treat any command other than 0 as a write, so the wrapper itself has to
    // refuse command 2.
    EXPECT_EQ(ACM_FEC_ERR_PARAM, AcmFec_DecCtrl(obj, 2, &status));
    EXPECT_EQ(1u, acmtest::ModuleTrace().Count("Invalid Cmd<0x2>"));
    EXPECT_EQ(ACM_FEC_ERR_NULL, AcmFec_DecCtrl(obj, 0, nullptr));
    EXPECT_EQ(ACM_FEC_ERR_NULL, AcmFec_DecCtrl(nullptr, 0, &status));
    EXPECT_EQ(ACM_FEC_ERR_NULL, AcmFec_DecDecode(obj, nullptr, 3));
    EXPECT_EQ(ACM_FEC_ERR_NULL, AcmFec_DecDecode(nullptr, pkt.data(), 3));
    Double().fecResult = -7;
    EXPECT_EQ(ACM_FEC_ERR_LIB, AcmFec_DecCtrl(obj, ACM_FEC_CMD_SET, &status));
    EXPECT_EQ(1u, acmtest::ModuleTrace().Count("FECDEC_Control() failed! lRet<0xfffffff9>"));
    EXPECT_EQ(0u, obj->status);
    EXPECT_EQ(ACM_FEC_ERR_LIB, AcmFec_DecDecode(obj, pkt.data(), 3));
    EXPECT_EQ(1u, acmtest::ModuleTrace().Count("FEC_Decode() failed! lRet<0xfffffff9> enErrorCode<0x55>"));
    // Cleared before the deletion, because FECDEC_Delete returns this value too.
    Double().fecResult = 0;
    EXPECT_EQ(ACM_FEC_OK, AcmFec_DecDel(obj));
    EXPECT_EQ(ACM_FEC_ERR_NULL, AcmFec_DecDel(nullptr));
}

TEST_F(FecTest, TheEncoderReleasesMediaPacketsAndOneXorPacketPerGroupOfFour)
{
    const AcmFecEncParam params = EncParams();
    AcmFecEncObj *obj = AcmFec_EncCreate(&params);
    ASSERT_NE(nullptr, obj);
    const FECENC_ChannelRecord &rec = Double().encRecord;
    EXPECT_EQ(ACM_FEC_ENC_RECORD_BYTES, rec.size);
    EXPECT_EQ(4u, rec.cacheDepth);
    EXPECT_EQ(1u, rec.enable);
    EXPECT_EQ(2u, rec.makeMode);
    EXPECT_EQ(1u, rec.memMode);
    EXPECT_EQ(4u, rec.channel);
    EXPECT_EQ(4u, obj->groupSize);
    EXPECT_EQ(2u, obj->makeMode);

    std::vector<u8> parity(3, 0);
    // The packets are {i, 3i, 0x40} for i from 0 to 3. Their XOR is 0, then 0^3^6^9 = 12, then 0
    // because 0x40 occurs four times, so the parity packet is {0, 12, 0}.
    for (u8 i = 0; i < 4; ++i) {
        const std::vector<u8> media = {static_cast<u8>(i), static_cast<u8>(i * 3), 0x40};
        for (size_t b = 0; b < media.size(); ++b) {
            parity[b] ^= media[b];
        }
        EXPECT_EQ(ACM_FEC_OK, AcmFec_EncEncode(obj, media.data(), 3));
    }
    // Four media packets, released one by one, plus the parity packet at index 4.
    ASSERT_EQ(5u, g_released.size());
    EXPECT_EQ(0u, g_released[4].recovered);  // the encoder's output carries no flag
    EXPECT_EQ(parity, g_released[4].packet);

    AcmFecEncStatus status = {3, 1};
    EXPECT_EQ(ACM_FEC_OK, AcmFec_EncCtrl(obj, ACM_FEC_CMD_SET, &status));
    EXPECT_EQ(3u, obj->mode);
    EXPECT_EQ(1u, obj->makeMode);
    // Wiped so that the values 3 and 1 must come back from the library's stored status.
    status = {0, 0};
    EXPECT_EQ(ACM_FEC_OK, AcmFec_EncCtrl(obj, ACM_FEC_CMD_GET, &status));
    EXPECT_EQ(3u, status.mode);
    EXPECT_EQ(1u, status.makeMode);

    struct Case {
        const char *name;
        u32 command;
        AcmFecEncStatus status;
        u32 result;
        const char *line;
    };
    // An invalid make mode is refused even when reading, so a caller has to put a valid makeMode
    // into the status before ACM_FEC_CMD_GET.
    const Case refused[] = {
        {"make mode 4, reading", ACM_FEC_CMD_GET, {0, 4}, ACM_FEC_ERR_PARAM, "invalid MakeMode<0x4>"},
        {"make mode 4, setting", ACM_FEC_CMD_SET, {0, 4}, ACM_FEC_ERR_PARAM, "invalid MakeMode<0x4>"},
        {"command 2", 2, {0, 0}, ACM_FEC_ERR_PARAM, "invalid enFecCmd<0x2>"},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        acmtest::ModuleTrace().Clear();
        AcmFecEncStatus s = c.status;
        EXPECT_EQ(c.result, AcmFec_EncCtrl(obj, c.command, &s));
        EXPECT_EQ(1u, acmtest::ModuleTrace().Count(c.line));
        // The refused write carried mode 0, so a mode still at 3 shows that the object was not
        // altered.
        EXPECT_EQ(3u, obj->mode);
    }
    EXPECT_EQ(ACM_FEC_ERR_NULL, AcmFec_EncCtrl(obj, 0, nullptr));
    EXPECT_EQ(ACM_FEC_ERR_NULL, AcmFec_EncEncode(obj, nullptr, 1));
    Double().fecResult = -1;
    const u8 one = 1;
    EXPECT_EQ(ACM_FEC_ERR_LIB, AcmFec_EncEncode(obj, &one, 1));
    EXPECT_EQ(1u, acmtest::ModuleTrace().Count("FEC_Encode() failed! lRet<0xffffffff>, ErrCode<0x56>"));
    // fecResult is still -1, so the deletion reports a library error; TearDown then confirms that
    // the memory and the library object are gone.
    EXPECT_EQ(ACM_FEC_ERR_LIB, AcmFec_EncDel(obj));  // freed all the same
    EXPECT_EQ(ACM_FEC_ERR_NULL, AcmFec_EncDel(nullptr));
}

TEST_F(FecTest, RefusedCreationsFreeWhatTheyMade)
{
    AcmFecDecParam noOutput = DecParams();
    noOutput.pfnOutRtpPktData = nullptr;
    EXPECT_EQ(nullptr, AcmFec_DecCreate(nullptr));
    EXPECT_EQ(nullptr, AcmFec_DecCreate(&noOutput));
    EXPECT_EQ(1u, acmtest::ModuleTrace().Count("pstAcmFecDecParams->pfnOutRtpPktData is NULL"));
    AcmFecEncParam noEncOutput = EncParams();
    noEncOutput.pfnOutRtpPktData = nullptr;
    EXPECT_EQ(nullptr, AcmFec_EncCreate(nullptr));
    EXPECT_EQ(nullptr, AcmFec_EncCreate(&noEncOutput));

    struct Case {
        const char *name;
        u32 channelLength;
        bool createFails;
        // The order differs from the jitter buffer's: here allocation 1 is the channel memory and
        // allocation 2 the wrapper's object.
        long failAt;
        const char *line;
    };
    const Case cases[] = {
        {"no channel memory length", 0, false, 0, "ACM FEC Malloc Failed! ulMemLen[0]"},
        {"no channel memory", 512, false, 1, "Malloc"},
        {"no memory for the object", 512, false, 2, "Obj failed"},
        {"the library refuses", 512, true, 0, "_Create() failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Encoder and decoder creation go through the same failures, so both have to clean up at
        // the same steps.
        for (bool encoder : {false, true}) {
            SCOPED_TRACE(encoder ? "encoder" : "decoder");
            acmtest::ModuleTrace().Clear();
            acmtest::EngineLog().Clear();
            Double().fecChannelLength = c.channelLength;
            Double().fecCreateFails = c.createFails;
            acmtest::FailAllocation(c.failAt);
            if (encoder) {
                const AcmFecEncParam p = EncParams();
                EXPECT_EQ(nullptr, AcmFec_EncCreate(&p));
            } else {
                const AcmFecDecParam p = DecParams();
                EXPECT_EQ(nullptr, AcmFec_DecCreate(&p));
            }
            acmtest::FailAllocation(0);
            // The line may be in either log and its short text may match more than once, so the
            // sum has to be at least 1.
            EXPECT_LE(1u, acmtest::ModuleTrace().Count(c.line) + acmtest::EngineLog().Count(c.line));
        }
    }

    FECDEC_ChannelRecord dec;
    const AcmFecDecParam dp = DecParams();
    EXPECT_EQ(0xFFFFFFFFu, AcmFec_SetDecParam(nullptr, &dec));
    EXPECT_EQ(0xFFFFFFFFu, AcmFec_SetDecParam(&dp, nullptr));
    FECENC_ChannelRecord enc;
    // A fixed pattern makes a write to the record visible.
    memset(&enc, 0x33, sizeof(enc));
    const FECENC_ChannelRecord before = enc;
    // The encoder variant returns 0 even when it refuses its arguments, unlike the decoder's
    // 0xFFFFFFFF. The return value says nothing here, so the test compares the record's bytes to
    // show it was left alone.
    EXPECT_EQ(0u, AcmFec_SetEncParam(nullptr, &enc));
    EXPECT_EQ(0u, AcmFec_SetEncParam(&noEncOutput, &enc));
    EXPECT_EQ(0, memcmp(&before, &enc, sizeof(enc)));
}

}  // namespace

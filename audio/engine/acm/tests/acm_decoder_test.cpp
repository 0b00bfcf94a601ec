// The codec manager's decoder over the real codec libraries, registered
// through the engine's codec-library loader: creation checks, payload
// sizes cut into whole frames, loss without concealment, the status
// command, and memory that goes back whole.
#include <string.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "acm_decoder.h"
#include "acm_decoder_test_support.h"
#include "acm_test_support.h"

namespace {

using acmtest::ModuleTrace;

// Decoders are built here from the fixture's Para settings, with the fields under test changed,
// and deleted before the test ends, because TearDown fails a test that leaves an allocated block
// live. The codec libraries are registered once per suite, and the trace switches are shared in
// the same way, so a test that turns one off turns it on again. AcmDec_Process reads its last
// argument as a loss flag, 0 for a received packet and 1 for a lost one. The second fixture adds
// test codecs whose samples tell which frame, call and channel they came from.
class AcmDecTest : public acmtest::DecoderLibraries {};

TEST_F(AcmDecTest, CreationChecksTheSettingsAndTheMemory)
{
    // Each row starts from valid A-law settings and changes only the fields shown, so the expected
    // code has one cause.
    const struct {
        const char *name;
        void (*change)(ACM_S_DEC_PARA *);
        u32 err;
    } cases[] = {
        {"protocol above 18", [](ACM_S_DEC_PARA *p) { p->stDecInfo.enProtocol = 19; }, ACM_DEC_ERR_PROTOCOL},
        {"protocol without a row", [](ACM_S_DEC_PARA *p) { p->stDecInfo.enProtocol = AUD_E_PROTOCOL_G7231; },
         ACM_DEC_ERR_PROTOCOL},
        {"rate index 8", [](ACM_S_DEC_PARA *p) { p->stDecInfo.enSampleRate = 8; }, ACM_DEC_ERR_SAMPLE_RATE},
        {"AAC-LD 32 kHz with concealment",
         [](ACM_S_DEC_PARA *p) {
             // All three fields are set because the row is about their combination; Para starts it
             // as A-law at 8 kHz with concealment off.
             p->stDecInfo.enProtocol = AUD_E_PROTOCOL_AAC_LD;
             p->stDecInfo.enSampleRate = ACM_RATE_IDX_32K;
             p->stDecInfo.bEnablePlc = 1;
         },
         ACM_DEC_ERR_AACLD_PLC},
        {"no channels", [](ACM_S_DEC_PARA *p) { p->stDecInfo.enTrack = 0; }, ACM_DEC_ERR_CHANNELS},
        {"seven channels", [](ACM_S_DEC_PARA *p) { p->stDecInfo.enTrack = 7; }, ACM_DEC_ERR_CHANNELS},
        {"library not registered", [](ACM_S_DEC_PARA *p) { p->stDecInfo.enProtocol = AUD_E_PROTOCOL_G719; },
         ACM_DEC_ERR_CHAN_LEN},
        {"no allocator", [](ACM_S_DEC_PARA *p) { p->pfMalloc = nullptr; }, ACM_DEC_ERR_FUNC},
        {"caller memory too small",
         [](ACM_S_DEC_PARA *p) {
             // Mode 1 puts the object in the caller's memory. 2943 is one byte under the size
             // needed. The address is null in this row too, yet the size code is expected, so the
             // size is checked before the address; the next row passes the size check with 2944
             // and fails on the address.
             p->enAllocMemMode = 1;
             p->stMemInfo.lObjMemSize = 2943;
         },
         ACM_DEC_ERR_MEM_SIZE},
        {"caller memory missing",
         [](ACM_S_DEC_PARA *p) {
             p->enAllocMemMode = 1;
             p->stMemInfo.lObjMemSize = 2944;
         },
         ACM_DEC_ERR_MEM_ADDR},
    };
    for (const auto &c : cases) {
        ACM_S_DEC_PARA para = Para(AUD_E_PROTOCOL_G711A);
        c.change(&para);
        // Reset for every row, so a code left by the row before can't pass for this one's.
        u32 err = 0;
        EXPECT_EQ(nullptr, AcmDec_Create(&para, &err)) << c.name;
        EXPECT_EQ(c.err, err) << c.name;
    }
    u32 err = 0;
    EXPECT_EQ(nullptr, AcmDec_Create(nullptr, &err));
    EXPECT_EQ(ACM_DEC_ERR_NULL, err);
    // The error pointer may be null as well; the refusal then shows only in the returned null.
    EXPECT_EQ(nullptr, AcmDec_Create(nullptr, nullptr));

    ACM_S_DEC_PARA para = Para(AUD_E_PROTOCOL_G711A);
    // The settings are valid this time, so the malloc code can come only from the allocation made
    // to fail.
    acmtest::FailAllocation(1);
    EXPECT_EQ(nullptr, AcmDec_Create(&para, &err));
    EXPECT_EQ(ACM_DEC_ERR_MALLOC, err);
}

TEST_F(AcmDecTest, ConcealmentFillsALostFrame)
{
    // The concealment engine plays each 10-ms frame one frame late and
    // fills a lost one from the signal before it.
    for (u32 protocol : {AUD_E_PROTOCOL_G711U, AUD_E_PROTOCOL_OPUS}) {
        ACM_S_DEC_PARA para = Para(protocol);
        para.stDecInfo.bEnablePlc = 1;
        u32 err = 0;
        ACM_S_DEC_OBJ *dec = AcmDec_Create(&para, &err);
        ASSERT_NE(nullptr, dec) << protocol;
        EXPECT_EQ(0u, AcmDec_Delete(dec));
        // Concealment is still on from above; with it a packet time of zero is refused.
        para.stDecInfo.fPackTimeLen = 0;
        EXPECT_EQ(nullptr, AcmDec_Create(&para, &err)) << protocol;
        EXPECT_EQ(ACM_DEC_ERR_PACK_TIME, err) << protocol;
    }
    ACM_S_DEC_PARA para = Para(AUD_E_PROTOCOL_G711U);
    para.stDecInfo.bEnablePlc = 1;
    u32 err = 0;
    ACM_S_DEC_OBJ *dec = AcmDec_Create(&para, &err);
    ASSERT_NE(nullptr, dec);
    // All bytes are alike, so the received samples share one value and any of them can be compared
    // with level.
    const std::vector<u8> packet(160, 0x80);  // mu-law: a loud constant
    // Filled with 1, so a 0 found at the start was written by the decoder.
    std::vector<i16> out(4096, 1);
    u32 n = 0;
    u32 lost = 0;
    // 160 bytes are two 10 ms frames of 80 samples. With the one-frame delay this call gives 80
    // samples of silence and then the first frame, which is why level is read at out[80].
    ASSERT_EQ(ACM_DEC_OK, AcmDec_Process(dec, packet.data(), 160, out.data(), &n, &lost));
    ASSERT_EQ(160u, n);
    EXPECT_EQ(0, out[0]) << "the first 10 ms are the instance's delay";
    const i16 level = out[80];
    EXPECT_NE(0, level) << "a received frame comes out 10 ms late";
    lost = 1;
    // Wipes the first call's samples, so the level expected at out[0] must come from the second
    // call.
    std::fill(out.begin(), out.end(), 1);
    ASSERT_EQ(ACM_DEC_OK, AcmDec_Process(dec, packet.data(), 160, out.data(), &n, &lost));
    ASSERT_EQ(160u, n);
    // The first 80 of these samples are the received packet's second frame, held back by the
    // delay, and the last 80 are concealment. The loop covers both, so the bound is "not above
    // level" rather than "below".
    for (u32 i = 0; i < n; ++i) {
        ASSERT_NE(0, out[i]) << "a lost frame is concealed, sample " << i;
        ASSERT_LE(std::abs(static_cast<int>(out[i])), std::abs(static_cast<int>(level))) << "it fades, sample " << i;
    }
    EXPECT_EQ(level, out[0]) << "the received frame's last 10 ms come first";
    EXPECT_EQ(0u, AcmDec_Delete(dec));
    // G.722 has no concealment: the request changes nothing.
    para = Para(AUD_E_PROTOCOL_G722_64K);
    para.stDecInfo.bEnablePlc = 1;
    dec = AcmDec_Create(&para, &err);
    ASSERT_NE(nullptr, dec);
    EXPECT_EQ(0u, AcmDec_Delete(dec));
}

// Payloads of each size: whole frames decoded, more than four frames or
// less than one refused, a remainder shorter than a frame ignored.
TEST_F(AcmDecTest, PayloadsAreCutIntoWholeFrames)
{
    // A frame is 80 bytes for G.711 and G.722 and 10 for G.729. So 320 bytes of mu-law are four
    // frames and pass, 400 are five and fail, and 100 are one frame with 20 bytes ignored. G.722
    // gives 160 samples a frame, hence 320 from 160 bytes.
    const struct {
        u32 protocol;
        u32 bytes;
        u32 ret;
        u32 samples;
    } cases[] = {
        {AUD_E_PROTOCOL_G711A, 160, ACM_DEC_OK, 160},    {AUD_E_PROTOCOL_G711A, 400, ACM_DEC_ERR_FAIL, 0},
        {AUD_E_PROTOCOL_G711U, 320, ACM_DEC_OK, 320},    {AUD_E_PROTOCOL_G711U, 100, ACM_DEC_OK, 80},
        {AUD_E_PROTOCOL_G711U, 79, ACM_DEC_ERR_FAIL, 0}, {AUD_E_PROTOCOL_G711U, 0, ACM_DEC_ERR_FAIL, 0},
        {AUD_E_PROTOCOL_G722_64K, 160, ACM_DEC_OK, 320}, {AUD_E_PROTOCOL_G722_64K, 400, ACM_DEC_ERR_FAIL, 0},
        {AUD_E_PROTOCOL_G729A, 20, ACM_DEC_OK, 160},     {AUD_E_PROTOCOL_G729A, 50, ACM_DEC_ERR_FAIL, 0},
        {AUD_E_PROTOCOL_OPUS, 0, ACM_DEC_ERR_FAIL, 0},
    };
    const u32 received = 0;
    for (const auto &c : cases) {
        ACM_S_DEC_PARA para = Para(c.protocol);
        u32 err = 0;
        ACM_S_DEC_OBJ *dec = AcmDec_Create(&para, &err);
        ASSERT_NE(nullptr, dec) << c.protocol << " error " << err;
        // One byte more than is passed, so the zero-length rows still hand over a real pointer and
        // fail on the length alone.
        std::vector<u8> payload(c.bytes + 1, 0xD5);
        // 0x7777 marks samples not written; the check at out[samples] finds a write past the
        // count.
        std::vector<i16> out(4096, 0x7777);
        u32 samples = 12345;
        EXPECT_EQ(c.ret, AcmDec_Process(dec, payload.data(), c.bytes, out.data(), &samples, &received))
            << c.protocol << " " << c.bytes;
        // A refused payload is checked by its return code only; the 0 in the samples column of
        // those rows is not compared.
        if (c.ret == ACM_DEC_OK) {
            EXPECT_EQ(c.samples, samples) << c.protocol << " " << c.bytes;
            EXPECT_EQ(0x7777, out[samples]) << "nothing past the count";
        }
        EXPECT_EQ(0u, AcmDec_Delete(dec));
    }
}

TEST_F(AcmDecTest, LostPacketsWithoutConcealmentGiveNoSamples)
{
    const u32 lost = 1;
    for (u32 protocol : {AUD_E_PROTOCOL_G711A, AUD_E_PROTOCOL_G722_64K, AUD_E_PROTOCOL_OPUS}) {
        ACM_S_DEC_PARA para = Para(protocol);
        u32 err = 0;
        ACM_S_DEC_OBJ *dec = AcmDec_Create(&para, &err);
        ASSERT_NE(nullptr, dec) << protocol;
        // The payload is passed although the packet counts as lost: for G.711 and G.722 the same
        // 160 bytes would give samples if the flag were 0.
        std::vector<u8> last(160, 0xD5);
        std::vector<i16> out(4096);
        // Starts at 99, so the 0 expected below shows that the call writes the count even when it
        // gives no samples.
        u32 samples = 99;
        EXPECT_EQ(ACM_DEC_OK, AcmDec_Process(dec, last.data(), 160, out.data(), &samples, &lost)) << protocol;
        EXPECT_EQ(0u, samples) << protocol;
        EXPECT_EQ(0u, AcmDec_Delete(dec));
    }
}

TEST_F(AcmDecTest, ProcessChecksItsArguments)
{
    ACM_S_DEC_PARA para = Para(AUD_E_PROTOCOL_G711U);
    u32 err = 0;
    ACM_S_DEC_OBJ *dec = AcmDec_Create(&para, &err);
    ASSERT_NE(nullptr, dec);
    const u8 payload[160] = {};
    i16 out[1152];
    u32 samples = 0;
    const u32 received = 0;
    // Each of these calls has one null argument and the rest valid. A null loss flag gives the
    // general failure code, the other three have codes of their own.
    EXPECT_EQ(ACM_DEC_ERR_OBJ_NULL, AcmDec_Process(nullptr, payload, 160, out, &samples, &received));
    EXPECT_EQ(ACM_DEC_ERR_OUT_NULL, AcmDec_Process(dec, payload, 160, nullptr, &samples, &received));
    EXPECT_EQ(ACM_DEC_ERR_OUT_NUM_NULL, AcmDec_Process(dec, payload, 160, out, nullptr, &received));
    EXPECT_EQ(ACM_DEC_ERR_FAIL, AcmDec_Process(dec, payload, 160, out, &samples, nullptr));
    EXPECT_EQ(0u, AcmDec_Delete(dec));
    EXPECT_EQ(ACM_DEC_ERR_OBJ_NULL, AcmDec_Delete(nullptr));
}

TEST_F(AcmDecTest, ControlReadsTheStatusOnly)
{
    ACM_S_DEC_PARA para = Para(AUD_E_PROTOCOL_OPUS);
    u32 err = 0;
    ACM_S_DEC_OBJ *dec = AcmDec_Create(&para, &err);
    ASSERT_NE(nullptr, dec);
    ACM_S_DEC_STATUS status;
    memset(&status, 0, sizeof(status));
    const struct {
        u32 cmd;
        u32 size;
        u32 ret;
    } cases[] = {
        {1, sizeof(status), ACM_DEC_ERR_CMD},
        {0, sizeof(status) - 1, ACM_DEC_ERR_STATUS_SIZE},
        {0, sizeof(status), ACM_DEC_OK},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.ret, AcmDec_Control(dec, c.cmd, 0, &status, c.size)) << c.cmd << " " << c.size;
    }
    // Pins the size of the record, which callers must pass exactly; a field added to it shows up
    // here.
    EXPECT_EQ(416u, sizeof(status));
    EXPECT_EQ(960u, status.ulFrameLen);
    EXPECT_EQ(static_cast<u32>(AUD_E_PROTOCOL_OPUS), status.stDecInfo.enProtocol);
    EXPECT_EQ(static_cast<void *>(dec), status.stMemInfo.pObjMemAddr);
    // The object's size depends on the codec: 640 bytes for Opus here, 2944 for mu-law in the next
    // test.
    EXPECT_EQ(640, status.stMemInfo.lObjMemSize);
    EXPECT_EQ(ACM_DEC_ERR_NULL, AcmDec_Control(dec, 0, 0, nullptr, sizeof(status)));
    EXPECT_EQ(ACM_DEC_ERR_OBJ_NULL, AcmDec_Control(nullptr, 0, 0, &status, sizeof(status)));
    EXPECT_EQ(0u, AcmDec_Delete(dec));
}

TEST_F(AcmDecTest, CallerMemoryIsUsedAndNotFreed)
{
    ACM_S_DEC_PARA para = Para(AUD_E_PROTOCOL_G711U);
    ACM_S_DEC_MEM_INFO info;
    ASSERT_EQ(0u, AcmDec_GetChannelLen(&para, &info));
    EXPECT_EQ(2944, info.lObjMemSize);
    // Elements of u64 give the block 8-byte alignment; 2944 / 8 is 368 with nothing lost. The
    // block has to outlive the decoder placed in it.
    std::vector<u64> mem(static_cast<size_t>(info.lObjMemSize) / sizeof(u64));
    para.enAllocMemMode = 1;
    // In caller memory mode the functions may be null; with the manager allocating, a null
    // pfMalloc is refused with ACM_DEC_ERR_FUNC.
    para.pfMalloc = nullptr;
    para.pfFree = nullptr;
    para.stMemInfo.pObjMemAddr = mem.data();
    para.stMemInfo.lObjMemSize = info.lObjMemSize;
    u32 err = 0;
    ACM_S_DEC_OBJ *dec = AcmDec_Create(&para, &err);
    // The object sits at the very start of the caller's block, so both pointers are equal.
    ASSERT_EQ(static_cast<void *>(mem.data()), static_cast<void *>(dec)) << err;
    const u8 payload[80] = {0xFF};
    i16 out[1152];
    u32 samples = 0;
    const u32 received = 0;
    EXPECT_EQ(0u, AcmDec_Process(dec, payload, 80, out, &samples, &received));
    EXPECT_EQ(80u, samples);
    EXPECT_EQ(0u, AcmDec_Delete(dec));
}

TEST_F(AcmDecTest, TraceAndCountersInterface)
{
    EXPECT_STREQ("[ACM_DEC]     Release V100R001C001B001", AcmDec_GetVersion());
    // Starts at 7 so that the 0 below is seen to be written. Index 8 is the last one accepted and
    // 9 is refused.
    u32 n = 7;
    EXPECT_EQ(0u, AcmDec_GetDecNum(8, &n));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(ACM_DEC_ERR_PROTOCOL, AcmDec_GetDecNum(9, &n));
    EXPECT_EQ(ACM_DEC_ERR_NULL, AcmDec_GetDecNum(0, nullptr));
    // A null function is refused and the fixture's TakeTrace stays in place, as the trace counts
    // below depend on it.
    EXPECT_EQ(ACM_DEC_ERR_NO_TRACE, AcmDec_RegDebugFunc(nullptr));
    EXPECT_EQ(ACM_DEC_ERR_TRACE_LEVEL, AcmDec_SetDebugCmd(3, 1));
    // Errors are traced while their switch is on.
    ModuleTrace().Clear();
    ACM_S_DEC_PARA para = Para(AUD_E_PROTOCOL_G711A);
    para.stDecInfo.enSampleRate = 8;
    u32 err = 0;
    EXPECT_EQ(nullptr, AcmDec_Create(&para, &err));
    EXPECT_EQ(1u, ModuleTrace().Count("<AcmDec>[AcmDec_ParaCheck]enSampleRate[8] is invalid ."));
    ASSERT_EQ(0u, AcmDec_SetDebugCmd(ACM_TRACE_ERR, 0));
    EXPECT_EQ(nullptr, AcmDec_Create(&para, &err));
    // Still one line: the second refusal, made with the switch off, added none.
    EXPECT_EQ(1u, ModuleTrace().Count("enSampleRate[8] is invalid"));
    EXPECT_EQ(0u, AcmGetTraceOn(ACM_TRACE_ERR));
    // The switch outlives this test, so it goes back on for the tests that follow.
    ASSERT_EQ(0u, AcmDec_SetDebugCmd(ACM_TRACE_ERR, 1));
}

}  // namespace

namespace {

// ---- codecs without a project library, through test libraries ----

class AcmDecTestCodecTest : public acmtest::DecoderLibraries {
protected:
    // Hides the base fixture's method of the same name, so that one has to be called for the
    // project libraries and the trace. The inherited TearDownTestSuite then clears the whole
    // library table.
    static void SetUpTestSuite()
    {
        DecoderLibraries::SetUpTestSuite();
        for (const char *file : {"nuvi_test_acm_g722x1c.so", "nuvi_test_acm_aacld.so"}) {
            ASSERT_EQ(DYN_LIB_OK, DynLibraryMgrCreate(ACM_DEC_TEST_DIR, file)) << file;
        }
    }
};

TEST_F(AcmDecTestCodecTest, G7221cInvertedDecodesWholeFramesInOrder)
{
    ACM_S_DEC_PARA para = Para(AUD_E_PROTOCOL_G7221_B32);
    para.stDecInfo.enSampleRate = ACM_RATE_IDX_16K;
    // 32 kbit/s over 20 ms makes the 80-byte frames used below.
    para.stDecInfo.enBitrate = 32;
    para.stDecInfo.enG7221CCodeMode = 0;
    u32 err = 0;
    ACM_S_DEC_OBJ *dec = AcmDec_Create(&para, &err);
    ASSERT_NE(nullptr, dec) << err;
    // 200 bytes: two 80-byte frames and 40 ignored; frame k starts with the
    // bytes 2k + 1, 2k + 2, which the swap turns round.
    std::vector<u8> payload(200, 0);
    // The third pair, 5 and 6, lies in the ignored 40 bytes; it would appear as samples if the
    // remainder were decoded.
    for (u32 k = 0; k < 3; k++) {
        payload[80 * k] = static_cast<u8>(2 * k + 1);
        payload[80 * k + 1] = static_cast<u8>(2 * k + 2);
    }
    // Kept to show that the byte swap works on a copy and not in the caller's buffer.
    const std::vector<u8> sent = payload;
    std::vector<i16> out(4096, -1);
    u32 samples = 0;
    const u32 received = 0;
    ASSERT_EQ(0u, AcmDec_Process(dec, payload.data(), 200, out.data(), &samples, &received));
    ASSERT_EQ(640u, samples);
    // The test codec fills a frame with the first byte it gets. Frame 0 arrives as 1, 2 and is
    // swapped to 2, 1, hence 2; frame 1 arrives as 3, 4, hence 4.
    EXPECT_EQ(2, out[0]);
    EXPECT_EQ(2, out[319]);
    EXPECT_EQ(4, out[320]);
    EXPECT_EQ(4, out[639]);
    // Sample 640 keeps its -1, so nothing was written for the 40 bytes left over.
    EXPECT_EQ(-1, out[640]);
    EXPECT_EQ(sent, payload) << "the payload is left as received";
    // Inverted order takes whole byte pairs only.
    EXPECT_EQ(ACM_DEC_ERR_FAIL, AcmDec_Process(dec, payload.data(), 161, out.data(), &samples, &received));
    EXPECT_EQ(0u, AcmDec_Delete(dec));
}

TEST_F(AcmDecTestCodecTest, AacldStereoSubFramesAreLaidOutPerChannel)
{
    ACM_S_DEC_PARA para = Para(AUD_E_PROTOCOL_AAC_LD);
    // Replaces the 960 that Para gives AAC-LD, so each block below has 512 samples.
    para.ulFrameLen = 512;
    para.stDecInfo.enTrack = 2;
    para.stDecInfo.ulSubFrameNum = 2;
    u32 err = 0;
    ACM_S_DEC_OBJ *dec = AcmDec_Create(&para, &err);
    ASSERT_NE(nullptr, dec) << err;
    const std::vector<u8> payload(300, 0x11);
    std::vector<i16> out(4096, -1);
    u32 samples = 0;
    const u32 received = 0;
    ASSERT_EQ(0u, AcmDec_Process(dec, payload.data(), 300, out.data(), &samples, &received));
    // 2 channels x 2 sub-frames x 512 samples.
    ASSERT_EQ(2048u, samples);
    // Channel 0 sub-frames 0 and 1, then channel 1 sub-frames 0 and 1.
    const i16 expect[4] = {0, 10, 1, 11};
    for (u32 block = 0; block < 4; block++) {
        // The first and last samples of a block are enough to show a block that is shifted or cut
        // short.
        EXPECT_EQ(expect[block], out[block * 512]) << block;
        EXPECT_EQ(expect[block], out[block * 512 + 511]) << block;
    }
    ACM_S_DEC_STATUS status;
    ASSERT_EQ(0u, AcmDec_Control(dec, 0, 0, &status, sizeof(status)));
    EXPECT_EQ(0u, status.stDecInfo.enWinType) << "512 samples a frame";
    EXPECT_EQ(ACM_RATE_IDX_48K, status.stDecInfo.enSampleRate);
    EXPECT_EQ(2u, status.stDecInfo.ulSubFrameNum);
    EXPECT_EQ(0u, AcmDec_Delete(dec));
}

}  // namespace

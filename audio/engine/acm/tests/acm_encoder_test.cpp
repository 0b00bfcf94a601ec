// The codec manager's encoder over the real codec libraries, registered
// through the engine's codec-library loader from the library folder; the
// G.729 entry is a library whose entry hands out nothing.
#include <dlfcn.h>
#include <string.h>

#include <string>
#include <vector>

#include "acm_encoder.h"
#include "acm_test_support.h"
#include "aud_dyn_library.h"

namespace {

using acmtest::ModuleTrace;

// Encoders are taken from creation through encoding and status changes to deletion, and the checks
// cover return codes, output bytes and fields of the object itself. Para makes the settings a test
// then alters, and Status reads the record back through AcmEnc_Control. The library table is
// filled once per suite and emptied after it, which lets the derived fixture run with another set
// of libraries. The trace switches and m_fTestPacketTimeLen outlive a test, so the tests that
// change them set them back.
const char kLibDir[] = ACM_ENC_LIB_DIR;
const char kTestDir[] = ACM_ENC_TEST_DIR;

class AcmEncTest : public ::testing::Test {
protected:
    // Registration runs once for the suite. G.729 has to fail here, since two tests below depend
    // on its having no codec table.
    static void SetUpTestSuite()
    {
        acmtest::CaptureEngineLog();
        ASSERT_EQ(ACM_ENC_OK, AcmEnc_RegDebugFunc(acmtest::TakeTrace));
        for (const char *file : {"libnuvi_codec_g711.so", "libnuvi_codec_g722.so", "libnuvi_codec_opus.so"}) {
            ASSERT_EQ(DYN_LIB_OK, DynLibraryMgrCreate(kLibDir, file)) << file;
        }
        // G.729's entry leaves the cell null: not registered.
        ASSERT_EQ(DYN_LIB_ERR_NULL, DynLibraryMgrCreate(kTestDir, "nuvi_test_acm_g729.so"));
    }
    static void TearDownTestSuite() { DynLibraryMgrDelete(); }
    void SetUp() override { ModuleTrace().Clear(); }
    // Catches whatever a test allocated through AllocEx and did not give back, also after a
    // refused creation.
    void TearDown() override { EXPECT_EQ(0, acmtest::Mem().live.load()); }

    // The defaults suit G.711: 8 kHz, mono, 64 kbit/s and 160 samples, which is 20 ms. Other
    // codecs have to pass their own rate and frame length.
    static ACM_S_ENC_PARA Para(u32 protocol, u32 rateIndex = ACM_RATE_IDX_8K, u32 channels = 1, u32 kbps = 64,
                               u32 frameLen = 160)
    {
        ACM_S_ENC_PARA p;
        // Fields not set below stay zero, among them the caller's memory address, the packet mode
        // and the window type; some rows of the creation test rely on the null address.
        memset(&p, 0, sizeof(p));
        p.ulFrameLen = frameLen;
        p.enAllocMemMode = ACM_ALLOC_MEM_BY_MANAGER;
        p.pfMalloc = acmtest::AllocEx;
        p.pfFree = acmtest::ReleaseEx;
        p.stEncInfo.enProtocol = protocol;
        p.stEncInfo.enSampleRate = rateIndex;
        p.stEncInfo.enTrack = channels;
        p.stEncInfo.enBitrate = kbps;
        p.stEncInfo.ulSubFrameNum = 1;
        return p;
    }
    static ACM_S_ENC_STATUS Status(ACM_S_ENC_OBJ *enc)
    {
        ACM_S_ENC_STATUS s;
        // Filled with 0xA5 so that bytes the query leaves alone can be told from bytes it sets to
        // zero; the status test looks for this pattern in the reserved area.
        memset(&s, 0xA5, sizeof(s));
        EXPECT_EQ(ACM_ENC_OK, AcmEnc_Control(enc, ACM_ENC_CMD_GET_STATUS, 0, &s, sizeof(s)));
        return s;
    }
};

// ---- creation ----

struct CreateCase {
    const char *what;
    // Held by value, so a row can be altered after Para has built it without touching the others.
    ACM_S_ENC_PARA para;
    u32 code;
};

TEST_F(AcmEncTest, CreationRefusalsGiveTheirCodeAndLeaveNothingAllocated)
{
    // Two kinds of refusal: G.729, AMR and 19 are turned down as protocols, while G.719, G.729A
    // and G.722.1C are known protocols with no codec table in this suite and fail later with
    // ACM_ENC_ERR_CHAN_LEN.
    std::vector<CreateCase> cases = {
        {"G729 (7)", Para(AUD_E_PROTOCOL_G729), ACM_ENC_ERR_PROTOCOL},
        {"AMR (12)", Para(AUD_E_PROTOCOL_AMR), ACM_ENC_ERR_PROTOCOL},
        {"protocol 19", Para(AUD_E_PROTOCOL_BUTT), ACM_ENC_ERR_PROTOCOL},
        {"rate index 8", Para(AUD_E_PROTOCOL_G711U, ACM_RATE_IDX_NONE), ACM_ENC_ERR_SAMPLE_RATE},
        {"no channel", Para(AUD_E_PROTOCOL_G711U, ACM_RATE_IDX_8K, 0), ACM_ENC_ERR_CHANNELS},
        {"7 channels", Para(AUD_E_PROTOCOL_G711U, ACM_RATE_IDX_8K, 7), ACM_ENC_ERR_CHANNELS},
        {"G.719 not registered", Para(AUD_E_PROTOCOL_G719), ACM_ENC_ERR_CHAN_LEN},
        {"G.729A's entry gave nothing", Para(AUD_E_PROTOCOL_G729A), ACM_ENC_ERR_CHAN_LEN},
        {"G.722.1C not registered", Para(AUD_E_PROTOCOL_G7221_C, ACM_RATE_IDX_16K, 1, 48), ACM_ENC_ERR_CHAN_LEN},
    };
    CreateCase noFree = {"no free function", Para(AUD_E_PROTOCOL_G711U), ACM_ENC_ERR_FUNC};
    noFree.para.pfFree = nullptr;
    cases.push_back(noFree);
    CreateCase small = {"caller memory too small", Para(AUD_E_PROTOCOL_G711U), ACM_ENC_ERR_MEM_SIZE};
    // Elements of u64 keep the block aligned to 8 bytes. The address is valid, so only the size,
    // one byte under ACM_ENC_OBJ_BYTES, can be refused.
    static u64 callerMem[ACM_ENC_OBJ_BYTES / sizeof(u64)];
    small.para.enAllocMemMode = 1;
    small.para.stMemInfo.pObjMemAddr = callerMem;
    small.para.stMemInfo.lObjMemSize = ACM_ENC_OBJ_BYTES - 1;
    cases.push_back(small);
    // The reverse of the row before: the size is enough and the address is the null left by Para.
    CreateCase noAddr = {"caller memory missing", Para(AUD_E_PROTOCOL_G711U), ACM_ENC_ERR_NO_MEM_ADDR};
    noAddr.para.enAllocMemMode = 1;
    noAddr.para.stMemInfo.lObjMemSize = ACM_ENC_OBJ_BYTES;
    cases.push_back(noAddr);
    for (const CreateCase &c : cases) {
        u32 err = 0;
        EXPECT_EQ(nullptr, AcmEnc_Create(&c.para, &err)) << c.what;
        EXPECT_EQ(c.code, err) << c.what;
    }
    u32 err = 0;
    EXPECT_EQ(nullptr, AcmEnc_Create(nullptr, &err));
    EXPECT_EQ(ACM_ENC_ERR_NULL, err);
    const ACM_S_ENC_PARA p = Para(AUD_E_PROTOCOL_G711U);
    // The settings are valid, so the missing error pointer alone makes this creation fail.
    EXPECT_EQ(nullptr, AcmEnc_Create(&p, nullptr));
    acmtest::FailAllocation(1);
    EXPECT_EQ(nullptr, AcmEnc_Create(&p, &err));
    EXPECT_EQ(ACM_ENC_ERR_MALLOC, err);
    // SetUp cleared the trace, so the line comes from a creation in this test.
    EXPECT_GE(ModuleTrace().Count("get G729 Codec addr failed"), 1u);
}

TEST_F(AcmEncTest, WithG729UnregisteredTheOtherCodecsAreSetUp)
{
    // Each row uses its codec's own rate with a matching frame: 20 ms are 160 samples at 8 kHz,
    // 320 at 16 kHz and 960 at 48 kHz. The PCM row takes 480, which is 10 ms.
    const ACM_S_ENC_PARA paras[] = {
        Para(AUD_E_PROTOCOL_G711U),
        Para(AUD_E_PROTOCOL_G711A),
        Para(AUD_E_PROTOCOL_G722_64K, ACM_RATE_IDX_16K, 1, 64, 320),
        Para(AUD_E_PROTOCOL_OPUS, ACM_RATE_IDX_48K, 2, 64, 960),
        Para(AUD_E_PROTOCOL_PCM, ACM_RATE_IDX_48K, 2, 0, 480),
    };
    for (const ACM_S_ENC_PARA &p : paras) {
        // Starts at a nonzero value and is printed if creation fails, to help tell which step
        // refused.
        u32 err = 0xFF;
        ACM_S_ENC_OBJ *enc = AcmEnc_Create(&p, &err);
        ASSERT_NE(nullptr, enc) << "protocol " << p.stEncInfo.enProtocol << " error " << err;
        // Holds for PCM as well, although it works without a codec table.
        EXPECT_NE(nullptr, enc->pvEncoder);
        EXPECT_EQ(ACM_ENC_OK, AcmEnc_Delete(enc));
    }
    u32 err = 0;
    const ACM_S_ENC_PARA g729 = Para(AUD_E_PROTOCOL_G729A);
    EXPECT_EQ(nullptr, AcmEnc_Create(&g729, &err));
    EXPECT_EQ(ACM_ENC_ERR_CHAN_LEN, err);
}

TEST_F(AcmEncTest, CallerMemoryHoldsTheObjectAndIsNotFreed)
{
    // 16 bytes larger than the object needs, so the status check below can tell the size used from
    // the size offered.
    alignas(8) static u8 mem[ACM_ENC_OBJ_BYTES + 16];
    ACM_S_ENC_PARA p = Para(AUD_E_PROTOCOL_G711A);
    p.enAllocMemMode = 1;
    // No allocator is needed in this mode, while with the manager allocating a null pfFree is
    // refused with ACM_ENC_ERR_FUNC.
    p.pfMalloc = nullptr;
    p.pfFree = nullptr;
    p.stMemInfo.pObjMemAddr = mem;
    p.stMemInfo.lObjMemSize = sizeof(mem);
    u32 err = 0;
    ACM_S_ENC_OBJ *enc = AcmEnc_Create(&p, &err);
    ASSERT_EQ(static_cast<void *>(mem), static_cast<void *>(enc)) << err;
    const ACM_S_ENC_STATUS s = Status(enc);
    EXPECT_EQ(1u, s.enAllocMemMode);
    EXPECT_EQ(static_cast<void *>(mem), s.stMemInfo.pObjMemAddr);
    // The record gives the object's own size, not the sizeof(mem) that was passed in.
    EXPECT_EQ(static_cast<i32>(ACM_ENC_OBJ_BYTES), s.stMemInfo.lObjMemSize);
    EXPECT_EQ(ACM_ENC_OK, AcmEnc_Delete(enc));
}

// ---- processing ----

TEST_F(AcmEncTest, ProcessChecksItsArgumentsInOrderBeforeTheFrameCounterMoves)
{
    const ACM_S_ENC_PARA p = Para(AUD_E_PROTOCOL_G711U);
    u32 err = 0;
    ACM_S_ENC_OBJ *enc = AcmEnc_Create(&p, &err);
    ASSERT_NE(nullptr, enc);
    i16 in[400] = {};
    u8 out[400];
    u32 bytes = 0;
    // Each row supplies one more valid argument than the row before and leaves the later ones
    // null. The code returned is that of the first bad argument, so the table fixes the order of
    // the checks.
    struct {
        const char *what;
        ACM_S_ENC_OBJ *obj;
        const i16 *in;
        u32 samples;
        u8 *out;
        u32 *bytes;
        u32 code;
    } cases[] = {
        {"no object", nullptr, nullptr, 0, nullptr, nullptr, ACM_ENC_ERR_OBJ_NULL},
        {"no input", enc, nullptr, 0, nullptr, nullptr, ACM_ENC_ERR_IN_NULL},
        {"no samples", enc, in, 0, nullptr, nullptr, ACM_ENC_ERR_IN_SAMPLES},
        {"no output", enc, in, 160, nullptr, nullptr, ACM_ENC_ERR_OUT_NULL},
        {"no output count", enc, in, 160, out, nullptr, ACM_ENC_ERR_OUT_BYTES_NULL},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.code, AcmEnc_Process(c.obj, c.in, c.samples, c.out, c.bytes, nullptr)) << c.what;
    }
    EXPECT_EQ(0u, Status(enc).ulFrameCount);
    // Only the sample count is wrong now; the counter must stay at 0 here too.
    EXPECT_EQ(ACM_ENC_ERR_IN_SAMPLES, AcmEnc_Process(enc, in, 0, out, &bytes, nullptr));
    EXPECT_EQ(0u, Status(enc).ulFrameCount);
    EXPECT_EQ(ACM_ENC_OK, AcmEnc_Delete(enc));
}

TEST_F(AcmEncTest, G711TakesOneToFourFramesOf80Samples)
{
    const ACM_S_ENC_PARA p = Para(AUD_E_PROTOCOL_G711A);
    u32 err = 0;
    ACM_S_ENC_OBJ *enc = AcmEnc_Create(&p, &err);
    ASSERT_NE(nullptr, enc);
    std::vector<i16> in(400);
    // A ramp from -7000 to 7700 that repeats every 50 samples. The sum is done in size_t, so
    // values below zero wrap and the cast to i16 brings them back. As 50 doesn't divide 80, the
    // four frames start at different points of the ramp (0, 30, 10 and 40), and frames in the
    // wrong order would show.
    for (size_t i = 0; i < in.size(); i++) {
        in[i] = static_cast<i16>((i % 50) * 300 - 7000);
    }
    std::vector<u8> out(800, 0xEE);
    // 400 samples are five frames and 79 are less than one, so both fail; the sizes between are
    // one, two and four whole frames.
    struct {
        u32 samples;
        u32 result;
        u32 bytes;
    } cases[] = {{400, ACM_ENC_ERR_FAIL, 0},
                 {320, ACM_ENC_OK, 320},
                 {80, ACM_ENC_OK, 80},
                 {79, ACM_ENC_ERR_FAIL, 0},
                 {160, ACM_ENC_OK, 160}};
    u32 counted = 0;
    for (const auto &c : cases) {
        // Preset to 0xFFFF, so the 0 expected from a refused size must have been written by the
        // call.
        u32 bytes = 0xFFFF;
        EXPECT_EQ(c.result, AcmEnc_Process(enc, in.data(), c.samples, out.data(), &bytes, nullptr)) << c.samples;
        EXPECT_EQ(c.bytes, bytes) << c.samples;
        // The counter moves once the arguments have passed, before the codec's result is known, so
        // the two failing sizes count as well and five calls give 5.
        EXPECT_EQ(++counted, Status(enc).ulFrameCount) << "a checked call counts, even when the codec fails";
    }
    // Four frames are the four single-frame encodes one after the other.
    u32 bytes = 0;
    ASSERT_EQ(ACM_ENC_OK, AcmEnc_Process(enc, in.data(), 320, out.data(), &bytes, nullptr));
    std::vector<u8> single(320);
    for (u32 k = 0; k < 4; k++) {
        u32 one = 0;
        // The same encoder can be used again, because G.711 codes each sample by itself and
        // carries nothing from call to call.
        ASSERT_EQ(ACM_ENC_OK, AcmEnc_Process(enc, in.data() + 80 * k, 80, single.data() + 80 * k, &one, nullptr));
        ASSERT_EQ(80u, one);
    }
    EXPECT_EQ(0, memcmp(single.data(), out.data(), 320));
    EXPECT_EQ(ACM_ENC_OK, AcmEnc_Delete(enc));
}

TEST_F(AcmEncTest, PcmInterleavesThePlanarChannels)
{
    // Three channels of four samples. The bit rate is 0 since PCM has none to choose.
    const ACM_S_ENC_PARA p = Para(AUD_E_PROTOCOL_PCM, ACM_RATE_IDX_48K, 3, 0, 4);
    u32 err = 0;
    ACM_S_ENC_OBJ *enc = AcmEnc_Create(&p, &err);
    ASSERT_NE(nullptr, enc) << err;
    // PCM has no codec table; the encoder object does the interleaving without a library.
    EXPECT_EQ(nullptr, enc->pstCodecEncOp);
    // Planar input: four samples of channel 0, then four of channel 1, then four of channel 2.
    const i16 in[12] = {1, 2, 3, 4, -1, -2, -3, -4, 100, 200, 300, 400};
    i16 out[12] = {};
    u32 bytes = 0;
    // The sample count is per channel: 4 samples x 3 channels x 2 bytes give the 24 bytes below.
    ASSERT_EQ(ACM_ENC_OK, AcmEnc_Process(enc, in, 4, reinterpret_cast<u8 *>(out), &bytes, nullptr));
    EXPECT_EQ(24u, bytes);
    const i16 expect[12] = {1, -1, 100, 2, -2, 200, 3, -3, 300, 4, -4, 400};
    EXPECT_EQ(0, memcmp(expect, out, sizeof(out)));
    EXPECT_EQ(ACM_ENC_OK, AcmEnc_Delete(enc));
}

// ---- status ----

TEST_F(AcmEncTest, StatusQueryTakesExactlyItsRecord)
{
    const ACM_S_ENC_PARA p = Para(AUD_E_PROTOCOL_G722_64K, ACM_RATE_IDX_16K, 1, 64, 320);
    u32 err = 0;
    ACM_S_ENC_OBJ *enc = AcmEnc_Create(&p, &err);
    ASSERT_NE(nullptr, enc) << err;
    // 8 bytes larger than the record, so the row that claims one byte too many still points at
    // memory that exists.
    std::vector<u8> big(sizeof(ACM_S_ENC_STATUS) + 8);
    // Serves both set rows. The first passes only 2 of its 4 bytes and fails on the size; the
    // second passes the whole word and is refused because G.722 won't take the change.
    u32 value = 64;
    struct {
        const char *what;
        u32 cmd;
        void *status;
        u32 size;
        u32 code;
    } cases[] = {
        {"one byte short", ACM_ENC_CMD_GET_STATUS, big.data(), sizeof(ACM_S_ENC_STATUS) - 1, ACM_ENC_ERR_STATUS_SIZE},
        {"one byte long", ACM_ENC_CMD_GET_STATUS, big.data(), sizeof(ACM_S_ENC_STATUS) + 1, ACM_ENC_ERR_STATUS_SIZE},
        {"no record", ACM_ENC_CMD_GET_STATUS, nullptr, sizeof(ACM_S_ENC_STATUS), ACM_ENC_ERR_NULL},
        {"command 1", 1, big.data(), sizeof(ACM_S_ENC_STATUS), ACM_ENC_ERR_CMD},
        {"set without a whole word", ACM_ENC_CMD_SET_STATUS, &value, 2, ACM_ENC_ERR_STATUS_SIZE},
        {"set on G.722", ACM_ENC_CMD_SET_STATUS, &value, sizeof(value), ACM_ENC_ERR_SET_PARAM},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.code, AcmEnc_Control(enc, c.cmd, ACM_SET_ENC_BITRATE, c.status, c.size)) << c.what;
    }
    EXPECT_EQ(ACM_ENC_ERR_OBJ_NULL, AcmEnc_Control(nullptr, 0, 0, big.data(), sizeof(ACM_S_ENC_STATUS)));
    const ACM_S_ENC_STATUS s = Status(enc);
    EXPECT_EQ(320u, s.ulFrameLen);
    EXPECT_EQ(0u, s.enAllocMemMode);
    EXPECT_EQ(static_cast<u32>(AUD_E_PROTOCOL_G722_64K), s.stEncInfo.enProtocol);
    EXPECT_EQ(static_cast<void *>(enc), s.stMemInfo.pObjMemAddr);
    // These are the 0xA5 bytes Status filled in before the query, so the encoder leaves the
    // reserved area as the caller had it.
    EXPECT_EQ(0xA5A5A5A5u, s.aulReserved[0]) << "the reserved area is not filled";
    EXPECT_EQ(ACM_ENC_OK, AcmEnc_Delete(enc));
}

TEST_F(AcmEncTest, OpusStatusChangesApplyAndARefusedOneKeepsTheOldValue)
{
    const ACM_S_ENC_PARA p = Para(AUD_E_PROTOCOL_OPUS, ACM_RATE_IDX_48K, 1, 32, 960);
    u32 err = 0;
    ACM_S_ENC_OBJ *enc = AcmEnc_Create(&p, &err);
    ASSERT_NE(nullptr, enc) << err;
    // The settings hold a rate index and kbit/s, while the codec record holds Hz and bit/s: index
    // 48K becomes 48000 and 32 becomes 32000.
    EXPECT_EQ(48000u, enc->stCodecInfo.ulSampleRate);
    EXPECT_EQ(32000u, enc->stCodecInfo.ulEncBitrate);
    EXPECT_EQ(960u, enc->stCodecInfo.ulEncFrameLen);
    u32 rate = 24;
    // The same kind of change can be made in two ways: AcmEnc_Control takes a pointer and a size,
    // AcmEnc_SetStatus takes the value itself.
    EXPECT_EQ(ACM_ENC_OK, AcmEnc_Control(enc, ACM_ENC_CMD_SET_STATUS, ACM_SET_ENC_BITRATE, &rate, sizeof(rate)));
    EXPECT_EQ(24u, Status(enc).stEncInfo.enBitrate);
    EXPECT_EQ(24000u, enc->stCodecInfo.ulEncBitrate);
    // 480 samples are 10 ms at 48 kHz, a frame length Opus accepts.
    EXPECT_EQ(ACM_ENC_OK, AcmEnc_SetStatus(enc, ACM_SET_ENC_FRAMELEN, 480));
    EXPECT_EQ(480u, Status(enc).ulFrameLen);
    // 7 samples is no Opus frame length: refused, 480 stays.
    EXPECT_EQ(ACM_ENC_ERR_FAIL, AcmEnc_SetStatus(enc, ACM_SET_ENC_FRAMELEN, 7));
    EXPECT_EQ(480u, Status(enc).ulFrameLen);
    // Both copies of the frame length must hold 480: the one the status reports and the one meant
    // for the codec. If only one went back, they would disagree on the next frame.
    EXPECT_EQ(480u, enc->stCodecInfo.ulEncFrameLen);
    EXPECT_EQ(ACM_ENC_ERR_CMD, AcmEnc_SetStatus(enc, 2, 1));
    std::vector<i16> in(480, 1000);
    // Larger than 1275 bytes, the most Opus uses for one frame.
    std::vector<u8> out(1500);
    u32 bytes = 0;
    // Encoding 480 samples shows that the codec works at the changed length after the refused one.
    EXPECT_EQ(ACM_ENC_OK, AcmEnc_Process(enc, in.data(), 480, out.data(), &bytes, nullptr));
    EXPECT_GT(bytes, 0u);
    EXPECT_EQ(ACM_ENC_OK, AcmEnc_Delete(enc));
}

TEST_F(AcmEncTest, EffectiveFrameLengthFollowsTheTestPacketTime)
{
    // 160 samples and 3 sub-frames are the values that remain when the test packet time doesn't
    // apply.
    ACM_S_ENC_PARA p = Para(AUD_E_PROTOCOL_PCM, ACM_RATE_IDX_16K, 1, 0, 160);
    p.stEncInfo.ulSubFrameNum = 3;
    struct {
        float ms;
        u32 frameLen;
        u32 subFrames;
    } cases[] = {{0.0f, 160, 3}, {4.9f, 160, 3}, {5.0f, 80, 1}, {20.0f, 320, 1}};
    for (const auto &c : cases) {
        // Set before AcmEnc_Create, so that the new encoder picks it up.
        m_fTestPacketTimeLen = c.ms;
        u32 err = 0;
        ACM_S_ENC_OBJ *enc = AcmEnc_Create(&p, &err);
        ASSERT_NE(nullptr, enc);
        EXPECT_EQ(c.frameLen, Status(enc).ulFrameLen) << c.ms;
        EXPECT_EQ(c.subFrames, Status(enc).stEncInfo.ulSubFrameNum) << c.ms;
        EXPECT_EQ(ACM_ENC_OK, AcmEnc_Delete(enc));
    }
    // Back to 0, or the encoders of later tests would get another frame length than they ask for.
    m_fTestPacketTimeLen = 0.0f;
}

TEST_F(AcmEncTest, DeleteRefusesWhatIsNoChannel)
{
    EXPECT_EQ(ACM_ENC_ERR_OBJ_NULL, AcmEnc_Delete(nullptr));
    // A zeroed block on the stack stands in for an object. Its null pvEncoder gives the first
    // refusal.
    alignas(8) u8 mem[ACM_ENC_OBJ_BYTES] = {};
    ACM_S_ENC_OBJ *fake = reinterpret_cast<ACM_S_ENC_OBJ *>(mem);
    EXPECT_EQ(ACM_ENC_ERR_ENCODER_NULL, AcmEnc_Delete(fake));
    // With pvEncoder set, the protocol is the next thing to fail. Both refusals have to come
    // before any release, as neither pointer was allocated.
    fake->pvEncoder = mem;
    fake->stEncInfo.enProtocol = AUD_E_PROTOCOL_AMR;
    EXPECT_EQ(ACM_ENC_ERR_PROTOCOL, AcmEnc_Delete(fake));
}

// ---- trace, version, counters ----

TEST_F(AcmEncTest, TraceLinesCarryLevelFileLineAndTagAndFollowTheSwitches)
{
    const ACM_S_ENC_PARA p = Para(AUD_E_PROTOCOL_AMR);
    u32 err = 0;
    EXPECT_EQ(nullptr, AcmEnc_Create(&p, &err));
    // 12 is AMR, and the index of -1 shows that no codec entry was found for it.
    ASSERT_EQ(1u, ModuleTrace().Count("enIndex[-1] enProtocol[12] is invalid ."));
    const std::string line = ModuleTrace().All().front();
    // The prefix stops before the number after the colon, so edits to the encoder source don't
    // break the check.
    EXPECT_EQ(0u, line.find("[ERR ][acm_encoder.cpp:")) << line;
    EXPECT_NE(std::string::npos, line.find("]<AcmEnc>")) << line;
    ASSERT_EQ(ACM_ENC_OK, AcmEnc_SetDebugCmd(ACM_TRACE_ERR, 0));
    ModuleTrace().Clear();
    EXPECT_EQ(nullptr, AcmEnc_Create(&p, &err));
    // With the switch off the same refusal leaves no line at all.
    EXPECT_EQ(0u, ModuleTrace().All().size());
    // Later tests count error lines, so the switch goes back on here.
    ASSERT_EQ(ACM_ENC_OK, AcmEnc_SetDebugCmd(ACM_TRACE_ERR, 1));
    EXPECT_EQ(ACM_ENC_ERR_TRACE_LEVEL, AcmEnc_SetDebugCmd(3, 1));
    // A switch takes 0 or 1; 2 is refused with a code other than that for an unknown level.
    EXPECT_EQ(ACM_ENC_ERR_TRACE_ON, AcmEnc_SetDebugCmd(ACM_TRACE_INFO, 2));
    EXPECT_EQ(ACM_ENC_ERR_NO_TRACE, AcmEnc_RegDebugFunc(nullptr));
    EXPECT_STREQ("[ACM_ENC]     ACM V100R001C001B001", AcmEnc_GetVersion());
    u32 n = 7;
    // 8 is the last index accepted; n starts at 7 to show that the 0 is written.
    EXPECT_EQ(ACM_ENC_OK, AcmEnc_GetEncNum(8, &n));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(ACM_ENC_ERR_PROTOCOL, AcmEnc_GetEncNum(9, &n));
    EXPECT_EQ(ACM_ENC_ERR_NULL, AcmEnc_GetEncNum(0, nullptr));
}

// ---- codecs without a project library, through test libraries ----

class AcmEncTestCodecTest : public AcmEncTest {
protected:
    // Hides AcmEncTest's method and doesn't call it, so this suite has only the three test
    // libraries and no G.711, G.722 or Opus. The G.719 one registers without error although its
    // table lacks an encode function.
    static void SetUpTestSuite()
    {
        acmtest::CaptureEngineLog();
        ASSERT_EQ(ACM_ENC_OK, AcmEnc_RegDebugFunc(acmtest::TakeTrace));
        for (const char *file : {"nuvi_test_acm_g722x1c.so", "nuvi_test_acm_aacld.so", "nuvi_test_acm_g719.so"}) {
            ASSERT_EQ(DYN_LIB_OK, DynLibraryMgrCreate(kTestDir, file)) << file;
        }
    }
    static void TearDownTestSuite() { DynLibraryMgrDelete(); }
    // Instances the library named name holds.
    static int LiveInstances(const char *name)
    {
        // Looks the library up by name in the loader's table and asks it through its own exported
        // function. Each library has a counter of its own, so the handle must be the right one.
        const DynLibManage *table = GetDynLibMgrTableHandle();
        for (i32 i = 0; i < table->count; i++) {
            if (strcmp(table->entry[i].name, name) == 0) {
                auto live = reinterpret_cast<int (*)(void)>(dlsym(table->entry[i].handle, "AcmTestLiveInstances"));
                return live != nullptr ? live() : -1;
            }
        }
        // -1 for a library that is not found, so a check for 0 instances fails instead of passing
        // by accident.
        return -1;
    }
};

TEST_F(AcmEncTestCodecTest, G7221cInvertedOrderSwapsWholeWordsOnly)
{
    // The test codec gives one byte per 64 samples: 320 / 64 is 5, the bytes 1 to 5. Inverted
    // order swaps 1, 2 and 3, 4 and leaves the fifth, which has no partner, where it is.
    const struct {
        u32 mode;
        std::vector<u8> expect;
    } cases[] = {{G7221C_INVERTED_SEQ, {2, 1, 4, 3, 5}}, {G7221C_POSITIVE_SEQ, {1, 2, 3, 4, 5}}};
    for (const auto &c : cases) {
        ACM_S_ENC_PARA p = Para(AUD_E_PROTOCOL_G7221_C, ACM_RATE_IDX_16K, 1, 48, 320);
        p.stEncInfo.enG7221CCodeMode = c.mode;
        u32 err = 0;
        ACM_S_ENC_OBJ *enc = AcmEnc_Create(&p, &err);
        ASSERT_NE(nullptr, enc) << err;
        EXPECT_EQ(16000u, enc->stCodecInfo.ulSampleRate);
        EXPECT_EQ(48000u, enc->stCodecInfo.ulEncBitrate);
        EXPECT_EQ(320u, enc->stCodecInfo.ulEncFrameLen);
        std::vector<i16> in(320);
        std::vector<u8> out(16, 0xEE);
        u32 bytes = 0;
        ASSERT_EQ(ACM_ENC_OK, AcmEnc_Process(enc, in.data(), 320, out.data(), &bytes, nullptr));
        ASSERT_EQ(5u, bytes);
        EXPECT_EQ(c.expect, std::vector<u8>(out.begin(), out.begin() + 5)) << c.mode;
        // The byte after the five is untouched, so the swap doesn't reach past an odd length.
        EXPECT_EQ(0xEE, out[5]);
        EXPECT_EQ(ACM_ENC_OK, AcmEnc_Delete(enc));
    }
    EXPECT_EQ(0, LiveInstances(ACM_CODEC_NAME_G722X1C));
}

TEST_F(AcmEncTestCodecTest, RefusedParametersFailCreationAndTheInstanceGoesWithTheObject)
{
    // One value G.722.1C refuses in each row: a bit rate of 40 kbit/s, then sample rates of 8 and
    // 48 kHz.
    const struct {
        const char *what;
        u32 rateIndex;
        u32 kbps;
    } cases[] = {{"40 kbit/s", ACM_RATE_IDX_16K, 40}, {"8 kHz", ACM_RATE_IDX_8K, 32}, {"48 kHz", ACM_RATE_IDX_48K, 24}};
    for (const auto &c : cases) {
        const ACM_S_ENC_PARA p = Para(AUD_E_PROTOCOL_G7221_B32, c.rateIndex, 1, c.kbps, 320);
        u32 err = 0;
        EXPECT_EQ(nullptr, AcmEnc_Create(&p, &err)) << c.what;
        EXPECT_EQ(ACM_ENC_ERR_SET_PARAM, err) << c.what;
        // The test codec takes its instance from calloc, which the fixture's memory count doesn't
        // see; only the library's own counter shows one left behind by the failed creation.
        EXPECT_EQ(0, LiveInstances(ACM_CODEC_NAME_G722X1C)) << c.what;
    }
}

TEST_F(AcmEncTestCodecTest, AacldLatmWordIsClearedOnFrames1To100AndEvery100th)
{
    // The length of 999 is there to be replaced: for AAC-LD the window type decides, and the zero
    // left by Para gives 512.
    ACM_S_ENC_PARA p = Para(AUD_E_PROTOCOL_AAC_LD, ACM_RATE_IDX_48K, 1, 64, 999);
    p.stEncInfo.enPktMode = ACM_AACLD_PKT_LATM;
    u32 err = 0;
    ACM_S_ENC_OBJ *enc = AcmEnc_Create(&p, &err);
    ASSERT_NE(nullptr, enc) << err;
    EXPECT_EQ(512u, Status(enc).ulFrameLen) << "long window: 512";
    EXPECT_EQ(48000u, enc->stCodecInfo.ulSampleRate);
    EXPECT_EQ(3u, enc->stCodecInfo.ulAacldPackMode);
    std::vector<i16> in(512);
    std::string seen;
    for (int frame = 1; frame <= 301; frame++) {
        u8 out[4] = {0xEE};
        u32 bytes = 0;
        ASSERT_EQ(ACM_ENC_OK, AcmEnc_Process(enc, in.data(), 512, out, &bytes, nullptr)) << frame;
        ASSERT_EQ(1u, bytes);
        // The test codec returns the LATM word it sees as its one output byte; as digits, the 301
        // frames make one string to compare.
        seen += static_cast<char>('0' + out[0]);
    }
    // Frames 1 to 100 are 0, 101 to 199 are 1, 200 is 0, 201 to 299 are 1, 300 is 0 and 301 is 1:
    // 100 + 99 + 1 + 99 + 2 characters.
    const std::string expect = std::string(100, '0') + std::string(99, '1') + "0" + std::string(99, '1') + "01";
    EXPECT_EQ(expect, seen);
    // Without LATM packing the word is never touched.
    EXPECT_EQ(ACM_ENC_OK, AcmEnc_Delete(enc));
    p.stEncInfo.enPktMode = 0;
    p.stEncInfo.enWinType = 1;
    enc = AcmEnc_Create(&p, &err);
    ASSERT_NE(nullptr, enc) << err;
    EXPECT_EQ(480u, Status(enc).ulFrameLen) << "short window: 480";
    u8 out[4] = {0xEE};
    u32 bytes = 0;
    ASSERT_EQ(ACM_ENC_OK, AcmEnc_Process(enc, in.data(), 480, out, &bytes, nullptr));
    // On the first frame the word is still the codec's default of 1, where LATM packing had
    // cleared it to 0.
    EXPECT_EQ(1, out[0]);
    EXPECT_EQ(ACM_ENC_OK, AcmEnc_Delete(enc));
}

TEST_F(AcmEncTestCodecTest, ATableWithoutAnEncodeSlotIsTakenForNoTable)
{
    const ACM_S_ENC_PARA p = Para(AUD_E_PROTOCOL_G719, ACM_RATE_IDX_48K, 1, 48, 960);
    u32 err = 0;
    // The library is registered, yet creation fails with the code of an unregistered one, so the
    // missing function is found here and not at the first encode.
    EXPECT_EQ(nullptr, AcmEnc_Create(&p, &err));
    EXPECT_EQ(ACM_ENC_ERR_CHAN_LEN, err);
    EXPECT_EQ(1u, ModuleTrace().Count("get G719 Codec addr failed"));
}

}  // namespace

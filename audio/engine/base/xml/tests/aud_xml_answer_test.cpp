// Engine XML configuration: the codec capability and volume range answers,
// sent back over the real message system to a synchronous request.
#include <string.h>

#include <atomic>
#include <thread>

#include "aud_xml_test_support.h"
#include "os_msg.h"

namespace {

using audxmltest::EngineXmlTest;

// The queries as the master control task receives them.
const u32 kCodecCapabilityQuery = 1821;
// MasterHandler never compares against this value: an id other than 1821 goes to the volume range
// answer.
const u32 kVolumeRangeQuery = 1822;
// The same name goes to OsMsgInit and into recvProcName of each request, so the process addresses
// its requests to itself.
const char kProc[] = "AUDIO_MAIN";
const char kMaster[] = "AUDMCTRL";

// Differs from 0 and from AUD_XML_ERR_NULL_MSG (1), so waiting for a change away from it detects
// either outcome.
constexpr u32 kNoAnswerYet = 0xFFFFFFFFu;
// Atomic because the loop thread stores it while the test thread polls it.
std::atomic<u32> g_answerResult{kNoAnswerYet};

u32 MasterHandler(TagMsgBlock *block)
{
    u32 ret = block->msgId == kCodecCapabilityQuery ? AudmGetCodecCapRsp(block) : AudmGetSysVolumeRange(block);
    g_answerResult = ret;
    return ret;
}

// A synchronous request to the master task; the answer's bytes.
std::string Ask(u32 msgId)
{
    TagMsgBlock req;
    memset(&req, 0, sizeof(req));
    strcpy(req.recvProcName, kProc);
    strcpy(req.recvTaskName, kMaster);
    req.msgId = msgId;
    // The reset has to come before the send. Done afterwards, it could wipe the result of a
    // handler that had already run, and the wait for it would then time out.
    g_answerResult = kNoAnswerYet;
    TagMsgBlock *resp = nullptr;
    // EXPECT rather than ASSERT, since the fatal gtest macros only compile in functions that
    // return void. The null check below therefore handles a failed send.
    EXPECT_EQ(0u, OsMsgSynSend(&req, &resp, 5000));
    if (resp == nullptr) {
        return "";
    }
    // Copied by length, so zero bytes inside the answer survive, and copied before the response
    // block is freed.
    std::string data(static_cast<const char *>(resp->data), resp->dataLen);
    OsMsgSynRespFree(resp);
    return data;
}

TEST_F(EngineXmlTest, AnswersComeFromTheRecord)
{
    nuvi::testing::ExpectChildPasses([&] {
        ASSERT_EQ(0u, OsMsgInit(kProc));
        ASSERT_EQ(0u, OsMsgRegTask(kMaster, 0, MasterHandler));
        // Ask blocks the calling thread until the answer arrives, so the handler needs a thread of
        // its own to run on.
        std::thread loop([] { OsMsgTaskRoutineByName(kMaster); });

        const struct {
            const char *name;
            u32 enable[AUD_XML_CODEC_NUM];
            AudNetAdaptXmlInfo net;
            u32 volumeMin, volumeMax;
        } cases[] = {
            {"nothing enabled", {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 1}, 0, 15},
            {"every codec", {1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 0}, 3, 9},
            {"g722 and opus", {0, 1, 0, 0, 1, 0, 0}, {0, 1, 0, 1}, 0, 100},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            AudSysXmlInfo r;
            memset(&r, 0, sizeof(r));
            for (u32 i = 0; i < AUD_XML_CODEC_NUM; i++) {
                r.codec[i].enable = c.enable[i];
            }
            r.netAdapt = c.net;
            r.volumeMin = c.volumeMin;
            r.volumeMax = c.volumeMax;
            ASSERT_EQ(AUD_XML_OK, AudmSetSysXmlCfg(&r));

            std::string cap = Ask(kCodecCapabilityQuery);
            // 776 bytes: 4 for the count, 19 slots of 40 and three flags of 4. Asserted because
            // the memcpy below reads that many bytes from the string.
            ASSERT_EQ(sizeof(AudCodecCapRsp), cap.size());
            // The handler's result is stored after its answer went out.
            EXPECT_TRUE(nuvi::testing::WaitFor([] { return g_answerResult.load() != kNoAnswerYet; }));
            EXPECT_EQ(0u, g_answerResult.load());
            AudCodecCapRsp rsp;
            memcpy(&rsp, cap.data(), sizeof(rsp));
            EXPECT_EQ(30u, rsp.count);
            // Slot of the answer -> codec item of the record; -1: always 0, -2: always 1.
            const int slotCodec[AUD_XML_CODEC_CAP_SLOT_NUM] = {
                AUD_XML_CODEC_G711,
                AUD_XML_CODEC_G711,
                AUD_XML_CODEC_G722,
                -1,
                AUD_XML_CODEC_G722,
                -1,
                -1,
                -1,
                AUD_XML_CODEC_G729A,
                AUD_XML_CODEC_AAC_LD,
                -1,
                -1,
                -1,
                AUD_XML_CODEC_G7221C,
                AUD_XML_CODEC_G7221C,
                AUD_XML_CODEC_G7221C,
                AUD_XML_CODEC_G719,
                AUD_XML_CODEC_OPUS,
                -2,
            };
            const u8 zero[36] = {};
            for (u32 slot = 0; slot < AUD_XML_CODEC_CAP_SLOT_NUM; slot++) {
                // For "g722 and opus" this expects 1 in slots 2 and 4 (G722), 17 (Opus) and 18
                // (the constant one), and 0 in the rest.
                u32 want = slotCodec[slot] == -2 ? 1 : slotCodec[slot] == -1 ? 0 : c.enable[slotCodec[slot]];
                EXPECT_EQ(want, rsp.slot[slot].support) << slot;
                EXPECT_EQ(0, memcmp(zero, rsp.slot[slot].zero, sizeof(zero))) << slot;
            }
            // The fourth network flag, aiplc, has no place in the answer; the first case sets it
            // alone and still expects three zeros.
            EXPECT_EQ(c.net.zoveve, rsp.zoveve);
            EXPECT_EQ(c.net.fecv20, rsp.fecv20);
            EXPECT_EQ(c.net.fecv30, rsp.fecv30);

            std::string range = Ask(kVolumeRangeQuery);
            ASSERT_EQ(sizeof(AudVolumeRangeRsp), range.size());
            AudVolumeRangeRsp vol;
            memcpy(&vol, range.data(), sizeof(vol));
            EXPECT_EQ(c.volumeMin, vol.min);
            EXPECT_EQ(c.volumeMax, vol.max);
        }

        // Unregistering comes first because join returns only once the task routine has ended.
        OsMsgUnregTask(nullptr, 0, kMaster);
        loop.join();
    });
}

// Neither OsMsgInit nor a task registration precedes these calls, so the null check has to act
// before a response is attempted. Recording starts first so that both trace lines are caught.
TEST_F(EngineXmlTest, NullRequestsAreRefused)
{
    nuvi::testing::ExpectChildPasses([&] {
        audxmltest::RecordTraces();
        EXPECT_EQ(AUD_XML_ERR_NULL_MSG, AudmGetCodecCapRsp(nullptr));
        EXPECT_EQ(AUD_XML_ERR_NULL_MSG, AudmGetSysVolumeRange(nullptr));
        EXPECT_TRUE(audxmltest::Traced("0:[AudmGetCodecCapRsp]Check pointer Failed ! msg is NULL ~!"));
        EXPECT_TRUE(audxmltest::Traced("0:[AudmGetSysVolumeRange]Check pointer Failed ! msg is NULL ~!"));
    });
}

}  // namespace

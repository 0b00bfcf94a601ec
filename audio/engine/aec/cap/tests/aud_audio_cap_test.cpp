// The audio capability record in a forked "AUDIO_MAIN": the configured
// record from the engine XML, MSG_SET_AUDIO_CAP through the real AUDAM
// handler with its reports to a recording AUDMCTRL, the master control's
// synchronous request and the Android task's fence queries.
#include <gtest/gtest.h>
#include <math.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "aud_audio_cap.h"
#include "aud_dev_cfg.h"
#include "aud_fence.h"
#include "aud_msg_id.h"
#include "aud_msg_test_support.h"
#include "aud_apa.h"
#include "aud_apa_chn.h"
#include "aud_xml_cfg.h"
#include "auds_automixertask.h"
#include "acm_queue.h"
#include "auds_aitask_info.h"
#include "auds_ctrl.h"
#include "auds_local_vad.h"
#include "auds_queue.h"
#include "auds_queue_table.h"
#include "auds_sd_locn.h"
#include "nuvi_testing.h"
#include "om_cust_util.h"
#include "os_msg.h"

namespace {

using audmsgtest::EngineTask;
using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;
using audmsgtest::Plain;

std::vector<u32> Slots(const AudAudioCap &cap)
{
    return std::vector<u32>(cap.slot, cap.slot + AUD_CAP_SLOTS);
}

struct CfgCase {
    const char *what;
    std::function<void()> set;
    std::vector<u32> record;
};

TEST(AudAudioCapTest, ConfiguredRecord)
{
    const CfgCase cases[] = {
        {"nothing configured", [] {}, {0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 0}},
        {"every feature",
         [] {
             AudmGetSysXmlInfo()->sdlocn.enable = 1;
             AudmGetFenceCfg()->enable = 1;
             AudDnnCfg *dnn = AudmGetDnnCfgInfo();
             dnn->support = 1;
             dnn->dnnres = 1;
             dnn->dnndenoise = 5;
             dnn->dnndereverb = 1;
             AudmGetApaCfgInfo()->mcseSwitch = 1;
         },
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"DNN values without DNN support",
         [] {
             AudDnnCfg *dnn = AudmGetDnnCfgInfo();
             dnn->dnnres = 1;
             dnn->dnndenoise = 1;
             dnn->dnndereverb = 1;
         },
         {0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 0}},
        {"watermark set", [] { AudmGetSysXmlInfo()->waterMarkEnable = 1; }, {0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0}},
    };
    for (const CfgCase &c : cases) {
        SCOPED_TRACE(c.what);
        InEngineProcess([&] {
            c.set();
            AudAMInitAudioCap();
            EXPECT_EQ(c.record, Slots(*AudAMGetCfgAudioCap()));
            EXPECT_EQ(c.record, Slots(*AudAMGetAudioCap()));
        });
    }
}

// The real AUDAM loop with a recording AUDMCTRL; the fence is offered by the
// XML and allowed by the 3A set-up (no array, no USB microphone).
class CapEngine {
public:
    CapEngine()
    {
        EXPECT_EQ(0u, AudsInitSysQue());
        log_ = std::make_unique<LogRecorder>();
        AudsSetTraceOn(AUD_TRACE_INFO, 1);
        AudmGetFenceCfg()->enable = 1;
        AudmGetSysXmlInfo()->sdlocn.enable = 1;
        AudDnnCfg *dnn = AudmGetDnnCfgInfo();
        dnn->support = 1;
        dnn->dnndenoise = 1;
        __atomic_store_n(&g_stFenceInfo.deviceFenceCap, 1u, __ATOMIC_RELAXED);
        AudsSetTaskInitOk(AUD_TASK_AUDCTRL, 1);
        // The master control's synchronous handler answers the capability request.
        mctrl_ = std::make_unique<EngineTask>("AUDMCTRL", 0, true, [](TagMsgBlock *block, const audmsgtest::Got &got) {
            if (got.msg.msgId == MSG_GET_AUDIO_CAP) {
                (void)AudAMGetAudioCapRsp(block);
            }
        });
        EXPECT_EQ(0u, OsMsgRegTask("AUDAM", 0, AudAMMsgHandler));
        thread_ = std::thread([] { (void)AudAMTaskEntry(nullptr); });
        EXPECT_TRUE(nuvi::testing::WaitFor(
            [] { return __atomic_load_n(&AudsGetTaskInfo()->loopRun[AUD_TASK_AUDAM], __ATOMIC_ACQUIRE) != 0; }));
    }
    ~CapEngine()
    {
        (void)OsMsgUnregTask(nullptr, 0, "AUDAM");
        thread_.join();
        mctrl_.reset();
        log_.reset();
        EXPECT_EQ(0u, AudsUnInitSysQue());
    }
    CapEngine(const CapEngine &) = delete;
    CapEngine &operator=(const CapEngine &) = delete;

    LogRecorder &Log() { return *log_; }
    // Sends MSG_SET_AUDIO_CAP from AUDCTRL and waits for AUDAM to have run
    // it (a synchronous request behind it is answered in order).
    void Set(u64 slot, u64 on)
    {
        AudioMsg msg = Plain(MSG_SET_AUDIO_CAP, slot, on);
        ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_AUDCTRL, AUD_TASK_AUDAM, &msg, 0));
        (void)Android(MSG_GET_FENCE_CAP);
    }
    // The master control's capability request, answered on its task.
    std::string MasterRequest() { return Request("AUDMCTRL", AUD_TASK_AUDCTRL, MSG_GET_AUDIO_CAP); }
    // A query of the Android task to AUDAM.
    std::string Android(u32 msgId, u32 timeoutMs = 5000, u32 expect = 0)
    {
        return Request("AUDAM", AUD_TASK_AIANDROID, msgId, timeoutMs, expect);
    }
    // A synchronous request from task src; the response's bytes.
    std::string Request(const char *dst, u32 src, u32 msgId, u32 timeoutMs = 5000, u32 expect = 0)
    {
        TagMsgBlock req = {};
        strncpy(req.recvProcName, "AUDIO_MAIN", sizeof(req.recvProcName) - 1);
        strncpy(req.recvTaskName, dst, sizeof(req.recvTaskName) - 1);
        AudioMsg msg = Plain(static_cast<u16>(msgId));
        msg.taskId = src;
        (void)AudioTranComMsgToMsgBlock(&msg, &req, OS_MSG_KIND_SYN_REQ, 0);
        TagMsgBlock *resp = nullptr;
        const u32 ret = OsMsgSynSend(&req, &resp, timeoutMs);
        if (expect == 0) {
            EXPECT_EQ(0u, ret);
        } else {
            EXPECT_NE(0u, ret);
        }
        std::string out;
        if (resp != nullptr) {
            out.assign(static_cast<const char *>(resp->data), resp->dataLen);
            (void)OsMsgSynRespFree(resp);
        }
        return out;
    }
    // The capability reports AUDMCTRL received since the last call.
    std::vector<std::vector<u32>> Reports()
    {
        (void)mctrl_->Drain();
        const std::vector<audmsgtest::Got> all = mctrl_->All();
        std::vector<std::vector<u32>> out;
        for (size_t i = seen_; i < all.size(); i++) {
            const audmsgtest::Got &g = all[i];
            if (g.msg.msgId == MSG_AUDIO_CAP) {
                EXPECT_EQ(sizeof(AudAudioCap), g.data.size());
                AudAudioCap cap = {};
                memcpy(&cap, g.data.data(), std::min(sizeof(cap), g.data.size()));
                out.push_back(Slots(cap));
            }
        }
        seen_ = all.size();
        return out;
    }

private:
    std::unique_ptr<LogRecorder> log_;
    std::unique_ptr<EngineTask> mctrl_;
    std::thread thread_;
    size_t seen_ = 0;
};

u32 Word(const std::string &bytes)
{
    u32 w = 0xFFFFFFFFu;
    EXPECT_EQ(4u, bytes.size());
    memcpy(&w, bytes.data(), std::min<size_t>(4, bytes.size()));
    return w;
}

TEST(AudAudioCapTest, SetReportAndRequest)
{
    InEngineProcess([] {
        CapEngine e;
        // Slot 11 is refused.
        e.Set(11, 1);
        EXPECT_EQ(1u, e.Log().Matching("[AudAMSetAudioCap]Type Invalid 11").size());
        EXPECT_TRUE(e.Reports().empty());
        // A slot the XML does not offer stays 0.
        e.Set(8, 1);
        EXPECT_EQ(0u, AudAMGetAudioCap()->slot[8]);
        EXPECT_EQ(1u, e.Log().Matching("AM SetAudioCap: 8, 0->0").size());
        // Slot 7 changes without a report; the next request carries it.
        e.Set(7, 0);
        EXPECT_EQ(0u, AudAMGetAudioCap()->slot[7]);
        EXPECT_TRUE(e.Reports().empty());
        AudAudioCap rsp = {};
        std::string bytes = e.MasterRequest();
        ASSERT_EQ(sizeof(rsp), bytes.size());
        memcpy(&rsp, bytes.data(), sizeof(rsp));
        EXPECT_EQ(0u, rsp.slot[7]);
        EXPECT_EQ(0u, rsp.slot[1]) << "the fence is not switched on: the limit is 0, whatever the record says";
        EXPECT_EQ(1u, AudAMGetAudioCap()->slot[1]);
        // The answer's line follows the answer.
        EXPECT_TRUE(nuvi::testing::WaitFor([&] {
            return e.Log().Matching("fence vad enable : 0, water mark enable : 1, ai_denoise : 0, ret : 0").size() == 1;
        }));
        // Slot 1 switches the fence and reports with the limit in slot 1.
        e.Set(1, 1);
        EXPECT_EQ(1u, __atomic_load_n(&g_stFenceInfo.switchFenceEnable, __ATOMIC_RELAXED));
        std::vector<std::vector<u32>> reports = e.Reports();
        ASSERT_EQ(1u, reports.size());
        EXPECT_EQ((std::vector<u32>{1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0}), reports[0]);
        // With a USB microphone the limit is 0 in every report and response.
        __atomic_store_n(&AudsGetApaInfo()->usbMicNum, 1u, __ATOMIC_RELAXED);
        e.Set(0, 0);
        EXPECT_EQ(0u, __atomic_load_n(&g_stSdLocnProInfo.sdLocnSwitch, __ATOMIC_RELAXED));
        reports = e.Reports();
        ASSERT_EQ(1u, reports.size());
        EXPECT_EQ((std::vector<u32>{0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 0}), reports[0]);
        bytes = e.MasterRequest();
        ASSERT_EQ(sizeof(rsp), bytes.size());
        memcpy(&rsp, bytes.data(), sizeof(rsp));
        EXPECT_EQ(0u, rsp.slot[1]);
        // Slot 0 back on sets the localisation switch again.
        e.Set(0, 1);
        EXPECT_EQ(1u, __atomic_load_n(&g_stSdLocnProInfo.sdLocnSwitch, __ATOMIC_RELAXED));
    });
}

TEST(AudAudioCapTest, AndroidFenceQueries)
{
    InEngineProcess([] {
        CapEngine e;
        __atomic_store_n(&g_stFenceInfo.reportStatus, 2u, __ATOMIC_RELAXED);
        EXPECT_EQ(2u, Word(e.Android(MSG_GET_FENCE_VAD)));
        EXPECT_EQ(0u, Word(e.Android(MSG_GET_FENCE_CAP))) << "not switched on";
        e.Set(1, 1);
        __atomic_store_n(&AudsGetApaChnManage()->fenceSwitch, 1u, __ATOMIC_RELAXED);
        EXPECT_EQ(1u, Word(e.Android(MSG_GET_FENCE_CAP)));
        // Another id is logged and not answered.
        EXPECT_TRUE(e.Android(MSG_GET_AUDIO_CAP, 300, 1).empty());
        EXPECT_TRUE(nuvi::testing::WaitFor(
            [&] { return e.Log().Matching("AudAMProAndroidMsg UnSupport Msg, AM Pro Failed! MsgID[0x").size() == 1; }));
        // Each answer's line follows its answer.
        EXPECT_EQ(1u, e.Log().Matching("[AudAMAndGetFencdVad]resp OsMsgSynSendResp ok, ret[0x0]").size());
        EXPECT_EQ(3u, e.Log().Matching("[AudAMAndGetFencdCap]resp OsMsgSynSendResp ret[0x0]").size());
    });
}

// One processed microphone frame on Q_APA_OUT_F and the 3A task's drive.
void Frame(CapEngine &e, u32 index)
{
    u32 err = 0;
    AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    ASSERT_NE(nullptr, node) << std::hex << err;
    auto *s = reinterpret_cast<i16 *>(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE);
    for (u32 n = 0; n < AUD_VAD_FRAME_SAMPLES; n++) {
        s[n] = static_cast<i16>(6000.0 * sin(2 * M_PI * 220.0 * (index * AUD_VAD_FRAME_SAMPLES + n) / 48000.0));
    }
    node->channelNum = 1;
    node->samplesPerChannel = AUD_VAD_FRAME_SAMPLES;
    ASSERT_EQ(0u, AcmQuePostEx(AudsQueHandlePtr(), node, Q_APA_OUT_F));
    AudioMsg msg = Plain(MSG_AM_PRO_DATA_TIMER);
    ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_AUDMAEC, AUD_TASK_AUDAM, &msg, 0));
    (void)e.Android(MSG_GET_FENCE_CAP);  // AUDAM has run the frame
}

// The auto-mixer hands its frames to local voice detection only while the
// capture task's microphone is muted and the switch is on; the switch
// empties the window.
TEST(AudAMVoiceTest, MutedFramesReachTheDetector)
{
    InEngineProcess([] {
        nuvi::testing::TempDir root;
        ASSERT_EQ(0, mkdir(root.file("audio").c_str(), 0755));
        nuvi::testing::WriteFile(root.file("audio/nuvi_vad_model.bin"),
                                 nuvi::testing::ReadFile(std::string(NUVI_VAD_DIR) + "/nuvi_vad_model.bin"));
        ASSERT_EQ(NUVI_OM_CUST_OK, NuviOmCustUtilSetCfgPath(root.path().c_str(), root.path().size()));
        CapEngine e;
        const AudVadStatusInfo *v = AudAMGetVadStatusInfo();
        EXPECT_EQ(1u, v->vadSwitch);
        u32 index = 0;
        for (u32 k = 0; k < 4; k++) {
            Frame(e, index++);
        }
        EXPECT_EQ(0u, v->ringPos) << "not muted";
        __atomic_store_n(&g_stAIProInfo.bMicMute, 1u, __ATOMIC_RELAXED);
        for (u32 k = 0; k < 4; k++) {
            Frame(e, index++);
        }
        EXPECT_EQ(2u, v->ringPos) << "one decision per 16 ms";
        AudioMsg off = Plain(AUD_E_MSG_SET_LOCAL_VAD_SWITCH, 0);
        ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_AUDCTRL, AUD_TASK_AUDAM, &off, 0));
        for (u32 k = 0; k < 4; k++) {
            Frame(e, index++);
        }
        EXPECT_EQ(0u, v->vadSwitch);
        EXPECT_EQ(0u, v->ringPos) << "the switch emptied the window; off, nothing is rated";
        AudioMsg on = Plain(AUD_E_MSG_SET_LOCAL_VAD_SWITCH, 1);
        ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_AUDCTRL, AUD_TASK_AUDAM, &on, 0));
        for (u32 k = 0; k < 2; k++) {
            Frame(e, index++);
        }
        EXPECT_EQ(1u, v->ringPos);
        __atomic_store_n(&g_stAIProInfo.bMicMute, 0u, __ATOMIC_RELAXED);
    });
}

}  // namespace

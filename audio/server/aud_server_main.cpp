// Audio server entry and control task.
#include "aud_server_main.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "aud_config.h"
#include "aud_engine_bridge.h"
#include "aud_engine_bridge_internal.h"
#include "aud_layer_mgr.h"
#include "nuvi_om_config.h"
#include "os_thread.h"
#include "os_timer.h"
#include "secbnd.h"

namespace {

constexpr u32 NAE_EVENT_IMPL = 1;
constexpr u32 NAE_IMPL_SETTING = 2;
constexpr u32 NAE_EVENT_STATUS_REPORT = 2;
constexpr u32 NAE_EVENT_SET_CONFIG = 8;

std::atomic<u32> g_serverInit{0};
std::atomic<u32> g_mainOutMute{0};
std::atomic<u32> g_mainOutVolume{0};
std::atomic<u32> g_secondOutVolume{0};

// The engine's capability record of the main output (port 0).
constexpr u32 kMainOutCapsLen = 17052;
constexpr u32 kQueryMainOut = 5;
u8 g_mainOutCaps[kMainOutCapsLen] = {};
bool g_mainOutCapsOk = false;

AudEncReportInfo g_encReport[AUD_REPORT_SLOTS] = {};
AudDecReportInfo g_decReport[AUD_REPORT_SLOTS] = {};

constexpr u32 kProjectionCodeLen = 10;  // up to 9 characters and the zero
char g_projectionCode[kProjectionCodeLen] = {};
constexpr u32 kOutputModeMax = 5;
constexpr u32 kOutputModeWireless = 5;

const OsTaskInfo kTasks[AUD_SERVER_TASK_COUNT] = {
    { AUD_CTRL_TASK_NAME, 0, AUD_CTRL_PRIORITY, 0, AUD_CTRL_DEPTH, AudioCtrlMsgHandler, AudioCtrlTaskEntry },
    { AUD_RECOVERY_TASK_NAME, 0, 0, 0, AUD_RECOVERY_DEPTH, AudioRecoveryMsgHandler, AudioRecoveryTaskEntry },
};

// One forwarded request while the engine runs it.
struct ForwardCtx {
    TagMsgBlock *block;
    bool answered;
};

bool IsSynRequest(const TagMsgBlock &block) { return block.kind == OS_MSG_KIND_SYN_REQ; }

void Answer(ForwardCtx *ctx, u32 value, const void *data, u32 len)
{
    u32 ret = data != nullptr && len > 0 ? OsMsgSynSendResp(ctx->block, data, len)
                                         : OsMsgSynSendResp(ctx->block, &value, sizeof(value));
    ctx->answered = true;
    if (ret != 0) {
        AUD_TRACE(AUDIO_TRACE_ERROR,
                  "transparent msg, send resp[value1:%d, value2:0x%x, dataLen:%d] for msg[0x%x] failed, ret:0x%x",
                  static_cast<int>(value), 0u, static_cast<int>(len), ctx->block->msgId, ret);
    }
}

// Completion of a forwarded request: the answered ids go back to a waiting sender.
void OnForwardDone(void *context, u32 value, u32 result, const void *data, i32 dataLen)
{
    (void)result;
    auto *ctx = static_cast<ForwardCtx *>(context);
    if (ctx == nullptr || ctx->answered || !IsSynRequest(*ctx->block) || IsApiResponseMsg(ctx->block->msgId) == 0) {
        return;
    }
    Answer(ctx, value, data, dataLen > 0 ? static_cast<u32>(dataLen) : 0u);
}

void AudTransparentMsgPro(TagMsgBlock *block, const AudioMsg &msg)
{
    ForwardCtx ctx{ block, false };
    NAEControlInfo info{};
    info.cmd = AudSerMsg2NAEMsg(msg.msgId);
    info.subCmd = msg.uwSubMsgID;
    if (IsApiDataMsg(msg.msgId) != 0) {
        info.extArgs = block->dataLen != 0 ? block->data : nullptr;
        info.extLen = static_cast<i32>(block->dataLen);
    } else {
        info.arg1 = static_cast<i32>(static_cast<u32>(msg.sdwParam1));
        info.arg2 = static_cast<i32>(static_cast<u32>(msg.sdwParam2));
    }
    info.context = &ctx;
    info.done = OnForwardDone;
    u32 ret = NAEControl(&info);
    if (ret != 0) {
        AUD_TRACE(AUDIO_TRACE_ERROR,
                  "transparent msg[id:%u uwSubMsgID:%u sdwParam1:0x%x, sdwParam2:0x%x], NAEControl[cmd:%d subCmd:%d "
                  "arg1:0x%x arg2:0x%x] failed, ret:0x%x",
                  msg.msgId, msg.uwSubMsgID, static_cast<u32>(msg.sdwParam1), static_cast<u32>(msg.sdwParam2),
                  static_cast<int>(info.cmd), static_cast<int>(info.subCmd), static_cast<u32>(info.arg1),
                  static_cast<u32>(info.arg2), ret);
        AudioTraceInfoPrintfEx(15701, __FILE__, __LINE__, "transparent msg[%u] NAEControl failed, ret:0x%x",
                               msg.msgId, ret);
    }
    // A waiting sender that got no answer (an id without an engine answer, or
    // an engine that never completed) is answered now, not at its time-out.
    if (IsSynRequest(*block) && !ctx.answered) {
        const u32 status = ret != 0 ? ret : AUD_ERR_UNKNOWN_CMD;
        AUD_TRACE(AUDIO_TRACE_WARN, "transparent msg[%u] has no engine answer, answered with 0x%x", msg.msgId,
                  status);
        Answer(&ctx, status, nullptr, 0);
    }
}

// The copy of an engine event that travels to the control task.
struct NaeEventMsg {
    u32 type;
    u32 subType;
    u64 value;
    void *data;
    i32 dataLen;
};

void StoreMainOutCaps(const void *data, i32 len)
{
    if (data == nullptr || len < 8) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "Onsync main out caps is null");
        return;
    }
    u32 port = 0;
    std::memcpy(&port, static_cast<const u8 *>(data) + 4, sizeof(port));
    if (port != 0) {
        return;
    }
    (void)memset_s(g_mainOutCaps, sizeof(g_mainOutCaps), 0, sizeof(g_mainOutCaps));
    (void)memcpy_s(g_mainOutCaps, sizeof(g_mainOutCaps), data, std::min(static_cast<u32>(len), kMainOutCapsLen));
    g_mainOutCaps[kMainOutCapsLen - 1] = 0;
    g_mainOutCapsOk = true;
    AUD_TRACE(AUDIO_TRACE_INFO, "Init MainOutCaps capOk:%u outCaps:{portId:%#x, name:%s, gainLevel:%u}.", 1u, port,
              reinterpret_cast<const char *>(g_mainOutCaps + 8), 0u);
}

// A channel status report (encoder or decoder) into the slot of its port id.
template <typename Report>
void StoreReport(Report *table, const char *what, const void *data, i32 len)
{
    if (data == nullptr || len != static_cast<i32>(sizeof(Report))) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "[%s] %s channel status report event, invalid event data, dataLen[%u]", __func__,
                  what, static_cast<u32>(len));
        return;
    }
    u32 port = 0;
    std::memcpy(&port, static_cast<const u8 *>(data) + 4, sizeof(port));
    const u32 slot = AUD_PORT_SLOT(port);
    if (slot < AUD_CONF_SLOT_MIN || slot > AUD_CONF_SLOT_MAX) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "%s report status stash, invalid channel, channel[%d] portId[0x%x]", what,
                  static_cast<int>(slot), port);
        return;
    }
    std::memcpy(table[slot].data, data, sizeof(Report));
}

// An engine setting change goes back to the control task as a setting from task 16.
void ProAndroidSetting(const NaeEventMsg &ev)
{
    const u32 engineId = static_cast<u32>(ev.value);
    const u32 param = static_cast<u32>(ev.value >> 32);
    AudioMsg msg{};
    msg.msgId = static_cast<u16>(AudNAEMsg2SerMsg(engineId));
    msg.sdwParam1 = param;
    if (msg.msgId == MSG_EQ_SET && ev.data != nullptr && ev.dataLen >= 8) {
        u32 pair[2] = {};
        std::memcpy(pair, ev.data, sizeof(pair));
        msg.sdwParam1 = pair[0];
        msg.sdwParam2 = pair[1];
    } else if (msg.msgId == MSG_OUTPUT_GAIN) {
        msg.sdwParam1 = AUD_CFG_MAIN_OUT_INSTANCE;
        msg.sdwParam2 = param;
    }
    u32 ret = AudSerAsynTransferMasterMsg(AUD_SERVER_CPU_ID, AUD_TASK_AIANDROID, AUD_TASK_AUDIOCTRL, &msg, 0);
    AUD_TRACE(AUDIO_TRACE_INFO, "OnAndroidEvent receive Android msg id: %d, p1: %d, p2:%d, AudioSerTransferMsg return: %d",
              static_cast<int>(msg.msgId), static_cast<int>(msg.sdwParam1), static_cast<int>(msg.sdwParam2),
              static_cast<int>(ret));
}

void ProNaeEvent(const AudioMsg &msg)
{
    const auto *ev = static_cast<const NaeEventMsg *>(AudSerMsgGetData(&msg, sizeof(NaeEventMsg)));
    if (ev == nullptr) {
        return;
    }
    if (ev->type > NAE_EVENT_TYPE_MAX) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "[%s] invalid sub type: %d, NAE_SUB_EVENT_BUTT:%u", __func__,
                  static_cast<int>(ev->type), NAE_EVENT_TYPE_MAX + 1);
    } else if (ev->type == NAE_EVENT_IMPL && ev->subType == NAE_IMPL_SETTING) {
        ProAndroidSetting(*ev);
    } else if (ev->type == NAE_EVENT_ENC_CHANNEL_STATUS) {
        StoreReport(g_encReport, "enc", ev->data, ev->dataLen);
    } else if (ev->type == NAE_EVENT_DEC_CHANNEL_STATUS) {
        StoreReport(g_decReport, "dec", ev->data, ev->dataLen);
    } else if (ev->type == NAE_EVENT_CLIENT) {
        AudioNotifyEvent(ev->subType, ev->data, ev->dataLen);
    } else if (ev->type == NAE_EVENT_STATUS_REPORT) {
        // {u32 engine message id, u32 parameter} in the value
        const u32 engineId = static_cast<u32>(ev->value);
        const u32 param = static_cast<u32>(ev->value >> 32);
        if (AudNAEMsg2SerMsg(engineId) == MSG_LOCAL_MIC_MUTE) {
            (void)AudioConfigSaveValue("AUDIO.MUTE", -1, static_cast<i32>(param));
        }
    } else if (ev->type == NAE_EVENT_SET_CONFIG) {
        char key[NUVI_OM_CONFIG_KEY_SIZE] = {};
        if (ev->data != nullptr && ev->dataLen > 0) {
            (void)memcpy_s(key, sizeof(key), ev->data,
                           std::min(static_cast<size_t>(ev->dataLen), sizeof(key) - 1));
            AUD_TRACE(AUDIO_TRACE_INFO, "OnSetConfigEvent %s %d", key, static_cast<int>(static_cast<u32>(ev->value)));
            (void)AudioConfigSaveValue(key, -1, static_cast<i32>(static_cast<u32>(ev->value)));
        }
    } else if (ev->type == NAE_EVENT_DEVICE_CAPABILITY) {
        StoreMainOutCaps(ev->data, ev->dataLen);
    }
    std::free(ev->data);
}

void ProDeviceCaps(TagMsgBlock *block, const AudioMsg &msg);

void ProInternalMsg(TagMsgBlock *block, const AudioMsg &msg)
{
    switch (msg.msgId) {
        case MSG_NAE_EVENT:
            ProNaeEvent(msg);
            break;
        case MSG_RETRY_SETUP_ENGINE:
            AudioSetupEngineWithRetry();
            break;
        case MSG_SLAVE_SSH_RECOVERY:
            break;
        case MSG_SYS_GET_DEVICE_CAPS:
            ProDeviceCaps(block, msg);
            break;
        default:
            AudTransparentMsgPro(block, msg);
            break;
    }
}

void HeartBeatTimer(OsTmrInfo *info)
{
    (void)info;
    AudioMsg msg{};
    msg.msgId = MSG_HEART_BEAT_TIMER;
    u32 ret = AudSerAsynTransferMasterMsg(AUD_SERVER_CPU_ID, AUD_TASK_AUDTIMER, AUD_TASK_AUDIOCTRL, &msg, 0);
    if (ret != 0) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "Timer Handle: send msg[0x%x] failed, ret[0x%x]", MSG_HEART_BEAT_TIMER, ret);
    }
}

void StartHeartBeatTimer()
{
    static OsTmrInfo info{};
    info.interval10Ms = 50;
    info.tmrType = 1;
    info.callback = HeartBeatTimer;
    void *handle = nullptr;
    if (OsTmrCreate(&info, &handle) != 0) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "[%s] OsTmrCreate fail", __func__);
        return;
    }
    AUD_TRACE(AUDIO_TRACE_INFO, "Aud Ctrl, AudioSetMasterRelTimer successed.");
}

// The code starts at the data's second byte; it is never logged.
void SaveProjectionCode(const AudioMsg &msg)
{
    const char *data = reinterpret_cast<const char *>(static_cast<uintptr_t>(msg.sdwParam1));
    const u64 len = msg.sdwParam2;
    if (data == nullptr || len < 2) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "cpy g_projectionCode failed");
        return;
    }
    const size_t n = std::min(static_cast<size_t>(len - 1), static_cast<size_t>(kProjectionCodeLen - 1));
    (void)memset_s(g_projectionCode, sizeof(g_projectionCode), 0, sizeof(g_projectionCode));
    (void)memcpy_s(g_projectionCode, sizeof(g_projectionCode), data + 1, strnlen(data + 1, n));
}

// Query type 5 for port 0 is answered from the stored record once the
// engine has reported it; before that the engine is asked to report it.
void ProDeviceCaps(TagMsgBlock *block, const AudioMsg &msg)
{
    if (msg.sdwParam1 != kQueryMainOut || msg.sdwParam2 != 0) {
        AudTransparentMsgPro(block, msg);
        return;
    }
    if (g_mainOutCapsOk) {
        u32 ret = OsMsgSynSendResp(block, g_mainOutCaps, kMainOutCapsLen);
        AUD_TRACE(AUDIO_TRACE_INFO, "[%s] Get main out info SynSendResp, getCapsOk[%d], ret[%d]", __func__, 1,
                  static_cast<int>(ret));
        return;
    }
    AudTransparentMsgPro(block, msg);
    NAEControlInfo sync{};
    sync.cmd = AUD_NAE_SYNC_MAIN_OUTPUT_INFO;
    AUD_TRACE(AUDIO_TRACE_INFO, "NAE send cmd SYNC_MAIN_OUTPUT_INFO end, ret[%d]", static_cast<int>(NAEControl(&sync)));
}

void ProApiMsg(TagMsgBlock *block, const AudioMsg &msg)
{
    if (AudioIsConfigMsg(msg.msgId)) {
        AUD_TRACE(AUDIO_TRACE_INFO, "[%s] AudioApplyConfig %d", __func__, static_cast<int>(AudioApplyConfig(&msg)));
    }
    switch (msg.msgId) {
        case MSG_SYS_GET_DEVICE_CAPS:
            ProDeviceCaps(block, msg);
            break;
        case MSG_SET_OUT_DEVICE_GAIN:
            AudTransparentMsgPro(block, msg);
            AudSetMainOutVolume(static_cast<u32>(msg.sdwParam1), static_cast<u32>(msg.sdwParam2));
            break;
        case MSG_DEL_SEND_CODEC:
        case MSG_DEL_RCV_CODEC: {
            AUD_TRACE(AUDIO_TRACE_INFO, "[%s] unnecessarily message %d will be ignored, type: %d", __func__,
                      static_cast<int>(msg.msgId), static_cast<int>(msg.taskId));
            if (IsSynRequest(*block)) {
                const u32 zero = 0;
                (void)OsMsgSynSendResp(block, &zero, sizeof(zero));
            }
            break;
        }
        case MSG_BT_ENABLE:
        case MSG_GET_OUTPUT_MODE_NUM:
        case MSG_GET_OUTPUT_MODE_LIST:
            break;
        case MSG_SET_OUTPUT_MODE:
            if (msg.sdwParam1 > kOutputModeMax) {
                AUD_TRACE(AUDIO_TRACE_ERROR, "SetOutPutMode fail, outputType out off range, outputType[%d]",
                          static_cast<int>(msg.sdwParam1));
            } else if (msg.sdwParam1 != kOutputModeWireless) {
                AudTransparentMsgPro(block, msg);
                (void)AudSetEngineVolume(AudGetMainOutVolume(0));
            }
            break;
        case MSG_SET_ULTRA_PROJECTION_INFO:
            SaveProjectionCode(msg);
            AudTransparentMsgPro(block, msg);
            break;
        default:
            AudTransparentMsgPro(block, msg);
            break;
    }
}

}  // namespace

const OsTaskInfo *AudioServerTaskTable(u32 *count)
{
    if (count != nullptr) {
        *count = AUD_SERVER_TASK_COUNT;
    }
    return kTasks;
}

u32 AudGetServerInitStatus(void) { return g_serverInit.load(); }

void AudSetServerInitStatus(u32 status) { g_serverInit.store(status); }

void AudSetMainOutMute(u32 mute) { g_mainOutMute.store(mute); }

u32 AudGetMainOutMute(void) { return g_mainOutMute.load(); }

void AudSetMainOutVolume(u32 port, u32 volume) { (port == 0 ? g_mainOutVolume : g_secondOutVolume).store(volume); }

u32 AudGetMainOutVolume(u32 port) { return (port == 0 ? g_mainOutVolume : g_secondOutVolume).load(); }

const char *AudioGetProjectionCode(void) { return g_projectionCode; }

AudEncReportInfo AudioGetEncReportInfo(u32 slot) { return slot < AUD_REPORT_SLOTS ? g_encReport[slot] : AudEncReportInfo{}; }

AudDecReportInfo AudioGetDecReportInfo(u32 slot) { return slot < AUD_REPORT_SLOTS ? g_decReport[slot] : AudDecReportInfo{}; }

void AudioSetCodecReportInfo(u32 port, u32 direction, u32 slot, u32 protocol)
{
    if (slot < AUD_CONF_SLOT_MIN || slot > AUD_CONF_SLOT_MAX) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "invalid channel, channel[%d] portId[0x%x]", static_cast<int>(slot), port);
        return;
    }
    u8 *record = direction == AUD_PORT_DIRECT_IN ? g_decReport[slot].data : g_encReport[slot].data;
    std::memcpy(record + 4, &port, sizeof(port));
    std::memcpy(record + 12, &protocol, sizeof(protocol));
}

u32 AudSetEngineVolume(u32 volume)
{
    NAEControlInfo info{};
    info.cmd = AudSerMsg2NAEMsg(MSG_OUTPUT_GAIN);
    info.arg1 = static_cast<i32>(AUD_CFG_MAIN_OUT_INSTANCE);
    info.arg2 = static_cast<i32>(volume);
    u32 ret = NAEControl(&info);
    if (ret != 0) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "Set Engine Volume NAEControl fail, ret[%d]", static_cast<int>(ret));
        AudioTraceInfoPrintfEx(15701, __FILE__, __LINE__, "Set Engine Volume NAEControl fail, ret[%d]",
                               static_cast<int>(ret));
    }
    return ret;
}

u32 NuviAudioTaskMain(void *arg)
{
    (void)arg;
    (void)NuviAudioServerInit(nullptr);
    return 0;
}

u32 NuviAudioServerInit(void *arg)
{
    (void)arg;
    sigset_t set;
    int rc = sigemptyset(&set);
    if (rc != 0) {
        AUD_TRACE(AUDIO_TRACE_INFO, "[%s] SigEmptySet fail:%d\r\n", __func__, rc);
    }
    if (sigaddset(&set, SIGCHLD) != 0 || sigaddset(&set, SIGUSR1) != 0) {
        AUD_TRACE(AUDIO_TRACE_INFO, "[%s] OsSigAddSet fail:%d", __func__, -1);
    }
    rc = pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (rc != 0) {
        AUD_TRACE(AUDIO_TRACE_INFO, "[%s] OsPthreadSigmask fail:%d", __func__, rc);
    }
    if (OsTmrManagerInit(0, 100000, 0) != 0) {
        AUD_TRACE(AUDIO_TRACE_INFO, "[%s] Init time failed\r\n", __func__);
    }
    OsMsgSetLogLevel(3);
    AUD_TRACE(AUDIO_TRACE_INFO, "[%s] os task run, task count: %d", __func__, static_cast<int>(AUD_SERVER_TASK_COUNT));
    u32 ret = OsTaskRun(AUD_SERVER_PROC_NAME, kTasks, static_cast<int>(AUD_SERVER_TASK_COUNT));
    if (ret != 0) {
        AUD_TRACE(AUDIO_TRACE_INFO, "[%s] Task Run Failed, ret[0x%x]", __func__, ret);
    }
    AUD_TRACE(AUDIO_TRACE_INFO, "[%s] Audio Init leve: %d", __func__, 0);
    return 0;
}

void *AudioCtrlTaskEntry(void *arg)
{
    (void)arg;
    (void)NuviAudioInit();
    u32 ret = AudioLogInit();
    if (ret != 0) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "[%s] AudioLogInit failed: %d", __func__, static_cast<int>(ret));
    }
    ret = AudmCtrlInitLayerEventManage();
    if (ret != 0) {
        AUD_TRACE(AUDIO_TRACE_INFO, "AudmCtrlInitLayerEventManage failed: %d", static_cast<int>(ret));
    } else {
        AUD_TRACE(AUDIO_TRACE_INFO, "AudmCtrlInitLayerEventManage success: %d", static_cast<int>(ret));
    }
    ret = AudioOmConfigInit();
    if (ret != 0) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "audio OmConfig init failed: %d", static_cast<int>(ret));
    } else {
        AUD_TRACE(AUDIO_TRACE_INFO, "audio OmConfig init Success");
    }
    AudioSetupEngineWithRetry();
    AudSetServerInitStatus(1);
    NAEControlInfo reset{};
    reset.cmd = AudSerMsg2NAEMsg(MSG_RESET_CODEC);
    AUD_TRACE(AUDIO_TRACE_INFO, "NAEControl Reset EngineCodec, ret:0x%x", NAEControl(&reset));
    StartHeartBeatTimer();
    (void)OsPthreadSetName(AUD_CTRL_TASK_NAME);
    AUD_TRACE(AUDIO_TRACE_INFO, "AudioServer audio ctrl entry begin os task routine");
    ret = OsMsgTaskRoutineByName(AUD_CTRL_TASK_NAME);
    AUD_TRACE(AUDIO_TRACE_INFO, "AudioServer audio ctrl entry OsMsgTaskRoutineByName ret %d", static_cast<int>(ret));
    return nullptr;
}

u32 AudioCtrlMsgHandler(TagMsgBlock *block)
{
    if (block == nullptr) {
        return 1;
    }
    AudioMsg msg{};
    u32 ret = AudSerParseOsMsgBlockSafety(block, &msg);
    if (ret != AUD_OK) {
        return ret;
    }
    switch (msg.taskId) {
        case AUD_TASK_API:
            ProApiMsg(block, msg);
            break;
        case AUD_TASK_AUDLAYER:
            AudmCtrlProLayerMsg(&msg);
            break;
        case AUD_TASK_AUDTIMER:
            AudmCtrlProLayerTimer(&msg);
            break;
        case AUD_TASK_AUDIOCTRL:
        case AUD_TASK_AUDIORECOVERY:
            ProInternalMsg(block, msg);
            break;
        case AUD_TASK_AIANDROID:
            if (AudioIsConfigMsg(msg.msgId)) {
                AUD_TRACE(AUDIO_TRACE_INFO, "[%s] AudioApplyConfig %d", __func__, static_cast<int>(AudioApplyConfig(&msg)));
            }
            break;
        default:
            break;
    }
    return 0;
}

void *AudioRecoveryTaskEntry(void *arg)
{
    (void)arg;
    (void)OsPthreadSetName(AUD_RECOVERY_TASK_NAME);
    (void)OsMsgTaskRoutineByName(AUD_RECOVERY_TASK_NAME);
    return nullptr;
}

u32 AudioRecoveryMsgHandler(TagMsgBlock *block)
{
    (void)block;
    return 0;
}

void AudioOnNAEEvent(const NAEEvent *event, void *context)
{
    (void)context;
    if (event == nullptr) {
        return;
    }
    NaeEventMsg copy{ event->type, event->subType, event->value, nullptr, 0 };
    if (event->data != nullptr && event->dataLen > 0) {
        copy.data = std::malloc(static_cast<size_t>(event->dataLen));
        if (copy.data == nullptr) {
            return;
        }
        std::memcpy(copy.data, event->data, static_cast<size_t>(event->dataLen));
        copy.dataLen = event->dataLen;
    }
    AudioMsg msg{};
    msg.msgId = MSG_NAE_EVENT;
    msg.sdwParam1 = static_cast<u64>(reinterpret_cast<uintptr_t>(&copy));
    msg.sdwParam2 = sizeof(copy);
    u32 ret = AudSerAsynTransferMasterMsg(AUD_SERVER_CPU_ID, AUD_TASK_AUDIOCTRL, AUD_TASK_AUDIOCTRL, &msg, 1);
    if (ret != 0) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "[%s] OnNAEEvent send msg failed: 0x%x", __func__, ret);
        std::free(copy.data);
    }
}

// Output modes, the headset audio-link ring and the system mode: this
// platform has no wireless outputs, so the ring and the mode list stay empty.
namespace {
std::atomic<u32> g_audioSystemMode{0};
}  // namespace

void AudSetAudioSystemMode(u32 mode) { g_audioSystemMode.store(mode); }

u32 AudGetAudioSystemMode(void) { return g_audioSystemMode.load(); }

const char *AudGetAudioSystemModeName(u32) { return ""; }

const AudScoStatusRec *AudGetScoStatusRec(u32) { return nullptr; }

u32 AudGetScoStatusRecFirstIndex(void) { return 0; }

const char *AudGetScoStatusName(u32) { return "unkown"; }

u32 AudioGetOutPutModeList(AudOutputModeRec *, u32) { return 0; }

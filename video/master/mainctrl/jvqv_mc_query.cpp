/*
 * Port and capability queries: how many input and output ports the
 * terminal has and their descriptions, the encoder and decoder
 * capabilities, the general capability and orientation queries, the two
 * port-selection requests this platform only logs, and the functions that
 * bind a port to its engine for the port requests. VCTL only.
 */
#include <cstring>
#include <vector>

#include "mc_internal.h"
#include "nuvi_video_vdm.h"

namespace {

constexpr u32 kCapBgResource = 0;
constexpr u32 kCapNotLimitedCpu = 5;
constexpr u32 kCapDoviSr = 6;
constexpr u32 kBindingTooLarge = 3;
constexpr u32 kBindingNoPort = 5;

// Processor models without the capabilities types 0 and 5 ask about: none
// on this platform.
const char *const kLimitedCpus[] = { nullptr };

bool OnLimitedSystem()
{
    const bool os = NuviVideoVdmIsTargetOs("Uos") != 0 || NuviVideoVdmIsTargetOs("Kylin") != 0;
    bool cpu = false;
    for (const char *model : kLimitedCpus) {
        cpu = cpu || (model != nullptr && NuviVideoVdmIsTargetCpu(model) != 0);
    }
    return os && cpu;
}

u32 CountIn(u32 *count)
{
    if (count == nullptr) {
        MC_ERR_TRACE("param error, count is null");
        return VIDEO_ERR_PARAM;
    }
    *count = 0;
    for (const VideoInPortEntry &e : g_inPortManager) {
        *count += e.inUse != 0 ? 1 : 0;
    }
    MC_INFO_TRACE("Get vi port count[%d]", static_cast<int>(*count));
    return VIDEO_OK;
}

u32 CountOut(u32 *count)
{
    if (count == nullptr) {
        MC_ERR_TRACE("param error, count is null");
        return VIDEO_ERR_PARAM;
    }
    *count = 0;
    for (const VideoOutPortEntry &e : g_outPortManager) {
        *count += e.inUse != 0 ? 1 : 0;
    }
    MC_INFO_TRACE("Get vo count success, count[%d]", static_cast<int>(*count));
    MC_LOG_INFO("Get vo count success, count[%d]", static_cast<int>(*count));
    return VIDEO_OK;
}

u32 ListIn(NuviVideoInPortInfo *out, u32 count)
{
    MC_DEBUG_TRACE("Get vi port, count=%d", static_cast<int>(count));
    if (out == nullptr || count == 0) {
        MC_ERR_TRACE("param error, viPortInfo is null or count is 0");
        return VIDEO_ERR_PARAM;
    }
    u32 n = 0;
    for (u32 port = 0; port < VIDEO_IN_PORT_NUM && n < count; port++) {
        if (g_inPortManager[port].inUse != 0) {
            out[n++] = g_inPortManager[port].info;
            MC_DEBUG_TRACE("viPort[%d], portType[%d]", static_cast<int>(port),
                           static_cast<int>(g_inPortManager[port].info.videoPortType));
        }
    }
    MC_INFO_TRACE("Get vi port success, count=%d", static_cast<int>(n));
    return VIDEO_OK;
}

u32 ListOut(NuviVideoOutPortInfo *out, u32 count)
{
    if (out == nullptr || count == 0) {
        MC_ERR_TRACE("param error, voPortInfo is null or count is 0");
        return VIDEO_ERR_PARAM;
    }
    u32 n = 0;
    for (u32 port = 0; port < VIDEO_OUT_PORT_NUM && n < count; port++) {
        if (g_outPortManager[port].inUse == 0) {
            continue;
        }
        const NuviVideoOutPortInfo &info = g_outPortManager[port].info;
        out[n++] = info;
        JVQV_DEBUG_LOG("voPort[%u] portType[%d] isBindVi[%d] bandPort[%d] stmT[%u]", port,
                       static_cast<int>(info.portType), static_cast<int>(info.isSlavePort),
                       static_cast<int>(info.PCIEPort), static_cast<u32>(info.streamType));
        for (u32 c = 0; c < info.capbilityNum && c < VIDEO_OUT_CAP_NUM; c++) {
            JVQV_DEBUG_LOG("voCapa width[%d] height[%d] fps[%d]", static_cast<int>(info.capbility[c].width),
                           static_cast<int>(info.capbility[c].height), static_cast<int>(info.capbility[c].fps));
        }
        MC_INFO_TRACE("voPort[%u] portType[%d] isBindVi[%d] bandPort[%d] stmT[%u]", port,
                      static_cast<int>(info.portType), static_cast<int>(info.isSlavePort),
                      static_cast<int>(info.PCIEPort), static_cast<u32>(info.streamType));
    }
    JVQV_DEBUG_LOG("Get vo port success, count=%d", static_cast<int>(n));
    return VIDEO_OK;
}

u32 GetCapability(u32 type, u8 *capability)
{
    if (capability == nullptr) {
        MC_NULL_TRACE("capability");
        return VIDEO_ERR;
    }
    switch (type) {
    case kCapBgResource: {
        const bool os = NuviVideoVdmIsTargetOs("Uos") != 0 || NuviVideoVdmIsTargetOs("Kylin") != 0;
        if (os) {
            capability[0] = OnLimitedSystem() ? 1 : 0;
        } else {
            capability[0] = static_cast<u8>(VideoGetBgResourceReady());
            MC_LOG_INFO("NuviVideoGetCapability g_isBgResourceReady:%d", static_cast<int>(capability[0]));
        }
        break;
    }
    case kCapNotLimitedCpu:
        capability[0] = OnLimitedSystem() ? 0 : 1;
        break;
    case kCapDoviSr:
        capability[0] = NuviVideoGetDoviSrCap() ? 1 : 0;
        MC_LOG_INFO("dovi sr cap is:%d", static_cast<int>(capability[0]));
        break;
    default:
        JVQV_DEBUG_LOG("unsupport this type[%d]", static_cast<int>(type));
        MC_ERR_TRACE("unsupport this type[%d]", static_cast<int>(type));
        MC_LOG_ERR("unsupport this type[%d]", static_cast<int>(type));
        break;
    }
    return VIDEO_OK;
}

// A reply head with result and ulParam1.
void Reply(const TagMsgBlock *inMsg, u32 result, u64 param1, const void *data, u32 dataLen)
{
    JVQV_S_MESSAGE head;
    std::memset(&head, 0, sizeof(head));
    head.usSubMsgID = static_cast<u16>(result);
    head.ulParam1 = param1;
    VideoSyncMsgResponse(inMsg, &head, data, dataLen);
}

}  // namespace

void VideoDealGetViCount(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    u32 count = 0;
    const u32 ret = CountIn(&count);
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("video NuviVideoGetViCount failed");
    }
    MC_INFO_TRACE("VideoDealGetViCount response vi port count = %d", static_cast<int>(count));
    Reply(inMsg, ret, 0, &count, sizeof(count));
}

void VideoDealGetVoCount(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    MC_LOG_INFO("Recv get vo count msgId[%u]", inMsg->msgId);
    u32 count = 0;
    const u32 ret = CountOut(&count);
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("video NuviVideoGetVoCount failed");
    }
    Reply(inMsg, ret, count, &count, sizeof(count));
}

void VideoDealGetViPort(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    MC_INFO_TRACE("Recv get vi port msgId[%u]", inMsg->msgId);
    const u32 count = static_cast<u32>(jvqvMsg->ulParam1);
    if (count == 0 || count > VIDEO_IN_PORT_NUM) {
        MC_ERR_TRACE("vi port count error, count=%d", static_cast<int>(count));
        Reply(inMsg, VIDEO_ERR_PARAM, 0, nullptr, 0);
        return;
    }
    std::vector<NuviVideoInPortInfo> list(count);
    std::memset(list.data(), 0, sizeof(NuviVideoInPortInfo) * count);
    const u32 ret = ListIn(list.data(), count);
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("video NuviVideoGetViPort failed");
    }
    Reply(inMsg, ret, 0, list.data(), static_cast<u32>(sizeof(NuviVideoInPortInfo) * count));
}

void VideoDealGetVoPort(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    const u32 count = static_cast<u32>(jvqvMsg->ulParam1);
    if (count == 0 || count > VIDEO_OUT_PORT_NUM) {
        MC_ERR_TRACE("vo port count error, count=%d", static_cast<int>(count));
        Reply(inMsg, VIDEO_ERR_PARAM, 0, nullptr, 0);
        return;
    }
    std::vector<NuviVideoOutPortInfo> list(count);
    std::memset(list.data(), 0, sizeof(NuviVideoOutPortInfo) * count);
    const u32 ret = ListOut(list.data(), count);
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("video NuviVideoGetVoPort failed");
    }
    Reply(inMsg, ret, 0, list.data(), static_cast<u32>(sizeof(NuviVideoOutPortInfo) * count));
}

void VideoDealGetEncodeCapability(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    MC_INFO_TRACE("##### recv get encode capability #####");
    const NuviVideoEncodeCapability cap = g_encodeCapability;
    Reply(inMsg, VIDEO_OK, 0, &cap, sizeof(cap));
}

void VideoDealGetDecodeCapability(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    MC_INFO_TRACE("##### recv get decode capability #####");
    const NuviVideoDecodeCapability cap = g_decodeCapability;
    Reply(inMsg, VIDEO_OK, 0, &cap, sizeof(cap));
}

void VideoDealGetCapability(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    MC_INFO_TRACE("##### recv get video capability #####");
    u8 capability[8] = {};
    const u32 ret = GetCapability(jvqvMsg->ulParam2, capability);
    Reply(inMsg, ret, 0, capability, sizeof(capability));
}

void VideoDealGetOrientation(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    const u32 value = 0;  // no port of this platform reports an orientation
    Reply(inMsg, VIDEO_OK, value, &value, sizeof(value));
}

void VideoDealSelectViPort(const TagMsgBlock *inMsg, const JVQV_S_MESSAGE *jvqvMsg, const u8 *, u32 dataLen)
{
    if (!VideoNorthGuard(inMsg, jvqvMsg)) {
        return;
    }
    VideoDealTrace(jvqvMsg, dataLen);
    MC_LOG_ERR("recv north cmd, selectport = %llu, mode = %d", static_cast<unsigned long long>(jvqvMsg->ulParam1),
               static_cast<int>(jvqvMsg->ulParam2));
}

extern "C" {

u32 VideoGetInEngNoByViPort(u32 viPort, u32 *inEngNo)
{
    if (inEngNo == nullptr) {
        MC_NULL_TRACE("inEngNo");
        MC_LOG_ERR("%s is NULL!", "inEngNo");
        return VIDEO_ERR;
    }
    if (viPort >= VIDEO_IN_PORT_NUM) {
        MC_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", "viPort", viPort, "VIO_E_IN_ENG_INDEX_BUTT",
                     VIDEO_IN_PORT_NUM);
        return kBindingTooLarge;
    }
    if (g_inPortManager[viPort].inUse == 0) {
        MC_ERR_TRACE("viPort %u", viPort);
        return kBindingNoPort;
    }
    VideoInEngEntry &eng = g_inEngineManager[viPort];
    if (eng.openState == 1) {
        MC_WARN_TRACE("in port[%u] is already open", viPort);
    }
    *inEngNo = eng.engNo;
    eng.openState = 1;
    eng.portId = viPort;
    return VIDEO_OK;
}

bool VideoCheckInPortOpenState(u32 inEngNo)
{
    if (inEngNo < VIDEO_IN_PORT_NUM && g_inEngineManager[inEngNo].openState == 1) {
        return true;
    }
    MC_LOG_ERR("inEngNo[%u] state[%d]", inEngNo,
               inEngNo < VIDEO_IN_PORT_NUM ? static_cast<int>(g_inEngineManager[inEngNo].openState) : -1);
    return false;
}

u32 VideoGetOutEngNoByVoPort(u32 voPort, u32 *outEngNo)
{
    if (outEngNo == nullptr) {
        MC_NULL_TRACE("outEngNo");
        return VIDEO_ERR;
    }
    MC_INFO_TRACE("Open voPort[%u]", voPort);
    if (voPort >= VIDEO_OUT_PORT_NUM) {
        MC_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", "voPort", voPort, "VIO_E_OUT_ENG_INDEX_BUTT",
                     VIDEO_OUT_PORT_NUM);
        return kBindingTooLarge;
    }
    if (g_outPortManager[voPort].inUse == 0) {
        return kBindingNoPort;
    }
    VideoOutEngEntry &eng = g_outEngineManager[voPort];
    if (eng.openState == 1) {
        MC_WARN_TRACE("out port[%u] is already open", voPort);
    }
    *outEngNo = eng.engNo;
    eng.openState = 1;
    eng.portId = voPort;
    return VIDEO_OK;
}

bool VideoCheckOutPortOpenState(u32 outEngNo)
{
    if (outEngNo < VIDEO_OUT_PORT_NUM && g_outEngineManager[outEngNo].openState == 1) {
        return true;
    }
    MC_LOG_ERR("outEngNo[%u] state[%d]", outEngNo,
               outEngNo < VIDEO_OUT_PORT_NUM ? static_cast<int>(g_outEngineManager[outEngNo].openState) : -1);
    return false;
}

}  // extern "C"

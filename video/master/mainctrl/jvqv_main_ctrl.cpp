/*
 * Main control's task and engine initialisation: the VCTL task main, the
 * engine buffers, the port, engine and stream tables built from the
 * chip-port records and the codec-capability file, the main-control
 * records, the device manager's start, the global modes and the
 * mouse-to-decoder map. Dispatch is in jvqv_mc_dispatch.cpp.
 */
#include <mutex>
#include <atomic>
#include <cstdio>
#include <cstring>

#include <tinyxml2.h>

#include "jvqv_m_adapter.h"
#include "mc_internal.h"
#include "nuvi_video_vdm.h"
#include "os_file.h"
#include "os_queue.h"
#include "jvqv_task_shell.h"
#include "os_thread.h"
#include "secbnd.h"

extern "C" {
/* Configuration adapters of the engine base; empty on this platform. */
u32 NuviVideoSecSmallLostInit(u32 value);
void NuviVideoGetCtrlIdNameMap(void);
void NuviVideoEncEnH264BpCifFmtInit(void);
void NuviVideoDecIFrameIntervalInit(void);
}

// The manager tables are indexed directly by port, engine or stream number. An idle slot carries a
// marker such as VIDEO_IN_PORT_NUM or VIDEO_NO_STREAM, since 0 is itself a usable index. The
// markers are written during VCTL's start; until then static storage holds zeros, which must not
// be read as "port 0".
VideoInPortEntry g_inPortManager[VIDEO_IN_PORT_NUM];
VideoOutPortEntry g_outPortManager[VIDEO_OUT_PORT_NUM];
VideoInEngEntry g_inEngineManager[VIDEO_IN_PORT_NUM];
VideoOutEngEntry g_outEngineManager[VIDEO_OUT_PORT_NUM];
VideoEncStmEntry g_encStmManager[VIDEO_ENC_STM_NUM];
VideoDecStmEntry g_decStmManager[VIDEO_DEC_STM_NUM];
u32 g_outPortPicNum[VIDEO_OUT_PORT_NUM];
// Copies of the port information taken at the end of each port's load. Later changes to the
// manager tables do not reach them by themselves.
NuviVideoInPortInfo g_inPortCfgInfo[VIDEO_IN_PORT_NUM];
NuviVideoOutPortInfo g_outPortCfgInfo[VIDEO_OUT_PORT_NUM];
NuviVideoEncodeCapability g_encodeCapability;
NuviVideoDecodeCapability g_decodeCapability;
// Both semaphores are created in JVQV_InitMcSemaphore, which has to run before another task is let
// past the start-up flag.
OsSem m_stJvqvMcCapSem;
OsSem m_stJvqvMcConfSem;

namespace {

constexpr u32 kSideTypeCPort = 9;
constexpr u32 kScreenPortFirst = 90;
// A port of type 17 gets a sub-index counted from port 62, so port 62 is 0 and port 64 is 2.
constexpr u32 kProxyCountPortType = 17;
constexpr u32 kProxyCountBase = 62;
// Capability entries whose fecs bytes stay 0 when a "sec" element is read; the other entries get
// 1.
constexpr u32 kSecOffEntries[] = { 2, 9 };

// Each mode is a separate atomic, so one value is read or written whole without a lock. Nothing
// ties two modes together: a caller that reads a pair can see one old and one new value.
std::atomic<u32> g_h264TarCifEnc{0};
std::atomic<u32> g_multiSliceMode{0};
std::atomic<u32> g_restrictAusFmt{0};
std::atomic<u16> g_secCloseTime{60};
std::atomic<u32> g_superDecodeMode{0};
std::atomic<u32> g_rtpMode{0};
std::atomic<u16> g_mtu{0};
std::atomic<u32> g_decIFrameInterval{0};
std::atomic<u32> g_decOutputMode{0};
std::atomic<u32> g_frAdaptMode{0};
std::atomic<u32> g_secSmallLostEnable{0};
std::atomic<u8> g_encParamShield{0};
std::atomic<u32> g_initFlag{0};
// Keeps this default unless the capability file gives a force_strm_type of 0 to 2.
// NuviVideoVdmInit reads it later, so the file must be parsed before the device manager starts.
std::atomic<u32> g_forceStrmType{VIDEO_FORCE_STRM_TYPE_NONE};
std::atomic<u32> g_MouseNoToDecNo[VIDEO_MOUSE_NO_NUM];
// Set only after the port, engine and stream tables are all built, and cleared by JVQV_McExit so
// that a restart builds them again.
bool g_infoInitDone = false;  // VCTL only

bool IsSecOff(u32 entry)
{
    for (u32 off : kSecOffEntries) {
        if (off == entry) {
            return true;
        }
    }
    return false;
}

// Missing text and text that is not an unsigned number both give 0, so a caller cannot tell a bad
// element from a real 0.
u32 ElementValue(const tinyxml2::XMLElement *e)
{
    unsigned value = 0;
    if (e->GetText() == nullptr || e->QueryUnsignedText(&value) != tinyxml2::XML_SUCCESS) {
        return 0;
    }
    return value;
}

// Returns the slot to idle: out of use, an out-of-range port number and default records. Loading a
// port writes over this, so a port with no supported record stays in this state.
void ResetInPort(u32 port)
{
    VideoInPortEntry &e = g_inPortManager[port];
    e.inUse = 0;
    e.portId = VIDEO_IN_PORT_NUM;
    VideoInitInPortParam(&e.param);
    VideoInitInPortInfo(&e.info);
}

void ResetOutPort(u32 port)
{
    VideoOutPortEntry &e = g_outPortManager[port];
    e.inUse = 0;
    e.portId = VIDEO_OUT_PORT_NUM;
    VideoInitOutPortParam(&e.param);
    VideoInitOutPortInfo(&e.info);
}

// The device manager's callbacks.
int VdmConfigSet(const char *key, u32 value)
{
    // Sixteen bytes are enough for any u32: the largest, 4294967295, takes ten digits and the
    // terminator.
    char text[16];
    (void)snprintf(text, sizeof(text), "%u", value);
    return static_cast<int>(NuviVideoConfigStringSet(key, text));
}

// The layout of the device manager's message head, which NuviVideoVdmMsgCallBack copies byte for
// byte. Field order and widths must match the sender: param1 sits at offset 8, after one u32 and
// two u16. Reordering or widening a field would shift all that follow it.
struct VdmMsgRecord {
    u32 sendMode;
    u16 msgId;
    u16 subId;
    u64 param1;
    u32 param2;
};

int NuviVideoVdmMsgCallBack(const void *head)
{
    if (head == nullptr) {
        MC_NULL_TRACE("msg");
        return static_cast<int>(VIDEO_ERR);
    }
    VdmMsgRecord rec;
    // Copied rather than read through a cast pointer, so the head needs no particular alignment.
    std::memcpy(&rec, head, sizeof(rec));
    MC_DEBUG_TRACE("ulSendMode[%d]", static_cast<int>(rec.sendMode));
    TagJvqvSmsg msg{};
    msg.kind = rec.sendMode;
    // Mode 0 travels on the plain route. Any other mode is marked JVQV_BUFFER_MSG, the same kind
    // the two buffer callbacks below use to get and return memory, so the three must stay in step.
    msg.routeWord = rec.sendMode == 0 ? JVQV_ROUTE_PLAIN : JVQV_BUFFER_MSG;
    msg.usMsgID = rec.msgId;
    msg.usSubMsgID = rec.subId;
    msg.ulParam1 = rec.param1;
    msg.ulParam2 = rec.param2;
    const u32 cpu = JVQV_GetLocalCpuId();
    // Source and destination are both VCTL on the local CPU. The device manager's event is
    // therefore handled later from main control's own queue and not inside this callback.
    const u32 ret = JVQV_SendMsg(cpu, TASKIDX_VCTL, cpu, TASKIDX_VCTL, &msg);
    if (ret != JVQV_OK) {
        MC_ERR_TRACE("SendMsg Error");
    }
    return static_cast<int>(ret);
}

// Passes on the result of JVQV_GetBuffer unchanged. The buffer goes back through
// NuviVideoVdmReturnBuffCallBack, which hands over the size again with the same buffer kind.
void *NuviVideoVdmGetBuffCallBack(u32 size)
{
    return JVQV_GetBuffer(JVQV_BUFFER_MSG, size);
}

void NuviVideoVdmReturnBuffCallBack(void *buffer, u32 size)
{
    (void)JVQV_ReturnBuffer(buffer, size, JVQV_BUFFER_MSG);
}

}  // namespace

extern "C" {

/* ---- global modes ---- */
u32 JVQV_GetH264TarCIFEncDefine(void) { return g_h264TarCifEnc.load(); }
void JVQV_SetH264TarCIFEncDefine(u32 value) { g_h264TarCifEnc.store(value); }
u32 JVQV_GetMultiSliceMode(void) { return g_multiSliceMode.load(); }
void JVQV_SetMultiSliceMode(u32 value) { g_multiSliceMode.store(value); }
u32 JVQV_GetRestrictAusFmt(void) { return g_restrictAusFmt.load(); }
u16 JVQV_GetSecCloseTime(void) { return g_secCloseTime.load(); }
void JVQV_SetSecCloseTime(u16 value) { g_secCloseTime.store(value); }
u32 JVQV_GetSuperDecodeMode(void) { return g_superDecodeMode.load(); }
u32 JVQV_GetRtpMode(void) { return g_rtpMode.load(); }
void JVQV_SetRtpMode(u32 value) { g_rtpMode.store(value); }
u16 JVQV_GetMTU(void) { return g_mtu.load(); }
void JVQV_SetMTU(u16 value) { g_mtu.store(value); }
u32 JVQV_GetDecIFrameInterval(void) { return g_decIFrameInterval.load(); }
void JVQV_SetDecIFrameInterval(u32 value) { g_decIFrameInterval.store(value); }
u32 JVQV_GetDecOutputMode(void) { return g_decOutputMode.load(); }
u32 JVQV_GetFrAdaptMode(void) { return g_frAdaptMode.load(); }
void JVQV_SetFrAdaptMode(u32 value) { g_frAdaptMode.store(value); }
u32 JVQV_GetSecSmallLostEnable(void) { return g_secSmallLostEnable.load(); }
void JVQV_SetSecSmallLostEnable(u32 value) { g_secSmallLostEnable.store(value); }
// Reduced to 0 or 1 before it is stored in a u8. Without that, a value such as 256 would be cut to
// 0 and read back as off.
void JVQV_SetEncParamShield(u32 value) { g_encParamShield.store(value != 0 ? 1 : 0); }
u32 JVQV_GetEncParamShield(void) { return g_encParamShield.load(); }
u32 JVQV_GetInitFlag(void) { return g_initFlag.load(); }
void JVQV_SetInitFlag(u32 value) { g_initFlag.store(value); }
u32 JVQV_GetForceStrmType(void) { return g_forceStrmType.load(); }

/* ---- default records ---- */
void VideoInitInPortParam(NuviVideoInPortParam *param)
{
    if (param == nullptr) {
        MC_NULL_TRACE("param");
        return;
    }
    // Clearing the whole record first means that fields not named below are 0, also when a used
    // record is passed in again.
    std::memset(param, 0, sizeof(*param));
    param->width = 1920;
    param->height = 1080;
    // By offset, as the record lays them out: gamut, dynamic range, space, depth.
    param->rotationType = 0;
    param->colorGamut = 1;
    param->dynamicRange = 0;
    param->colorSpace = 3;
    param->colorDepth = 2;
}

void VideoInitInPortInfo(NuviVideoInPortInfo *info)
{
    if (info == nullptr) {
        MC_NULL_TRACE("info");
        return;
    }
    std::memset(info, 0, sizeof(*info));
    // The port number and type start as "none" because a cleared 0 would name input port 0. The
    // sizes and support flags below are only defaults: VideoInPortSetCfgValue replaces them for
    // each port it loads.
    info->videoPort = VIDEO_IN_PORT_NUM;
    info->videoPortType = static_cast<i32>(JVQV_VI_PORT_TYPE_NONE);
    info->width = 1920;
    info->height = 1080;
    info->fps = 30;
    info->supportRotation = 1;
    info->supportMirror = 1;
    info->supportLowDelay = 1;
    info->isSupportOpenness = 1;
    info->isSupportDisable = 1;
    info->isSupportPrivacyCover = 1;
}

void VideoInitOutPortParam(NuviVideoOutPortParam *portParam)
{
    if (portParam == nullptr) {
        MC_NULL_TRACE("portParam");
        return;
    }
    // These defaults also reach the output engines, as VideoOutEngInit copies each port's param
    // into the engine of the same number.
    std::memset(portParam, 0, sizeof(*portParam));
    portParam->fr = 30;
    portParam->width = 3840;
    portParam->height = 2160;
    portParam->cg = 1;
    portParam->dr = 0;
    portParam->cs = 3;
    portParam->depth = 2;
}

void VideoInitOutPortInfo(NuviVideoOutPortInfo *portInfo)
{
    if (portInfo == nullptr) {
        MC_NULL_TRACE("portInfo");
        return;
    }
    std::memset(portInfo, 0, sizeof(*portInfo));
    // Out of range on purpose, so an unloaded port is not taken for output port 0. The rate, size
    // and capability count stay 0 until a port record is loaded.
    portInfo->videoPort = VIDEO_OUT_PORT_NUM;
    portInfo->featureFlag = 1;
}

/* ---- codec capabilities ---- */
static u32 NuviVideoSetCodecCap(const tinyxml2::XMLElement *childNode, bool isEnc)
{
    if (childNode == nullptr) {
        MC_NULL_TRACE("childNode");
        return VIDEO_ERR_PARAM;
    }
    const char *name = childNode->Name();
    // "sec" and "maxChannel" are accepted under both "enc" and "dec"; the names tested further
    // down belong to "enc" alone.
    if (std::strcmp(name, "sec") == 0) {
        for (u32 i = 0; i < VIDEO_CODEC_ENTRY_NUM; i++) {
            u8 *fecs = isEnc ? g_encodeCapability.cap[i].fecs : g_decodeCapability.cap[i].fecs;
            // The element's presence is what counts, as its text is not read. All three fecs bytes
            // of an entry get one value: entries 2 and 9 get 0, entry 3 gets 1. Without a "sec"
            // element they keep the 0 from the clearing in NuviVideoInitCodecCap.
            std::memset(fecs, IsSecOff(i) ? 0 : 1, 3);
        }
        return VIDEO_OK;
    }
    if (std::strcmp(name, "maxChannel") == 0) {
        (isEnc ? g_encodeCapability.maxChannel : g_decodeCapability.maxChannel) = ElementValue(childNode);
        return VIDEO_OK;
    }
    // Under "dec" an unknown name is an error, which ends the parse of the whole file.
    if (!isEnc) {
        MC_ERR_TRACE("Parse dec capacity table failed! Undefined childNode name:%s", name);
        return VIDEO_ERR;
    }
    const u32 value = ElementValue(childNode);
    if (std::strcmp(name, "sec_small_lost_enable") == 0) {
        MC_LOG_INFO("lost enable[%d]", static_cast<int>(value));
        // Only the value 1 acts. Any other value leaves the current setting alone and does not
        // switch it off.
        if (value == 1) {
            (void)JVQ_V_MC_EnableSecHP10Per(1);
            MC_LOG_INFO("set small lost enable");
        }
    } else if (std::strcmp(name, "maxNaluSize") == 0) {
        MC_LOG_INFO("maxNaluSize[%d]", static_cast<int>(value));
        // One number feeds two settings, the NALU length limit and the MTU mode, so changing it in
        // the file moves both.
        SetMaxNaluLenFromXml(value);
        JVQV_SetMTU(static_cast<u16>(value));
    } else if (std::strcmp(name, "HardwareCaps") == 0) {
        g_hardCodecType.store(value);
    } else if (std::strcmp(name, "force_strm_type") == 0) {
        // A value above 2 is skipped without an error: the default stays and parsing goes on,
        // unlike an unknown element name, which fails.
        if (value <= 2) {
            g_forceStrmType.store(value);
            MC_LOG_INFO("force_strm_type: %d", static_cast<int>(value));
        }
    } else {
        MC_ERR_TRACE("Parse enc capacity table failed! Undefined childNode name:%s", name);
        return VIDEO_ERR;
    }
    return VIDEO_OK;
}

u32 NuviVideoInitCodecCap(const char *tblPath)
{
    if (tblPath == nullptr) {
        MC_NULL_TRACE("tblPath");
        return VIDEO_ERR;
    }
    // Both tables are cleared before the file is opened, so after a failed load they hold zeros or
    // the elements read up to the error, not values from an earlier load.
    std::memset(&g_encodeCapability, 0, sizeof(g_encodeCapability));
    std::memset(&g_decodeCapability, 0, sizeof(g_decodeCapability));
    FILE *file = OsFopen(tblPath, "rb");
    if (file == nullptr) {
        MC_LOG_ERR("Failed to open file: %s", tblPath);
        return VIDEO_ERR;
    }
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    // LoadFile reads the whole stream into the document, so the file can be closed before the
    // result is checked, and one close serves success and failure alike.
    const tinyxml2::XMLError loaded = doc.LoadFile(file);
    (void)OsFclose(file);
    if (loaded != tinyxml2::XML_SUCCESS) {
        MC_LOG_ERR("Load xml failed");
        return VIDEO_ERR;
    }
    const tinyxml2::XMLElement *root = doc.RootElement();
    if (root == nullptr) {
        MC_NULL_TRACE("root");
        return VIDEO_ERR;
    }
    for (const tinyxml2::XMLElement *codec = root->FirstChildElement(); codec != nullptr;
         codec = codec->NextSiblingElement()) {
        const bool isEnc = std::strcmp(codec->Name(), "enc") == 0;
        const bool isDec = std::strcmp(codec->Name(), "dec") == 0;
        for (const tinyxml2::XMLElement *child = codec->FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement()) {
            // The check sits inside the child loop, so an element that is neither "enc" nor "dec"
            // is rejected at its first child, while one without children is passed over.
            if (!isEnc && !isDec) {
                MC_ERR_TRACE("Parse codec capacity table failed! Undefined codecNode name:%s", codec->Name());
                return VIDEO_ERR;
            }
            // The first failing element stops the load. What earlier elements have set, including
            // the modes outside the two capability tables, is not rolled back.
            if (NuviVideoSetCodecCap(child, isEnc) != VIDEO_OK) {
                return VIDEO_ERR;
            }
        }
    }
    return VIDEO_OK;
}

/* ---- port tables ---- */
void VideoInPortSetCfgValue(const VideoInPortCfg *cfg)
{
    // Unsupported records are skipped silently, so their slot keeps the idle state ResetInPort
    // gave it.
    if (cfg == nullptr || !cfg->support) {
        return;
    }
    // The slot is chosen by the record's own port number and not by its place in the chip table,
    // so this bound protects the array writes below. If two supported records name the same port,
    // the later one overwrites the fields it sets.
    if (cfg->portId >= VIDEO_IN_PORT_NUM) {
        MC_WARN_TRACE("set input port_type[%d] cfg error, port[%u] >= maxPorId[%d]", static_cast<int>(cfg->portType),
                      cfg->portId, static_cast<int>(VIDEO_IN_PORT_NUM));
        return;
    }
    VideoInPortEntry &e = g_inPortManager[cfg->portId];
    NuviVideoInPortInfo &info = e.info;
    e.inUse = cfg->support ? 1 : 0;
    e.portId = cfg->portId;
    info.videoPort = cfg->portId;
    // A name that cannot be copied is only logged; the port is still loaded and marked in use.
    if (strcpy_s(info.deviceName, sizeof(info.deviceName), cfg->portName) != 0) {
        JVQV_DEBUG_LOG("strcpy_s portName fail!");
    }
    info.location = cfg->encodeLocation;
    info.videoPortType = static_cast<i32>(cfg->portType);
    info.physicType = cfg->physic ? 1 : 0;
    info.streamType = static_cast<i32>(cfg->streamType);
    info.camCtrlPortType = static_cast<i32>(cfg->camCtrlType);
    info.cameraDeviceType = cfg->deviceType;
    info.camModuleType = static_cast<i32>(cfg->camModuleType);
    info.ptzfCap = cfg->camCtrlPtzfCap;
    info.mutexGroup = cfg->groupId;
    if (strcpy_s(info.groupName, sizeof(info.groupName), cfg->groupName) != 0) {
        JVQV_DEBUG_LOG("strcpy_s groupName fail!");
    }
    info.fps = cfg->frameRate;
    info.width = cfg->width;
    info.height = cfg->height;
    info.isSlavePort = cfg->isBindVo ? 1 : 0;
    info.PCIEPort = cfg->bindVoPort;
    info.supportRotation = cfg->supportRotation ? 1 : 0;
    info.supportMirror = cfg->supportMirror ? 1 : 0;
    info.supportLowDelay = cfg->supportLowDelay ? 1 : 0;
    info.isSupportOpenness = cfg->supportOpenness ? 1 : 0;
    info.isSupportDisable = cfg->supportDisable ? 1 : 0;
    info.isSupportPrivacyCover = cfg->supportPrivacyCover ? 1 : 0;
    // The count comes from the port record, while both the source and the target are walked by it.
    // Limiting it to VIDEO_CTRL_CAP_NUM keeps the loop inside the array, and the limited count is
    // the one stored, so readers see no entries that were not filled.
    const u32 caps = cfg->camCtrlCapCount < VIDEO_CTRL_CAP_NUM ? cfg->camCtrlCapCount : VIDEO_CTRL_CAP_NUM;
    info.camCtrlPortNum = caps;
    for (u32 i = 0; i < caps; i++) {
        NuviVideoCamCtrlPortCap &cap = info.camCtrlPortCap[i];
        cap.portId = cfg->camCtrlCap[i].ctrlId;
        cap.camCtrlType = static_cast<i32>(cfg->camCtrlCap[i].ctrlType);
        (void)strncpy_s(cap.portName, sizeof(cap.portName), cfg->camCtrlCap[i].portName, sizeof(cap.portName) - 1);
        MC_LOG_INFO("load int port=[%d] ctrlCap[%u] ci[%u] ct[%u] cn[%s]", static_cast<int>(cfg->portId),
                    cfg->camCtrlType, cap.portId, static_cast<u32>(cap.camCtrlType), cap.portName);
    }
    // Cursor support follows from the port number alone: ports from 90 up get the flag, whatever
    // their type.
    if (cfg->portId >= kScreenPortFirst) {
        // No processor of this platform lacks cursor support.
        info.isSupportCursorCaptrue = 1;
        MC_LOG_INFO("pontivar support cursor");
    }
    // The lower bound must be tested before the subtraction, since port 61 minus 62 would wrap to
    // a huge unsigned number. Ports that fail the test keep the sub-index they had, 0 after a
    // reset.
    if (cfg->portType == kProxyCountPortType && cfg->portId >= kProxyCountBase) {
        info.subIndex = cfg->portId - kProxyCountBase;
    }
    // Taken last so that the copy includes the cursor flag and sub-index set just above.
    g_inPortCfgInfo[cfg->portId] = info;
    MC_LOG_INFO("load in port[%u] success! name[%s] loc[%d] isSupport[%d] pt[%d] phy[%d] st[%d] ct[%d] devId[%u]\n\t "
                "groupId[%d] groupN[%s] rt[%d] mr[%d] ld[%d] fr[%u] w[%u] h[%u] isBindVo[%d] bindPort[%d] supDis[%d] "
                "m[%d]",
                cfg->portId, info.deviceName, static_cast<int>(info.location), static_cast<int>(e.inUse),
                static_cast<int>(info.videoPortType), static_cast<int>(info.physicType),
                static_cast<int>(info.streamType), static_cast<int>(info.camCtrlPortType), info.cameraDeviceType,
                static_cast<int>(info.mutexGroup), info.groupName, static_cast<int>(info.supportRotation),
                static_cast<int>(info.supportMirror), static_cast<int>(info.supportLowDelay), info.fps, info.width,
                info.height, static_cast<int>(info.isSlavePort), static_cast<int>(info.PCIEPort),
                static_cast<int>(info.isSupportDisable), static_cast<int>(info.camModuleType));
}

void VideoOutPortSetCfgValue(const VideoOutPortCfg *cfg)
{
    if (cfg == nullptr || !cfg->support) {
        return;
    }
    if (cfg->portId >= VIDEO_OUT_PORT_NUM) {
        MC_WARN_TRACE("set output port_type[%d] cfg error, port[%u] >= maxPorId[%d]",
                      static_cast<int>(cfg->portType), cfg->portId, static_cast<int>(VIDEO_OUT_PORT_NUM));
        return;
    }
    // As for the inputs, the record's port number picks the slot, and the fields not written here
    // keep the values from ResetOutPort.
    VideoOutPortEntry &e = g_outPortManager[cfg->portId];
    NuviVideoOutPortInfo &info = e.info;
    e.inUse = 1;
    e.portId = cfg->portId;
    info.videoPort = cfg->portId;
    if (strcpy_s(info.deviceName, sizeof(info.deviceName), cfg->portName) != 0) {
        JVQV_DEBUG_LOG("strcpy_s portName fail!");
    }
    info.portType = static_cast<i32>(cfg->portType);
    info.isSlavePort = cfg->isBindVi ? 1 : 0;
    info.PCIEPort = cfg->bindViPort;
    info.streamType = static_cast<i32>(cfg->streamType);
    info.mutexGroup = cfg->groupId;
    info.isSupportGUI = cfg->supportGui ? 1 : 0;
    info.isSupportDestroyHWC = cfg->supportDestroyHwc ? 1 : 0;
    info.isSupportDisable = cfg->supportDisable ? 1 : 0;
    // Limited in the same way as the camera capabilities of an input port. The default index below
    // is checked against this limited count, so it can only choose an entry that was copied.
    const u32 caps = cfg->capabilityCount < VIDEO_OUT_CAP_NUM ? cfg->capabilityCount : VIDEO_OUT_CAP_NUM;
    info.capbilityNum = caps;
    for (u32 i = 0; i < caps; i++) {
        NuviVideoOutPortCap &cap = info.capbility[i];
        cap.fps = cfg->capability[i].frameRate;
        cap.width = cfg->capability[i].width;
        cap.height = cfg->capability[i].height;
        cap.isProgressive = cfg->capability[i].isProgressive ? 1 : 0;
        MC_LOG_INFO("load out port=%d name[%s] capability[%d] fr[%u] w[%u] h[%u] [%u]",
                    static_cast<int>(cfg->portId), info.deviceName, static_cast<int>(i), cap.fps, cap.width,
                    cap.height, static_cast<u32>(cap.isProgressive));
    }
    // The default capability becomes both the current and the default mode. An index outside the
    // list, such as 3 with three capabilities, leaves rate and size as they were, which is 0 after
    // a reset.
    if (cfg->defaultCap < caps) {
        const NuviVideoOutPortCap &def = info.capbility[cfg->defaultCap];
        info.fps = info.defFps = def.fps;
        info.width = info.defWidth = def.width;
        info.height = info.defHeight = def.height;
        info.isProgressive = def.isProgressive;
    }
    info.colorSpace = 3;
    g_outPortCfgInfo[cfg->portId] = info;
    MC_LOG_INFO("load out port=%d success name[%s] fr[%u] w[%u] h[%u] isBindVi[%d] bindViPort[%d],stmT[%u] Dis[%d]",
                static_cast<int>(cfg->portId), info.deviceName, info.fps, info.width, info.height,
                static_cast<int>(info.isSlavePort), static_cast<int>(info.PCIEPort),
                static_cast<u32>(info.streamType), static_cast<int>(info.isSupportDisable));
}

// Engine i starts with port i's parameters but bound to no port and no stream. The parameters are
// copied, so the port table must be loaded before this runs.
u32 VideoInEngInit(void)
{
    for (u32 i = 0; i < VIDEO_IN_PORT_NUM; i++) {
        VideoInEngEntry &e = g_inEngineManager[i];
        std::memset(&e, 0, sizeof(e));
        e.engNo = i;
        e.portId = VIDEO_IN_PORT_NUM;
        e.portType = JVQV_VI_PORT_TYPE_NONE;
        e.encStmNo = VIDEO_NO_STREAM;
        e.param = g_inPortManager[i].param;
        e.capEngNo = i;
        e.procEngNo = i;
    }
    MC_INFO_TRACE("VideoInEngInit success!");
    return VIDEO_OK;
}

u32 VideoOutEngInit(void)
{
    for (u32 i = 0; i < VIDEO_OUT_PORT_NUM; i++) {
        VideoOutEngEntry &e = g_outEngineManager[i];
        std::memset(&e, 0, sizeof(e));
        e.engNo = i;
        e.portId = VIDEO_OUT_PORT_NUM;
        e.codecType = VIDEO_NO_OUT_CODEC;
        e.param = g_outPortManager[i].param;
        // Every index of the engine starts at its own number, as the cleared 0 would point all
        // engines at engine 0.
        for (u32 &idx : e.engIdx) {
            idx = i;
        }
    }
    std::memset(g_outPortPicNum, 0, sizeof(g_outPortPicNum));
    MC_INFO_TRACE("VideoOutEngInit success!");
    return VIDEO_OK;
}

// Each entry is reset to its default values first and then given its "none" markers; in the other
// order the reset would wipe them.
void VideoEncStmManagerInit(void)
{
    for (VideoEncStmEntry &e : g_encStmManager) {
        e = VideoEncStmEntry{};
        e.stmNo = VIDEO_NO_STREAM;
        e.inEngNo = VIDEO_IN_PORT_NUM;
    }
}

void VideoDecStmManagerInit(void)
{
    // Both the stream number and the output engine must read as unset, because 0 names a real
    // entry in either table.
    for (VideoDecStmEntry &e : g_decStmManager) {
        e = VideoDecStmEntry{};
        e.stmNo = VIDEO_NO_STREAM;
        e.outEngNo = VIDEO_OUT_PORT_NUM;
    }
}

// Order matters here: the capability file is read first and a failure returns before any port is
// touched. After that all ports are reset and then filled, so a repeated load leaves nothing from
// the previous one in the manager tables.
u32 NuviVideoLoadXmlCfg(const char *videoConfPath)
{
    if (videoConfPath == nullptr) {
        MC_NULL_TRACE("videoConfPath");
        return VIDEO_ERR_PARAM;
    }
    char path[JVQV_PATH_LEN];
    if (JVQV_XmlGetFullPath(videoConfPath, CODEC_CAP_TBL_NAME, path, sizeof(path)) != JVQV_OK) {
        MC_ERR_TRACE("Can not get correct path");
        return VIDEO_ERR;
    }
    if (NuviVideoInitCodecCap(path) != VIDEO_OK) {
        MC_ERR_TRACE("NuviVideoInitCodecCap failed");
        return VIDEO_ERR;
    }
    MC_INFO_TRACE("enc maxchan:%d, dec maxchan:%d", static_cast<int>(g_encodeCapability.maxChannel),
                  static_cast<int>(g_decodeCapability.maxChannel));
    const VideoChipPortInfo *ports = GetChipPortInfo();
    for (u32 i = 0; i < VIDEO_IN_PORT_NUM; i++) {
        ResetInPort(i);
    }
    // Without chip-port records the loop does not run. Every port then stays idle and the load
    // still returns success.
    for (u32 i = 0; i < VIDEO_IN_PORT_NUM && ports != nullptr; i++) {
        VideoInPortSetCfgValue(&ports->inPort[i]);
    }
    for (u32 i = 0; i < VIDEO_OUT_PORT_NUM; i++) {
        ResetOutPort(i);
    }
    for (u32 i = 0; i < VIDEO_OUT_PORT_NUM && ports != nullptr; i++) {
        VideoOutPortSetCfgValue(&ports->outPort[i]);
    }
    return VIDEO_OK;
}

u32 NuviVideoInfoInit(const char *videoConfPath)
{
    if (videoConfPath == nullptr) {
        MC_NULL_TRACE("videoConfPath");
        MC_LOG_ERR("%s is NULL!", "videoConfPath");
        return VIDEO_ERR_PARAM;
    }
    // A second call after a success changes nothing, so tables already in use are not wiped. After
    // a failure the flag is still false and the next call starts again from the file.
    if (g_infoInitDone) {
        return VIDEO_OK;
    }
    u32 ret = NuviVideoLoadXmlCfg(videoConfPath);
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("NuviVideoLoadXmlCfg failed");
        return ret;
    }
    // The engine tables come after the ports because they copy the port parameters.
    ret = VideoInEngInit();
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("VideoInEngInit failed");
        return ret;
    }
    ret = VideoOutEngInit();
    if (ret != VIDEO_OK) {
        MC_ERR_TRACE("VideoOutEngInit failed");
        return ret;
    }
    VideoEncStmManagerInit();
    VideoDecStmManagerInit();
    g_infoInitDone = true;
    MC_LOG_INFO("NuviVideoInfoInit success");
    return VIDEO_OK;
}

/* ---- engine buffers ---- */
void JVQV_InitMsgQue(void)
{
    MC_INFO_TRACE("JVQV_InitMsgQue before NuviVideoInitMemQueue");
    char dir[JVQV_PATH_LEN];
    char path[JVQV_PATH_LEN];
    // Without the path of the queue table nothing below runs: no queues, message record or
    // callbacks are set up. The later failures are only logged, and the steps after them still
    // run.
    if (GetVideoConfigPath(dir, sizeof(dir)) != JVQV_OK ||
        JVQV_XmlGetFullPath(dir, VIDEO_MEMORY_QUEUE_TBL_NAME, path, sizeof(path)) != JVQV_OK) {
        MC_ERR_TRACE("Can not get correct path");
        return;
    }
    if (NuviVideoInitMemQueue(path, sizeof(path)) != JVQV_OK) {
        MC_ERR_TRACE("NuviVideoInitMemQueue error");
    }
    MC_INFO_TRACE("JVQV_InitMsgQue after NuviVideoInitMemQueue");
    if (JVQV_CreateQueue() != JVQV_OK) {
        MC_ERR_TRACE("JVQV_CreateQueue error");
    }
    JVQV_InitialMsgRecord();
    JVQV_InitRegisterOsCallBackFun();
    const i32 ret = OsShmAdvancedQueueClientInit("AI");
    if (ret != 0) {
        MC_ERR_TRACE("init que client failed ret=%d", static_cast<int>(ret));
    }
}

u32 JVQV_DeInitMsgQue(void)
{
    JVQV_FreeAllBuffer();
    return JVQV_OK;
}

/* ---- main-control records ---- */
void JVQV_InitMcSemaphore(void)
{
    // Made once: the other tasks take them from the start-up flag on.
    static std::once_flag made;
    // VCTL's start calls this twice, directly and again through JVQV_InitMC. Creating a semaphore
    // a second time could replace one that another task already holds. The once flag also outlasts
    // JVQV_McExit, so a restart goes on using the same two semaphores.
    std::call_once(made, [] {
    if (JvqvSemCreate(&m_stJvqvMcCapSem, 0, 1) != 0) {
        JVQV_DEBUG_LOG("Create m_stJvqvMCCapSem Fail!");
        MC_ERR_TRACE("Create m_stJvqvMCCapSem Fail!");
    }
    if (JvqvSemCreate(&m_stJvqvMcConfSem, 0, 1) != 0) {
        JVQV_DEBUG_LOG("Create m_stJvqvMcConfSem Fail!");
        MC_ERR_TRACE("Create m_stJvqvMcConfSem Fail!");
    }
    });
}

// Marks every mouse as unconnected. Static storage starts at 0, which would otherwise read as a
// connection to decoder 0.
void JVQV_SetInitMouseNoToDecNo(void)
{
    for (std::atomic<u32> &dec : g_MouseNoToDecNo) {
        dec.store(JVQV_INVALID_U32);
    }
}

u32 NuviVideoSetMouseInfo(u32 mouseNo, u32 decNo)
{
    // Decoder numbers share the limit of the mouse numbers, with VIDEO_MOUSE_NO_DECODER as the one
    // value let through beyond it. A refused call leaves the old connection in place.
    if (mouseNo >= VIDEO_MOUSE_NO_NUM || (decNo >= VIDEO_MOUSE_NO_NUM && decNo != VIDEO_MOUSE_NO_DECODER)) {
        MC_ERR_TRACE("connect mouseNo and decNO Err!");
        return VIDEO_ERR;
    }
    g_MouseNoToDecNo[mouseNo].store(decNo);
    MC_INFO_TRACE("connect mouseNo[%u] and decNO[%u] success", mouseNo, decNo);
    return VIDEO_OK;
}

// A mouse number out of range gives VIDEO_NO_STREAM, while a mouse that was never connected gives
// the JVQV_INVALID_U32 of the initial fill.
u32 NuviVideoGetDecNoByMouseNo(u32 mouseNo)
{
    if (mouseNo >= VIDEO_MOUSE_NO_NUM) {
        return VIDEO_NO_STREAM;
    }
    return g_MouseNoToDecNo[mouseNo].load();
}

void JVQV_InitMC(void)
{
    // Keeps the records from being initialised twice within one run. JVQV_McExit clears the flag,
    // so the next start passes this test.
    if (JVQV_GetInitFlag() == 1) {
        JVQV_DEBUG_LOG("Mainctrl inited aready!");
        MC_INFO_TRACE("Mainctrl inited aready!");
        MC_LOG_INFO("Mainctrl inited aready!");
        return;
    }
    JVQV_InitMcSemaphore();
    (void)JvqvInitCommAdp();
    (void)JVQV_InitMcCamara();
    (void)JvqvInitStm();
    (void)JVQV_McInitSubsysCheck();
    (void)JVQV_StmInit();
    (void)McUvcInit();
    (void)JvqvStmWallpaperDecInitial();
    JVQV_SetInitFlag(1);
    JVQV_SetInitMouseNoToDecNo();
    MC_INFO_TRACE("\nJVQV_InitMC successful\n");
}

void JVQV_DeInitMC(void)
{
    VideoDeviceDeinit();
}

// The engine's end, after every task: the engine buffers go only now, as
// the other tasks held them to their last message, and the next start of
// main control builds its tables again.
void JVQV_McExit(void)
{
    // Runs before the buffers are freed, as does everything else that may still hold one. The two
    // flags are cleared last; leaving either set would make the next start skip building its
    // tables or records.
    NuviVideoLifecycleExit();
    (void)JVQV_DeInitMsgQue();
    g_infoInitDone = false;
    JVQV_SetInitFlag(0);
}

// Called after JVQV_InitMC, so the setting is applied with the main-control records in place, in
// addition to the call made while the capability file was read.
void SetSmallLost(void)
{
    if (JVQV_GetSecSmallLostEnable() == 1) {
        MC_LOG_INFO("now set sec small lost enable");
        (void)JVQ_V_MC_EnableSecHP10Per(1);
    }
}

// Only the result of the camera callback registration is returned; a failed device start is logged
// and the remaining steps still run. The callback array is static because the device manager keeps
// it after this function has returned.
u32 NuviVideoVdmInit(u32 flag)
{
    (void)flag;  // the device manager of this platform takes no flag
    if (VideoDeviceStart() != 0) {
        MC_LOG_ERR("VideoDeviceInit fail.");
    }
    // A forced stream type of 2 from the capability file leaves out the feature initialisation.
    if (JVQV_GetForceStrmType() != 2) {
        (void)VideoDeviceFeatureInit();
    }
    // The device manager of this platform keeps the record and never calls it.
    static u8 camCallbacks[8 * sizeof(void *)] = {};
    const u32 ret = VideoEptzCallbackInit(camCallbacks);
    if (ret != 0) {
        MC_LOG_ERR("VideoEptzCtrlCallbackInit fail.");
    }
    return ret;
}

void NuviVideoQueryExistSideTypeC(void)
{
    // The device manager of this platform answers a status only: the port
    // stays "exists" unless it says otherwise.
    const bool exists = true;
    // A failed query returns early and leaves the port table untouched.
    if (VideoVdmQueryIsExistSideTypeC() != 0) {
        MC_LOG_ERR("VideoVdmQueryIsExistSideTypeC failed");
        return;
    }
    if (!exists && g_inPortManager[kSideTypeCPort].inUse != 0) {
        ResetInPort(kSideTypeCPort);
        MC_LOG_INFO("not exist side TypeC port, delete it");
    }
    MC_LOG_INFO("side TypeC port exist %d", static_cast<int>(exists));
}

}  // extern "C"

namespace {

// Main control's start: its queues first, which every other task waits for.
bool McStart()
{
    JVQV_InitMsgQue();
    // VIO's capture calls take the capture semaphore as soon as the flag is up,
    // while this task is still initialising.
    JVQV_InitMcSemaphore();
    JvqvSetMsgQueInitOk();
    char dir[JVQV_PATH_LEN] = "";
    (void)GetVideoConfigPath(dir, sizeof(dir));
    // A failure is logged and the start goes on, so the later steps can meet tables that were not
    // built.
    if (NuviVideoInfoInit(dir) != VIDEO_OK) {
        MC_LOG_ERR("init video info fail");
    }
    MC_INFO_TRACE("##### JVQV_MCTask enter========");
    (void)JvqvInitNorthMsgRecord();
    JVQV_InitMC();
    SetSmallLost();
    // The device manager is left out on a CPU for which IsSlaveAndNotCamera is true. On the others
    // it must follow NuviVideoInfoInit, which reads the forced stream type it depends on.
    if (!IsSlaveAndNotCamera()) {
        (void)NuviVideoVdmInit(1);
    }
    (void)NuviVideoOmConfigInit();
    (void)NuviVideoSecSmallLostInit(0);
    NuviVideoGetCtrlIdNameMap();
    NuviVideoEncEnH264BpCifFmtInit();
    NuviVideoMTUInit();
    NuviVideoDecIFrameIntervalInit();
    RegisterJvqvToVlinkFunc();
    MC_INFO_TRACE("Video Main control Task Init OK");
    MC_LOG_INFO("Video Main control Task Init OK");
    NuviVideoQueryExistSideTypeC();
    // Registering the exit step leaves the final release to the engine's shutdown order. McEnd, at
    // the end of this task's loop, only stops the devices.
    JvqvAddExitStep(JVQV_EXIT_RANK_TABLES, JVQV_McExit);
    return true;
}

void McListed()
{
    NuviVideoSetTaskInitStatus("VCTL", 1);
}

// Does not free the engine buffers, because other tasks may still be using them when VCTL's loop
// ends; JVQV_McExit does that later.
void McEnd(u32)
{
    MC_INFO_TRACE("JVQV_MCTask after OsMsgTaskRoutine");
    JVQV_DeInitMC();
    MC_INFO_TRACE("Video Main control Task exit");
    MC_LOG_INFO("Video Main control Task exit");
}

}  // namespace

extern "C" {

void *JVQV_MCTask(void *)
{
    // Ties the three steps above to the common task runner. The row is static, so it stays valid
    // however long the runner refers to it.
    static const JvqvTaskRow kRow = { .task = "VCTL", .thread = "VCTL_TASK", .beginLabel = "VCTL_Beg",
                                      .endLabel = "VCTL_End", .init = McStart, .listed = McListed,
                                      .afterLoop = McEnd };
    return JvqvRunTask(kRow);
}

}  // extern "C"

u32 VideoDeviceStart(void)
{
    // The device manager reaches main control only through these four functions: one sets
    // configuration values, one posts messages to VCTL, and two lend and take back message
    // buffers.
    return VideoDeviceInit(VdmConfigSet, NuviVideoVdmMsgCallBack, NuviVideoVdmGetBuffCallBack,
                           NuviVideoVdmReturnBuffCallBack);
}

// Writes the result to the log and posts no message itself. A null head is accepted and printed as
// 0.
void JVQV_SendVideoInitOk2North(const JVQV_S_MESSAGE *head)
{
    MC_LOG_INFO("begin Send to north init success");
    MC_LOG_INFO("success notify north, successinit %d", head != nullptr ? static_cast<int>(head->ulParam1) : 0);
}

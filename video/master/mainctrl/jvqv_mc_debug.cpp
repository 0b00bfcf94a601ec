/*
 * Main control's debug pages: the preview-limit switch of the input/output
 * task, the camera parameters as the device manager gives them, the cursor
 * streams with the shared-queue records, the stream and port dumps, the
 * subsystem checks, the test counters, the communication adapter, the HDMI
 * 4K60 switch and the monitored-memory print. They run on the debug
 * client's thread and print through the engine's shared output buffer,
 * which each page holds for its whole print; a stream or port record is
 * copied under m_stJvqvMcConfSem first, so no print reads a record while a
 * handler changes it.
 */
#include <strings.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "jvqv_debug_cmd.h"
#include "jvqv_m_adapter.h"
#include "jvqv_mc_dec.h"
#include "mc_internal.h"
#include "nuvi_video_vdm.h"
#include "om_log_client.h"
#include "os_mem.h"
#include "vio_interface.h"

namespace {

constexpr u16 kMsgSetPreviewLimit = VIO_E_MSG_SET_PRIVIEW_LIMIT;
// The flag is a switch, so 0 and 1 are the accepted values.
constexpr u32 kPreviewFlagNum = 2;
constexpr u32 kCamValueNum = 21;
// Must match the five queueId columns that PrintQueues prints and the array VideoGetQueueRecord
// fills.
constexpr u32 kQueueSlots = 5;

const char kSeparator[] =
    "\r\n----------------------------------------------------------------------------------------\r\n";

// The device manager fills at most its own record; the page reads 21 values.
union CamParam {
    VideoVdmCamParam vdm;
    // Lets the page print the record as plain numbers, in the order of its words, without naming
    // its fields.
    i32 values[kCamValueNum];
};

// source is the selector handed to NuviVideoVdmGetCamParam; title is the heading printed above
// that row.
struct CamSource {
    const char *title;
    int source;
};
const CamSource kCamSources[] = {
    {"[1] Setting CameraParam\r\n", 36},
    {"[2] Current CameraParam\r\n", 0},
    {"[3] Setting By VideoProxy CameraParam\r\n", 100},
};

// The whole page under the output buffer's lock; what is left is sent at the end.
class Page {
public:
    // The lock is taken before the first print and kept for the object's life, so the text of two
    // pages cannot mix in the shared buffer. Keep a Page's scope as short as its print.
    Page(u32 shellId, u32 connId) : out{shellId, connId, 0, 0} { JvqvDbgOutLock(); }
    ~Page()
    {
        // Must come before the unlock: the unsent text lies in the shared buffer, and the next
        // page could overwrite it once the lock is free.
        Flush();
        JvqvDbgOutUnlock();
    }
    // A copy would flush and unlock a second time in its own destructor.
    Page(const Page &) = delete;
    Page &operator=(const Page &) = delete;

    void Flush()
    {
        // An empty page sends nothing; OneText relies on this when it drops a text by setting the
        // length to 0.
        if (out.len > 0) {
            JvqvDbgSend(&out, JvqvDbgOutBuffer());
        }
    }

    JvqvDbgOut out;
};
// The print's result is dropped on purpose of the cast, so a page goes on after a print that did
// not succeed.
#define PAGE_PRINT(page, ...) (void)JvqvDbgPrintHelp(&(page).out, __VA_ARGS__)

// The row of the local cursor. The remote rows start with an index column and are therefore
// printed by the caller with a format of their own.
void PrintMouse(Page &page, const McMouseRecord &m)
{
    PAGE_PRINT(page, "%3d %12d %12d %10d %9u %8u %11u\r\n", m.isUsed, m.isConfigured, m.isConnected, m.isStart,
               m.mouseStmNo, m.stmNo, m.queHandle);
}

// destroyed picks both the record that is read and the row's label; the two formats differ in
// padding so that the numbers line up under one heading.
void PrintQueues(Page &page, bool destroyed)
{
    u32 n = 0;
    u32 at = 0;
    // Zeroed, so that slots the call leaves alone print as 0.
    u32 id[kQueueSlots] = {};
    VideoGetQueueRecord(destroyed, &n, &at, id);
    if (destroyed) {
        PAGE_PRINT(page, "Destroy %7u %8u %14u %11u %11u %11u %11u\r\n", n, at, id[0], id[1], id[2], id[3], id[4]);
    } else {
        PAGE_PRINT(page, "Create %8u %8u %14u %11u %11u %11u %11u\r\n", n, at, id[0], id[1], id[2], id[3], id[4]);
    }
}

}  // namespace

extern "C" {

// Checks the one argument and posts it to the input/output task. VIDEO_OK means that the message
// was sent, not that the task has acted on it.
u32 JvqvSetPreviewLimitFlag(int argc, char **argv, u32 *flag)
{
    if (argc != 1 || argv == nullptr || argv[0] == nullptr) {
        MC_ERR_TRACE("input error, argc[%d]", argc);
        return VIDEO_ERR;
    }
    if (flag == nullptr) {
        MC_NULL_TRACE("flag");
        return VIDEO_ERR;
    }
    *flag = JVQV_Char2Uint(argv[0]);
    // The parsed value is already in *flag when it is refused, so callers may use it only after
    // VIDEO_OK. An argument of 2 is the first one refused.
    if (*flag >= kPreviewFlagNum) {
        MC_INFO_TRACE("input error, stateFlag[%u]", *flag);
        return VIDEO_ERR;
    }
    // Value-initialised, so the message fields not set below go out as zero.
    TagJvqvSmsg msg{};
    msg.routeWord = JVQV_ROUTE_PLAIN;
    msg.usMsgID = kMsgSetPreviewLimit;
    msg.ulParam1 = *flag;
    // Sender and receiver are on the same CPU; the message carries TASKIDX_VCTL as its sender
    // although a debug command triggers it.
    const u32 cpu = JVQV_GetLocalCpuId();
    const u32 ret = JVQV_SendMsg(cpu, TASKIDX_VCTL, cpu, TASKIDX_VIO, &msg);
    if (ret != JVQV_OK) {
        MC_ERR_TRACE("Send msg fail! ret[%d]", static_cast<int>(ret));
        MC_LOG_ERR("Send msg fail! ret[%d]", static_cast<int>(ret));
        return VIDEO_ERR;
    }
    return VIDEO_OK;
}

u32 JvqvSetPreviewLimitState(u32 argc, char **argv, u32 shellId, u32 connId)
{
    u32 flag = 0;
    // Runs before the page is opened, so the output lock is not held while the message is sent.
    const bool done = JvqvSetPreviewLimitFlag(static_cast<int>(argc), argv, &flag) == VIDEO_OK;
    {
        // The inner scope ends the page here: its text is sent and the lock released before the
        // command log is written below.
        Page page(shellId, connId);
        if (done) {
            PAGE_PRINT(page, "set priview resolution in conference limitFlag[%u] success, effective next time\r\n",
                       flag);
        } else {
            PAGE_PRINT(page, "jvqv setPriviewLimitTo1080 failed\r\n");
        }
    }
    if (!done) {
        JVQV_DBG_CMD_LOG_TEXT(JVQV_LOG_ERROR, "Command executed failed: jvqv setPriviewLimitTo1080");
        return VIDEO_ERR;
    }
    // Large enough: the fixed text has 58 characters, and flag is a single digit after the check,
    // 0 or 1.
    char text[96];
    (void)std::snprintf(text, sizeof(text), "Command executed successfully: jvqv setPriviewLimitTo1080 %u", flag);
    JVQV_DBG_CMD_LOG_TEXT(JVQV_LOG_INFO, text);
    return VIDEO_OK;
}

u32 JvqvGetCameraInfo(u32 argc, char **, u32 shellId, u32 connId)
{
    Page page(shellId, connId);
    // The command takes no arguments; with any it prints the usage. The early return is fine for
    // the page, whose destructor sends the text and unlocks.
    if (argc != 0) {
        PAGE_PRINT(page, "input error. example:\njvqv getCameraInfo\r\n");
        return VIDEO_ERR;
    }
    PAGE_PRINT(page, "%s", kSeparator);
    PAGE_PRINT(page,
               "afMode  ae-[Mode SensorGain Shutter Iris]\r\nawb-[Mode RedGain BlueGain]  picture-[Mode sharpness "
               "bright contrast hue saturation]\r\n[noiseReduce noiseReduce2D noiseReduce3D]  [flipMode mirrorMode]  "
               "[antiFlicker powerFreq]\r\n");
    PAGE_PRINT(page, "%s", kSeparator);
    // Sends the heading before the first query, so that it does not wait in the buffer while the
    // device manager is asked.
    page.Flush();
    for (const CamSource &src : kCamSources) {
        PAGE_PRINT(page, "%s", src.title);
        CamParam p;
        // Clears the whole union, not just the device manager's member, so that values it does not
        // fill print as 0.
        std::memset(&p, 0, sizeof(p));
        // A source that fails is logged and leaves its title without a row; the other sources are
        // still read, and the command still returns VIDEO_OK.
        if (NuviVideoVdmGetCamParam(src.source, &p.vdm) != 0) {
            MC_LOG_ERR("Video GetCamParam fail.");
        } else {
            const i32 *v = p.values;
            // The 21 values follow the heading's groups: 1 for focus, 4 for exposure, 3 for white
            // balance, 6 for the picture, 3 for noise, 2 for flip and mirror, 2 for flicker.
            // Heading, format and kCamValueNum must change together.
            PAGE_PRINT(page,
                       "%4d  [%4d %4d %4d %4d]  [%4d %4d %4d]  [%4d %4d %4d %4d %4d %4d]  [%4d %4d %4d][%4d %4d]  "
                       "[%4d %4d]\r\n",
                       v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14],
                       v[15], v[16], v[17], v[18], v[19], v[20]);
        }
        // Each source's text is sent by itself, before the next query starts.
        page.Flush();
    }
    return VIDEO_OK;
}

void JVQV_DbgGetMouseManagerInfo(u32, char **, u32 shellId, u32 connId)
{
    Page page(shellId, connId);
    PAGE_PRINT(page,
               "\r\n------------------------------mouse manager info----------------------------------------\r\n");
    PAGE_PRINT(page, "[1] Local\r\nisUsed  isConfigured  isConnected  isStart  mouseStmNo  stmNo  queHandle\r\n");
    McMouseRecord m;
    // m is filled only when the call returns true, so it is printed only then; otherwise the
    // section stays empty.
    if (VideoReadMouseRecord(VIDEO_LOCAL_MOUSE_STM, &m)) {
        PrintMouse(page, m);
    }
    PAGE_PRINT(
        page, "[2] Remote\r\nmouseIndex  isUsed  isConfigured  isConnected  isStart  mouseStmNo  stmNo  queHandle\r\n");
    // The printed index counts from 0 within the remote cursors, while the record is looked up at
    // VIDEO_REMOTE_MOUSE_FIRST + i.
    for (u32 i = 0; i < VIDEO_REMOTE_MOUSE_NUM; i++) {
        if (VideoReadMouseRecord(VIDEO_REMOTE_MOUSE_FIRST + i, &m)) {
            PAGE_PRINT(page, "%5u %9d %12d %11d %10d %9u %9u %11u\r\n", i, m.isUsed, m.isConfigured, m.isConnected,
                       m.isStart, m.mouseStmNo, m.stmNo, m.queHandle);
        }
    }
    PAGE_PRINT(page, "[3] ShareQueue\r\n  type     count     index     queueId0    queueId1    queueId2    queueId3    "
                     "queueId4\r\n");
    // The creation row first, then the destruction row, both under the heading just printed.
    PrintQueues(page, false);
    PrintQueues(page, true);
}

}  // extern "C"

/* ---- stream and port dumps, subsystem checks, test counters ---- */

namespace {

constexpr u32 kEncStmFirst = VIDEO_ENC_STREAM_BEGIN;
constexpr u32 kEncPortNum = JVQV_ENC_PORT_BUTT;
constexpr u32 kDecStmNum = VIDEO_REM_STREAM_BUTT;
constexpr u32 kDecPortNum = JVQV_DEC_PORT_BUTT;
constexpr u32 kSubsysRows = 7;
// Tied to the five t[...] pairs in the format of JVQV_DbgShowMcTestInfo; a change here needs a
// change there.
constexpr u32 kDotsPerLine = 5;
constexpr u32 kH264Bp = 66;
constexpr u32 kH264Mp = 77;
constexpr u32 kH264Hp = 100;

// Static storage, so the counters start at 0. They are atomic because they may be raised on one
// thread while the debug page reads them on another.
std::atomic<u32> g_mcTestDot[JVQV_MC_TEST_DOT_NUM];
// The client that asked for the memory print. JvqvPrintMallocMemInfo gets just text and length as
// a callback, so the two ids reach it through these globals.
std::atomic<u32> g_memInfoShell{0};
std::atomic<u32> g_memInfoConn{0};

// A copy of a record taken under the configuration semaphore; null for a missing record.
template <typename T>
std::unique_ptr<T> CopyRecord(const T *rec)
{
    // Returns before the semaphore is touched; callers print a missing record as null or not
    // ready.
    if (rec == nullptr) {
        return nullptr;
    }
    // Allocated before the semaphore is taken, so that it is held for the memcpy alone and an
    // exception from new cannot leave it taken.
    std::unique_ptr<T> copy(new T);
    JVQV_sm_p(&m_stJvqvMcConfSem);
    // A byte copy: it suits plain records only, and a pointer inside one would still point at the
    // live data.
    std::memcpy(static_cast<void *>(copy.get()), rec, sizeof(T));
    JVQV_sm_v(&m_stJvqvMcConfSem);
    return copy;
}

// Null means a type without a name; PrintStreamKind then prints its number instead.
const char *StreamKind(u32 type)
{
    switch (type) {
        case JVQV_STM_TYPE_MAIN:
            return "MAIN";
        case JVQV_STM_TYPE_AUX:
            return "AUS1";
        case JVQV_STM_TYPE_ZIR_AUX:
            return "ZirAux";
        default:
            return nullptr;
    }
}

void PrintStreamKind(Page &page, const char *what, u32 stmNo, u32 type, u32 channel)
{
    const char *kind = StreamKind(type);
    if (kind != nullptr) {
        PAGE_PRINT(page, "%s[%u] is %s-stm, Channel[%u].\r\n", what, stmNo, kind, channel);
    } else {
        PAGE_PRINT(page, "%s[%u] is StmType[%u]-stm, Channel[%u].\r\n", what, stmNo, type, channel);
    }
}

// The protocol line of a decoder port (0 H.261, 1 H.263, 2 H.264, 3 H.265).
void PrintProtocol(Page &page, const VIDEO_S_DEC_PORT_INFO &p)
{
    // Which fields are printed depends on the protocol; for H.264 the profile is named when it is
    // one of three known values.
    switch (p.Protocol) {
        case 0:
            PAGE_PRINT(page, "Proto is H261. RefFrm[%u].\r\n", p.DecRefFrmCnt);
            break;
        case 1:
            PAGE_PRINT(page, "Proto is H263. PT[%u] RefFrm[%u].\r\n", p.H263PT, p.DecRefFrmCnt);
            break;
        case 2: {
            // 66, 77 and 100 print as BP, MP and HP. Another value, for example 88, gives null and
            // prints as Profile[88] below.
            const char *name = p.H264Profile == kH264Bp ? "BP" : p.H264Profile == kH264Mp ? "MP"
                             : p.H264Profile == kH264Hp ? "HP" : nullptr;
            if (name != nullptr) {
                PAGE_PRINT(page, "Proto is H264 %s. Level[%u] PT[%u] RefFrm[%u].\r\n", name, p.H264Level, p.H264PT,
                           p.DecRefFrmCnt);
            } else {
                PAGE_PRINT(page, "Proto is H264 Profile[%u]. Level[%u] PT[%u] RefFrm[%u].\r\n", p.H264Profile,
                           p.H264Level, p.H264PT, p.DecRefFrmCnt);
            }
            break;
        }
        case 3:
            PAGE_PRINT(page, "Proto is H265 Profile[%u]. RefFrm[%u].\r\n", p.H265Profile, p.DecRefFrmCnt);
            break;
        // An unlisted protocol is shown by its number rather than left out.
        default:
            PAGE_PRINT(page, "Proto is [%u]. RefFrm[%u].\r\n", p.Protocol, p.DecRefFrmCnt);
            break;
    }
}

// p is the caller's copy, so the many prints below need no semaphore. The same holds for the
// records of the stream and encoder port printers.
void PrintDecPort(Page &page, u32 port, const VIDEO_S_DEC_PORT_INFO &p)
{
    PAGE_PRINT(page, "---------- DecPort[%u] :\r\n", port);
    PrintStreamKind(page, "DecStm", p.ulStreamNo, p.StreamType, p.ChannelNo);
    PrintProtocol(page, p);
    PAGE_PRINT(page, "PktChk[%u] SecMode[%u] RfcNum[%u].\r\n", p.SetPktChk, p.SecMode, p.RfcNum);
    PAGE_PRINT(page, "CfgFmt: Format[%u] MaxWidth[%u] MaxHeight[%u] FrameRate[%u] Field[%u] FmtBySize[%u].\r\n",
               p.Format, p.MaxWidth, p.MaxHeight, p.FrameRate, p.IsDecField, p.FormatBySize);
    PAGE_PRINT(page, "ImageType[%u] STG[%u] RemoteGw[%u] Svc[%u] SvcResType[%u] OutputMode[%u].\r\n", p.ImageType,
               p.bSTG, p.bRemoteGw, p.bIsSvc, p.eSvcResType, p.udwOutputMode);
    PAGE_PRINT(page, "RemLoop[%u] RemLoopEncPort[%u] Freeze[%u] TIP[%u].\r\n", p.bRemLoop, p.remLoopEncPort,
               p.udwFreeze, p.TIPCommFlag);
    // CpuNum is the record's own count, but the first two CPU ids are printed whatever it says.
    PAGE_PRINT(page, "OsDecPort[%u] CpuNum[%u] CpuId[%u][%u].\r\n", p.ulOsDecPort, p.stDecCpuIdArr.actualIndex,
               p.stDecCpuIdArr.cpuId[0], p.stDecCpuIdArr.cpuId[1]);
}

// Puts three records of one stream together: t gives its state, d its parameters and statistics by
// origin, c its configuration and counters.
void PrintDecStm(Page &page, u32 stmNo, const VIDEO_S_STREAM_INFO &t, const VIDEO_S_STM_DEC_INFO &d,
                 const VIDEO_S_STM_DEC_CFG &c)
{
    PAGE_PRINT(page, "---------- DecStm[%u] : bEnable[%u] StreamMode[%u] StreamState[%u]\r\n", stmNo, t.bEnable,
               t.StreamMode, t.StreamState);
    PAGE_PRINT(page, "---- Info from FQZ :\r\nStmType[%u] Channel[%u] Proto[%u] Format[%u] FrameRate[%u] PktChk[%u] "
                     "RfcNum[%u] Field[%u] TIP[%u] SecMode[%u] RefFrm[%u]\r\n",
               d.StreamType, d.ChannelNo, d.Protocol, d.Format, d.FrameRate, d.SetPktChk, d.RfcNum, d.IsDecField,
               d.TIPCommFlag, d.SecMode, d.DecRefFrmCnt);
    // The last value is a global switch and not part of the stream's record, so it shows the same
    // setting for each stream.
    PAGE_PRINT(page, "H265Profile[%u] H264Level[%u] H264Profile[%u] H264PT[%u] H263PT[%u] ExtraByte[%u] "
                     "ExternalRecv[%u] ParamsFlag[%u] g_bJvqvSetReDecMode[%u]\r\n",
               d.H265Profile, d.H264Level, d.H264Profile, d.H264PT, d.H263PT, d.AddExtraByte, d.bExternalRecv,
               d.DecParamsFlag, JVQV_GetReDecModeIcon());
    const JVQ_V_DEC_PARAMS &p = d.decParams;
    PAGE_PRINT(page, "---- Info from client :\r\nbDataChannel[%u] eCodecType[%u] uiPayloadType[%u] uiMaxWidth[%u] "
                     "uiMaxHeight[%u] bRenderBaseTS[%u] bErrorConcealment[%u] eAntiPktLoss[%u]\r\n",
               p.bDataChannel, p.eCodecType, p.uiPayloadType, p.uiMaxWidth, p.uiMaxHeight, p.bRenderBaseTS,
               p.bErrorConcealment, p.eAntiPktLoss);
    PAGE_PRINT(page, "eStmType[%u] bIsVirtual[%u] bIsSTG[%u] bIsRemoteLyncGw[%u] bIsSvc[%u] eSvcResType[%u] "
                     "uiSsrc[%u] colorGamut[%u]\r\n",
               p.eStmType, p.bIsVirtual, p.bIsSTG, p.bIsRemoteLyncGw, p.bIsSvc, p.eSvcResType, p.uiSsrc,
               p.colorGamut);
    PAGE_PRINT(page, "---- Info from VIO :\r\nudwImageType[%u] ulOsDecPort[%u] CpuId[%u][%u] bIsSvc[%u] "
                     "eSvcResType[%u] decColorGamut[%u]\r\n",
               d.udwImageType, d.ulOsDecPort, d.udwDecCpuId[0], d.udwDecCpuId[1], d.bIsSvc, d.eSvcResType,
               d.decColorGamut);
    PAGE_PRINT(page, "---- Config :\r\nDecPortNo[%u] VidCreateNum[%u] VidDeleteNum[%u] McCreateNum[%u] "
                     "McDeleteNum[%u] ReqIfrmOK[%u] ReqIfrmErr[%u] ArqDelayTime[%u] ArqState[%u]\r\n",
               c.DecPortNo, c.VidCreateNum, c.VidDeleteNum, c.McCreateNum, c.McDeleteNum, c.ReqIfrmOK, c.ReqIfrmErr,
               c.ArqDelayTime, c.ArqState);
    PAGE_PRINT(page, "CfgFrameRate[%u] RealFrameRate[%u] RemLoop[%u] LocStreamNo[%u] LocLoop[%u] LocLoopInConf[%u] "
                     "SrcStreamNo[%u]\r\n",
               c.CfgFrameRate, c.RealFrameRate, c.bRemLoop, c.ulLocStreamNo, c.bLocLoop, c.bLocLoopInConf,
               c.ulSrcStreamNo);
    const JVQV_STM_DEC_STAT_S &st = d.stat;
    // These statistics are an array read through named indexes, so the order of the print does not
    // depend on the order in the array.
    PAGE_PRINT(page, "---- Recv statistics :\r\nWidth[%u] Height[%u] FrameRate[%u] BitRate[%u] LossRate[%u] "
                     "LostNum[%u] Jitter[%u]\r\n",
               st.recv[JVQV_DEC_RECV_WIDTH], st.recv[JVQV_DEC_RECV_HEIGHT], st.recv[JVQV_DEC_RECV_FRAME_RATE],
               st.recv[JVQV_DEC_RECV_BIT_RATE], st.recv[JVQV_DEC_RECV_LOSS_RATE], st.recv[JVQV_DEC_RECV_LOST_NUM],
               st.recv[JVQV_DEC_RECV_JITTER]);
    // The casts make the 64-bit counters match %llu whichever 64-bit type the platform uses for
    // them.
    PAGE_PRINT(page, "RcvFrameCounts[%llu] DecFrameCounts[%llu] DecBytesOut[%llu] RcvFirFrameCount[%llu] "
                     "RcvRedBytes[%llu] DecErrorCnt[%u] NoDecDataCnt[%u] ChannelDecodeOverTimeCnt[%llu]\r\n",
               static_cast<unsigned long long>(st.RcvFrameCounts), static_cast<unsigned long long>(st.DecFrameCounts),
               static_cast<unsigned long long>(st.DecBytesOut), static_cast<unsigned long long>(st.RcvFirFrameCount),
               static_cast<unsigned long long>(st.RcvRedBytes), st.DecErrorCnt, st.NoDecDataCnt,
               static_cast<unsigned long long>(st.ChannelDecodeOverTimeCnt));
}

// Settings that belong to no single stream, read through their getters at the time of the print.
// They are printed once, ahead of the encoder streams.
void PrintEncGlobals(Page &page)
{
    PAGE_PRINT(page, "SecSmallLost[%u] SecCloseTime[%u] MTU[%u] MultiSlice[%u] RtpMode[%u] AddMoreSkip[%u] "
                     "H263TermType[%u] H264TarCIF[%u] SuperDecode[%u] TestSecCap[%u] RestrictAusFmt[%u] "
                     "AuxDelay[%u]\r\n",
               JVQV_GetSecSmallLostEnable(), static_cast<u32>(JVQV_GetSecCloseTime()), static_cast<u32>(JVQV_GetMTU()),
               JVQV_GetMultiSliceMode(), JVQV_GetRtpMode(), JVQV_GetAddMoreSkipIcon(), JVQV_GetH263TermType(),
               JVQV_GetH264TarCIFEncDefine(), JVQV_GetSuperDecodeMode(), g_ulJvqvTestSecCap, JVQV_GetRestrictAusFmt(),
               JVQV_GetIsAuxDelay());
    PAGE_PRINT(page, "g_bJvqvInConf[%u] g_ulJvqvConfType[%u] g_bJvqvSvcConf[%u]\r\n", JVQV_IsInConf(),
               JVQV_GetConfType(), JVQV_IsSvcConf());
}

// The encoder counterpart of PrintDecStm, with the same split: t for the state, e for parameters
// and capture, c for configuration.
void PrintEncStm(Page &page, u32 stmNo, const VIDEO_S_STREAM_INFO &t, const VIDEO_S_STM_ENC_INFO &e,
                 const VIDEO_S_STM_ENC_CFG &c)
{
    PAGE_PRINT(page, "---------- EncStm[%u] : bEnable[%u] StreamMode[%u] StreamState[%u]\r\n", stmNo, t.bEnable,
               t.StreamMode, t.StreamState);
    PrintStreamKind(page, "EncStm", stmNo, e.udwStreamType, e.udwChannelNo);
    PAGE_PRINT(page, "Proto[%u] Format[%u] FR[%u] BR[%u] EncBR[%u] TotalBR[%u] RfcNum[%u] H265Profile[%u] "
                     "H264Level[%u] H264Profile[%u] H264PT[%u] H263PT[%u] SecCap[%u] LostRate[%u]\r\n",
               e.udwProto, e.udwFormat, e.udwFR, e.udwBR, e.udwEncBR, e.udwTotalBitrate, e.udwRfcNum, e.h265EncProfile,
               e.H264EncLevel, e.H264EncProfile, e.H264EncPT, e.H263EncPT, e.udwSecCap, e.udwLatestLostRate);
    const JVQ_V_ENC_PARAMS &p = e.stEncParams;
    // The flags in the heading come from the stream's record e, the values after them from the
    // client parameters inside it.
    PAGE_PRINT(page, "---- Info from client (flags: fec[%u] h263[%u] h264[%u] h265[%u] enc[%u] pre[%u] cap[%u] "
                     "ex[%u]) :\r\neCodecType[%u] uiPayloadType[%u] uiWidth[%u] uiHeight[%u] fFrameRate[%.2f] "
                     "BitRate[%u] MaxBitRate[%u] AntiPktLoss[%u] StmType[%u] bIsSvc[%u] colorGamut[%u]\r\n",
               e.FecSetFlag, e.H263ParamsFlag, e.H264ParamsFlag, e.H265ParamsFlag, e.EncParamsFlag, e.PreParamsFlag,
               e.H264CapParamsFlag, e.bEncParamsExFlag, p.eCodecType, p.uiPayloadType, p.uiWidth, p.uiHeight,
               static_cast<double>(p.fFrameRate), p.BitRate, p.MaxBitRate, p.AntiPktLoss, p.StmType, p.bIsSvc,
               p.colorGamut);
    PAGE_PRINT(page, "---- Capture :\r\nCapStreamNo[%u] ConnectInEngNo[%u] EncLocation[%u] CapImgType[%u] "
                     "bConnect[%u] bEncStarted[%u] EncCpuId[%u]\r\n",
               e.udwCapStreamNo, e.udwConnectInEngNo, e.udwEncLocation, e.udwCapImgType, e.bConnect, e.bEncStarted,
               e.udwEncCpuId);
    PAGE_PRINT(page, "---- Config :\r\nEncPortNo[%u] DeleteNum[%u] FastUpdateNum[%u] LocLoop[%u] LocLoopInConf[%u] "
                     "DstStreamNo[%u] RemLoop[%u] RemStreamNo[%u] UICfgFrameRate[%u] CustFrameRate[%u] "
                     "EncRealFR[%u] BlueFlag[%u] ImgType[%u] RecreateFlag[%u]\r\n",
               c.ulEncPortNo, c.ulDeleteNum, c.ulFastUpdateNum, c.bLocLoop, c.bLocLoopInConf, c.ulDstStreamNo,
               c.bRemLoop, c.ulRemStreamNo, c.ulUICfgFrameRate, c.ulCustFrameRate, c.ulEncRealFR, c.bBlueFlag,
               c.ulImgType, c.bRecreateFlag);
}

void PrintEncPort(Page &page, u32 port, const VIDEO_S_ENC_PORT_INFO &p)
{
    const JVQV_S_SYSTIME &t = p.stStartTime;
    // The start time is zero-padded to a fixed width, for example 2000-01-02 03:04:05.
    PAGE_PRINT(page, "---------- EncPort[%u] : created %04u-%02u-%02u %02u:%02u:%02u\r\n", port, t.year, t.month,
               t.day, t.hour, t.minute, t.second);
    PAGE_PRINT(page, "Frame rates: Vi[%u] Mc[%u] Cfg[%u] Enc[%u] CurBitRate[%u] SecEnable[%u] IsSTG[%u] "
                     "SupportHarq[%u] InnerReCreate[%u]\r\n",
               p.ViFrameRate, p.McFrameRate, p.CfgFrameRate, p.EncFrameRate, p.ulCurBitRate, p.SecEnable, p.IsSTG,
               p.SupportHarq, p.InnerReCreate);
    PAGE_PRINT(page, "MultiSlice[%u] RtpFlowCtrl[%u] SuperDecode[%u] AdaptMode[%u] CustSize[%ux%u] "
                     "Annotation[%u] AnnoPageSrc[%u] LocLoop2[%u] SendBlue[%u] PlasterIcon[%u]\r\n",
               p.ulMultiSliceMode, p.ulRtpFlowCtrlMode, p.ulSuperDecodeMode, p.ulAdaptMode, p.ulCustWidth,
               p.ulCustHeight, p.bAnnotation, p.isAnnoPageSrc, p.bLocLoop2, p.SendBlueFlag, p.IsPlasterIcon);
}

// The whole text of a page formatted into the shared buffer and sent once; false (traced) when it does not fit.
class OneText {
public:
    // Keeps a reference, so the Page must be declared first and outlive this object; its lock also
    // covers the direct writes to the buffer.
    explicit OneText(Page &page) : page_(page) {}
    // Lets the compiler check the arguments against the format. The numbers are 2 and 3 because
    // the hidden this pointer is argument 1.
    void Add(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        // After one failure the later parts are dropped too; otherwise a text without its
        // beginning would be sent.
        if (failed_) {
            return;
        }
        // Writes into the shared output buffer itself and not through PAGE_PRINT, so nothing goes
        // out before the page's destructor flushes.
        char *buf = const_cast<char *>(JvqvDbgOutBuffer());
        // What is left behind the text already added, the byte for the terminator included.
        const i32 room = JVQV_DBG_OUT_LEN - page_.out.len;
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(buf + page_.out.len, static_cast<size_t>(room), format, args);
        va_end(args);
        // vsnprintf returns the length the full text would need, without the terminator. With 100
        // bytes of room 99 characters fit, while 100 would lose the last one and count as a
        // failure.
        if (n < 0 || n >= room) {
            MC_ERR_TRACE("%s is %d.", "ret", n);
            failed_ = true;
            page_.out.len = 0;  // nothing of it is sent
            return;
        }
        // Moves to the terminator just written, so the next part overwrites it and the text stays
        // in one piece.
        page_.out.len += n;
    }

private:
    Page &page_;
    bool failed_ = false;
};

// One argument that reads as a number of at most max; else false.
bool OneValue(u32 argc, char **argv, u32 max, u32 *value)
{
    // Refuses before value is written, so the caller's initial value stays in this case.
    if (argc != 1 || argv == nullptr || argv[0] == nullptr) {
        return false;
    }
    *value = JVQV_Char2Uint(argv[0]);
    // Here the value has been stored even when it is too large; callers look at it only after
    // true.
    return *value <= max;
}

// Sends directly, without the shared buffer and its lock, so no Page is needed. The length leaves
// out the terminator.
void SendText(u32 shellId, u32 connId, const char *text)
{
    JVQV_DebugSendToClient(shellId, connId, text, static_cast<i32>(std::strlen(text)));
}

const char kCommAdpHelp[] = "example:\njvqv commadpinfo get|clear\n";

// Prints the registered callbacks, then the send counters for each queue, then the state of the
// ready rings.
void PrintCommAdp(Page &page)
{
    std::unique_ptr<JvqvCommAdpInfo> info(new JvqvCommAdpInfo);
    JvqvGetCommAdpInfo(info.get());
    PAGE_PRINT(page, "swh2vid callback num: %u\n", info->swh2VidCount);
    for (u32 i = 0; i < JVQV_SWH2VID_FUNC_MAX; i++) {
        PAGE_PRINT(page, "Q%d: vidID: %d\n", static_cast<int>(i), static_cast<int>(info->swh2VidIndex[i]));
    }
    PAGE_PRINT(page, "vid2swh callback num: %u\nBuffExceptionNum: %u SendErrNum: %u\n", info->vid2SwhCount,
               info->buffExceptionNum, info->sendErrNum);
    for (u32 i = 0; i < JVQV_VID2SWH_QUEUE_MAX; i++) {
        const JvqvVid2SwhEntry &e = info->vid2Swh[i];
        // One byte longer than the field and zeroed, so a name that fills acName completely still
        // ends with a terminator for %s.
        char name[sizeof(e.acName) + 1] = {};
        std::memcpy(name, e.acName, sizeof(e.acName));
        PAGE_PRINT(page, "[%2u] name[%s] chn[%u] success[%u] fail[%u] osQueId[%u]\n", i, name, e.udwOutChnNo,
                   e.udwSent, e.udwFailures, e.udwQueueId);
    }
    // Ring i belongs to queue entry i, which is why the channel number is taken from vid2Swh at
    // the same index.
    for (u32 i = 0; i < JVQV_VID2SWH_QUEUE_MAX; i++) {
        const JvqvReadyRingState &r = info->ring[i];
        PAGE_PRINT(page, "ready[%2u] outChn[%u] head[%u] tail[%u] count[%u]\n", i, info->vid2Swh[i].udwOutChnNo,
                   r.head, r.tail, r.count);
    }
}

}  // namespace

extern "C" {

void JVQV_McTestDotAdd(u32 index)
{
    // An index out of range is ignored, so a caller cannot write past the array.
    if (index < JVQV_MC_TEST_DOT_NUM) {
        // Relaxed order is enough: each counter stands alone and no other data is published
        // through it. The count wraps to 0 after 4294967295.
        g_mcTestDot[index].fetch_add(1, std::memory_order_relaxed);
    }
}

u32 JVQV_McGetTestDot(u32 index)
{
    // An index past the end reads as 0. JVQV_DbgShowMcTestInfo needs this when its last row is not
    // full.
    return index < JVQV_MC_TEST_DOT_NUM ? g_mcTestDot[index].load(std::memory_order_relaxed) : 0;
}

void JVQV_DbgGetMcDecPortInfo(u32, char **, u32 shellId, u32 connId)
{
    Page page(shellId, connId);
    PAGE_PRINT(page, "-------------------- McDecPort info begin --------------------\r\n");
    for (u32 port = 0; port < kDecPortNum; port++) {
        // The copy comes first and the ready check second: a port without a record is reported as
        // null, one with a record but not in use as NOT Ready.
        std::unique_ptr<VIDEO_S_DEC_PORT_INFO> p = CopyRecord(JVQV_Dec_GetPortInfoPtr(port));
        if (p == nullptr) {
            PAGE_PRINT(page, "---------- DecPort[%u] is null .\r\n", port);
        } else if (!JVQV_Dec_IsReady(port)) {
            PAGE_PRINT(page, "---------- DecPort[%u] is NOT Ready.\r\n", port);
        } else {
            PrintDecPort(page, port, *p);
        }
    }
}

void JVQV_DbgGetDecStmInfo(u32, char **, u32 shellId, u32 connId)
{
    Page page(shellId, connId);
    PAGE_PRINT(page, "DecOutputMode[%u]\r\n", JVQV_GetDecOutputMode());
    for (u32 stmNo = 0; stmNo < kDecStmNum; stmNo++) {
        // Each of the three copies takes and releases the semaphore by itself; a null from a
        // lookup passes through CopyRecord as null.
        std::unique_ptr<VIDEO_S_STREAM_INFO> t = CopyRecord(JVQV_StmDec_GetStmNoPtr(stmNo));
        std::unique_ptr<VIDEO_S_STM_DEC_INFO> d = CopyRecord(JVQV_StmDec_GetStmInfoPtr(stmNo));
        std::unique_ptr<VIDEO_S_STM_DEC_CFG> c = CopyRecord(JVQV_StmDec_GetStmCfgInfoPtr(stmNo));
        // One missing record is enough to skip the stream, since PrintDecStm dereferences all
        // three. bEnable is tested last, when t is known to exist.
        if (t == nullptr || d == nullptr || c == nullptr || t->bEnable == 0) {
            PAGE_PRINT(page, "---------- DecStm[%u] is NOT Ready.\r\n", stmNo);
            continue;
        }
        PrintDecStm(page, stmNo, *t, *d, *c);
    }
}

void JVQV_DbgGetEncStmInfo(u32, char **, u32 shellId, u32 connId)
{
    Page page(shellId, connId);
    PrintEncGlobals(page);
    for (u32 i = 0; i < VIDEO_ENC_STREAM_NUM; i++) {
        // Encoder streams do not start at 0 like the decoder's: i counts within the group, and
        // stmNo is the number used for the lookups and the print.
        const u32 stmNo = kEncStmFirst + i;
        std::unique_ptr<VIDEO_S_STREAM_INFO> t = CopyRecord(JVQV_StmEnc_GetStmNoPtr(stmNo));
        std::unique_ptr<VIDEO_S_STM_ENC_INFO> e = CopyRecord(JVQV_StmEnc_GetStmInfoPtr(stmNo));
        std::unique_ptr<VIDEO_S_STM_ENC_CFG> c = CopyRecord(JVQV_StmEnc_GetStmCfgInfoPtr(stmNo));
        if (t == nullptr || e == nullptr || c == nullptr || t->bEnable == 0) {
            PAGE_PRINT(page, "---------- EncStm[%u] is NOT Ready.\r\n", stmNo);
            continue;
        }
        PrintEncStm(page, stmNo, *t, *e, *c);
    }
}

void JVQV_DbgGetMcEncPortInfo(u32, char **, u32 shellId, u32 connId)
{
    Page page(shellId, connId);
    PAGE_PRINT(page, "-------------------- McEncPort info begin --------------------\r\n");
    for (u32 port = 0; port < kEncPortNum; port++) {
        // Same order of checks as for the decoder ports: null record, not ready, then the full
        // print.
        std::unique_ptr<VIDEO_S_ENC_PORT_INFO> p = CopyRecord(JVQV_Enc_GetPortInfoPtr(port));
        if (p == nullptr) {
            PAGE_PRINT(page, "---------- EncPort[%u] is null .\r\n", port);
        } else if (JVQV_Enc_IsReady(port) == 0) {
            PAGE_PRINT(page, "---------- EncPort[%u] is NOT Ready.\r\n", port);
        } else {
            PrintEncPort(page, port, *p);
        }
    }
}

void JVQV_DbgShowSubsysCheckInfo(u32, char **, u32 shellId, u32 connId)
{
    Page page(shellId, connId);
    // The page must exist before the text is started, because OneText writes into the buffer that
    // the page has locked.
    OneText text(page);
    text.Add("-------Subsys Check info------\nIdx  Alive  CpuID  State  Started    CheckCnt    NewTime    LastTime\n");
    for (u32 i = 0; i < kSubsysRows; i++) {
        std::unique_ptr<JvqvSubsysCheck> rec = CopyRecord(JVQV_GetSubsysCheckPtr(i));
        // The first missing record ends the table; rows after it are not looked at.
        if (rec == nullptr) {
            break;
        }
        u32 w[7];
        // Pins lastSeenTime as the seventh word: 24 + 4 = 28 bytes. A field added before it stops
        // the build instead of shifting the columns.
        static_assert(offsetof(JvqvSubsysCheck, lastSeenTime) + sizeof(u32) == sizeof(w), "seven words");
        std::memcpy(w, rec.get(), sizeof(w));
        // Eight columns: the row number and the seven words in the record's order, which the
        // heading's titles follow.
        text.Add("%3u  %5u  %5u  %5u  %7u  %10u  %10u  %10u\n", i, w[0], w[1], w[2], w[3], w[4], w[5], w[6]);
    }
}

void JVQV_DbgShowMcTestInfo(u32, char **, u32 shellId, u32 connId)
{
    Page page(shellId, connId);
    OneText text(page);
    // Steps one row at a time and prints five counters in each. If the number of counters were 12,
    // the last row would start at 10 and show 12, 13 and 14 as 0 through the range check of
    // JVQV_McGetTestDot.
    for (u32 i = 0; i < JVQV_MC_TEST_DOT_NUM; i += kDotsPerLine) {
        text.Add("t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u\r\n", i, JVQV_McGetTestDot(i), i + 1,
                 JVQV_McGetTestDot(i + 1), i + 2, JVQV_McGetTestDot(i + 2), i + 3, JVQV_McGetTestDot(i + 3), i + 4,
                 JVQV_McGetTestDot(i + 4));
    }
}

u32 JVQV_DbgGetCommAdpInfo(u32 argc, char **argv, u32 shellId, u32 connId)
{
    // Stays null unless there is exactly one argument, so that a wrong count falls through to the
    // help text at the end.
    const char *arg = argc == 1 && argv != nullptr ? argv[0] : nullptr;
    // The case of the word does not matter: GET works like get.
    if (arg != nullptr && strcasecmp(arg, "get") == 0) {
        Page page(shellId, connId);
        PrintCommAdp(page);
        return VIDEO_OK;
    }
    if (arg != nullptr && strcasecmp(arg, "clear") == 0) {
        // Resets the counters without opening a page; the short answer goes out through SendText.
        JvqvClearCommAdpCounts();
        SendText(shellId, connId, "Clear commadpinfo success\n");
        // Large enough: arg equals "clear" apart from its case, so the line has 53 characters.
        char line[96];
        (void)std::snprintf(line, sizeof(line), "Command executed successfully: jvqv commadpinfo %s", arg);
        JVQV_DBG_CMD_LOG_TEXT(JVQV_LOG_INFO, line);
        return VIDEO_OK;
    }
    // Reached with no argument, too many, or an unknown word: the client gets the example, the log
    // the failure.
    SendText(shellId, connId, kCommAdpHelp);
    JVQV_DBG_CMD_LOG_TEXT(JVQV_LOG_ERROR, "Command executed failed: jvqv commadpinfo");
    return VIDEO_ERR;
}

u32 JvqvDbgHdmiOutCapability(u32 argc, char **argv, u32 shellId, u32 connId)
{
    u32 enable = 0;
    // Accepts 0 or 1. A refused argument is written to the command log only; the client gets no
    // text.
    if (!OneValue(argc, argv, 1, &enable)) {
        JVQV_DBG_CMD_LOG_TEXT(JVQV_LOG_ERROR, "Command executed failed: jvqv hdmioutcap");
        return VIDEO_ERR;
    }
    VideoOpenHdmiOutCapability(enable);
    // The answer and the log line follow the argument given, not a state read back.
    SendText(shellId, connId, enable == 1 ? "hdmiout 4k60 open\n" : "hdmiout 4k60 close\n");
    JVQV_DBG_CMD_LOG_TEXT(JVQV_LOG_INFO, enable == 1 ? "Command executed successfully: jvqv hdmioutcap 1"
                                          : "Command executed successfully: jvqv hdmioutcap 0");
    return VIDEO_OK;
}

u32 JvqvDebugGetMemInfo(u32 argc, char **argv, u32 shellId, u32 connId)
{
    u32 kind = 0;
    // Three kinds are accepted, 0 to 2, each served by its own memory call below.
    if (!OneValue(argc, argv, 2, &kind)) {
        MC_ERR_TRACE("input error, argc[%u]", argc);
        JVQV_DBG_CMD_LOG_TEXT(JVQV_LOG_ERROR, "Command executed failed: jvqv getMemInfo");
        return VIDEO_ERR;
    }
    // Must be stored before the calls below, because the printer handed to them reads these ids to
    // find its client. A later command replaces them, so the print goes to the last one that
    // asked.
    g_memInfoShell = shellId;
    g_memInfoConn = connId;
    i32 ret = 0;
    // 0 asks for the records, 1 for the status, and 2, the one value left after the check, for the
    // scan. All three take the same printer.
    if (kind == 0) {
        ret = OsMemGetMemRec(0, 0, nullptr, JvqvPrintMallocMemInfo);
    } else if (kind == 1) {
        ret = OsMemGetMemStatus(JvqvPrintMallocMemInfo);
    } else {
        ret = OsMemGetMemScan(JvqvPrintMallocMemInfo);
    }
    // One check serves all three calls. Text the printer has already sent stays with the client
    // even when the command ends as failed.
    if (ret != 0) {
        MC_ERR_TRACE("osv show mem[%u] ret[%d] not ok", kind, static_cast<int>(ret));
        JVQV_DBG_CMD_LOG_TEXT(JVQV_LOG_ERROR, "Command executed failed: jvqv getMemInfo");
        return VIDEO_ERR;
    }
    JVQV_DBG_CMD_LOG_TEXT(JVQV_LOG_INFO, "Command executed successfully: jvqv getMemInfo");
    return VIDEO_OK;
}

// The callback of the three memory calls. It sends each piece at once, without a Page, so the
// output lock is not involved.
void JvqvPrintMallocMemInfo(const char *text, u32 length)
{
    if (text == nullptr) {
        MC_ERR_TRACE("buff is null");
        return;
    }
    // The length comes from the caller of the callback, so the text is not measured here. The ids
    // are those JvqvDebugGetMemInfo stored last.
    JVQV_DebugSendToClient(g_memInfoShell.load(), g_memInfoConn.load(), text, static_cast<i32>(length));
}

}  // extern "C"

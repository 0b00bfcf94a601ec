/*
 * Main control's debug pages: the preview-limit switch of the input/output
 * task, the camera parameters as the device manager gives them, and the
 * cursor streams with the shared-queue records. They run on the debug
 * client's thread and print through the engine's shared output buffer,
 * which each page holds for its whole print.
 */
#include <cstdio>
#include <cstring>

#include "mc_internal.h"
#include "nuvi_video_vdm.h"
#include "om_log_client.h"
#include "vio_interface.h"

namespace {

constexpr u16 kMsgSetPreviewLimit = VIO_E_MSG_SET_PRIVIEW_LIMIT;
constexpr u32 kPreviewFlagNum = 2;
constexpr u32 kCamValueNum = 21;
constexpr u32 kQueueSlots = 5;

const char kSeparator[] =
    "\r\n----------------------------------------------------------------------------------------\r\n";

// The device manager fills at most its own record; the page reads 21 values.
union CamParam {
    VideoVdmCamParam vdm;
    i32 values[kCamValueNum];
};

struct CamSource {
    const char *title;
    int source;
};
const CamSource kCamSources[] = {
    {"[1] Setting CameraParam\r\n", 36},
    {"[2] Current CameraParam\r\n", 0},
    {"[3] Setting By VideoProxy CameraParam\r\n", 100},
};

// A debug command's outcome, in the general and the engine's private log.
void CommandLog(u32 level, const char *text)
{
    NuviOmLogGeneralLogRecord(static_cast<u8>(level), NUVI_OM_LOG_TYPE_OPERATION, __FILE__,
                              static_cast<u8>(std::strlen(__FILE__)), __LINE__, "%s", text);
    JVQV_LOG(level, "%s", text);
}

// The whole page under the output buffer's lock; what is left is sent at the end.
class Page {
public:
    Page(u32 shellId, u32 connId) : out{shellId, connId, 0, 0} { JvqvDbgOutLock(); }
    ~Page()
    {
        Flush();
        JvqvDbgOutUnlock();
    }
    Page(const Page &) = delete;
    Page &operator=(const Page &) = delete;

    void Flush()
    {
        if (out.len > 0) {
            JvqvDbgSend(&out, JvqvDbgOutBuffer());
        }
    }

    JvqvDbgOut out;
};
#define PAGE_PRINT(page, ...) (void)JvqvDbgPrintHelp(&(page).out, __VA_ARGS__)

void PrintMouse(Page &page, const McMouseRecord &m)
{
    PAGE_PRINT(page, "%3d %12d %12d %10d %9u %8u %11u\r\n", m.isUsed, m.isConfigured, m.isConnected, m.isStart,
               m.mouseStmNo, m.stmNo, m.queHandle);
}

void PrintQueues(Page &page, bool destroyed)
{
    u32 n = 0;
    u32 at = 0;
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
    if (*flag >= kPreviewFlagNum) {
        MC_INFO_TRACE("input error, stateFlag[%u]", *flag);
        return VIDEO_ERR;
    }
    TagJvqvSmsg msg{};
    msg.routeWord = JVQV_ROUTE_PLAIN;
    msg.usMsgID = kMsgSetPreviewLimit;
    msg.ulParam1 = *flag;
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
    const bool done = JvqvSetPreviewLimitFlag(static_cast<int>(argc), argv, &flag) == VIDEO_OK;
    {
        Page page(shellId, connId);
        if (done) {
            PAGE_PRINT(page, "set priview resolution in conference limitFlag[%u] success, effective next time\r\n",
                       flag);
        } else {
            PAGE_PRINT(page, "jvqv setPriviewLimitTo1080 failed\r\n");
        }
    }
    if (!done) {
        CommandLog(JVQV_LOG_ERROR, "Command executed failed: jvqv setPriviewLimitTo1080");
        return VIDEO_ERR;
    }
    char text[96];
    (void)std::snprintf(text, sizeof(text), "Command executed successfully: jvqv setPriviewLimitTo1080 %u", flag);
    CommandLog(JVQV_LOG_INFO, text);
    return VIDEO_OK;
}

u32 JvqvGetCameraInfo(u32 argc, char **, u32 shellId, u32 connId)
{
    Page page(shellId, connId);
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
    page.Flush();
    for (const CamSource &src : kCamSources) {
        PAGE_PRINT(page, "%s", src.title);
        CamParam p;
        std::memset(&p, 0, sizeof(p));
        if (NuviVideoVdmGetCamParam(src.source, &p.vdm) != 0) {
            MC_LOG_ERR("Video GetCamParam fail.");
        } else {
            const i32 *v = p.values;
            PAGE_PRINT(page,
                       "%4d  [%4d %4d %4d %4d]  [%4d %4d %4d]  [%4d %4d %4d %4d %4d %4d]  [%4d %4d %4d][%4d %4d]  "
                       "[%4d %4d]\r\n",
                       v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14],
                       v[15], v[16], v[17], v[18], v[19], v[20]);
        }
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
    if (VideoReadMouseRecord(VIDEO_LOCAL_MOUSE_STM, &m)) {
        PrintMouse(page, m);
    }
    PAGE_PRINT(
        page, "[2] Remote\r\nmouseIndex  isUsed  isConfigured  isConnected  isStart  mouseStmNo  stmNo  queHandle\r\n");
    for (u32 i = 0; i < VIDEO_REMOTE_MOUSE_NUM; i++) {
        if (VideoReadMouseRecord(VIDEO_REMOTE_MOUSE_FIRST + i, &m)) {
            PAGE_PRINT(page, "%5u %9d %12d %11d %10d %9u %9u %11u\r\n", i, m.isUsed, m.isConfigured, m.isConnected,
                       m.isStart, m.mouseStmNo, m.stmNo, m.queHandle);
        }
    }
    PAGE_PRINT(page, "[3] ShareQueue\r\n  type     count     index     queueId0    queueId1    queueId2    queueId3    "
                     "queueId4\r\n");
    PrintQueues(page, false);
    PrintQueues(page, true);
}

}  // extern "C"

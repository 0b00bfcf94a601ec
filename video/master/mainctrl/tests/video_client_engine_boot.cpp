#include "video_client_engine_boot.h"

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "jvqv_m_adapter.h"
#include "jvqv_main_ctrl.h"
#include "nuvi_testing.h"
#include "os_msg.h"
#include "vio_interface.h"

namespace clientengine {

namespace {

std::thread g_engine;
std::atomic<u32> g_confStarts{0};

u32 ConfStart(u32) { g_confStarts++; return 0; }
u32 Ok(void) { return 0; }
std::mutex g_callbackMutex;
std::vector<u8> g_callbackSet;  // guarded by g_callbackMutex
u32 KeepCallback(const NuviVideoCallback *cb)
{
    std::lock_guard<std::mutex> lock(g_callbackMutex);
    g_callbackSet.assign(cb->bytes, cb->bytes + sizeof(cb->bytes));
    return 0;
}
u32 OkKind(u32, u32) { return 0; }
void Nothing(void) {}
u32 OkEngine(u32) { return 0; }
u32 OkViParam(u32, const VioInputSet *) { return 0; }
u32 OkVoParam(u32, const VioOutputSet *) { return 0; }

const char *const kStart =
    "<start_tasks><chip isMaster=\"true\"><tasks><task>VCTL</task></tasks></chip></start_tasks>\n";
const char *const kTerminal = "<terminal terminal=\"10\">\n  <chip isMaster=\"true\">1</chip>\n</terminal>\n";
const char *const kChipCap =
    "<chip_cap><chip><in_port id=\"10\" count=\"3\"><port_name>camera</port_name><support>true</support>"
    "<port_type>1</port_type></in_port><out_port id=\"0\" count=\"1\"><port_name>display</port_name>"
    "<support>true</support><port_type>1</port_type></out_port></chip></chip_cap>\n";

constexpr char kVioTask[] = "VIO";
std::thread g_vioLoop;
std::mutex g_vioMutex;
std::vector<VioEvent> g_vioEvents;  // guarded by g_vioMutex

// Keeps each event; a record travels as a heap block that the VIO task frees.
u32 RecordVioEvent(TagMsgBlock *block)
{
    const u8 *payload = static_cast<const u8 *>(block->data);
    u32 len = payload == nullptr ? 0 : block->dataLen;
    if (block->flag != 0 && block->option != 0) {
        payload = block->reserved;  // inline in the block
        len = block->option < sizeof(block->reserved) ? block->option : sizeof(block->reserved);
    }
    JVQV_S_MESSAGE head{};
    if (len < sizeof(head)) {
        return 0;
    }
    std::memcpy(&head, payload, sizeof(head));
    VioEvent e;
    e.id = head.usMsgID;
    e.param1 = head.ulParam1;
    if (head.usMsgID == VIO_E_MSG_SET_UVC_PARAM || head.usMsgID == VIO_E_MSG_SET_UVC_PARAM_EX) {
        void *rec = reinterpret_cast<void *>(static_cast<uintptr_t>(head.ulParam1));
        if (rec != nullptr && head.ulParam2 == sizeof(VIO_S_UVC_PARAM)) {
            VIO_S_UVC_PARAM uvc;
            std::memcpy(&uvc, rec, sizeof(uvc));
            e.uvcStmNo = uvc.uvcStmNo;
            e.resolFormat = uvc.resolFormat;
            e.north.assign(uvc.northParam, uvc.northParam + sizeof(uvc.northParam));
            e.northEx.assign(uvc.northParamEx, uvc.northParamEx + sizeof(uvc.northParamEx));
        }
        VIO_McMntMemFreeMem(__func__, __LINE__, rec);
    }
    std::lock_guard<std::mutex> lock(g_vioMutex);
    g_vioEvents.push_back(std::move(e));
    return 0;
}

bool StartVioRecorder()
{
    if (OsMsgInit(JVQV_PROC_NAME) != 0 || OsMsgRegTask(kVioTask, 0, RecordVioEvent) != 0) {
        return false;
    }
    g_vioLoop = std::thread([] { (void)OsMsgTaskRoutineByName(kVioTask); });
    return true;
}

}  // namespace

std::vector<VioEvent> VioEvents()
{
    std::lock_guard<std::mutex> lock(g_vioMutex);
    return g_vioEvents;
}

bool WaitVioEvents(size_t n)
{
    return nuvi::testing::WaitFor([n] { return VioEvents().size() >= n; });
}

bool Boot(const std::string &root, bool recordVio)
{
    const std::string dir = root + "/cfg/video";
    (void)mkdir((root + "/cfg").c_str(), 0755);
    (void)mkdir(dir.c_str(), 0755);
    nuvi::testing::WriteFile(dir + "/nuvi_video_start_tasks.xml", kStart);
    nuvi::testing::WriteFile(dir + "/nuvi_video_terminal_info.xml", kTerminal);
    nuvi::testing::WriteFile(dir + "/nuvi_video_chip_cap.xml", kChipCap);
    for (const char *f : { "nuvi_video_memory_queue.xml", "nuvi_video_codec_cap.xml" }) {
        nuvi::testing::WriteFile(dir + "/" + f,
                                 nuvi::testing::ReadFile(std::string(NUVI_SOURCE_DIR "/config/video/") + f));
    }
    JvqvMcSeams seams{};
    seams.confStart = ConfStart;
    seams.confEnd = Ok;
    seams.swhvSetCallback = KeepCallback;
    seams.closeAllUvcPort = recordVio ? nullptr : Ok;
    seams.uvcDeinit = Ok;
    JvqvMcSetSeams(&seams);
    JvqvMcVio vio{};
    vio.deleteMouseQueHandle = OkKind;
    vio.stopCopyRemoteMousePosition = Nothing;
    vio.openViPort = OkEngine;
    vio.closeViPort = OkEngine;
    vio.setViParam = OkViParam;
    vio.setVoParam = OkVoParam;
    JvqvMcSetVio(&vio);
    if (recordVio && !StartVioRecorder()) {
        return false;
    }
    g_engine = std::thread([] { (void)NuviVideoTaskMain(nullptr); });
    return nuvi::testing::WaitFor([] {
        u32 status = 0;
        return NuviVideoGetTaskInitStatus("VCTL", &status) == 0 && status == 1;
    });
}

void Stop()
{
    if (g_vioLoop.joinable()) {
        (void)OsMsgUnregTask(nullptr, 0, kVioTask);
        g_vioLoop.join();
    }
    char proc[16] = {};
    (void)OsMsgGetProcName(proc, sizeof(proc));
    (void)OsMsgDestroy(proc);
    if (g_engine.joinable()) {
        g_engine.join();
    }
}

u32 ChangeZirAuxBitRate(u32 bitRate)
{
    u32 n = 0;
    if (JVQ_V_Encoder_Create(&n, 1, 0) != 0) {
        return JVQV_ERR;
    }
    JVQ_V_ENC_PARAMS p{};
    p.uiWidth = 1280;
    p.uiHeight = 720;
    p.fFrameRate = 30.0f;
    p.BitRate = 4000;
    p.StmType = JVQ_V_STM_ZIR_AUX;
    if (JVQ_V_Encoder_SetParams(n, &p) != 0 || JvqvSetEncoderConnect(3, n) != 0) {
        return JVQV_ERR;
    }
    p.BitRate = bitRate;
    return JVQ_V_Encoder_SetParams(n, &p);
}

u32 Post(u16 id, u64 param1, u32 param2)
{
    TagJvqvSmsg msg{};
    msg.routeWord = JVQV_ROUTE_PLAIN;
    msg.usMsgID = id;
    msg.ulParam1 = param1;
    msg.ulParam2 = param2;
    const u32 cpu = JVQV_GetLocalCpuId();
    return JVQV_SendMsg(cpu, TASKIDX_VIO, cpu, TASKIDX_VCTL, &msg);
}

u32 PostVioRequestFailed(u64 portOrStream, u32 code)
{
    return Post(VIDEO_VIO_REQUEST_FAILED, portOrStream, code);
}

std::vector<u32> AdapterNotifyIds()
{
    return { VIDEO_NOTIFY_ZIR_AUX_BITRATE, VIDEO_NOTIFY_ZIR_AUX_MAX_NALU, VIDEO_NOTIFY_DATA_AUX_FORMAT,
             VIDEO_NOTIFY_STOP_LOCAL_LOOP_IN_CONF };
}

std::string NorthAddr()
{
    char proc[16] = {};
    char task[16] = {};
    VideoGetNorthAddr(proc, task);
    return std::string(proc) + "/" + task;
}

u32 ConfStarts()
{
    return g_confStarts.load();
}

bool VctlRunning()
{
    return nuvi::testing::ThreadNamed("VCTL_TASK") != -1;
}

std::vector<u32> CreatedQueues()
{
    u32 count = 0;
    u32 next = 0;
    u32 ids[5] = {};
    VideoGetCreatedQueues(&count, &next, ids);
    std::vector<u32> out;
    const u32 kept = count < 5 ? count : 5;
    for (u32 i = 0; i < kept; i++) {
        out.push_back(ids[(next + 5 - kept + i) % 5]);
    }
    return out;
}

std::vector<u8> SwitchCallbackSet()
{
    std::lock_guard<std::mutex> lock(g_callbackMutex);
    return g_callbackSet;
}

std::vector<u8> EncodeCapabilityBytes()
{
    const u8 *p = reinterpret_cast<const u8 *>(&g_encodeCapability);
    return std::vector<u8>(p, p + sizeof(g_encodeCapability));
}

std::vector<u8> DecodeCapabilityBytes()
{
    const u8 *p = reinterpret_cast<const u8 *>(&g_decodeCapability);
    return std::vector<u8>(p, p + sizeof(g_decodeCapability));
}

}  // namespace clientengine

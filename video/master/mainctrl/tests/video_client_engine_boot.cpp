#include "video_client_engine_boot.h"

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "jvqv_main_ctrl.h"
#include "nuvi_testing.h"

namespace clientengine {

namespace {

std::thread g_engine;
std::atomic<u32> g_confStarts{0};

u32 ConfStart(u32) { g_confStarts++; return 0; }
u32 Ok(void) { return 0; }
u32 OkCallback(const NuviVideoCallback *) { return 0; }
u32 OkKind(u32, u32) { return 0; }
void Nothing(void) {}

const char *const kStart =
    "<start_tasks><chip isMaster=\"true\"><tasks><task>VCTL</task></tasks></chip></start_tasks>\n";
const char *const kTerminal = "<terminal terminal=\"10\">\n  <chip isMaster=\"true\">1</chip>\n</terminal>\n";
const char *const kChipCap =
    "<chip_cap><chip><in_port id=\"10\" count=\"3\"><port_name>camera</port_name><support>true</support>"
    "<port_type>1</port_type></in_port><out_port id=\"0\" count=\"1\"><port_name>display</port_name>"
    "<support>true</support><port_type>1</port_type></out_port></chip></chip_cap>\n";

}  // namespace

bool Boot(const std::string &root)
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
    seams.swhvSetCallback = OkCallback;
    seams.vioDeleteMouseQueHandle = OkKind;
    seams.vioStopCopyRemoteMousePosition = Nothing;
    seams.closeAllUvcPort = Ok;
    seams.uvcDeinit = Ok;
    JvqvMcSetSeams(&seams);
    g_engine = std::thread([] { (void)NuviVideoTaskMain(nullptr); });
    return nuvi::testing::WaitFor([] {
        u32 status = 0;
        return NuviVideoGetTaskInitStatus("VCTL", &status) == 0 && status == 1;
    });
}

void Stop()
{
    char proc[16] = {};
    (void)OsMsgGetProcName(proc, sizeof(proc));
    (void)OsMsgDestroy(proc);
    if (g_engine.joinable()) {
        g_engine.join();
    }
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

}  // namespace clientengine

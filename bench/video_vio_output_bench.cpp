// The input/output control's output source road: a SET_VO_SRC of 26
// sources handled on the calling thread as the VIO task does, from the
// handler to the OS layer's commit, with recording fakes of the OS entries,
// beside the same road with one source. The reference is the output's
// budget: a 26-source change commits within 20 ms (the figure "us_per_call"
// of the 26-source side against 20000). Every call checks that it was
// committed.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "bench_main.h"
#include "bench_pair.h"
#include "jvqv_base.h"
#include "vio_interface.h"

// The module starts of the input and output engines, run by the task's start-up.
extern "C" u32 VIO_InEngCtrlInit(void);
extern "C" u32 VIO_OutEngCtrlInit(void);

namespace {

constexpr u32 kOut = 2;
constexpr int kCallsPerRepetition = 200;

std::atomic<u32> g_commits{0};

u32 OsConfig(u32, void *) { return 0; }
u32 OsEnable()
{
    g_commits++;
    return 0;
}
u32 Zero() { return 0; }
u32 StmDecImageType(u32) { return VIO_E_IMAGE_TYPE_BUTT; }
u32 NoCameras(u32 *count)
{
    *count = 0;
    return 0;
}

void Write(const std::string &path, const char *text)
{
    std::ofstream(path) << text;
}

void Handle(u16 id, u16 sub, void *rec, u32 len)
{
    JVQV_S_MESSAGE msg{};
    msg.ulSenderPid = TASKIDX_VCTL;
    msg.usMsgID = id;
    msg.usSubMsgID = sub;
    msg.ulParam1 = reinterpret_cast<uintptr_t>(rec);
    msg.ulParam2 = len;
    TagMsgBlock block{};
    block.msgId = 1;
    // As main control sends it: VIO takes messages from the engine's own tasks only.
    std::snprintf(block.sendProcName, sizeof(block.sendProcName), "%s", JVQV_PROC_NAME);
    std::snprintf(block.sendTaskName, sizeof(block.sendTaskName), "%s", "VCTL");
    block.data = &msg;
    block.dataLen = sizeof(msg);
    (void)VIO_MsgHandler(&block);
}

template <typename T>
void Post(u16 id, const T &rec)
{
    void *copy = VIO_McMntMemAllocMem(__func__, __LINE__, sizeof(rec));
    std::memcpy(copy, &rec, sizeof(rec));
    Handle(id, kOut, copy, sizeof(rec));
}

// The engine's configuration and the VIO tables, with output 2 enabled.
bool SetUp(std::string *why)
{
    static bool ready = false;
    if (ready) {
        return true;
    }
    char dir[] = "/tmp/vio_output_bench_XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        *why = "no temporary folder";
        return false;
    }
    Write(std::string(dir) + "/nuvi_video_terminal_info.xml",
          "<terminal terminal=\"10\">\n  <chip isMaster=\"true\">1</chip>\n</terminal>\n");
    Write(std::string(dir) + "/nuvi_video_chip_cap.xml",
          "<chip_cap>\n <chip>\n"
          "  <in_port id=\"0\" count=\"44\"><port_name>camera</port_name><support>true</support>"
          "<port_type>1</port_type></in_port>\n"
          "  <out_port id=\"0\" count=\"53\"><port_name>display</port_name><support>true</support>"
          "<port_type>1</port_type></out_port>\n"
          " </chip>\n</chip_cap>\n");
    VioSeams seams{};
    seams.os.osSetViConfig = OsConfig;
    seams.os.osSetVoConfig = OsConfig;
    seams.os.osEnableConfig = OsEnable;
    seams.logic.logicCtrlCurrMouseInfoCfg = Zero;
    seams.logic.logicCtrlSetMouseConfig = Zero;
    seams.adapter.stmDecGetImageType = StmDecImageType;
    seams.adapter.captureGetCameraCount = NoCameras;
    VioSetSeams(&seams);
    JVQV_InitMcSemaphore();
    if (InitVideoConfigPath(dir) != 0 || NuviVideoInitTerminalInfo() != 0 || NuviVideoInitChipPortInfo() != 0 ||
        VIO_Init() != 0 || VIO_InEngCtrlInit() != 0 || VIO_OutEngCtrlInit() != 0) {
        *why = "engine configuration or VIO tables failed";
        return false;
    }
    VIO_S_OUTPUT_SET set{};
    set.bEnable = 1;
    set.ucFormat = 135;
    set.ucFramerate = 60;
    set.udwWidth = 1920;
    set.udwHeight = 1080;
    set.udwColorDepth = 6;
    Post(VIO_E_MSG_SET_VO_PARAM, set);
    ready = true;
    return true;
}

// n sources on a grid, each a camera input.
VIO_S_VO_MULTIPIC Layout(u32 n)
{
    VIO_S_VO_MULTIPIC mp{};
    mp.bMpSrcSetByMC = 1;
    mp.udwMPicMode = 24;
    mp.udwMPicNum = n;
    for (u32 i = 0; i < n; i++) {
        VIO_S_MP_SOURCE &s = mp.astMpSource[i];
        s.CapHandle = i;
        s.DX = (i % 6) * 320;
        s.DY = (i / 6) * 180;
        s.destWidth = 320;
        s.destHeight = 180;
        s.DZ = 2;
        s.ColorSpace = 3;
    }
    return mp;
}

bench::Side Road(u32 n)
{
    return [n](bench::Figures *figures, std::string *error) {
        VIO_S_VO_MULTIPIC mp = Layout(n);
        u32 flip = 0;
        return bench::TimedCalls(
            kCallsPerRepetition,
            [&](std::string *err) {
                // A colour space that changes each call: a new source every time.
                mp.astMpSource[n - 1].ColorSpace = 1 + (flip++ & 1);
                const u32 before = g_commits.load();
                Post(VIO_E_MSG_SET_VO_SRC, mp);
                if (g_commits.load() != before + 1) {
                    *err = "the source was not committed";
                    return false;
                }
                return true;
            },
            "us_per_call", figures, error);
    };
}

void BM_VoSrc26VsOneSource(benchmark::State &state)
{
    std::string why;
    if (!SetUp(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    bench::Pair pair;
    pair.nameA = "sources26";
    pair.a = Road(26);
    pair.nameB = "sources1";
    pair.b = Road(1);
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
}
BENCHMARK(BM_VoSrc26VsOneSource)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();

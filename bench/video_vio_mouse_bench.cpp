// The remote cursor's road through the input/output control: a cursor
// update posted to the VIO task as main control posts it (message 0x401f,
// an engine buffer), the task's handler, the mouse state and one showing
// pass, to the rectangle handed to a recording fake of the OS layer's cursor
// entry. The figure is the time from the post to the rectangle, p50 and p99
// in microseconds; the budget is 2 ms at p99 (at most 60 updates a second).
// Beside it, the bare round trip of one message through the same engine
// queues. Every update checks that its rectangle left, shown, at its place.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "bench_msg_echo.h"
#include "bench_pair.h"
#include "jvqv_base.h"
#include "os_msg.h"
#include "vio_interface.h"
#include "vio_logic.h"
#include "vio_logic_ctrl.h"
#include "vio_logic_dec.h"
#include "vio_logic_mouse.h"

extern "C" u32 VIO_InEngCtrlInit(void);
extern "C" u32 VIO_OutEngCtrlInit(void);

namespace {

constexpr int kUpdatesPerRepetition = 300;
constexpr u32 kDecStream = 0;
constexpr u32 kDecImg = 150;
constexpr u16 kEchoId = 0x4030;  // an id of no VIO row: answered by the test's task handler

// What the OS layer's cursor entry got for mouse 0: how many rectangles, the
// last one's show word and left edge.
std::mutex g_rectLock;
std::condition_variable g_rectCond;
u64 g_rects = 0;   // guarded by g_rectLock
u32 g_show = 0;    // guarded by g_rectLock
i32 g_left = 0;    // guarded by g_rectLock

u32 RecordRect(u32 mouseImgId, const void *rect84)
{
    if (mouseImgId != 0) {
        return 0;  // the other three mice, hidden
    }
    u32 w[VIO_OS_MOUSE_RECT_WORDS];
    std::memcpy(w, rect84, sizeof(w));
    std::lock_guard<std::mutex> lock(g_rectLock);
    g_rects++;
    g_show = w[0];
    g_left = static_cast<i32>(w[13]);
    g_rectCond.notify_one();
    return 0;
}

u32 Zero0() { return 0; }
u32 Zero1(u32) { return 0; }
u32 Zero2(u32, u32) { return 0; }
u32 Zero3(u32, u32, u32) { return 0; }
u32 Config(u32, void *) { return 0; }
u32 Callback(VioEventCallback) { return 0; }
u32 DecImageType(u32 stm) { return stm == kDecStream ? kDecImg : VIO_E_IMAGE_TYPE_BUTT; }
u32 StartParams(u32, const VioDecStart *) { return 0; }
u32 NoCameras(u32 *count)
{
    *count = 0;
    return 0;
}

// The VCTL side of the bare round trip.
std::mutex g_echoLock;
std::condition_variable g_echoCond;
u64 g_echoes = 0;  // guarded by g_echoLock

u32 VctlGot(TagMsgBlock *)
{
    std::lock_guard<std::mutex> lock(g_echoLock);
    g_echoes++;
    g_echoCond.notify_one();
    return 0;
}

// VIO's handler, and the echo of the bare round trip for an id of no row.
u32 VioTask(TagMsgBlock *block)
{
    JVQV_S_MESSAGE msg{};
    if (ParseSimpleMsg(block, &msg) == 0 && msg.usMsgID == kEchoId) {
        TagJvqvSmsg back{};
        back.routeWord = JVQV_ROUTE_PLAIN;
        back.usMsgID = kEchoId;
        return JVQV_SendMsg(1, TASKIDX_VIO, 1, TASKIDX_VCTL, &back);
    }
    return VIO_MsgHandler(block);
}

void Write(const std::string &path, const char *text)
{
    std::ofstream(path) << text;
}

// The engine's configuration and the VIO tables, decoder stream 0 open and
// reported, full screen on output 0 with its cursor independent, the screen
// 1920 x 1080; the VIO task on a thread of its own.
bool SetUp(std::string *why)
{
    static bool ready = false;
    if (ready) {
        return true;
    }
    char dir[] = "/tmp/vio_mouse_bench_XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        *why = "no temporary folder";
        return false;
    }
    Write(std::string(dir) + "/nuvi_video_terminal_info.xml",
          "<terminal terminal=\"10\">\n  <chip isMaster=\"true\">1</chip>\n</terminal>\n");
    Write(std::string(dir) + "/nuvi_video_chip_cap.xml",
          "<chip_cap>\n <chip>\n"
          "  <in_port id=\"62\" count=\"28\"><port_name>decoder</port_name><support>true</support>"
          "<port_type>4</port_type></in_port>\n"
          "  <out_port id=\"0\" count=\"2\"><port_name>display</port_name><support>true</support>"
          "<port_type>1</port_type></out_port>\n"
          " </chip>\n</chip_cap>\n");
    VioSeams seams{};
    seams.adapter.setMsgCallbackByVio = Callback;
    seams.adapter.stmDecGetImageType = DecImageType;
    seams.adapter.captureGetCameraCount = NoCameras;
    seams.os.osSetViConfig = Config;
    seams.os.osSetVoConfig = Config;
    seams.os.osEnableConfig = Zero0;
    seams.os.osSetDecAntiJitterSwitch = Zero2;
    seams.adapter.decoderSetStartParams = StartParams;
    seams.adapter.decoderStart = Zero1;
    seams.adapter.decoderPause = Zero1;
    seams.adapter.stmDecIsH265Main10 = Zero1;
    seams.adapter.stmDecGetColorGamut = Zero1;
    seams.adapter.stmDecIsDataAux = Zero1;
    seams.adapter.stmDecIsLocLoopInConf = Zero1;
    seams.mainCtrl.isSvcConf = Zero0;
    seams.mainCtrl.mcDealDecReportLoopFmt = Zero3;
    seams.os.osSetMouseSfRect = RecordRect;
    seams.os.osSetMouseDisplay = Zero1;
    VioSetSeams(&seams);
    JVQV_InitMcSemaphore();
    if (InitVideoConfigPath(dir) != 0 || NuviVideoInitTerminalInfo() != 0 || NuviVideoInitChipPortInfo() != 0 ||
        VIO_Init() != 0 || VIO_InEngCtrlInit() != 0 || VIO_OutEngCtrlInit() != 0 ||
        VIO_LogicCtrlOpenDecPort(kDecStream) != 0) {
        *why = "engine configuration, VIO tables or the decoder port failed";
        return false;
    }
    // The decoder's first format report, as the handler takes it.
    VIO_S_DEC_REPORT_FMT f{};
    f.decHandle = 0x600;
    f.udwStreamNo = kDecStream;
    f.udwWidth = 1920;
    f.udwHeight = 1080;
    f.udwFrameRate = 30;
    void *rec = VIO_McMntMemAllocMem(__func__, __LINE__, sizeof(f));
    std::memcpy(rec, &f, sizeof(f));
    JVQV_S_MESSAGE msg{};
    msg.ulSenderPid = TASKIDX_VCTL;
    msg.usMsgID = VIO_E_MSG_DEC_REPORT_FORMAT;
    msg.ulParam1 = reinterpret_cast<uintptr_t>(rec);
    msg.ulParam2 = sizeof(f);
    TagMsgBlock block{};
    block.msgId = 1;
    // As main control sends it: VIO takes messages from the engine's own tasks only.
    std::snprintf(block.sendProcName, sizeof(block.sendProcName), "%s", JVQV_PROC_NAME);
    std::snprintf(block.sendTaskName, sizeof(block.sendTaskName), "%s", "VCTL");
    block.data = &msg;
    block.dataLen = sizeof(msg);
    (void)VIO_MsgHandler(&block);
    if (VIO_LogicCtrlGetDecReportStatusByStmNo(kDecStream) != 1) {
        *why = "the decoder's format report was not taken";
        return false;
    }
    VioImage *img = VIO_LogicCtrlGetRealOutImage(0);
    img->setByRemCtrl = 1;
    img->VoSrcInfo.SubPicNum = 1;
    VioSubPicSrc &sub = img->VoSrcInfo.astSubPicSrc[0];
    sub.dstW = 1920;
    sub.dstH = 1080;
    sub.mouseIndepFlag = 1;
    sub.decStmNo = kDecStream;
    if (VIO_LogicCtrlSetMouseConfig() != 0 || VIO_LogicCtrlSetDataAuxScreenInfo(1920, 1080) != 0) {
        *why = "the mouse configuration failed";
        return false;
    }
    if (OsMsgInit(JVQV_PROC_NAME) != 0 || OsMsgRegTask("VIO", 0, VioTask) != 0 ||
        OsMsgRegTask("VCTL", 0, VctlGot) != 0) {
        *why = "no engine queues";
        return false;
    }
    std::thread([] { (void)OsMsgTaskRoutineByName("VIO"); }).detach();
    std::thread([] { (void)OsMsgTaskRoutineByName("VCTL"); }).detach();
    ready = true;
    return true;
}

// A cursor update: the 28-byte header and 32 x 32 pixels of 32 bits.
std::vector<u8> Update(i16 x)
{
    VioRemoteCursorHead h{};
    h.CursorID = 253;
    h.hotSpotXinVideo = x;
    h.hotSpotYinVideo = 540;
    h.wCursorWidth = 32;
    h.wCursorHeight = 32;
    h.bitCount = 32;
    h.stride = 128;
    std::vector<u8> u(sizeof(h) + 32 * 32 * 4, 0x5a);
    std::memcpy(u.data(), &h, sizeof(h));
    return u;
}

bool CursorUpdates(bench::Figures *figures, std::string *error)
{
    std::vector<double> us;
    us.reserve(kUpdatesPerRepetition);
    for (int i = 0; i < kUpdatesPerRepetition; i++) {
        // A new place each time: each update is drawn, none is throttled.
        const i16 x = static_cast<i16>(2 * (i % 900) + 100);
        const std::vector<u8> u = Update(x);
        void *buf = JVQV_GetBuffer(JVQV_BUFFER_MSG, static_cast<u32>(u.size()));
        if (buf == nullptr) {
            *error = "no engine buffer";
            return false;
        }
        std::memcpy(buf, u.data(), u.size());
        u64 before = 0;
        {
            std::lock_guard<std::mutex> lock(g_rectLock);
            before = g_rects;
        }
        const auto start = std::chrono::steady_clock::now();
        if (VIO_InterfaceNotifyMainEventMsg(TASKIDX_VCTL, VIO_E_MSG_UPDATE_MOUSE_INFO, kDecStream,
                                            reinterpret_cast<uintptr_t>(buf), static_cast<u32>(u.size())) != 0) {
            *error = "the post failed";
            return false;
        }
        std::unique_lock<std::mutex> lock(g_rectLock);
        if (!g_rectCond.wait_for(lock, std::chrono::seconds(3), [&] { return g_rects > before; })) {
            *error = "no rectangle left";
            return false;
        }
        us.push_back(bench::MicrosSince(start));
        // Hot spot (0, 0), full screen at 1:1, a 32-pixel cursor: the left edge is x.
        if (g_show != 1 || g_left != x) {
            *error = "the rectangle is not the update's";
            return false;
        }
    }
    (*figures)["p50_us"] = bench::Quantile(us, 0.50);
    (*figures)["p99_us"] = bench::Quantile(us, 0.99);
    return true;
}

bool BareRoundTrips(bench::Figures *figures, std::string *error)
{
    std::vector<double> us;
    us.reserve(kUpdatesPerRepetition);
    for (int i = 0; i < kUpdatesPerRepetition; i++) {
        u64 before = 0;
        {
            std::lock_guard<std::mutex> lock(g_echoLock);
            before = g_echoes;
        }
        const auto start = std::chrono::steady_clock::now();
        if (VIO_InterfaceNotifyMainEventMsg(TASKIDX_VCTL, kEchoId, 0, 0, 0) != 0) {
            *error = "the post failed";
            return false;
        }
        std::unique_lock<std::mutex> lock(g_echoLock);
        if (!g_echoCond.wait_for(lock, std::chrono::seconds(3), [&] { return g_echoes > before; })) {
            *error = "no echo";
            return false;
        }
        us.push_back(bench::MicrosSince(start));
    }
    (*figures)["p50_us"] = bench::Quantile(us, 0.50);
    (*figures)["p99_us"] = bench::Quantile(us, 0.99);
    return true;
}

void BM_CursorUpdateToRectangleVsBareRoundTrip(benchmark::State &state)
{
    std::string why;
    if (!SetUp(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    bench::Pair pair;
    pair.nameA = "update";
    pair.a = CursorUpdates;
    pair.nameB = "roundtrip";
    pair.b = BareRoundTrips;
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
}
BENCHMARK(BM_CursorUpdateToRectangleVsBareRoundTrip)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();

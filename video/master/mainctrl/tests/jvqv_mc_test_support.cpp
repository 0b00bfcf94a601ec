#include "jvqv_m_adapter.h"
#include "jvqv_mc_test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <utility>

#include "nuvi_testing_services.h"
#include "os_msg.h"

namespace mctest {

const char *const kChipCap =
    "<chip_cap>\n <chip>\n"
    "  <in_port id=\"10\" count=\"6\"><port_name>camera</port_name><support>true</support>"
    "<port_type>1</port_type><camctrl_type>1</camctrl_type></in_port>\n"
    "  <in_port id=\"90\" count=\"2\"><port_name>screen</port_name><support>true</support>"
    "<port_type>5</port_type></in_port>\n"
    "  <out_port id=\"0\" count=\"2\"><port_name>display</port_name><support>true</support>"
    "<port_type>1</port_type></out_port>\n"
    " </chip>\n</chip_cap>\n";

const char *const kCodecCap =
    "<codec_cap>\n  <enc>\n    <maxChannel>12</maxChannel>\n    <maxNaluSize>1200</maxNaluSize>\n"
    "    <HardwareCaps>0</HardwareCaps>\n  </enc>\n  <dec>\n    <maxChannel>28</maxChannel>\n  </dec>\n"
    "</codec_cap>\n";

namespace {

const char *const kTerminal = "<terminal terminal=\"10\">\n  <chip isMaster=\"true\">1</chip>\n</terminal>\n";

std::mutex g_tasksMutex;
std::map<std::string, TestTask *> g_tasks;  // guarded by g_tasksMutex

u32 ConfStart(u32) { TheFakes().confStarts++; return TheFakes().confStartResult.load(); }
u32 ConfEnd(void) { TheFakes().confEnds++; return 0; }
u32 SwhvSetCallback(const NuviVideoCallback *) { TheFakes().swhvCallbacks++; return 0; }
u32 MouseDelete(u32 kind, u32) { TheFakes().mouseDeletes++; TheFakes().lastMouseKind = kind; return 0; }
void CopyStop(void) { TheFakes().copyStops++; }
u32 VioSetVoSrc(u32, const u8 *vio)
{
    u32 handle = 0;
    std::memcpy(&handle, vio + 48, sizeof(handle));
    TheFakes().lastOutQueHandle = handle;
    {
        std::lock_guard<std::mutex> lock(TheFakes().mutex);
        TheFakes().lastVoSrc.assign(vio, vio + VIDEO_VIO_MULTI_PIC_LEN);
    }
    TheFakes().voSetSrcs++;
    return 0;
}
u32 DiscardMode(u32 mode) { TheFakes().lastDiscardMode = mode; return 0; }
u32 MainSrc(u32) { return TheFakes().mainSrcResult.load(); }
u32 UvcClose(void) { TheFakes().uvcCloses++; return 0; }
u32 UvcDeinit(void) { TheFakes().uvcDeinits++; return 0; }
u32 VioOpen(u32) { TheFakes().vioOpens++; return TheFakes().vioOpenResult.load(); }
u32 VioClose(u32) { TheFakes().vioCloses++; return 0; }
u32 VioSetViParam(u32, const VioInputSet *set)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    TheFakes().lastViParam = *set;
    TheFakes().vioSetViParams++;
    return 0;
}
u32 VioSetCallback(u32, const void *) { TheFakes().vioCallbacks++; return 0; }
u32 VioSetAppParam(u32, const u32 *) { TheFakes().vioAppParams++; return 0; }
u32 VioGetQueHandle(u32, u32 *handle) { *handle = TheFakes().vioQueHandle.load(); return 0; }
u32 VioInputIndex(u32 id) { return id; }
u32 VioSetVoParam(u32, const VioOutputSet *set)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    TheFakes().lastVoParam = *set;
    TheFakes().vioVoParams++;
    return 0;
}
u32 VioWindowDestroyed(u32 eng, u64 window)
{
    TheFakes().lastWindowEngine = eng;
    TheFakes().lastWindow = window;
    TheFakes().windowsDestroyed++;
    return 0;
}
u32 VioDefaultImage(u32, u64, const char *) { TheFakes().defaultImages++; return 0; }
u32 VioDisplayMode(u32, u8 fps) { TheFakes().displayModes++; TheFakes().lastDisplayFps = fps; return 0; }
u32 CapConnect(u32, u32, u8 type)
{
    TheFakes().capConnects++;
    TheFakes().lastStreamType = type;
    return TheFakes().capConnectResult.load();
}
u32 CapDisconnect(u32, u32, u8) { TheFakes().capDisconnects++; return 0; }
u32 StmIn(u32, u32, u8 type) { TheFakes().stmIns++; TheFakes().lastStreamType = type; return 0; }
u32 VioStart(u32) { TheFakes().vioStarts++; return 0; }
u32 VioStop(u32) { TheFakes().vioStops++; return 0; }
u32 Freeze(u32, bool, const void *, u32 count) { TheFakes().freezes++; TheFakes().lastFreezeCount = count; return 0; }
u32 SrEnable(bool enable) { TheFakes().lastSrEnable = enable ? 1 : 0; return 0; }
u32 Windows(u32, u32 count, const u64 *) { TheFakes().windowCalls++; TheFakes().lastWindowCount = count; return 0; }
u32 StmIsEnabled(u32) { return TheFakes().stmEnabled.load(); }
const u8 *EncStmInfo(u32)
{
    static VIDEO_S_STM_ENC_INFO info = [] {
        VIDEO_S_STM_ENC_INFO r{};
        r.ulStreamNo = 96;
        r.udwStreamType = 2;
        return r;
    }();
    return TheFakes().stmInfoThere.load() ? reinterpret_cast<const u8 *>(&info) : nullptr;
}
u32 EncoderGetParam(u32, u8 *param)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    if (TheFakes().encParamScripted) {
        std::memcpy(param, &TheFakes().encParam, sizeof(TheFakes().encParam));
    } else {
        param[32] = 1;  // stream type 1
    }
    return TheFakes().encoderGetParamResult.load();
}

template <typename T>
u32 ReadStat(const T &scripted, T *out)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    TheFakes().statReads++;
    *out = scripted;
    return TheFakes().statResult.load();
}
u32 EncStat(u32, JVQ_V_ENC_STATISTICS *out) { return ReadStat(TheFakes().encStat, out); }
u32 EncChr(u32, JVQ_V_ENC_CHR_STATISTICS *out) { return ReadStat(TheFakes().encChr, out); }
u32 DecStat(u32, JVQ_V_DEC_RECV_STATISTICS *out) { return ReadStat(TheFakes().decStat, out); }
u32 DecChr(u32, JVQ_V_DEC_CHR_STATISTICS *out) { return ReadStat(TheFakes().decChr, out); }

u32 ConfigList(const std::map<std::string, std::array<u32, VIDEO_DISPLAY_INST_NUM>> &lists, const char *key,
               char *buf, u32 size, u32 result)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    auto it = lists.find(key);
    if (it != lists.end()) {
        std::memcpy(buf, it->second.data(), std::min<size_t>(size, sizeof(it->second)));
    }
    return result;
}
u32 ConfigGet(const char *key, char *buf, u32 size)
{
    return ConfigList(TheFakes().configCurrent, key, buf, size, TheFakes().configGetResult.load());
}
u32 ConfigDefault(const char *key, char *buf, u32 size)
{
    return ConfigList(TheFakes().configDefaults, key, buf, size, TheFakes().configDefaultResult.load());
}
u32 ConfigSet(const char *key, const char *value)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    TheFakes().configSets.emplace_back(key, value);
    return TheFakes().configSetResult.load();
}
u32 MonitorParam(u32, u32 *values)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    TheFakes().monitorReads++;
    std::memcpy(values, TheFakes().monitorParam.data(), sizeof(TheFakes().monitorParam));
    return 0;
}
u32 SlaveDisplay(u32 slave, const VioSlaveDisplayParam *param)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    TheFakes().slaveParams.push_back({ slave, param->paramType, param->setValue, param->reserved });
    return TheFakes().slaveParams.size() - 1 == TheFakes().failingSlaveCall.load() ? 1 : 0;
}

u32 VioEncStart(u32) { TheFakes().encStarts++; return TheFakes().encStartResult.load(); }
void RecordEncParam(u32, const void *) { TheFakes().recordedEncParams++; }
u32 DecPortOpen(u32) { TheFakes().decPortOpens++; return 1; }  // not looked at
u32 DecPortClose(u32) { TheFakes().decPortCloses++; return 1; }
u32 DecMoveState(const void *record, u8 moveState)
{
    u32 port = 0;
    std::memcpy(&port, record, sizeof(port));
    TheFakes().lastMovePort = port;
    TheFakes().lastMoveState = moveState;
    return TheFakes().moveStateResult.load();
}

// The input/output control's cursor side: counted, answering mouseVioResult.
u32 MouseVio1(u32) { TheFakes().mouseVioCalls++; return TheFakes().mouseVioResult.load(); }
u32 MouseVio2(u32, u32) { TheFakes().mouseVioCalls++; return TheFakes().mouseVioResult.load(); }
u32 MouseVioU8(u32, u8) { TheFakes().mouseVioCalls++; return TheFakes().mouseVioResult.load(); }
u32 MouseVioParam(u32, const NuviVideoMouseParam *p)
{
    TheFakes().mouseVioCalls++;
    TheFakes().lastMouseFps = p->fps;
    return TheFakes().mouseVioResult.load();
}

// Camera tracking: the cut-out handed on (its first 4 + 56 bytes kept), the moves counted.
u32 SetCutout(u32, const void *cutOut)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    const u8 *p = static_cast<const u8 *>(cutOut);
    TheFakes().lastCutout.assign(p, p + 4 + 15 * 56);
    return TheFakes().cutoutResult.load();
}
u32 GetCutout(u32, void *cutOut)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    if (!TheFakes().lastCutout.empty()) {
        std::memcpy(cutOut, TheFakes().lastCutout.data(), TheFakes().lastCutout.size());
    }
    return TheFakes().cutoutResult.load();
}
u32 SetPtzf(u32, const void *) { TheFakes().ptzfMoves++; return TheFakes().ptzfResult.load(); }
u32 SetFocus(u32, const void *) { TheFakes().focusSends++; return 0; }

// Camera control: the camera status and speed counted, the states and PTZF records as scripted.
u32 CamStatus(u32, u32 open) { TheFakes().lastCamStatus = open; return TheFakes().camResult.load(); }
u32 EptzCutState(u32, u32 state[6])
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    std::memcpy(state, TheFakes().eptzState.data(), 6 * sizeof(u32));
    return TheFakes().camResult.load();
}
u32 EptzMoveSpeed(u32, u32 speed) { TheFakes().lastMoveSpeed = speed; return 0; }
u32 GetPtzf(u32, void *param)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    std::memcpy(param, TheFakes().ptzfCurrent.data(), 7 * sizeof(u32));
    return TheFakes().camResult.load();
}
u32 GetPtzfLimits(u32, void *minMax)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    std::memcpy(minMax, TheFakes().ptzfLimits.data(), 14 * sizeof(u32));
    return 0;
}
u32 PtRunning(u32, bool *running) { *running = TheFakes().running.load(); return TheFakes().camResult.load(); }
u32 AfRunning(u32, bool *running) { *running = TheFakes().running.load(); return TheFakes().camResult.load(); }

u32 CloseLocLoop(u32, u32) { TheFakes().locLoopCloses++; return TheFakes().locLoopCloseResult.load(); }

// Overlay channels: the queue of channel n is 1000 + n; every call answers overlayResult.
u32 OverlayCreate(u32, u32 channelId, u32 *queueId, u32)
{
    *queueId = 1000 + channelId;
    return TheFakes().overlayResult.load();
}
u32 OverlayDestroy(u32) { return TheFakes().overlayResult.load(); }
u32 OverlayEnable(u32, u8) { return TheFakes().overlayResult.load(); }
u32 OverlaySetParam(u32, const void *) { TheFakes().overlayParams++; return TheFakes().overlayResult.load(); }

u32 Annotation(u32 port, u32, u32) { TheFakes().lastAnnotationPort = port; return TheFakes().overlayResult.load(); }

u32 Snapshot(u32 application, void *, u32 shmType, u32 word)
{
    TheFakes().lastSnapshot = (application != 0 ? 1000000u : 0u) + shmType * 1000u + word;
    return TheFakes().overlayResult.load();
}

u32 VerifyImage(const char *path, const void *requirement)
{
    const u8 *req = static_cast<const u8 *>(requirement);
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    TheFakes().verifiedImages.push_back({ path, Bytes(req, req + 28) });
    return TheFakes().pictureResult.load();
}
u32 Wallpaper(const void *record)
{
    const char *names = static_cast<const char *>(record);
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    TheFakes().wallpapers.push_back({ std::string(names, strnlen(names, 1024)),
                                      std::string(names + 1024, strnlen(names + 1024, 1024)) });
    return TheFakes().pictureResult.load();
}

void CpuMode(u32 mode, u32 cpu, u32 value)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    TheFakes().cpuModes.push_back({ mode, cpu, value });
}
u32 AuxDelay(void) { return 1; }
u32 DisplayParamInit(void) { TheFakes().displayParamInits++; return TheFakes().displayParamResult.load(); }
void MasterDec(u32 stm) { TheFakes().masterDecStm = stm; }
u32 LocLoop(u32 enc, u32 dec)
{
    TheFakes().lastLoopEnc = enc;
    TheFakes().lastLoopDec = dec;
    TheFakes().locLoops++;
    return 0;
}
u32 PrivacyReady(void) { TheFakes().privacyReadies++; return 0; }
u32 StopLoop(void) { TheFakes().loopStops++; return 0; }
u32 DeleteEnc(u32 stm, u32) { TheFakes().encDeletes++; return stm == TheFakes().failingEncStm.load() ? 1 : 0; }
u32 DeleteDec(u32, u32) { TheFakes().decDeletes++; return 0; }
void EncInitial(u32) { TheFakes().encInitials++; }
void DecInitial(u32) { TheFakes().decInitials++; }
u32 DelRoutes(void) { TheFakes().routeDeletes++; return 0; }

std::string Name(const char *field)
{
    return std::string(field, strnlen(field, OS_MSG_NAME_LEN));
}

void CopyName(char *field, const char *name)
{
    std::memset(field, 0, OS_MSG_NAME_LEN);
    std::strncpy(field, name, OS_MSG_NAME_LEN - 1);
}

}  // namespace

Fakes &TheFakes()
{
    static Fakes fakes;
    return fakes;
}

void InstallFakes()
{
    const JvqvMcSeams seams = { ConfStart,     ConfEnd,        SwhvSetCallback, MouseDelete,     CopyStop,
                                UvcClose,      UvcDeinit,      VioOpen,         VioClose,
                                VioSetViParam, VioSetCallback, VioSetAppParam,  VioGetQueHandle, VioInputIndex,
                                VioSetVoParam, VioWindowDestroyed, VioDefaultImage, VioDisplayMode,  CapConnect,
                                CapDisconnect, StmIn,          VioStart,        VioStop,         Freeze,
                                SrEnable,      Windows,        Windows,         StmIsEnabled,    EncStmInfo,
                                EncoderGetParam, VideoSwitchVoMultiPicInfo, VioSetVoSrc,   DiscardMode,     MainSrc,
                                CpuMode,       AuxDelay,       DisplayParamInit, MasterDec,      LocLoop,
                                PrivacyReady,  StopLoop,       DeleteEnc,       DeleteDec,       EncInitial,
                                DecInitial,    DelRoutes,      EncStat,         EncChr,          DecStat,
                                DecChr,        ConfigGet,      ConfigDefault,   ConfigSet,       SlaveDisplay,
                                MonitorParam,  VioEncStart,    RecordEncParam,  DecPortOpen,     DecPortClose,
                                DecMoveState,  MouseVio1,      MouseVio2,       MouseVio1,       MouseVio1,
                                MouseVioU8,    MouseVioU8,     MouseVioParam,   MouseVio2,       MouseVio2,
                                MouseVio2,     MouseVio2,      SetCutout,       GetCutout,       SetPtzf,
                                SetFocus,      CamStatus,      EptzCutState,    EptzMoveSpeed,   GetPtzf,
                                GetPtzfLimits, PtRunning,      AfRunning,       CloseLocLoop,    OverlayCreate,
                                OverlayDestroy, OverlayEnable, OverlaySetParam, Annotation,    Snapshot,
                                VerifyImage,   Wallpaper };
    JvqvMcSetSeams(&seams);
}

TestTask::TestTask(const char *name) : name_(name)
{
    {
        std::lock_guard<std::mutex> lock(g_tasksMutex);
        g_tasks[name_] = this;
    }
    EXPECT_EQ(0u, OsMsgRegTask(name, 0, Handler));
    loop_ = std::thread([this] { (void)OsMsgTaskRoutineByName(name_.c_str()); });
}

TestTask::~TestTask()
{
    (void)OsMsgUnregTask(nullptr, 0, name_.c_str());
    loop_.join();
    std::lock_guard<std::mutex> lock(g_tasksMutex);
    g_tasks.erase(name_);
}

std::vector<Got> Of(TestTask &task, u32 id)
{
    std::vector<Got> out;
    for (const Got &g : task.All()) {
        if (g.osMsgId == id || g.head.usMsgID == id) {
            out.push_back(g);
        }
    }
    return out;
}

u32 TestTask::Handler(TagMsgBlock *block)
{
    TestTask *task = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_tasksMutex);
        auto it = g_tasks.find(Name(block->recvTaskName));
        if (it == g_tasks.end()) {
            return 0;
        }
        task = it->second;
    }
    Got got;
    got.osMsgId = block->msgId;
    got.sendProc = Name(block->sendProcName);
    got.sendTask = Name(block->sendTaskName);
    const u8 *payload = nullptr;
    u32 len = 0;
    if (block->flag != 0 && block->option != 0) {
        payload = block->reserved;  // an engine message inline in the block
        len = block->option;
    } else {
        payload = static_cast<const u8 *>(block->data);
        len = payload == nullptr ? 0 : block->dataLen;
    }
    if (len >= sizeof(got.head)) {
        std::memcpy(&got.head, payload, sizeof(got.head));
        got.data.assign(payload + sizeof(got.head), payload + len);
    }
    std::lock_guard<std::mutex> lock(task->mutex_);
    task->got_.push_back(got);
    return 0;
}

std::vector<Got> TestTask::All()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return got_;
}

size_t TestTask::Count(u32 osMsgId)
{
    size_t n = 0;
    for (const Got &g : All()) {
        n += g.osMsgId == osMsgId || g.head.usMsgID == osMsgId ? 1 : 0;
    }
    return n;
}

bool TestTask::WaitCount(u32 osMsgId, size_t n)
{
    return nuvi::testing::WaitFor([&] { return Count(osMsgId) >= n; });
}

Engine::Engine(const char *codecCap, const std::vector<std::string> &tasks, const char *chipCap,
               const std::vector<std::pair<std::string, std::string>> &files)
{
    std::string error;
    EXPECT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, JVQV_PROC_NAME, nullptr, &error)) << error;
    const std::string dir = tmp.file("cfg/video");
    (void)mkdir(dir.c_str(), 0755);
    std::string start = "<start_tasks>\n  <chip isMaster=\"true\">\n    <tasks>\n";
    for (const std::string &t : tasks) {
        start += "      <task>" + t + "</task>\n";
    }
    start += "    </tasks>\n  </chip>\n</start_tasks>\n";
    nuvi::testing::WriteFile(dir + "/nuvi_video_start_tasks.xml", start);
    nuvi::testing::WriteFile(dir + "/nuvi_video_terminal_info.xml", kTerminal);
    nuvi::testing::WriteFile(dir + "/nuvi_video_chip_cap.xml", chipCap);
    nuvi::testing::WriteFile(dir + "/nuvi_video_memory_queue.xml",
                             nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/video/nuvi_video_memory_queue.xml"));
    if (codecCap != nullptr) {
        nuvi::testing::WriteFile(dir + "/nuvi_video_codec_cap.xml", codecCap);
    }
    for (const auto &f : files) {
        nuvi::testing::WriteFile(dir + "/" + f.first, f.second);
    }
    InstallFakes();
    EXPECT_EQ(0u, OsMsgInit(JVQV_PROC_NAME));
    client = std::make_unique<TestTask>("VAPI");
    swhv = std::make_unique<TestTask>("SWHV");
    vimg = std::make_unique<TestTask>("VIMG");
    thread_ = std::thread([] { (void)NuviVideoTaskMain(nullptr); });
    EXPECT_TRUE(nuvi::testing::WaitFor([] {
        u32 status = 0;
        return NuviVideoGetTaskInitStatus("VCTL", &status) == 0 && status == 1;
    }));
}

Engine::~Engine()
{
    Stop();
}

void Engine::Stop()
{
    if (stopped_) {
        return;
    }
    stopped_ = true;
    client.reset();
    swhv.reset();
    vimg.reset();
    (void)OsMsgDestroy(JVQV_PROC_NAME);
    thread_.join();
}

Answer Engine::Sync(u16 id, const Bytes &data, u64 param1, u32 param2, u16 sub, u32 timeoutMs)
{
    JVQV_S_MESSAGE head{};
    head.usMsgID = id;
    head.usSubMsgID = sub;
    head.ulParam1 = param1;
    head.ulParam2 = param2;
    Bytes payload = BytesOf(head);
    payload.insert(payload.end(), data.begin(), data.end());
    TagMsgBlock block{};
    block.kind = OS_MSG_KIND_SYN_REQ;
    block.msgId = id;
    CopyName(block.sendTaskName, "TEST");
    CopyName(block.recvProcName, JVQV_PROC_NAME);
    CopyName(block.recvTaskName, "VCTL");
    block.data = payload.data();
    block.dataLen = static_cast<u32>(payload.size());
    TagMsgBlock *response = nullptr;
    Answer answer;
    answer.osRet = OsMsgSynSend(&block, &response, timeoutMs);
    if (answer.osRet == 0 && response != nullptr && response->data != nullptr && response->dataLen >= 24) {
        answer.ok = true;
        const u8 *p = static_cast<const u8 *>(response->data);
        std::memcpy(&answer.result, p + 6, sizeof(answer.result));
        std::memcpy(&answer.head, p, sizeof(answer.head));
        answer.data.assign(p + 24, p + response->dataLen);
    }
    if (response != nullptr) {
        (void)OsMsgSynRespFree(response);
    }
    return answer;
}

u32 Engine::Async(u16 id, u64 param1, u32 param2, u16 sub)
{
    JVQV_S_MESSAGE head{};
    head.usMsgID = id;
    head.usSubMsgID = sub;
    head.ulParam1 = param1;
    head.ulParam2 = param2;
    TagMsgBlock block{};
    block.msgId = id;
    CopyName(block.sendTaskName, "TEST");
    CopyName(block.recvProcName, JVQV_PROC_NAME);
    CopyName(block.recvTaskName, "VCTL");
    block.data = &head;
    block.dataLen = sizeof(head);
    return OsMsgAsynSend(&block);
}

Answer Engine::Init()
{
    return Sync(0x00, InitNames(JVQV_PROC_NAME, "VAPI"));
}

u32 Engine::Post(u16 id, u64 param1, u32 param2, u16 sub)
{
    TagJvqvSmsg msg{};
    msg.routeWord = JVQV_ROUTE_PLAIN;
    msg.usMsgID = id;
    msg.usSubMsgID = sub;
    msg.ulParam1 = param1;
    msg.ulParam2 = param2;
    const u32 cpu = JVQV_GetLocalCpuId();
    return JVQV_SendMsg(cpu, TASKIDX_VIO, cpu, TASKIDX_VCTL, &msg);
}

void Engine::Drain()
{
    // SET_ANDROID_OBJ answers 0 and changes nothing.
    EXPECT_TRUE(Sync(0x02, Bytes{ 1 }).ok);
}

Bytes InitNames(const char *proc, const char *task)
{
    Bytes names(32, 0);
    std::strncpy(reinterpret_cast<char *>(names.data()), proc, 15);
    std::strncpy(reinterpret_cast<char *>(names.data()) + 16, task, 15);
    return names;
}

DirectMsg MakeDirect(u32 kind, u16 id, const Bytes &data, const char *sendProc, u32 uid, u64 param1, u32 param2,
                     const char *sendTask)
{
    DirectMsg m;
    JVQV_S_MESSAGE head{};
    head.usMsgID = id;
    head.ulParam1 = param1;
    head.ulParam2 = param2;
    m.payload = BytesOf(head);
    m.payload.insert(m.payload.end(), data.begin(), data.end());
    m.block.kind = kind;
    m.block.uid = uid;
    m.block.msgId = id;
    CopyName(m.block.sendProcName, sendProc);
    CopyName(m.block.sendTaskName, sendTask);
    CopyName(m.block.recvProcName, JVQV_PROC_NAME);
    CopyName(m.block.recvTaskName, "VCTL");
    m.block.data = m.payload.data();
    m.block.dataLen = static_cast<u32>(m.payload.size());
    return m;
}

void ExpectRefusedFromOutside(const std::vector<EngineMsg> &msgs)
{
    const u32 own = static_cast<u32>(getuid());
    struct Sender {
        const char *proc;
        u32 uid;
        const char *task;
    };
    const Sender senders[] = { { "MediaCtlSrvPro", own, "VCTL" }, { JVQV_PROC_NAME, own + 1, "VIO" },
                               { JVQV_PROC_NAME, own, "SVC" } };
    for (const Sender &sender : senders) {
        for (const EngineMsg &m : msgs) {
            DirectMsg d = MakeDirect(OS_MSG_KIND_ASYN, m.id, {}, sender.proc, sender.uid, m.param1, 0, sender.task);
            std::memcpy(d.payload.data() + offsetof(JVQV_S_MESSAGE, usSubMsgID), &m.sub, sizeof(m.sub));
            EXPECT_EQ(1u, JVQV_MCHandler(&d.block)) << sender.proc << "/" << sender.task << " " << m.id;
        }
    }
}

}  // namespace mctest

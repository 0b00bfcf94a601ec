/*
 * Stands in for what surrounds the VIO task, so that a test can script results and read back what
 * the task did. A VIO call goes through a row of VioSeams to a small fake, which records it in one
 * of two process-wide objects and answers with a result the test has set there. A null row leaves
 * the built operation in place, which is how the variants with real logic control or a real OS
 * layer are made. Seams must be installed before VIO_Init or the engine thread runs, because
 * starting VIO already calls through them. Tests then drive VIO through a booted engine or on
 * their own thread, and observe it through the VCTL inbox, the message record and the debug ring.
 */
#include "vio_test_support.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "jvqv_main_ctrl.h"
#include "os_msg.h"
#include "os_queue.h"
#include "vio_debug_cmd.h"
#include "vio_decoder_support.h"
#include "vio_logic.h"

namespace viotest {

Fakes &TheFakes()
{
    static Fakes fakes;
    return fakes;
}

namespace {

// A refused registration is counted too, so callbacksSet tells how often VIO tried. With
// callbackResult set to 1, VIO's start fails here.
u32 SetCallback(VioEventCallback cb)
{
    TheFakes().callbacksSet++;
    return cb == nullptr ? 1 : TheFakes().callbackResult.load();
}
u32 StmDecImageType(u32) { return TheFakes().stmDecImageType.load(); }
// Reports no cameras whatever the scripted result is, so a test can choose between an empty list
// and a failing query.
u32 CameraCount(u32 *count)
{
    *count = 0;
    return TheFakes().cameraCountResult.load();
}
u32 EnumCamera(u32, void *) { return 1; }
// rec arrives untyped and is copied whole, so it must point to a complete tagOS_S_VI_PARAM. The
// call is recorded even when the scripted result is a failure, and the counter rises last: a test
// that has seen viConfigs grow finds the record already stored.
u32 OsSetVi(u32 osPort, void *rec)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    std::memcpy(&TheFakes().lastVi, rec, sizeof(tagOS_S_VI_PARAM));
    TheFakes().vis.emplace_back(osPort, TheFakes().lastVi);
    TheFakes().viConfigs++;
    return TheFakes().viConfigResult.load();
}
// Works as OsSetVi does, for outputs: a full tagOS_S_VO_PARAM is required, and failed
// configurations are kept in vos as well.
u32 OsSetVo(u32 osPort, void *rec)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    std::memcpy(&TheFakes().lastVo, rec, sizeof(tagOS_S_VO_PARAM));
    TheFakes().vos.emplace_back(osPort, TheFakes().lastVo);
    TheFakes().voConfigs++;
    return TheFakes().voConfigResult.load();
}
u32 OsEnable(void)
{
    TheFakes().enables++;
    return TheFakes().enableResult.load();
}
u32 AntiJitter(u32, u32) { return 0; }
u32 WindowDestroyed(u32, u64) { return 0; }
// Fails with VIO_ERR unless a test sets setEncFormatResult, since that is the field's initial
// value.
u32 SetEncFormat(u64, u64, const VIO_S_ENC_FORMAT *)
{
    TheFakes().setEncFormats++;
    return TheFakes().setEncFormatResult.load();
}
u32 UpdateMouse(u32, const void *) { return 0; }
u32 ReportEncError(u64, u32)
{
    TheFakes().reportEncErrors++;
    return 0;
}
// The thread id is not atomic and needs the lock; port and count are atomics. The count rises
// last, so whoever waits for logicOpens can then read the thread and port of that call.
u32 LogicOpen(u32 port)
{
    {
        std::lock_guard<std::mutex> lock(TheFakes().mutex);
        TheFakes().logicOpenThread = std::this_thread::get_id();
    }
    TheFakes().lastLogicOpenPort = port;
    TheFakes().logicOpens++;
    return TheFakes().logicOpenResult.load();
}
u32 LogicClear(u32) { return TheFakes().clearResult.load(); }
u32 LogicClose(u32)
{
    TheFakes().logicCloses++;
    return 0;
}
u32 DisplayMode(u32, u8) { return 0; }
u32 EngineByImgType(u32 imgType) { return VIO_LogicCtrlGetInEngNoByImgType(static_cast<i32>(imgType)); }
// Each call uses up one scripted time, then the engine clock takes over. After ScriptClock({ 1000,
// 1100 }) the first call gives 1000, the second 1100 and the third real time, so one extra clock
// read in the tested code shifts what later reads see.
u32 Clock(void)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    if (TheFakes().clock.empty()) {
        return JVQV_CLK_getltime();
    }
    const u32 t = TheFakes().clock.front();
    TheFakes().clock.pop_front();
    return t;
}

// ---- the adapter ----
// Streams 96..127, image types 206..217 over and over: room for a full connection table.
bool SendStream(u32 stm) { return stm >= 96 && stm <= 127; }
// e indexes the array directly and must be below VIO_E_IN_ENG_INDEX_BUTT; the same holds for the
// three functions that follow.
u32 GetParams(u32 e, VioCaptureParams *p)
{
    std::lock_guard<std::mutex> lock(TheAdapter().mutex);
    *p = TheAdapter().params[e];
    return 0;
}
u32 SetParams(u32 e, const VioCaptureParams *p)
{
    std::lock_guard<std::mutex> lock(TheAdapter().mutex);
    TheAdapter().params[e] = *p;
    TheAdapter().paramSets++;
    return 0;
}
// Fills in eAdaptMode alone; the other fields of the caller's record keep what they held.
u32 GetParamsEx(u32 e, VioCaptureParamsEx *p)
{
    std::lock_guard<std::mutex> lock(TheAdapter().mutex);
    p->eAdaptMode = TheAdapter().adaptMode[e];
    return 0;
}
u32 SetParamsEx(u32 e, const VioCaptureParamsEx *p)
{
    std::lock_guard<std::mutex> lock(TheAdapter().mutex);
    TheAdapter().adaptMode[e] = p->eAdaptMode;
    return 0;
}
// Counts each attempt, but marks the stream connected only when the scripted result is 0. Stream
// 96 uses slot 0 and stream 127 slot 31; a stream outside that range gets the result without being
// remembered.
u32 Connect(u32, u32 stm, u32)
{
    std::lock_guard<std::mutex> lock(TheAdapter().mutex);
    TheAdapter().connects++;
    if (TheAdapter().connectResult == 0 && SendStream(stm)) {
        TheAdapter().connected[stm - 96] = true;
    }
    return TheAdapter().connectResult;
}
// Succeeds even for a stream that was never connected, so a refusal seen by a test comes from VIO
// itself.
u32 Disconnect(u32, u32 stm)
{
    std::lock_guard<std::mutex> lock(TheAdapter().mutex);
    TheAdapter().disconnects++;
    if (SendStream(stm)) {
        TheAdapter().connected[stm - 96] = false;
    }
    return 0;
}
u32 EncConnect(u32, u32)
{
    std::lock_guard<std::mutex> lock(TheAdapter().mutex);
    return TheAdapter().encConnectResult;
}
u32 EncStart(u32 stm, u32 update)
{
    std::lock_guard<std::mutex> lock(TheAdapter().mutex);
    TheAdapter().starts.emplace_back(stm, update);
    return 0;
}
u32 EncReCreate(u32 stm)
{
    std::lock_guard<std::mutex> lock(TheAdapter().mutex);
    TheAdapter().reCreates.push_back(stm);
    return 0;
}
u32 EncRecreateFlag(u32)
{
    std::lock_guard<std::mutex> lock(TheAdapter().mutex);
    return TheAdapter().recreateFlagResult;
}
u32 EncCpuId(u32, u32) { return 0; }
// r must hold four values, stored in the order x, y, w, h.
u32 EncRegion(u32 stm, const u32 *r, u32 link)
{
    std::lock_guard<std::mutex> lock(TheAdapter().mutex);
    TheAdapter().regions.push_back(Adapter::Region{ stm, r[0], r[1], r[2], r[3], link });
    return 0;
}
u32 EncAnno(u32, u32) { return 0; }
// Twelve types repeat over the 32 send streams: 96 gives 206, 107 gives 217, 108 starts again at
// 206, and 127 gives 206 + 31 % 12 = 213. Other streams get 225, the same value stmDecImageType
// starts with.
u32 EncImageType(u32 stm) { return SendStream(stm) ? 206 + (stm - 96) % 12 : 225; }
u32 EncStreamType(u32 stm)
{
    std::lock_guard<std::mutex> lock(TheAdapter().mutex);
    return SendStream(stm) ? TheAdapter().streamType : 6;
}
u32 EncCodecType(u32) { return 1; }
u32 EncProtocol(u32)
{
    std::lock_guard<std::mutex> lock(TheAdapter().mutex);
    return TheAdapter().protocol;
}
// The range test comes first and keeps stm - 96 from indexing outside the 32 flags.
u32 EncConnected(u32 stm)
{
    std::lock_guard<std::mutex> lock(TheAdapter().mutex);
    return SendStream(stm) && TheAdapter().connected[stm - 96] ? 1 : 0;
}
u32 DecStreamType(u32) { return 0; }
// The handle is written even when the scripted result is a failure, so a caller has to go by the
// result. Location 2, for example, gives handle 0x102.
u32 WpCreate(u64 *handle, u8 location, const VioWallpaperStart *, u32)
{
    std::lock_guard<std::mutex> lock(TheAdapter().mutex);
    TheAdapter().wallpaperCreates++;
    *handle = 0x100u + location;
    return TheAdapter().wallpaperCreateResult;
}
u32 WpDelete(u64)
{
    std::lock_guard<std::mutex> lock(TheAdapter().mutex);
    TheAdapter().wallpaperDeletes++;
    return 0;
}
u32 WpState(u32, u32) { return 0; }
u32 MouseCfg(void) { return 0; }

// Value initialisation leaves each row not assigned here null, so a seam added to VioSeams stays
// unfaked until it gets a row.
VioSeams FakeSeams()
{
    VioSeams seams{};
    seams.adapter.setMsgCallbackByVio = SetCallback;
    seams.adapter.stmDecGetImageType = StmDecImageType;
    seams.adapter.captureGetCameraCount = CameraCount;
    seams.adapter.captureEnumCamera = EnumCamera;
    seams.os.osSetViConfig = OsSetVi;
    seams.os.osSetVoConfig = OsSetVo;
    seams.os.osEnableConfig = OsEnable;
    seams.os.osSetDecAntiJitterSwitch = AntiJitter;
    seams.os.osvVoNotifyWindowDestroyed = WindowDestroyed;
    seams.logic.logicCtrlSetEncFormat = SetEncFormat;
    seams.logic.logicCtrlUpdateMouseInfo = UpdateMouse;
    seams.logic.reportEncError = ReportEncError;
    seams.logic.logicCtrlOpenViPort = LogicOpen;
    seams.logic.logicCtrlClearViParam = LogicClear;
    seams.logic.logicCtrlCloseViPort = LogicClose;
    seams.logic.logicCtrlSetOutputDisplayMode = DisplayMode;
    seams.logic.inEngCtrlGetEngineNoByImgType = EngineByImgType;
    seams.clock.clockMs = Clock;
    seams.adapter.captureGetParams = GetParams;
    seams.adapter.captureSetParams = SetParams;
    seams.adapter.captureGetParamsEx = GetParamsEx;
    seams.adapter.captureSetParamsEx = SetParamsEx;
    seams.adapter.captureConnect = Connect;
    seams.adapter.captureDisconnect = Disconnect;
    seams.adapter.setEncoderConnect = EncConnect;
    seams.adapter.encoderStart = EncStart;
    seams.adapter.encoderReCreate = EncReCreate;
    seams.adapter.encoderSetRecreateFlag = EncRecreateFlag;
    seams.adapter.encoderSetCpuId = EncCpuId;
    seams.adapter.encoderSetEncRegion = EncRegion;
    seams.adapter.encoderSetAnnoPageSrcFlag = EncAnno;
    seams.adapter.stmEncGetImageType = EncImageType;
    seams.adapter.stmEncGetStreamType = EncStreamType;
    seams.adapter.stmEncGetCodecType = EncCodecType;
    seams.adapter.stmEncGetProtocol = EncProtocol;
    seams.adapter.stmEncIsConnected = EncConnected;
    // Shares the connection flags: to VIO a stream is enabled exactly while it is connected.
    seams.adapter.stmIsEnabled = EncConnected;
    seams.adapter.stmDecGetStreamType = DecStreamType;
    seams.adapter.wallpaperDecoderCreate = WpCreate;
    seams.adapter.wallpaperDecoderDelete = WpDelete;
    seams.adapter.setWallpaperDecState = WpState;
    seams.logic.logicCtrlCurrMouseInfoCfg = MouseCfg;
    seams.logic.logicCtrlSetMouseConfig = MouseCfg;
    AddDecoderFakes(seams);
    return seams;
}

}  // namespace

Adapter &TheAdapter()
{
    static Adapter adapter;
    return adapter;
}

void InstallFakes()
{
    const VioSeams seams = FakeSeams();
    VioSetSeams(&seams);
}

VioSeams BuiltLogicSeams()
{
    return FakeSeamsFor(true);
}

VioSeams RealOsLayerSeams()
{
    VioSeams seams = BuiltLogicSeams();
    seams.os.osSetViConfig = nullptr;
    seams.os.osSetVoConfig = nullptr;
    seams.os.osEnableConfig = nullptr;
    seams.os.osSetDecAntiJitterSwitch = nullptr;
    seams.os.osvVoNotifyWindowDestroyed = nullptr;
    seams.os.osVidSetDispParam = nullptr;
    return seams;
}

void InstallBuiltLogic()
{
    const VioSeams seams = FakeSeamsFor(true);
    VioSetSeams(&seams);
}

VioSeams FakeSeamsFor(bool builtLogic)
{
    VioSeams seams = FakeSeams();
    // Only these five rows are cleared. Mouse updates, encoder error reports and the display mode
    // still go to the fakes, so their counters keep working with built logic control.
    if (builtLogic) {
        seams.logic.logicCtrlSetEncFormat = nullptr;
        seams.logic.logicCtrlOpenViPort = nullptr;
        seams.logic.logicCtrlClearViParam = nullptr;
        seams.logic.logicCtrlCloseViPort = nullptr;
        seams.logic.inEngCtrlGetEngineNoByImgType = nullptr;
    }
    return seams;
}

bool Drain()
{
    // A remote mouse connect of no mouse stream does nothing; once the task
    // has recorded it (with this call's token), everything before it ran.
    static std::atomic<u32> tokens{0x7D000000};
    // Incremented atomically before use, so two calls never wait for the same token, even from
    // different threads; the first one is 0x7D000001.
    const u32 token = ++tokens;
    if (VIO_InterfaceNotifyMainEventMsg(TASKIDX_VCTL, VIO_E_MSG_REMOTE_MOUSE_CONNECT, 0, 0, token) != 0) {
        return false;
    }
    return nuvi::testing::WaitFor([token] {
        struct Seen {
            u32 token;
            bool found;
        } seen{ token, false };
        // The callback is a plain function pointer and can capture nothing, so the token and the
        // answer travel through arg. A record that does not exist yet counts as not found, and
        // WaitFor asks again.
        VIO_WithMsgRecord(
            [](const VIO_S_MSG_RECORD *rec, void *arg) {
                Seen *s = static_cast<Seen *>(arg);
                for (u32 i = 0; rec != nullptr && i < VIO_MSG_RECORD_NUM && !s->found; i++) {
                    const JVQV_S_MESSAGE &m = rec->astMsgList[i].stMsg;
                    s->found = m.usMsgID == VIO_E_MSG_REMOTE_MOUSE_CONNECT && m.ulParam2 == s->token;
                }
            },
            &seen);
        return seen.found;
    });
}

// Runs the handler synchronously and drops its result, so a test checks the effects. The block
// points at msg on this stack, which is valid only until the call returns. Process and task name
// agree with ulSenderPid, because VIO refuses senders that are not engine tasks.
void HandleAsVio(u16 id, u16 sub, u64 p1, u32 p2)
{
    JVQV_S_MESSAGE msg{};
    msg.ulSenderPid = TASKIDX_VCTL;
    msg.usMsgID = id;
    msg.usSubMsgID = sub;
    msg.ulParam1 = p1;
    msg.ulParam2 = p2;
    TagMsgBlock block{};
    block.msgId = 1;
    std::strcpy(block.sendProcName, JVQV_PROC_NAME);
    std::strcpy(block.sendTaskName, "VCTL");
    block.data = &msg;
    block.dataLen = sizeof(msg);
    (void)VIO_MsgHandler(&block);
}

u32 MakeMouseQueue(u32 buffers, bool attach)
{
    u32 type = 0;
    // Picks the first size type whose buffers hold 64 bytes; the loop relies on such a type
    // existing.
    while (OsShmAdvancedBytes(type) < 64) {
        ++type;
    }
    OsShmQueAttr attr{};
    attr.sizeType = type;
    attr.buffNum = buffers;
    u32 id = 0;
    EXPECT_EQ(0, OsShmAdvancedBuffCreateQueue(&attr, &id));
    if (attach) {
        EXPECT_EQ(0, OsShmAdvancedInitQueue(id, "VIDEO"));
    }
    EXPECT_EQ(0, OsShmAdvancedActivateQueue(id, 1));
    return id;
}

std::vector<std::vector<u8>> ReadQueue(u32 queue)
{
    std::vector<std::vector<u8>> got;
    OsShmBuffer *bufs[16] = {};
    // Takes at most 16 buffers a call; a test that expects more has to call again.
    const u32 n = OsShmAdvancedReadBulkQueue(queue, 0, bufs, 16);
    for (u32 i = 0; i < n; ++i) {
        // The bytes are copied out before the buffer is freed, since the queue may reuse it
        // afterwards.
        got.emplace_back(bufs[i]->pData, bufs[i]->pData + bufs[i]->dataLen);
        EXPECT_EQ(0, OsShmAdvancedMemFreeBuffer(bufs[i]));
    }
    return got;
}

bool QueueExists(u32 queue)
{
    OsShmQueInfo info{};
    return OSShmAdvancedGetQueinfoByID(queue, &info) == 0;
}

// words is taken by value because handlers get writable char pointers into these strings. The
// closing null is not counted: two words give an argc of 2 and an argv of three entries, with
// argv[2] null. The first entry with a matching name is run.
int RunVioCommand(const char *name, std::vector<std::string> words, u32 connA, u32 connB)
{
    const VIO_S_DBG_CMD *table = nullptr;
    u64 count = 0;
    VIO_DEBUG_GetCommands(&table, &count);
    for (u64 i = 0; table != nullptr && i < count; i++) {
        if (std::strcmp(table[i].name, name) != 0) {
            continue;
        }
        std::vector<char *> argv;
        for (std::string &w : words) {
            argv.push_back(&w[0]);
        }
        argv.push_back(nullptr);
        return table[i].handler(static_cast<int>(words.size()), argv.data(), connA, connB);
    }
    return -1;
}

void ScriptClock(const std::vector<u32> &times)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    // Replaces the script instead of adding to it, so times left over from an earlier step are
    // dropped.
    TheFakes().clock.assign(times.begin(), times.end());
}

// The order matters: the files are staged before the configuration calls read them, and the seams
// go in before VIO_Init, which registers its callback through them. The start list is empty. A
// failing step is reported by EXPECT but does not stop the later ones.
void StartDirect(nuvi::testing::TempDir &tmp, const char *chipCap, const VioSeams &seams)
{
    std::string error;
    EXPECT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, JVQV_PROC_NAME, nullptr, &error)) << error;
    jvqvtest::StageVideoDir(tmp.file("cfg/video"), jvqvtest::StartTasks({}), jvqvtest::kTerminalOneChip, chipCap);
    EXPECT_EQ(0u, InitVideoConfigPath(""));
    EXPECT_EQ(0u, NuviVideoInitTerminalInfo());
    EXPECT_EQ(0u, NuviVideoInitChipPortInfo());
    VioSetSeams(&seams);
    EXPECT_EQ(0u, VIO_Init());
    EXPECT_EQ(0u, VIO_InEngCtrlInit());
    JVQV_InitMcSemaphore();
}

// One inbox for the whole process: messages add up over several engines, so a test compares counts
// or filters by id.
jvqvtest::Inbox &VctlInbox()
{
    static jvqvtest::Inbox inbox;
    return inbox;
}

u32 VctlHandler(TagMsgBlock *block)
{
    VctlInbox().Take(block);
    return 0;
}

Engine::Engine(const std::vector<std::string> &tasks, const char *chipCap, bool builtLogic)
{
    std::string error;
    EXPECT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, JVQV_PROC_NAME, nullptr, &error)) << error;
    const std::string dir = tmp.file("cfg/video");
    jvqvtest::StageVideoDir(dir, jvqvtest::StartTasks(tasks), jvqvtest::kTerminalOneChip, chipCap);
    nuvi::testing::WriteFile(dir + "/nuvi_video_memory_queue.xml",
                             nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/video/nuvi_video_memory_queue.xml"));
    if (builtLogic) {
        InstallBuiltLogic();
    } else {
        InstallFakes();
    }
    EXPECT_EQ(0u, OsMsgInit(JVQV_PROC_NAME));
    // Registered before the thread below enters the routine, which looks the task up by name.
    EXPECT_EQ(0u, OsMsgRegTask("VCTL", 0, VctlHandler));
    vctl_ = std::thread([] { (void)OsMsgTaskRoutineByName("VCTL"); });
    // VIO's task waits for this flag at its start and gives up without it, so it is set once VCTL
    // is there to receive.
    JvqvSetMsgQueInitOk();
    engine_ = std::make_unique<jvqvtest::EngineThread>();
}

// Unregistering VCTL lets its routine return; without that the join would wait forever. The join
// has to happen before vctl_ is destroyed, as destroying a joinable std::thread ends the process.
Engine::~Engine()
{
    (void)OsMsgUnregTask(nullptr, 0, "VCTL");
    vctl_.join();
    engine_->Stop();
}

// VCTL receiving 0x205b is the sign of a start. When VIO's initialisation fails none arrives, and
// this returns false once the wait runs out.
bool Engine::WaitVioStarted()
{
    return VctlInbox().WaitCount(0x205b, 1);
}

std::vector<std::string> DebugLines()
{
    std::vector<std::string> lines;
    const u32 count = VIO_GetVidLogCount();
    const bool full = VIO_IsVidLogFull() != 0;
    // Until the ring is full the lines lie in slots 0 to count - 1. Once full, count is the next
    // slot to be overwritten and so the oldest line: in a ring of 8 with count 3 the order is 3,
    // 4, 5, 6, 7, 0, 1, 2.
    const u32 first = full ? count : 0;
    const u32 n = full ? VIO_LOG_RECORD_NUM : count;
    for (u32 i = 0; i < n; i++) {
        VIO_S_LOG_ITEM item{};
        if (VIO_CopyVidLogItem((first + i) % VIO_LOG_RECORD_NUM, &item) == 0) {
            lines.emplace_back(item.text);
        }
    }
    return lines;
}

bool DebugLogHas(const std::string &text)
{
    for (const std::string &line : DebugLines()) {
        // Compares whole lines, so text needs the "ERROR: " prefix and the final full stop; part
        // of a line does not match.
        if (line == text) {
            return true;
        }
    }
    return false;
}

std::unique_ptr<VIO_S_MSG_RECORD> RecordCopy()
{
    auto copy = std::make_unique<VIO_S_MSG_RECORD>();
    bool there = false;
    struct Arg {
        VIO_S_MSG_RECORD *out;
        bool *there;
    } arg{ copy.get(), &there };
    VIO_WithMsgRecord(
        [](const VIO_S_MSG_RECORD *rec, void *p) {
            Arg *a = static_cast<Arg *>(p);
            if (rec != nullptr) {
                // Copied inside the callback, so the caller can read it at leisure while VIO goes
                // on recording.
                std::memcpy(a->out, rec, sizeof(*rec));
                *a->there = true;
            }
        },
        &arg);
    // A null result means there is no record, which differs from a record with no messages. The
    // explicit move is needed because a conditional expression would otherwise try to copy the
    // unique_ptr.
    return there ? std::move(copy) : nullptr;
}

}  // namespace viotest

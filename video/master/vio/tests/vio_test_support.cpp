#include "vio_test_support.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "os_msg.h"

namespace viotest {

Fakes &TheFakes()
{
    static Fakes fakes;
    return fakes;
}

namespace {

u32 SetCallback(VioEventCallback cb)
{
    TheFakes().callbacksSet++;
    return cb == nullptr ? 1 : TheFakes().callbackResult.load();
}
u32 StmDecImageType(u32) { return TheFakes().stmDecImageType.load(); }
u32 CameraCount(u32 *count)
{
    *count = 0;
    return TheFakes().cameraCountResult.load();
}
u32 EnumCamera(u32, void *) { return 1; }
u32 OsSetVi(u32, void *rec)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    std::memcpy(&TheFakes().lastVi, rec, sizeof(tagOS_S_VI_PARAM));
    TheFakes().viConfigs++;
    return TheFakes().viConfigResult.load();
}
u32 OsSetVo(u32, void *rec)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    std::memcpy(&TheFakes().lastVo, rec, sizeof(tagOS_S_VO_PARAM));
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

}  // namespace

void InstallFakes()
{
    const VioSeams seams = {
        SetCallback,  StmDecImageType, CameraCount,    EnumCamera,  OsSetVi,     OsSetVo,
        OsEnable,     AntiJitter,      WindowDestroyed, SetEncFormat, UpdateMouse, ReportEncError,
        LogicOpen,    LogicClear,      LogicClose,     DisplayMode, EngineByImgType, Clock,
    };
    VioSetSeams(&seams);
}

void ScriptClock(const std::vector<u32> &times)
{
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    TheFakes().clock.assign(times.begin(), times.end());
}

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

Engine::Engine(const std::vector<std::string> &tasks)
{
    std::string error;
    EXPECT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, JVQV_PROC_NAME, nullptr, &error)) << error;
    const std::string dir = tmp.file("cfg/video");
    jvqvtest::StageVideoDir(dir, jvqvtest::StartTasks(tasks));
    nuvi::testing::WriteFile(dir + "/nuvi_video_memory_queue.xml",
                             nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/video/nuvi_video_memory_queue.xml"));
    InstallFakes();
    EXPECT_EQ(0u, OsMsgInit(JVQV_PROC_NAME));
    EXPECT_EQ(0u, OsMsgRegTask("VCTL", 0, VctlHandler));
    vctl_ = std::thread([] { (void)OsMsgTaskRoutineByName("VCTL"); });
    JvqvSetMsgQueInitOk();
    engine_ = std::make_unique<jvqvtest::EngineThread>();
}

Engine::~Engine()
{
    (void)OsMsgUnregTask(nullptr, 0, "VCTL");
    vctl_.join();
    engine_->Stop();
}

bool Engine::WaitVioStarted()
{
    return VctlInbox().WaitCount(0x205b, 1);
}

std::vector<std::string> DebugLines()
{
    std::vector<std::string> lines;
    const u32 count = VIO_GetVidLogCount();
    const bool full = VIO_IsVidLogFull() != 0;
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
                std::memcpy(a->out, rec, sizeof(*rec));
                *a->there = true;
            }
        },
        &arg);
    return there ? std::move(copy) : nullptr;
}

}  // namespace viotest

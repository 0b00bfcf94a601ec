#include "jvqv_test_support.h"

#include <sys/stat.h>

#include <cstring>

#include "os_msg.h"

namespace jvqvtest {

const char *const kTerminalOneChip =
    "<terminal terminal=\"10\">\n  <chip isMaster=\"true\">1</chip>\n</terminal>\n";

const char *const kChipCap =
    "<chip_cap>\n <chip>\n"
    "  <in_port id=\"10\" count=\"6\"><port_name>camera</port_name><support>true</support>"
    "<port_type>1</port_type><camctrl_type>1</camctrl_type></in_port>\n"
    "  <in_port id=\"90\" count=\"2\"><port_name>screen</port_name><support>true</support>"
    "<port_type>5</port_type></in_port>\n"
    "  <out_port id=\"0\" count=\"2\"><port_name>display</port_name><support>true</support>"
    "<port_type>1</port_type></out_port>\n"
    " </chip>\n</chip_cap>\n";

std::string StartTasks(const std::vector<std::string> &names, const char *isMaster)
{
    std::string xml = "<start_tasks>\n  <chip isMaster=\"";
    xml += isMaster;
    xml += "\">\n    <tasks>\n";
    for (const std::string &name : names) {
        xml += "      <task>" + name + "</task>\n";
    }
    xml += "    </tasks>\n  </chip>\n</start_tasks>\n";
    return xml;
}

void StageVideoDir(const std::string &dir, const std::string &startTasks, const char *terminal, const char *chipCap)
{
    (void)mkdir(dir.c_str(), 0755);
    nuvi::testing::WriteFile(dir + "/nuvi_video_start_tasks.xml", startTasks);
    nuvi::testing::WriteFile(dir + "/nuvi_video_terminal_info.xml", terminal);
    nuvi::testing::WriteFile(dir + "/nuvi_video_chip_cap.xml", chipCap);
}

void Inbox::Take(const TagMsgBlock *block)
{
    Got got{};
    (void)ParseSimpleMsg(block, &got.msg);
    got.sendProc.assign(block->sendProcName, strnlen(block->sendProcName, OS_MSG_NAME_LEN));
    got.sendTask.assign(block->sendTaskName, strnlen(block->sendTaskName, OS_MSG_NAME_LEN));
    got.recvProc.assign(block->recvProcName, strnlen(block->recvProcName, OS_MSG_NAME_LEN));
    got.recvTask.assign(block->recvTaskName, strnlen(block->recvTaskName, OS_MSG_NAME_LEN));
    got.inlineFlag = block->flag;
    got.inlineLen = block->option;
    std::memcpy(&got.routeWord, &block->reserved[56], sizeof(got.routeWord));
    std::lock_guard<std::mutex> lock(mutex_);
    got_.push_back(got);
}

std::vector<Got> Inbox::All()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return got_;
}

size_t Inbox::Count(u16 msgId)
{
    size_t n = 0;
    for (const Got &g : All()) {
        n += g.msg.usMsgID == msgId ? 1 : 0;
    }
    return n;
}

bool Inbox::WaitCount(u16 msgId, size_t n)
{
    return nuvi::testing::WaitFor([&] { return Count(msgId) >= n; });
}

EngineThread::EngineThread() : thread_([] { (void)NuviVideoTaskMain(nullptr); }) {}

EngineThread::~EngineThread()
{
    Stop();
}

void EngineThread::Stop()
{
    if (stopped_) {
        return;
    }
    stopped_ = true;
    (void)OsMsgDestroy(JVQV_PROC_NAME);
    thread_.join();
}

u32 PostAs(const char *task, const char *recvTask, u16 id, u16 sub, u64 param1, u32 param2)
{
    JVQV_S_MESSAGE head{};
    head.usMsgID = id;
    head.usSubMsgID = sub;
    head.ulParam1 = param1;
    head.ulParam2 = param2;
    TagMsgBlock block{};
    block.msgId = id;
    std::strncpy(block.sendTaskName, task, sizeof(block.sendTaskName) - 1);
    std::strcpy(block.recvProcName, JVQV_PROC_NAME);
    std::strncpy(block.recvTaskName, recvTask, sizeof(block.recvTaskName) - 1);
    block.data = &head;
    block.dataLen = sizeof(head);
    return OsMsgAsynSend(&block);
}

}  // namespace jvqvtest

#include <gtest/gtest.h>

#include "jvqv_trace.h"
#include "nuvi_testing_services.h"

namespace jvqvtest {

void StartVideoLog(const nuvi::testing::TempDir &tmp)
{
    nuvi::testing::StageConfigFiles(tmp, nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/om/config_default.xml"));
    ASSERT_TRUE(nuvi::testing::StartLogServer());
    ASSERT_EQ(0u, JvqvLogInit("V"));
    ASSERT_EQ(0u, NuviVideoPrivateLogInit("Video.log", JVQV_LOG_SLOT_VIDEO));
}

std::string VideoLogIn(const nuvi::testing::TempDir &tmp)
{
    std::string text;
    EXPECT_TRUE(nuvi::testing::LogTextOnceWritten(tmp.file("logs"), NuviVideoGetPrivateLogId(JVQV_LOG_SLOT_VIDEO),
                                                  "Video.log", &text));
    return text;
}

void LoggedRoots::Start()
{
    std::string error;
    ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp_, JVQV_PROC_NAME, nullptr, &error)) << error;
    StartVideoLog(tmp_);
}

std::string LoggedRoots::VideoLog()
{
    return VideoLogIn(tmp_);
}

}  // namespace jvqvtest

namespace {

std::mutex g_sshMutex;
std::vector<std::string> g_sshSends;  // guarded by g_sshMutex

}  // namespace

std::vector<std::string> jvqvtest::TakeSshSends()
{
    std::lock_guard<std::mutex> lock(g_sshMutex);
    std::vector<std::string> sends;
    sends.swap(g_sshSends);
    return sends;
}

extern "C" void NuviVideoLogSshSend(u32, u32, const char *text, i32 len)
{
    if (text == nullptr || len < 1) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_sshMutex);
    g_sshSends.emplace_back(text, static_cast<size_t>(len));
}

/*
 * Runs main control inside the test process and lets a test talk to it as a client, as a task of
 * the engine or as a foreign sender. Engine writes the configuration into a temporary root,
 * installs the fakes, registers the receiving tasks and only then starts the main thread, waiting
 * until VCTL is ready. Requests are a JVQV_S_MESSAGE head followed by data, sent through the OS
 * message layer or the engine's own queue. Messages to the test's tasks arrive in
 * TestTask::Handler, which finds the object by name in a locked map and appends a copy to the list
 * that tests poll.
 */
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

// An id with a count stands for a run of ports: 10 with 6 gives inputs 10 to 15, and 90 with 2
// gives 90 and 91. Tests count on these eight inputs, so a change here changes the size of the
// port list they expect.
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

// Tests add and remove tasks on their own thread while Handler looks them up on the tasks'
// threads.
std::mutex g_tasksMutex;
std::map<std::string, TestTask *> g_tasks;  // guarded by g_tasksMutex

// A name that fills the whole field has no terminator, so the length is bounded by the field.
std::string Name(const char *field)
{
    return std::string(field, strnlen(field, OS_MSG_NAME_LEN));
}

// Clearing first and copying one byte less than the field keeps the name terminated; a longer name
// is cut.
void CopyName(char *field, const char *name)
{
    std::memset(field, 0, OS_MSG_NAME_LEN);
    std::strncpy(field, name, OS_MSG_NAME_LEN - 1);
}

}  // namespace

// The map entry comes before the registration, since Handler drops messages for names it cannot
// find. The lock is released before registering because Handler takes the same one.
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
    // Handler uses the task pointer after letting go of the map lock, so the loop has to end
    // before the object goes away. Unregistering comes first, or the join would wait on a running
    // loop.
    loop_.join();
    std::lock_guard<std::mutex> lock(g_tasksMutex);
    g_tasks.erase(name_);
}

// A message matches by its OS id or by the id in its head, and counts once when both agree. The
// result keeps the order of arrival.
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

// The registered callback is a plain function with no object passed in, so the receiver's name in
// the block leads back to the TestTask.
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
    // An engine message lies inside the block, with its length in option; otherwise data and
    // dataLen describe it, and a null data pointer counts as length 0.
    if (block->flag != 0 && block->option != 0) {
        payload = block->reserved;  // an engine message inline in the block
        len = block->option;
    } else {
        payload = static_cast<const u8 *>(block->data);
        len = payload == nullptr ? 0 : block->dataLen;
    }
    // A message shorter than a head is still recorded, with its OS id and sender but no data.
    if (len >= sizeof(got.head)) {
        std::memcpy(&got.head, payload, sizeof(got.head));
        got.data.assign(payload + sizeof(got.head), payload + len);
    }
    std::lock_guard<std::mutex> lock(task->mutex_);
    task->got_.push_back(got);
    return 0;
}

// Returns a copy, so callers can walk it without the lock while more messages arrive.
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

// Passes at n or more, so a test that needs an exact number has to check Count as well.
bool TestTask::WaitCount(u32 osMsgId, size_t n)
{
    return nuvi::testing::WaitFor([&] { return Count(osMsgId) >= n; });
}

::testing::AssertionResult AnsweredOne(const Answer &a)
{
    // Tells a missing answer from a wrong one: the request must be answered, with result 1 and no
    // data after the head.
    if (!a.ok) {
        return ::testing::AssertionFailure() << "no answer (os result " << a.osRet << ")";
    }
    if (a.result != 1 || !a.data.empty()) {
        return ::testing::AssertionFailure() << "answered " << a.result << " with " << a.data.size() << " bytes";
    }
    return ::testing::AssertionSuccess();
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
    // A null codecCap leaves the file out altogether, which differs from writing an empty one.
    if (codecCap != nullptr) {
        nuvi::testing::WriteFile(dir + "/nuvi_video_codec_cap.xml", codecCap);
    }
    // Written last, so a test can also supply its own text under one of the names used above.
    for (const auto &f : files) {
        nuvi::testing::WriteFile(dir + "/" + f.first, f.second);
    }
    // The fakes go in before the main thread exists, so calls made during start-up already reach
    // them. The three tasks likewise exist before anything can be sent to them.
    InstallFakes();
    EXPECT_EQ(0u, OsMsgInit(JVQV_PROC_NAME));
    client = std::make_unique<TestTask>("VAPI");
    swhv = std::make_unique<TestTask>("SWHV");
    vimg = std::make_unique<TestTask>("VIMG");
    thread_ = std::thread([] { (void)NuviVideoTaskMain(nullptr); });
    // Without this wait the first request could arrive before VCTL takes messages.
    EXPECT_TRUE(nuvi::testing::WaitFor([] {
        u32 status = 0;
        return NuviVideoGetTaskInitStatus("VCTL", &status) == 0 && status == 1;
    }));
}

// Covers a test that leaves early on a failed ASSERT: destroying a thread that is still joinable
// would terminate the process.
Engine::~Engine()
{
    Stop();
}

void Engine::Stop()
{
    // Tests call Stop themselves and the destructor calls it again; a second join would throw.
    if (stopped_) {
        return;
    }
    stopped_ = true;
    // The tasks unregister while the message service is still up. The service is destroyed before
    // the join, which waits for NuviVideoTaskMain to return.
    client.reset();
    swhv.reset();
    vimg.reset();
    (void)OsMsgDestroy(JVQV_PROC_NAME);
    thread_.join();
}

namespace {

Answer SendSync(u32 osMsgId, Bytes &payload, u32 timeoutMs)
{
    TagMsgBlock block{};
    block.kind = OS_MSG_KIND_SYN_REQ;
    block.msgId = osMsgId;
    CopyName(block.sendTaskName, "TEST");
    CopyName(block.recvProcName, JVQV_PROC_NAME);
    CopyName(block.recvTaskName, "VCTL");
    block.data = payload.empty() ? nullptr : payload.data();
    block.dataLen = static_cast<u32>(payload.size());
    TagMsgBlock *response = nullptr;
    Answer answer;
    answer.osRet = OsMsgSynSend(&block, &response, timeoutMs);
    // An answer needs at least the 24-byte head. A shorter one leaves ok false even though osRet
    // is 0, so tests have to look at ok before result.
    if (answer.osRet == 0 && response != nullptr && response->data != nullptr && response->dataLen >= 24) {
        answer.ok = true;
        const u8 *p = static_cast<const u8 *>(response->data);
        std::memcpy(&answer.result, p + 6, sizeof(answer.result));
        std::memcpy(&answer.head, p, sizeof(answer.head));
        // Whatever follows the head is the data, so a 24-byte response gives an empty vector. It
        // is copied because the response is freed below.
        answer.data.assign(p + 24, p + response->dataLen);
    }
    if (response != nullptr) {
        (void)OsMsgSynRespFree(response);
    }
    return answer;
}

Bytes HeadAnd(u16 id, u16 sub, u64 param1, u32 param2, const Bytes &data)
{
    JVQV_S_MESSAGE head{};
    head.usMsgID = id;
    head.usSubMsgID = sub;
    head.ulParam1 = param1;
    head.ulParam2 = param2;
    Bytes payload = BytesOf(head);
    payload.insert(payload.end(), data.begin(), data.end());
    return payload;
}

}  // namespace

// The same id goes into the OS message and the head; SyncRaw is the way to send a head that
// differs or is cut short.
Answer Engine::Sync(u16 id, const Bytes &data, u64 param1, u32 param2, u16 sub, u32 timeoutMs)
{
    Bytes payload = HeadAnd(id, sub, param1, param2, data);
    return SendSync(id, payload, timeoutMs);
}

Answer Engine::SyncRaw(u32 osMsgId, const Bytes &bytes, u32 timeoutMs)
{
    Bytes payload = bytes;
    return SendSync(osMsgId, payload, timeoutMs);
}

// The return value tells only whether the message was sent, not what VCTL made of it.
u32 Engine::Async(u16 id, u64 param1, u32 param2, u16 sub, const Bytes &data)
{
    Bytes payload = HeadAnd(id, sub, param1, param2, data);
    TagMsgBlock block{};
    block.msgId = id;
    CopyName(block.sendTaskName, "TEST");
    CopyName(block.recvProcName, JVQV_PROC_NAME);
    CopyName(block.recvTaskName, "VCTL");
    block.data = payload.data();
    block.dataLen = static_cast<u32>(payload.size());
    return OsMsgAsynSend(&block);
}

Answer Engine::Init()
{
    return Sync(0x00, InitNames(JVQV_PROC_NAME, "VAPI"));
}

// Sends as the engine's own VIO task on the local CPU, where Sync and Async come from a task named
// TEST. It does not wait, so a test drains before looking at the effect.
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

// The request is synchronous, and tests rely on its answer coming after VCTL has handled what they
// posted before.
void Engine::Drain()
{
    // SET_ANDROID_OBJ answers 0 and changes nothing.
    EXPECT_TRUE(Sync(0x02, Bytes{ 1 }).ok);
}

// Two 16-byte fields, process then task. At most 15 characters are copied into each, so bytes 15
// and 31 stay zero as terminators.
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
    // The block points into the payload's own storage. Moving the vector out keeps that address,
    // but growing the payload afterwards could leave the pointer dangling.
    m.block.data = m.payload.data();
    m.block.dataLen = static_cast<u32>(m.payload.size());
    return m;
}

// Each sender is foreign in a different way: another process name, another user id (own + 1), or a
// task name of SVC. Every message must be refused for all three, so none of the checks can stand
// in for another.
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
            // The handler is called directly on the test's thread, so its return value of 1, the
            // refusal, can be seen.
            EXPECT_EQ(1u, JVQV_MCHandler(&d.block)) << sender.proc << "/" << sender.task << " " << m.id;
        }
    }
}

}  // namespace mctest

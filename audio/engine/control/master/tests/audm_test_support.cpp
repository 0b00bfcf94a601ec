/*
 * Builds engine configuration files as text, runs the master task on a thread of its own, and
 * records what it sends as messages and as events. A test writes a file, reads it in a child
 * process, starts a Master, and then talks to it through Ask or through Slaves, which plays the
 * receiving AUDCTRL task. Messages and events arrive on other threads, so both recorders keep them
 * under a mutex and wake waiting tests through a condition variable. Waits are bounded at 10
 * seconds, so a missing message becomes a failed check and not a hang.
 */
#include "audm_test_support.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "aud_xml_cfg.h"
#include "audm_ctrl.h"
#include "om_cust_util.h"

namespace audmtest {

namespace {

std::string Hex(u32 value)
{
    // The longest result is 0x and eight digits, 11 bytes with the terminator.
    char text[16];
    (void)snprintf(text, sizeof(text), "0x%x", value);
    return text;
}

std::string Element(const char *name, const std::string &value)
{
    return std::string("  <") + name + ">" + value + "</" + name + ">\n";
}

}  // namespace

// The blocks are numbered by position and not by cpu id: a single cpu with id 0x1 becomes cpu0
// with the id 0x1. The extra text goes in after the cpu blocks, still inside the root element.
std::string EngineFile(const EngineDevice &device, const std::vector<EngineCpu> &cpus, const std::string &more)
{
    const std::string count = std::to_string(cpus.size());
    std::string file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<audiocfg>\n<device>\n";
    file += Element("terminaltype", std::to_string(device.terminalType));
    file += Element("localcpu", Hex(device.localCpu));
    file += Element("mastercpu", Hex(device.masterCpu));
    file += Element("codeccpu", Hex(device.codecCpu));
    file += Element("cpu", count);
    file += Element("slavenum", count);
    file += "</device>\n";
    for (size_t i = 0; i < cpus.size(); ++i) {
        const EngineCpu &cpu = cpus[i];
        const std::string tag = "cpu" + std::to_string(i);
        file += "<" + tag + " id=\"" + Hex(cpu.id) + "\">\n";
        // kLeftOut omits the element altogether, which lets a test tell a missing element from one
        // with the value 0.
        if (cpu.masterctrl != kLeftOut) {
            file += Element("masterctrl", std::to_string(cpu.masterctrl));
        }
        file += Element("slavectrl", "1");
        if (cpu.codec != kLeftOut) {
            file += Element("codec", std::to_string(cpu.codec));
        }
        if (cpu.preproc != kLeftOut) {
            file += Element("preproc", std::to_string(cpu.preproc));
        }
        file += "</" + tag + ">\n";
    }
    return file + more + "</audiocfg>\n";
}

std::string OneCpuTerminal()
{
    return EngineFile({3, 0x1, 0x1, 0x1}, {{0x1, 1, 1, 1}});
}

void WriteEngineFile(const std::string &root, const std::string &file)
{
    // The result is ignored, so a directory that already exists is no obstacle.
    mkdir((root + "/audio").c_str(), 0700);
    nuvi::testing::WriteFile(root + "/" AUD_XML_FILE_NAME, file);
}

// The function returns nothing because the ASSERT macros need that. The order matters: the path is
// set before the file is read, and the default route is asked for only after the reading.
void UseConfiguration(const std::string &root, const AudMsgCpuRoute *route)
{
    ASSERT_EQ(NUVI_OM_CUST_OK, NuviOmCustUtilSetCfgPath(root.c_str(), static_cast<u32>(root.size())));
    ASSERT_EQ(AUD_XML_OK, AudmReadXml());
    AudMsgSetCpuRoute(route != nullptr ? route : AudmCpuRoute());
}

void EngineFileTest::InConfigured(const std::function<void(LogRecorder &)> &fn, const AudMsgCpuRoute *route)
{
    const std::string path = root();
    audmsgtest::InEngineProcess([&] {
        UseConfiguration(path, route);
        // A failed ASSERT leaves only UseConfiguration, so without this check fn would run on a
        // configuration that was not read.
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        // Created after the configuration is read, so tests do not see log lines from the reading.
        LogRecorder log;
        fn(log);
    });
}

Master::Master()
{
    // The task is registered before its thread starts, so a message sent right after construction
    // already has a destination.
    EXPECT_EQ(0u, OsMsgRegTask("AUDMCTRL", AUD_TASK_QUEUE_DEPTH, AudmCtrlMsgHandler));
    ended_ = done_.get_future();
    thread_ = std::thread([this] {
        (void)AudmCtrlTaskEntry(nullptr);
        done_.set_value();
    });
}

Master::~Master()
{
    // A wait of zero only polls. If the task is still running it is unregistered to make its entry
    // return, as the join below would otherwise block forever. A task that has already ended is
    // left alone.
    if (ended_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        (void)OsMsgUnregTask(nullptr, 0, "AUDMCTRL");
    }
    thread_.join();
}

bool Master::Ended()
{
    return ended_.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

bool Ask(AudioMsg msg, std::string *answer, u32 withData)
{
    msg.taskId = AUD_TASK_API;
    TagMsgBlock *response = nullptr;
    u32 ret = AudioTransferSynMsg(AUD_MSG_PROC_NAME, AUD_TASK_AUDMCTRL, &msg, &response, withData);
    // On failure the answer is left as it was, and a test failure is recorded besides the false
    // result.
    if (ret != 0) {
        ADD_FAILURE() << "request " << msg.msgId << " failed: 0x" << std::hex << ret;
        return false;
    }
    answer->clear();
    // No response block, or one without data, counts as success with an empty answer. The bytes
    // are copied before the block is freed, which is the caller's duty.
    if (response != nullptr) {
        if (response->data != nullptr) {
            answer->assign(static_cast<const char *>(response->data), response->dataLen);
        }
        EXPECT_EQ(0u, OsMsgSynRespFree(response));
    }
    return true;
}

std::string Ask(AudioMsg msg)
{
    // Stays empty if the request fails, so an empty result alone does not tell a failure from an
    // answer without data. The recorded failure does.
    std::string answer;
    (void)Ask(msg, &answer);
    return answer;
}

Slaves::Slaves(bool answerConfig, u64 markerParam)
    : answerConfig_(answerConfig),
      markerParam_(markerParam),
      task_("AUDCTRL", 0, true, [this](TagMsgBlock *, const Got &got) { Take(got); })
{
}

std::vector<Got> Slaves::All() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return got_;
}

size_t Slaves::Size() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return got_.size();
}

bool Slaves::WaitFor(const std::function<bool(const std::vector<Got> &)> &pred)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate runs with mutex_ held, so it must work on the list it is given. Calling All or
    // Size from it would lock the same mutex twice.
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return pred(got_); });
}

bool Slaves::WaitForId(u16 msgId, size_t count)
{
    return WaitFor([&](const std::vector<Got> &all) { return Count(all, msgId) >= count; });
}

size_t Slaves::Count(const std::vector<Got> &all, u16 msgId)
{
    size_t n = 0;
    for (const Got &g : all) {
        n += g.msg.msgId == msgId ? 1 : 0;
    }
    return n;
}

bool Slaves::IsMarker(const Got &got) const
{
    // The second parameter tells the markers of this object from other messages with the same id.
    return got.msg.msgId == kMarkerId && got.msg.sdwParam2 == markerParam_;
}

u64 Slaves::SendMarker()
{
    // Numbers start at 1 and go out in the first parameter, so a wait for one marker is not
    // satisfied by an earlier one.
    const u64 seq = ++markers_;
    AudioMsg marker = audmsgtest::Plain(kMarkerId, seq, markerParam_);
    EXPECT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_API, AUD_TASK_AUDMCTRL, &marker, 0));
    return seq;
}

bool Slaves::WaitMarker(u64 seq, size_t from, size_t *at)
{
    return WaitFor([&](const std::vector<Got> &all) {
        // The search starts at from, and at receives an index into the whole list, not one
        // relative to from.
        for (size_t i = from; i < all.size(); ++i) {
            if (IsMarker(all[i]) && all[i].msg.sdwParam1 == seq) {
                if (at != nullptr) {
                    *at = i;
                }
                return true;
            }
        }
        return false;
    });
}

std::vector<Got> Slaves::Through(u32 sender, AudioMsg msg, bool withData)
{
    // Taken before sending, this is where the slice begins. With 5 messages recorded and the
    // marker found at index 8, the result is messages 5, 6 and 7, without the marker. If the
    // marker never comes, end stays at the start and the result is empty.
    const size_t before = Size();
    EXPECT_EQ(0u, AudioAsynTransferMasterMsg(0, sender, AUD_TASK_AUDMCTRL, &msg, withData ? 1 : 0));
    size_t end = before;
    EXPECT_TRUE(WaitMarker(SendMarker(), before, &end)) << "msg " << msg.msgId;
    const std::vector<Got> all = All();
    return std::vector<Got>(all.begin() + static_cast<long>(before), all.begin() + static_cast<long>(end));
}

std::vector<Got> Slaves::Report(u16 msgId, const std::string &data)
{
    return Through(AUD_TASK_AUDCTRL, audmsgtest::WithData(msgId, data), true);
}

void Slaves::Take(const Got &got)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        got_.push_back(got);
    }
    changed_.notify_all();
    // The lock is already released here, so the reply is sent without blocking the readers. It
    // confirms the cpu named in the configuration record, and only when the object was built to
    // answer.
    if (answerConfig_ && got.msg.msgId == MSG_CPU_CONFIG && got.hasData && got.data.size() == 24) {
        AudmCpuResRecord record;
        memcpy(&record, got.data.data(), sizeof(record));
        AudioMsg ok = audmsgtest::Plain(MSG_SLAVE_CFG_OK, record.cpuId, 1);
        EXPECT_EQ(0u, AudsSendSimpleMsgToAudmCtrl(&ok));
    }
}

std::vector<Got> OfId(const std::vector<Got> &all, u16 msgId)
{
    std::vector<Got> of;
    for (const Got &g : all) {
        if (g.msg.msgId == msgId) {
            of.push_back(g);
        }
    }
    return of;
}

namespace {

std::mutex g_eventsMutex;
std::condition_variable g_eventsChanged;
std::vector<Event> g_events;  // guarded by g_eventsMutex

}  // namespace

void RecordEvent(const NAEEvent *event, void * /*context*/)
{
    Event copy{*event, std::string()};
    // The copied header would still point at the sender's buffer, so the pointer is cleared and
    // readers use the string instead.
    copy.head.data = nullptr;
    if (event->data != nullptr && event->dataLen > 0) {
        copy.data.assign(static_cast<const char *>(event->data), static_cast<size_t>(event->dataLen));
    }
    {
        std::lock_guard<std::mutex> lock(g_eventsMutex);
        g_events.push_back(copy);
    }
    g_eventsChanged.notify_all();
}

std::vector<Event> Events()
{
    std::lock_guard<std::mutex> lock(g_eventsMutex);
    return g_events;
}

std::vector<Event> TakeEvents()
{
    std::lock_guard<std::mutex> lock(g_eventsMutex);
    std::vector<Event> taken;
    // The swap empties the shared list and hands over its contents in one step, so no event
    // recorded meanwhile is lost.
    taken.swap(g_events);
    return taken;
}

bool WaitEvents(size_t count)
{
    std::unique_lock<std::mutex> lock(g_eventsMutex);
    return g_eventsChanged.wait_for(lock, std::chrono::seconds(10), [&] { return g_events.size() >= count; });
}

std::vector<Event> TakeEventsUpTo(const std::function<bool(const Event &)> &isIt)
{
    std::unique_lock<std::mutex> lock(g_eventsMutex);
    // The test function runs under the lock and must not call the other event functions. On a
    // timeout a failure is recorded and the code goes on with the events that are there.
    EXPECT_TRUE(g_eventsChanged.wait_for(lock, std::chrono::seconds(10), [&] {
        for (const Event &e : g_events) {
            if (isIt(e)) {
                return true;
            }
        }
        return false;
    }));
    std::vector<Event> before;
    size_t i = 0;
    for (; i < g_events.size() && !isIt(g_events[i]); ++i) {
        before.push_back(g_events[i]);
    }
    // Removes the returned events and the match itself, and keeps later ones: for A, B, match, C
    // it returns A and B and leaves C. Without a match i equals the size, and the minimum keeps i
    // + 1 from running past the end.
    g_events.erase(g_events.begin(), g_events.begin() + static_cast<long>(std::min(i + 1, g_events.size())));
    return before;
}

std::string Bytes(const void *data, size_t size)
{
    return std::string(static_cast<const char *>(data), size);
}

std::string Words(std::initializer_list<u32> words)
{
    std::string out;
    for (u32 w : words) {
        // Words are appended in the machine's own byte order, as the structures they are compared
        // with lie in memory.
        out += Bytes(&w, sizeof(w));
    }
    return out;
}

u32 WordAt(const std::string &bytes, size_t index)
{
    u32 word = 0;
    // The word must lie fully inside the bytes: index 1 needs at least 8. Otherwise the result is
    // 0, which looks the same as a stored zero.
    if (bytes.size() >= (index + 1) * 4) {
        memcpy(&word, bytes.data() + index * 4, 4);
    }
    return word;
}

}  // namespace audmtest

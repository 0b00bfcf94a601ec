// What the tests of the real master task share: the engine file of a test
// terminal, a fixture that writes it and runs a case in a forked
// "AUDIO_MAIN" child with the configuration read, the master task on a
// thread of its own, a recording AUDCTRL with the marker that closes a
// step, and the synchronous request of the engine interface.
#ifndef AUDM_TEST_SUPPORT_H
#define AUDM_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_log.h"
#include "aud_msg.h"
#include "aud_msg_test_support.h"
#include "nuvi_testing.h"

namespace audmtest {

using audmsgtest::EngineTask;
using audmsgtest::Got;
using audmsgtest::LogRecorder;

// ---- the engine file ----

// An element of a cpu the file leaves out.
constexpr int kLeftOut = -1;

// The <device> element; cpu and slavenum are the number of cpus.
struct EngineDevice {
    u32 terminalType;
    u32 localCpu;
    u32 masterCpu;
    u32 codecCpu;
};

// One <cpuN> element (slavectrl 1); kLeftOut leaves an element out.
struct EngineCpu {
    u32 id;
    int masterctrl;
    int codec;
    int preproc;
};

// The whole engine file; more goes in behind the cpus.
std::string EngineFile(const EngineDevice &device, const std::vector<EngineCpu> &cpus, const std::string &more = "");

// A terminal of one cpu, 0x1, that is local, master and codec cpu.
std::string OneCpuTerminal();

// Writes file as the engine file under root (in the parent, before the child).
void WriteEngineFile(const std::string &root, const std::string &file);

// In the child: reads the engine file under root and hands the adapter a
// route, the master's own unless one is given.
void UseConfiguration(const std::string &root, const AudMsgCpuRoute *route = nullptr);

// A case with an engine file of its own: written in SetUp; InConfigured
// runs fn in a child with the configuration read and a log recorder.
class EngineFileTest : public ::testing::Test {
protected:
    explicit EngineFileTest(std::string file) : file_(std::move(file)) {}
    void SetUp() override { WriteEngineFile(dir_.path(), file_); }
    std::string root() const { return dir_.path(); }

    void InConfigured(const std::function<void(LogRecorder &)> &fn, const AudMsgCpuRoute *route = nullptr);

    nuvi::testing::TempDir dir_;

private:
    std::string file_;
};

// ---- the master task ----

// The real master task: registered with its handler, its entry on a thread.
class Master {
public:
    Master();
    ~Master();
    Master(const Master &) = delete;
    Master &operator=(const Master &) = delete;

    // Whether the entry returned within the bound.
    bool Ended();

private:
    std::promise<void> done_;
    std::future<void> ended_;
    std::thread thread_;
};

// A synchronous request from the engine interface: false (and a failure)
// when it is not answered; answer gets the answer's bytes.
bool Ask(AudioMsg msg, std::string *answer, u32 withData = 0);
// The same, the answer's bytes or none.
std::string Ask(AudioMsg msg);

// ---- the recording slave ----

// The marker of Slaves: routed by the master to the local cpu, so once one
// reaches AUDCTRL everything sent to the master before it has arrived.
constexpr u16 kMarkerId = MSG_SDLOCN_BEGIN;
constexpr u64 kMarkerParam = 0x4d41524b;

// The slave control task of every cpu: one task "AUDCTRL" of the test that
// keeps what arrives and, when asked, answers MSG_CPU_CONFIG with
// MSG_SLAVE_CFG_OK for the cpu of its record as a slave does. Its markers
// carry markerParam as second word and their sequence number as first.
class Slaves {
public:
    explicit Slaves(bool answerConfig = false, u64 markerParam = kMarkerParam);
    Slaves(const Slaves &) = delete;
    Slaves &operator=(const Slaves &) = delete;

    std::vector<Got> All() const;
    size_t Size() const;
    // Waits (bounded) until pred holds for what has arrived.
    bool WaitFor(const std::function<bool(const std::vector<Got> &)> &pred);
    bool WaitForId(u16 msgId, size_t count);
    static size_t Count(const std::vector<Got> &all, u16 msgId);

    // Whether got is one of this recorder's markers.
    bool IsMarker(const Got &got) const;
    // Sends the next marker to the master from the engine interface; its number.
    u64 SendMarker();
    // Waits (bounded) until marker seq has arrived at index from or later;
    // at gets its index.
    bool WaitMarker(u64 seq, size_t from = 0, size_t *at = nullptr);

    // Sends msg to the master from sender, then a marker behind it, and
    // returns what reached AUDCTRL in between.
    std::vector<Got> Through(u32 sender, AudioMsg msg, bool withData = false);
    // A report of the slave: msg through the master from AUDCTRL.
    std::vector<Got> Report(AudioMsg msg) { return Through(AUD_TASK_AUDCTRL, msg, false); }
    std::vector<Got> Report(u16 msgId, const std::string &data);

private:
    void Take(const Got &got);

    const bool answerConfig_;
    const u64 markerParam_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Got> got_;  // guarded by mutex_
    u64 markers_ = 0;
    EngineTask task_;  // last: its thread uses the members above
};

// The messages of all with msgId.
std::vector<Got> OfId(const std::vector<Got> &all, u16 msgId);

// ---- engine events ----

// One engine event as the subscriber copied it: its head (data cleared)
// and its data.
struct Event {
    NAEEvent head;
    std::string data;
};

// The subscriber to hand NAESubscribe: keeps every event with its data.
void RecordEvent(const NAEEvent *event, void *context);
std::vector<Event> Events();
std::vector<Event> TakeEvents();
// Waits (bounded) until count events have come.
bool WaitEvents(size_t count);
// Waits (bounded) for an event that is the one looked for, then takes it
// and those before it (all when it did not come); those before it.
std::vector<Event> TakeEventsUpTo(const std::function<bool(const Event &)> &isIt);

// ---- bytes ----

std::string Bytes(const void *data, size_t size);
// The words one after another in memory order.
std::string Words(std::initializer_list<u32> words);
// Word index of bytes, 0 when bytes are too short for it.
u32 WordAt(const std::string &bytes, size_t index);

}  // namespace audmtest

#endif  // AUDM_TEST_SUPPORT_H

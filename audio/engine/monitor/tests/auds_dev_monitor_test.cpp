// The device-monitor task AUDMONIT and the soft device table. Every case
// runs in a forked "AUDIO_MAIN" child with an engine file of its own: the
// real AUDMONIT loop (its entry on a thread), the real master task, test
// tasks AUDCTRL, AUDAI and AUDMAEC that record what reaches them, and the
// real device monitor library against a PulseAudio daemon of the test's
// own. The device list is read back as the media control reads it: the
// master's synchronous answer.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "aud_dev_cfg.h"
#include "aud_dev_table.h"
#include "aud_log.h"
#include "aud_msg.h"
#include "aud_msg_test_support.h"
#include "aud_xml_cfg.h"
#include "audm_ctrl.h"
#include "audm_ctrl_internal.h"
#include "audm_test_support.h"
#include "auds_aitask_info.h"
#include "auds_ctrl.h"
#include "auds_dev_monitor_task.h"
#include "nuvi_testing.h"
#include "nuvi_testing_pulse.h"

namespace {

using audmsgtest::EngineTask;
using audmsgtest::Got;
using audmsgtest::LogRecorder;
using audmsgtest::Plain;
using audmtest::Master;
using nuvi::testing::PulseDaemon;

constexpr u32 kUltraMicId = 0xAA000013u;
constexpr u32 kMainOutId = 0x0u;

// One cpu with the ultrasound microphone and the main output configured.
std::string EngineFile(bool isPontivar)
{
    std::string file = audmtest::EngineFile({3, 0x1, 0x1, 0x1}, {{0x1, 1, 1, 1}}, R"(<audio_device_capacity>
  <input>
    <item portId="0xAA000013" dev="NUVI_AUD_INPUT_DEV_SOFT_MIC" adaptId="AUDIO_INPORT_ULTRA_MIC"
          monitType="AUDIO_PORT_ULTRA_MIC" devName="ultra">
      <sub_item subDev="79" equipId="AUD_INPUT_E_ULTRA_MIC" subDevName="U"/>
    </item>
  </input>
  <output>
    <item portId="0x0" dev="NUVI_AUD_OUTPUT_DEV_INNER_SPK" adaptId="AUDIO_OUTPORT_LINEOUT" monitType="AUDIO_PORT_AO_LINEOUT"
          devName="mainout">
      <sub_item subDev="0" equipId="AUD_OUTPUT_E_LINEOUT_L" subDevName="L"/>
    </item>
  </output>
</audio_device_capacity>
)");
    const std::string flag = std::string("  <isPontivar>") + (isPontivar ? "1" : "0") + "</isPontivar>\n</device>";
    file.replace(file.find("</device>"), std::strlen("</device>"), flag);
    return file;
}

// Polls pred every 10 ms until it holds or the bound passes.
bool WaitUntil(const std::function<bool()> &pred, std::chrono::seconds bound = std::chrono::seconds(15))
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

u32 Send(u32 src, AudioMsg msg, u32 withData = 0)
{
    return AudsTransferMsg(src, AUD_TASK_AUDMONIT, &msg, withData);
}

// The real task: registered with its handler, its entry on a thread.
class Monitor {
public:
    Monitor()
    {
        EXPECT_EQ(0u, OsMsgRegTask("AUDMONIT", AUD_TASK_QUEUE_DEPTH, AudMonitorMsgHandler));
        ended_ = done_.get_future();
        thread_ = std::thread([this] {
            (void)AudMonitorTaskEntry(nullptr);
            done_.set_value();
        });
    }
    ~Monitor()
    {
        (void)OsMsgUnregTask(nullptr, 0, "AUDMONIT");
        EXPECT_EQ(std::future_status::ready, ended_.wait_for(std::chrono::seconds(20)));
        thread_.join();
    }
    Monitor(const Monitor &) = delete;
    Monitor &operator=(const Monitor &) = delete;

private:
    std::promise<void> done_;
    std::future<void> ended_;
    std::thread thread_;
};

// The device events that reached AUDCTRL, as the monitor forwarded them.
std::vector<AudioMonitorDeviceEvent> Events(const EngineTask &ctrl, u32 portType)
{
    std::vector<AudioMonitorDeviceEvent> events;
    for (const Got &got : ctrl.All()) {
        if (got.msg.msgId != MSG_MONIT_EVENT_DATA || got.data.size() != sizeof(AudioMonitorDeviceEvent)) {
            continue;
        }
        AudioMonitorDeviceEvent ev;
        std::memcpy(&ev, got.data.data(), sizeof(ev));
        if (ev.portType == portType) {
            events.push_back(ev);
        }
    }
    return events;
}

std::vector<Got> OfId(const EngineTask &task, u16 msgId)
{
    std::vector<Got> found;
    for (const Got &got : task.All()) {
        if (got.msg.msgId == msgId) {
            found.push_back(got);
        }
    }
    return found;
}

// The output records as the media control gets them from the master.
std::vector<AudDevOutCaps> OutputList()
{
    std::string answer;
    if (!audmtest::Ask(Plain(MSG_SYS_GET_DEVICE_CAPS, 3, 16), &answer)) {
        return {};
    }
    std::vector<AudDevOutCaps> list(answer.size() / sizeof(AudDevOutCaps));
    if (!list.empty()) {
        std::memcpy(list.data(), answer.data(), list.size() * sizeof(AudDevOutCaps));
    }
    return list;
}

const AudDevOutCaps *ByName(const std::vector<AudDevOutCaps> &list, const std::string &name)
{
    for (const AudDevOutCaps &caps : list) {
        if (name == caps.devName) {
            return &caps;
        }
    }
    return nullptr;
}

// A list-change event of the master: {in, added, 0, 0, u32 number}.
struct ListChange {
    u8 input;
    u8 added;
    u32 number;
};

std::vector<ListChange> ListChanges(const std::vector<audmtest::Event> &events)
{
    std::vector<ListChange> changes;
    for (const audmtest::Event &e : events) {
        if (e.head.type == AUDM_EVENT_TYPE_MASTER && e.head.subType == AUDM_EVENT_DEV_LISTS_CHANGE &&
            e.data.size() == AUDM_DEV_LIST_CHANGE_LEN) {
            ListChange c{static_cast<u8>(e.data[0]), static_cast<u8>(e.data[1]), 0};
            std::memcpy(&c.number, e.data.data() + 4, sizeof(c.number));
            changes.push_back(c);
        }
    }
    return changes;
}

class MonitorTest : public audmtest::EngineFileTest {
protected:
    explicit MonitorTest(bool isPontivar = true) : EngineFileTest(EngineFile(isPontivar)) {}

    void SetUp() override
    {
        EngineFileTest::SetUp();
        pulse_ = std::make_unique<PulseDaemon>(dir_.path() + "/pulse");
        ASSERT_TRUE(pulse_->up()) << pulse_->error();
    }

    std::string Pactl(const std::vector<std::string> &args)
    {
        std::string out;
        EXPECT_TRUE(pulse_->Pactl(args, &out)) << args[0];
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
            out.pop_back();
        }
        return out;
    }

    // A null sink described so; its module index.
    std::string NullSink(const std::string &name, const std::string &description)
    {
        return Pactl({"load-module", "module-null-sink", "sink_name=" + name, "rate=48000",
                      "sink_properties=device.description=" + description});
    }

    // The engine in the child: configuration, subscriber, recorders, the
    // master and AUDMONIT; the library started when start is set.
    struct Engine {
        LogRecorder *log;
        EngineTask *ctrl;
        EngineTask *ai;
        EngineTask *maec;
    };
    void InEngine(bool start, const std::function<void(Engine &)> &fn)
    {
        InConfigured([&](LogRecorder &log) {
            AudsSetTraceOn(AUD_TRACE_INFO, 1);
            AudsCtrlTaskInfo *ctrlInfo = AudsGetCtrlTaskInfo();
            __atomic_store_n(&ctrlInfo->isCodecCpu, 1, __ATOMIC_RELEASE);
            __atomic_store_n(&ctrlInfo->is3ACpu, 1, __ATOMIC_RELEASE);
            EXPECT_EQ(0, NAESubscribe(audmtest::RecordEvent, nullptr));
            EngineTask ctrl("AUDCTRL");
            EngineTask ai("AUDAI");
            EngineTask maec("AUDMAEC");
            {
                Master master;
                AudsSetTaskInitOk(AUD_TASK_AUDCTRL, 1);
                Monitor monitor;
                if (start) {
                    StartLibrary(log);
                }
                Engine engine{&log, &ctrl, &ai, &maec};
                fn(engine);
            }
            (void)NAESubscribe(nullptr, nullptr);
        });
    }

    // As the playback task does: the port list from AUDAO.
    static void StartLibrary(LogRecorder &log)
    {
        const u32 ports[] = {MONIT_PORT_AUDIO_SOFT_MIC, MONIT_PORT_AUDIO_SOFT_SPK, MONIT_PORT_AUDIO_ULTRA};
        AudioMsg msg = Plain(MSG_INIT_MONITOR_DEVICE_CAPS, reinterpret_cast<uintptr_t>(ports), sizeof(ports));
        ASSERT_EQ(0u, Send(AUD_TASK_AUDAO, msg, 1));
        ASSERT_TRUE(WaitUntil([&] { return !log.Matching("init monitor ret=[0]!").empty(); }));
    }

    // Every message sent to AUDMONIT before it has been handled.
    static void Barrier(LogRecorder &log)
    {
        const size_t seen = log.Matching("Monitor Task Rcv Pro Terminal Type Msg!").size();
        ASSERT_EQ(0u, Send(AUD_TASK_AUDCTRL, Plain(MSG_TERMINAL_TYPE)));
        ASSERT_TRUE(WaitUntil([&] { return log.Matching("Monitor Task Rcv Pro Terminal Type Msg!").size() > seen; }));
    }

    std::unique_ptr<PulseDaemon> pulse_;
};

// A second sink described "Speakers" is "Speakers - 1", a third "Speakers
// - 2"; unloading one removes it with the removal notices, and numbers are
// never given twice.
TEST_F(MonitorTest, SoftLoudspeakersAreNamedApartAndRemovedWithNotices)
{
    InEngine(true, [&](Engine &e) {
        (void)e;
        const std::string first = NullSink("spk_a", "Speakers");
        std::vector<ListChange> added;
        auto waitAdded = [&](size_t count) {
            return WaitUntil([&] {
                added.clear();
                for (const ListChange &c : ListChanges(audmtest::Events())) {
                    if (c.added == 1 && c.input == 0) {
                        added.push_back(c);
                    }
                }
                return added.size() >= count;
            });
        };
        // The devices there before the library started are not announced:
        // the first sink is the first number.
        ASSERT_TRUE(waitAdded(1));
        const std::string second = NullSink("spk_b", "Speakers");
        ASSERT_TRUE(waitAdded(2));
        const std::string third = NullSink("spk_c", "Speakers");
        ASSERT_TRUE(waitAdded(3));

        const std::vector<AudDevOutCaps> list = OutputList();
        const AudDevOutCaps *a = ByName(list, "Speakers");
        const AudDevOutCaps *b = ByName(list, "Speakers - 1");
        const AudDevOutCaps *c = ByName(list, "Speakers - 2");
        ASSERT_NE(nullptr, a);
        ASSERT_NE(nullptr, b);
        ASSERT_NE(nullptr, c);
        EXPECT_EQ(a->portId + 1, b->portId);
        EXPECT_EQ(b->portId + 1, c->portId);
        EXPECT_EQ(AUD_MONIT_OUT_ID_BASE, a->portId);
        EXPECT_EQ(0xBBu, b->portId >> 24);
        // A soft loudspeaker: two channels named after it, plugged.
        EXPECT_EQ(AUD_MONIT_OUT_DEV_SOFT_SPK, b->dev);
        EXPECT_EQ(2u, b->subCount);
        EXPECT_EQ(0u, b->subIds[0]);
        EXPECT_EQ(1u, b->subIds[1]);
        EXPECT_STREQ("Speakers - 1", b->subNames[1]);
        EXPECT_EQ(1u, b->connect);
        const u32 gone = b->portId;

        (void)audmtest::TakeEvents();
        Pactl({"unload-module", second});
        std::vector<audmtest::Event> notices;
        ASSERT_TRUE(WaitUntil([&] {
            for (const audmtest::Event &ev : audmtest::TakeEvents()) {
                notices.push_back(ev);
            }
            bool removed = false;
            bool status = false;
            for (const audmtest::Event &ev : notices) {
                for (const ListChange &lc : ListChanges({ev})) {
                    removed = removed || (lc.input == 0 && lc.added == 0 && lc.number == gone);
                }
                u32 port = 0;
                if (ev.head.subType == AUDM_EVENT_OUTPUT_STATUS && ev.data.size() >= 4) {
                    std::memcpy(&port, ev.data.data(), 4);
                    status = status || port == gone;
                }
            }
            return removed && status;
        }));
        const std::vector<AudDevOutCaps> after = OutputList();
        EXPECT_EQ(nullptr, ByName(after, "Speakers - 1"));
        EXPECT_NE(nullptr, ByName(after, "Speakers - 2"));

        // A new sink takes a new number, not the freed one.
        (void)NullSink("spk_d", "Other");
        ASSERT_TRUE(WaitUntil([&] { return ByName(OutputList(), "Other") != nullptr; }));
        EXPECT_EQ(c->portId + 1, ByName(OutputList(), "Other")->portId);
        (void)first;
        (void)third;
    });
}

// The ultrasound microphone stays on while either of its two users wants
// it: the value handed to the library is what the library's device events
// for the ultrasound source carry.
TEST_F(MonitorTest, UltrasoundMicrophoneStaysOnWhileAnyUserWantsIt)
{
    // The internal microphone that the library puts "NuviUltraMic" on.
    Pactl({"load-module", "module-remap-source", "master=test_spk.monitor", "source_name=inner_mic",
           "source_properties=device.form_factor=internal"});
    InEngine(true, [&](Engine &e) {
        ASSERT_TRUE(WaitUntil([&] { return !e.log->Matching("source device is ready").empty(); }));
        struct Step {
            u32 sender;
            u32 activate;
            u8 passedOn;
        };
        struct Case {
            const char *name;
            std::vector<Step> steps;
        };
        const u32 other = AUD_TASK_AUDCTRL;
        const u32 ultra = AUD_TASK_AUDULTRASOUND;
        const Case cases[] = {
            {"another task on, the check off", {{other, 1, 1}, {ultra, 0, 1}, {other, 0, 0}}},
            {"the check on, another task off", {{ultra, 1, 1}, {other, 0, 1}, {ultra, 0, 0}}},
            {"another task alone", {{other, 1, 1}, {other, 0, 0}}},
            {"the check alone", {{ultra, 1, 1}, {ultra, 0, 0}}},
            {"both on, both off", {{other, 1, 1}, {ultra, 1, 1}, {other, 0, 1}, {ultra, 0, 0}}},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            for (const Step &s : c.steps) {
                const size_t before = Events(*e.ctrl, MONIT_PORT_AUDIO_ULTRA).size();
                ASSERT_EQ(0u, Send(s.sender, Plain(MSG_ACTIVATE_DEVICE, kUltraMicId, s.activate)));
                // An open comes as two events, a close as one.
                const size_t expect = before + (s.passedOn != 0 ? 2 : 1);
                ASSERT_TRUE(WaitUntil([&] { return Events(*e.ctrl, MONIT_PORT_AUDIO_ULTRA).size() >= before + 1; }));
                const std::vector<AudioMonitorDeviceEvent> events = Events(*e.ctrl, MONIT_PORT_AUDIO_ULTRA);
                EXPECT_EQ(s.passedOn, events[before].insert) << "sender " << s.sender << " activate " << s.activate;
                ASSERT_TRUE(WaitUntil([&] { return Events(*e.ctrl, MONIT_PORT_AUDIO_ULTRA).size() >= expect; }));
                // The flags the capture path reads to queue the microphone's frames.
                const AudAIUltraFlags &flags = g_stAIProInfo.ultra;
                EXPECT_EQ(s.passedOn, (__atomic_load_n(&flags.detectEnable, __ATOMIC_ACQUIRE) != 0 ||
                                       __atomic_load_n(&flags.highFreqCheck, __ATOMIC_ACQUIRE) != 0)
                                          ? 1
                                          : 0);
            }
        }
        // An output id goes to the library as a loudspeaker; an unknown
        // input id only logs.
        ASSERT_EQ(0u, Send(other, Plain(MSG_ACTIVATE_DEVICE, 0xAA00FFFFu, 1)));
        Barrier(*e.log);
        EXPECT_FALSE(e.log->Matching("[AudMonitorActivateDevice]Check pointer Failed ! inPortCap is NULL ~!").empty());
    });
}

// The dispatch by sender and id, and the handlers that answer without the
// sound server's help.
TEST_F(MonitorTest, MessagesAreTakenBySenderAndTable)
{
    InEngine(false, [&](Engine &e) {
        struct Case {
            const char *name;
            u32 sender;
            u16 msgId;
            const char *line;
        };
        const Case cases[] = {
            {"capture task", AUD_TASK_AUDAI, MSG_ACTIVATE_DEVICE,
             "[AudMonitorMsgHandler]error msg. udwTaskID[4] uwMsgID[1267]."},
            {"unknown id", AUD_TASK_AUDCTRL, MSG_QUIT_ACK, "[AudMonitorProCtrlMsg]UnSupport Msg, Monitor Pro Failed!"},
            {"timer, unknown id", AUD_TASK_AUDTIMER, MSG_ACTIVATE_DEVICE, "[AudMonitorProTimer]UnSupport Msg, MsgID"},
            {"control record of the wrong size", AUD_TASK_AUDMONIT, MSG_MONIT_EVENT_CTRL,
             "[AudMonitDeviceCtrlEvent]Check pointer Failed ! ctlInfo is NULL ~!"},
            {"device event without its record", AUD_TASK_AUDCTRL, MSG_MONIT_EVENT_DATA,
             "[AudMonitOpenAioDevice]Check pointer Failed ! info is NULL ~!"},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_EQ(0u, Send(c.sender, Plain(c.msgId, 1, 784)));
            Barrier(*e.log);
            EXPECT_EQ(1u, e.log->Matching(c.line).size());
        }

        // A soft microphone's event without a device id names no device:
        // the configured records, whose ids are empty, stay as they are.
        AudioMonitorDeviceEvent event;
        std::memset(&event, 0, sizeof(event));
        event.eventType = AUD_MONIT_EVENT_SAMPLE_CHANGE;
        event.portType = MONIT_PORT_AUDIO_SOFT_MIC;
        event.valid = 1;
        event.direct = 1;
        event.insert = 1;
        AudioMsg data = Plain(MSG_MONIT_EVENT_DATA, reinterpret_cast<uintptr_t>(&event), sizeof(event));
        ASSERT_EQ(0u, Send(AUD_TASK_AUDCTRL, data, 1));
        Barrier(*e.log);
        EXPECT_EQ(1u, e.log->Matching("[AudMonitOpenAioDevice]Check pointer Failed ! caps is NULL ~!").size());
        {
            AudmDevCapGuard guard;
            EXPECT_EQ(0u, AudioGetDeviceInPort(kUltraMicId)->state.use);
        }

        // The main output's gain is only stored; an id of no device kind
        // changes nothing.
        ASSERT_EQ(0u, Send(AUD_TASK_AUDCTRL, Plain(MSG_SET_OUT_DEVICE_GAIN, kMainOutId, 0x146)));
        ASSERT_EQ(0u, Send(AUD_TASK_AUDCTRL, Plain(MSG_SET_OUT_DEVICE_GAIN, 0xCC000001u, 30)));
        Barrier(*e.log);
        {
            AudmDevCapGuard guard;
            EXPECT_EQ(0x46u, AudioGetDeviceOutPort(kMainOutId)->caps.gainLevel);
        }
        EXPECT_TRUE(nuvi::testing::WaitFor([&] { return !e.log->Matching("set mainout device[mainout] gain:[326]").empty(); }));
        EXPECT_EQ(1u, e.log->Matching("set mainout device[mainout] gain:[326]").size());
        EXPECT_TRUE(e.log->Matching("set device:").empty());
        EXPECT_TRUE(e.log->Matching("gain:[30]").empty());

        // Before the library runs, a UAC stream state only sets its flag.
        const u32 pair[2] = {1, 1};
        AudioMsg uac = Plain(MSG_UAC_STREAM_STATE, reinterpret_cast<uintptr_t>(pair), sizeof(pair));
        ASSERT_EQ(0u, Send(AUD_TASK_AUDCTRL, uac, 1));
        Barrier(*e.log);
        EXPECT_EQ(1u, __atomic_load_n(&AudGetMonitTaskInfo()->uacMsgReceived, __ATOMIC_ACQUIRE));
        EXPECT_EQ(0u, AudGetMonitTaskInfo()->streamOpen[1]);
        EXPECT_TRUE(OfId(*e.ai, MSG_UAC_STREAM_STATE).empty());

        // A synchronous request is not answered.
        AudioMsg ask = Plain(MSG_TERMINAL_TYPE);
        ask.taskId = AUD_TASK_AUDCTRL;
        TagMsgBlock *response = nullptr;
        EXPECT_NE(0u, AudioTransferSynMsg(AUD_MSG_PROC_NAME, AUD_TASK_AUDMONIT, &ask, &response, 0));
        EXPECT_EQ(nullptr, response);
    });
}

// With the library started, a UAC stream state goes to the capture and
// playback sides, and a new playback state raises the AO_UAC connect event
// and reaches the 3A task.
TEST_F(MonitorTest, UacStreamStatesAreDistributedOnceTheLibraryRuns)
{
    InEngine(true, [&](Engine &e) {
        const u32 pair[2] = {0, 1};
        AudioMsg uac = Plain(MSG_UAC_STREAM_STATE, reinterpret_cast<uintptr_t>(pair), sizeof(pair));
        ASSERT_EQ(0u, Send(AUD_TASK_AUDMONIT, uac, 1));
        ASSERT_TRUE(e.maec->WaitCount(1));
        ASSERT_TRUE(WaitUntil([&] { return !OfId(*e.ai, MSG_UAC_STREAM_STATE).empty(); }));
        ASSERT_TRUE(WaitUntil([&] { return !Events(*e.ctrl, 15).empty(); }));
        EXPECT_EQ(0u, OfId(*e.ai, MSG_UAC_STREAM_STATE)[0].msg.sdwParam1);
        EXPECT_EQ(1u, AudGetMonitTaskInfo()->streamOpen[1]);
        const std::vector<AudioMonitorDeviceEvent> events = Events(*e.ctrl, 15);
        ASSERT_EQ(1u, events.size());
        EXPECT_EQ(1u, events[0].insert);
        EXPECT_EQ(2u, events[0].direct);
        EXPECT_EQ(AUD_MONIT_EVENT_CONNECT_CHANGE, events[0].eventType);
        // The same state again changes nothing more.
        ASSERT_EQ(0u, Send(AUD_TASK_AUDMONIT, uac, 1));
        Barrier(*e.log);
        EXPECT_EQ(1u, Events(*e.ctrl, 15).size());
        EXPECT_EQ(1u, e.maec->All().size());
    });
}

// ---- the callbacks on records of the test's own ----

AudioMonitorDeviceRecord Record(u32 direction, const std::string &id, const std::string &name, u32 formFactor = 0)
{
    AudioMonitorDeviceRecord rec;
    std::memset(&rec, 0, sizeof(rec));
    rec.valid = 1;
    rec.direction = direction;
    rec.active = 1;
    for (size_t i = 0; i < id.size() && i < AUD_MONIT_DEVICE_ID_LEN; i++) {
        rec.deviceId[i] = static_cast<wchar_t>(id[i]);
    }
    std::memcpy(rec.friendlyName, name.data(), std::min(name.size(), sizeof(rec.friendlyName)));
    rec.volume = 0.5f;
    rec.rate = 48000;
    std::memcpy(reinterpret_cast<u8 *>(&rec) + 1816, &formFactor, sizeof(formFactor));
    return rec;
}

struct Entry {
    bool found;
    u32 portId;
    u32 dev;
    std::string name;
    u8 isDefault;
    u8 mute;
    u32 gain;
    u8 active;
    u8 plug;
};

template <typename Rec>
Entry EntryOf(const Rec *rec)
{
    if (rec == nullptr) {
        return Entry{false, 0, 0, "", 0, 0, 0, 0, 0};
    }
    const size_t len = strnlen(rec->caps.devName, sizeof(rec->caps.devName));
    return Entry{true,
                 rec->caps.portId,
                 rec->caps.dev,
                 std::string(rec->caps.devName, len),
                 rec->caps.isDefault,
                 rec->caps.isMute,
                 rec->caps.gainLevel,
                 rec->state.active,
                 rec->state.plug};
}

Entry InEntry(const std::string &id)
{
    std::wstring wide(id.begin(), id.end());
    AudmDevCapGuard guard;
    return EntryOf(AudioGetInCapByDeviceId(wide.c_str()));
}

Entry OutEntry(const std::string &id)
{
    std::wstring wide(id.begin(), id.end());
    AudmDevCapGuard guard;
    return EntryOf(AudioGetOutCapByDeviceId(wide.c_str()));
}

// Records whose names or ids do not end inside their fields, and names
// that leave no room for the suffix.
TEST_F(MonitorTest, OutsideRecordsAreTakenOnlyWithinTheirFields)
{
    InEngine(false, [&](Engine &e) {
        struct Case {
            const char *name;
            AudioMonitorDeviceRecord rec;
            const char *line;
        };
        AudioMonitorDeviceRecord longName = Record(2, "sink:90", "");
        std::memset(longName.friendlyName, 'n', sizeof(longName.friendlyName));
        AudioMonitorDeviceRecord longId = Record(1, "", "mic");
        for (wchar_t &w : longId.deviceId) {
            w = L'x';
        }
        const Case cases[] = {
            {"name without its end", longName, "set out device name err"},
            {"id without its end", longId, "set in deviceid err"},
            {"empty id", Record(2, "", "spk"), "set out deviceid err"},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            u32 before = 0;
            {
                AudmDevCapGuard guard;
                (void)AudmGetOutDeviceCapacitys(&before);
                u32 in = 0;
                (void)AudmGetInDeviceCapacitys(&in);
                before += in;
            }
            AudioMonitorDeviceRecord rec = c.rec;
            AudMonitDeviceAddCallback(&rec);
            EXPECT_TRUE(nuvi::testing::WaitFor([&] { return !e.log->Matching(c.line).empty(); }));  // via the master
            EXPECT_EQ(1u, e.log->Matching(c.line).size());
            u32 after = 0;
            {
                AudmDevCapGuard guard;
                (void)AudmGetOutDeviceCapacitys(&after);
                u32 in = 0;
                (void)AudmGetInDeviceCapacitys(&in);
                after += in;
            }
            EXPECT_EQ(before, after);
        }

        // A name of 509 characters has no room for " - 1": it stays whole.
        const std::string big(509, 'b');
        AudioMonitorDeviceRecord one = Record(2, "sink:91", big);
        AudioMonitorDeviceRecord two = Record(2, "sink:92", big);
        AudMonitDeviceAddCallback(&one);
        AudMonitDeviceAddCallback(&two);
        EXPECT_TRUE(nuvi::testing::WaitFor([&] { return !e.log->Matching("rename friendlyName err!").empty(); }));
        EXPECT_EQ(1u, e.log->Matching("rename friendlyName err!").size());
        EXPECT_EQ(big, OutEntry("sink:92").name);
        // One of 500 has: " - 1" ends it inside the field.
        const std::string mid(500, 'm');
        AudioMonitorDeviceRecord three = Record(2, "sink:93", mid);
        AudioMonitorDeviceRecord four = Record(2, "sink:94", mid);
        AudMonitDeviceAddCallback(&three);
        AudMonitDeviceAddCallback(&four);
        EXPECT_EQ(mid + " - 1", OutEntry("sink:94").name);

        // Volume levels outside 0..1, or not numbers, are clipped.
        struct Level {
            float level;
            u32 percent;
        };
        const Level levels[] = {{0.5f, 50}, {1.0f, 100}, {3.0f, 100}, {-0.5f, 0}, {NAN, 0}, {INFINITY, 100}};
        for (const Level &l : levels) {
            AudioMonitorDeviceRecord rec = Record(2, "sink:93", mid);
            rec.volume = l.level;
            AudMonitVolumeChangeCallback(&rec);
            EXPECT_EQ(l.percent, OutEntry("sink:93").gain) << l.level;
        }
    });
}

// Numbers, kinds, defaults and the disabled devices of a non-Pontivar
// terminal, on the callbacks as the library calls them.
TEST_F(MonitorTest, SoftDeviceTableFollowsTheCallbacks)
{
    InEngine(false, [&](Engine &e) {
        // Numbers grow per direction and are not reused.
        AudioMonitorDeviceRecord mic1 = Record(1, "source:1", "Mic", 1);
        AudioMonitorDeviceRecord mic2 = Record(1, "source:2", "Headset", 4);
        AudMonitDeviceAddCallback(&mic1);
        AudMonitDeviceDelCallback(&mic1);
        AudMonitDeviceAddCallback(&mic2);
        EXPECT_FALSE(InEntry("source:1").found);
        EXPECT_EQ(AUD_MONIT_IN_ID_BASE + 1, InEntry("source:2").portId);
        EXPECT_EQ(AUD_MONIT_IN_DEV_TYPEC, InEntry("source:2").dev);
        EXPECT_EQ(1u, InEntry("source:2").plug);
        EXPECT_EQ(1u, InEntry("source:2").active);

        struct Kind {
            u32 direction;
            u32 formFactor;
            u32 dev;
        };
        const Kind kinds[] = {{1, 1, AUD_MONIT_IN_DEV_INNER_MIC}, {1, 6, AUD_MONIT_IN_DEV_BUTT},
                              {1, 9, AUD_MONIT_IN_DEV_SOFT_MIC},  {2, 2, AUD_MONIT_OUT_DEV_INNER_SPK},
                              {2, 5, AUD_MONIT_OUT_DEV_TYPEC},    {2, 7, 12},
                              {2, 0, AUD_MONIT_OUT_DEV_SOFT_SPK}};
        int n = 0;
        for (const Kind &k : kinds) {
            const std::string id = "kind:" + std::to_string(n++);
            AudioMonitorDeviceRecord rec = Record(k.direction, id, id, k.formFactor);
            AudMonitDeviceAddCallback(&rec);
            EXPECT_EQ(k.dev, (k.direction == 1 ? InEntry(id) : OutEntry(id)).dev) << id;
        }

        // A default change to a device out of the table clears every
        // default of that direction and raises nothing.
        AudioMonitorDeviceRecord spk = Record(2, "sink:7", "Spk");
        AudMonitDeviceAddCallback(&spk);
        AudMonitDefaultChangeCallback(&spk);
        EXPECT_EQ(1u, OutEntry("sink:7").isDefault);
        const u32 outDefault = static_cast<u32>(MSG_SYS_EVENT_OUT_DEVICE_DEFAULT_CHANGE) + 2u;
        EXPECT_TRUE(WaitUntil([&] {
            for (const audmtest::Event &ev : audmtest::Events()) {
                if (ev.head.subType == outDefault) {
                    return true;
                }
            }
            return false;
        }));
        (void)audmtest::TakeEvents();
        AudioMonitorDeviceRecord stranger = Record(2, "sink:99", "Nobody");
        AudMonitDefaultChangeCallback(&stranger);
        EXPECT_EQ(0u, OutEntry("sink:7").isDefault);

        // Each change of a record comes with its rate (a suspend, a resume):
        // the rate line is written for a rate that changed only.
        auto rateLines = [&] { return e.log->Matching("AudSampleRateChange:Spk").size(); };
        AudMonitSampleRateCallback(&spk);
        const size_t lines = rateLines();
        AudMonitSampleRateCallback(&spk);
        AudMonitSampleRateCallback(&spk);
        EXPECT_EQ(lines, rateLines());
        spk.rate = 44100;
        AudMonitSampleRateCallback(&spk);
        EXPECT_TRUE(WaitUntil([&] { return rateLines() == lines + 1; }));
        EXPECT_EQ(1u, e.log->Matching("AudSampleRateChange:Spk,rate:44100").size());
        spk.rate = 48000;
        // A device outside the tables: its first rate, then its changes.
        AudioMonitorDeviceRecord outside = Record(2, "sink:98", "Outside");
        for (u32 rate : {48000u, 48000u, 48000u, 32000u, 32000u}) {
            outside.rate = rate;
            AudMonitSampleRateCallback(&outside);
        }
        EXPECT_TRUE(WaitUntil([&] { return e.log->Matching("AudSampleRateChange:Outside").size() == 2; }));
        EXPECT_EQ(1u, e.log->Matching("AudSampleRateChange:Outside,rate:32000").size());
        AudioMsg marker = Plain(MSG_IS_HOWL, 0x4d41524b);
        ASSERT_EQ(0u, AudsSendSimpleMsgToAudmCtrl(&marker));
        for (const audmtest::Event &ev : audmtest::TakeEventsUpTo([](const audmtest::Event &x) {
                 return x.head.subType == AUDM_EVENT_HOWLING;
             })) {
            EXPECT_NE(outDefault, ev.head.subType);
        }

        // The application's speakerphone loudspeaker mutes and unmutes the
        // DOVI input with it; unmuted to unmuted says nothing.
        AudInDeviceCap dovi{};
        dovi.adaptId = 59;
        dovi.caps.portId = 0xAA000777u;
        (void)AudmAddInDeviceCapacity(&dovi);
        AudioMonitorDeviceRecord phone = Record(2, "sink:50", "NuviSpeakerphone(App)");
        AudMonitDeviceAddCallback(&phone);
        struct Mute {
            u8 mute;
            bool sent;
        };
        const Mute mutes[] = {{0, false}, {1, true}, {1, true}, {0, true}, {0, false}};
        for (const Mute &m : mutes) {
            const size_t before = OfId(*e.ai, MSG_IN_DEVICE_MUTE).size();
            phone.mute = m.mute;
            AudMonitVolumeChangeCallback(&phone);
            if (m.sent) {
                ASSERT_TRUE(WaitUntil([&] { return OfId(*e.ai, MSG_IN_DEVICE_MUTE).size() == before + 1; }));
                const Got last = OfId(*e.ai, MSG_IN_DEVICE_MUTE).back();
                EXPECT_EQ(0xAA000777u, last.msg.sdwParam1);
                EXPECT_EQ(m.mute, last.msg.sdwParam2);
            } else {
                (void)e.ai->Drain();
                EXPECT_EQ(before, OfId(*e.ai, MSG_IN_DEVICE_MUTE).size()) << "mute " << static_cast<int>(m.mute);
            }
            EXPECT_EQ(m.mute, OutEntry("sink:50").mute);
        }

        // Not a Pontivar terminal: a disabled device stays out until it
        // becomes active, and leaves when it is disabled again.
        AudmGetSysXmlInfo()->terminal.isPontivar = 0;
        AudioMonitorDeviceRecord off = Record(1, "source:8", "Later");
        off.active = 2;
        AudMonitDeviceAddCallback(&off);
        EXPECT_FALSE(InEntry("source:8").found);
        off.active = 1;
        AudMonitDeviceStateCallback(&off);
        EXPECT_TRUE(InEntry("source:8").found);
        off.active = 2;
        AudMonitDeviceStateCallback(&off);
        EXPECT_FALSE(InEntry("source:8").found);
        AudmGetSysXmlInfo()->terminal.isPontivar = 1;

        // A full table takes no more devices and announces none.
        u32 count = 0;
        {
            AudmDevCapGuard guard;
            (void)AudmGetOutDeviceCapacitys(&count);
        }
        for (u32 i = count; i < AUD_DEV_CAP_NUM + 1; i++) {
            AudioMonitorDeviceRecord rec = Record(2, "fill:" + std::to_string(i), "Fill");
            AudMonitDeviceAddCallback(&rec);
        }
        EXPECT_TRUE(OutEntry("fill:" + std::to_string(AUD_DEV_CAP_NUM - 1)).found);
        EXPECT_FALSE(OutEntry("fill:" + std::to_string(AUD_DEV_CAP_NUM)).found);
        // A slave log line: the master control writes it on its own thread.
        EXPECT_TRUE(nuvi::testing::WaitFor([&] { return !e.log->Matching("the output table is full").empty(); }));
        EXPECT_EQ(1u, e.log->Matching("the output table is full").size());
    });
}

}  // namespace

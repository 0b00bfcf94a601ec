// The master control task "AUDMCTRL" over the real message system: every
// case runs in a forked child that is "AUDIO_MAIN", with the real master
// task (its entry on a thread of its own) and an AUDCTRL task of the test
// that records which cpu each message was sent to. The engine file of a
// configuration root of the test's own names two cpus: 0x1 (local and
// master) and 0x2 (codec), both with slavectrl.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "aud_dev_cfg.h"
#include "aud_dyn_library.h"
#include "aud_log.h"
#include "aud_msg.h"
#include "aud_msg_test_support.h"
#include "aud_xml_cfg.h"
#include "auds_aitask_info.h"
#include "auds_aotask_info.h"
#include "audm_ctrl.h"
#include "audm_ctrl_internal.h"
#include "audm_test_support.h"
#include "nuvi_testing.h"
#include "om_cust_util.h"
#include "os_timer.h"

namespace {

using audmsgtest::EngineTask;
using audmsgtest::Got;
using audmsgtest::LogRecorder;
using audmsgtest::Plain;
using audmsgtest::WithData;
using audmtest::Ask;
using audmtest::kMarkerId;
using audmtest::Master;
using audmtest::RecordEvent;
using audmtest::WaitEvents;
using audmtest::WordAt;

constexpr u32 kLocalCpu = 0x1;
constexpr u32 kCodecCpu = 0x2;
// Written into the engine file and looked for again after the handshake, both in parameter 1 of
// MSG_TERMINAL_TYPE and in the master's terminalId.
constexpr u32 kTerminalType = 3;
// The order counts: these lists are compared as whole vectors with the cpus in the order of
// sending, and the master sends in the order of the configuration, local cpu before codec cpu.
const std::vector<u32> kEveryCpu = {kLocalCpu, kCodecCpu};
const std::vector<u32> kCodecOnly = {kCodecCpu};
const std::vector<u32> kLocalOnly = {kLocalCpu};
const std::vector<u32> kNowhere = {};

// Two cpus: 0x1 (local and master, preprocessing) and 0x2 (codec), with
// one codec library.
std::string EngineFile()
{
    return audmtest::EngineFile({kTerminalType, kLocalCpu, kLocalCpu, kCodecCpu},
                                {{kLocalCpu, 1, 0, 1}, {kCodecCpu, audmtest::kLeftOut, 1, 0}},
                                "<codec>\n  <g711 id=\"libnuvi_audio_g711.so\">0</g711>\n</codec>\n");
}

// The message system of one process delivers every cpu's copy to the one
// AUDCTRL and stamps its own cpu, so the test sees where a send went by
// the answers of the master's route: each send asks it once, right before
// it goes out. This route passes the master's answers on and keeps them.
std::mutex g_routeMutex;
// One inner vector for each kept call, in the order of the calls. A broadcast to both cpus keeps
// {0x1, 0x2} as one entry, a send to the codec cpu keeps {0x2}.
std::vector<std::vector<u32>> g_routeAnswers;  // guarded by g_routeMutex

// Takes the lock because the master asks the route on its own thread while the test's thread
// empties the list in TakeRouteAnswers.
void KeepAnswer(const u32 *ids, u32 count)
{
    std::lock_guard<std::mutex> lock(g_routeMutex);
    g_routeAnswers.emplace_back(ids, ids + count);
}

u32 KeptLocalCpu(void)
{
    u32 cpu = AudmCpuRoute()->localCpu();
    KeepAnswer(&cpu, 1);
    return cpu;
}

// The one function of the four that keeps nothing. Through pairs the kept ids one for one with the
// messages that arrived, so an id kept for a call that names no destination would shift the
// pairing and fail its size check.
u32 KeptMasterCpu(void)
{
    return AudmCpuRoute()->masterCpu();
}

u32 KeptCodecCpu(void)
{
    u32 cpu = AudmCpuRoute()->codecCpu();
    KeepAnswer(&cpu, 1);
    return cpu;
}

u32 KeptCpuList(u32 list, u32 *ids, u32 capacity)
{
    // Only the count entries the master reports as written are kept, not the whole capacity. A
    // count of 0 still adds an empty entry, which stands for one answer but gives no cpu when
    // Through joins the entries.
    u32 count = AudmCpuRoute()->cpuList(list, ids, capacity);
    KeepAnswer(ids, count);
    return count;
}

// The first three functions have the same type, so two of them swapped here would still compile;
// the order has to be local, master, codec, then the list.
const AudMsgCpuRoute kKeptRoute = {KeptLocalCpu, KeptMasterCpu, KeptCodecCpu, KeptCpuList};

std::vector<std::vector<u32>> TakeRouteAnswers()
{
    std::lock_guard<std::mutex> lock(g_routeMutex);
    std::vector<std::vector<u32>> answers;
    // The swap hands over and empties the list under one lock, so an answer kept at the same
    // moment lands either in this result or in the next one, never in both and never lost.
    answers.swap(g_routeAnswers);
    return answers;
}

// One message at the test's AUDCTRL, with the cpu it was sent to (known
// for the messages of Slaves::Through, 0 for the others).
struct Arrival {
    u32 cpu;
    Got got;
};

// The slave control task of every cpu (answering MSG_CPU_CONFIG unless
// told not to), each arrival with the cpu it was sent to.
class Slaves {
public:
    explicit Slaves(bool answerConfig = true) : slaves_(answerConfig) {}

    bool WaitForId(u16 msgId, size_t count) { return slaves_.WaitForId(msgId, count); }

    std::vector<Arrival> All() { return Arrivals(slaves_.All()); }

    // Counts copies, not sends: a message broadcast to the two cpus of this configuration counts
    // 2, because both copies reach the one AUDCTRL.
    static size_t Count(const std::vector<Arrival> &all, u16 msgId)
    {
        size_t n = 0;
        for (const Arrival &a : all) {
            n += a.got.msg.msgId == msgId ? 1 : 0;
        }
        return n;
    }

    // Sends msg to the master from sender, then the marker behind it, and
    // returns what reached AUDCTRL in between, each with the cpu the
    // master addressed it to.
    std::vector<Arrival> Through(u32 sender, AudioMsg msg, bool withData = false)
    {
        (void)TakeRouteAnswers();
        // The answers of earlier sends, such as those of the handshake, were thrown away just
        // before this call. What is kept from here on belongs to msg and to the marker behind it,
        // provided nothing else makes the master send meanwhile.
        std::vector<Arrival> between = Arrivals(slaves_.Through(sender, msg, withData));
        std::vector<std::vector<u32>> answers = TakeRouteAnswers();
        // The check is needed because pop_back on an empty vector is undefined. The marker is
        // handled after msg, so its answer is the last one kept.
        if (!answers.empty()) {
            answers.pop_back();  // the marker's
        }
        // Joins the answers into one flat list, since one list answer stands for several messages.
        // For a broadcast {{0x1, 0x2}} becomes {0x1, 0x2} and meets two arrivals; for a codec
        // request {{0x2}} becomes {0x2} and meets one.
        std::vector<u32> cpus;
        for (const std::vector<u32> &answer : answers) {
            cpus.insert(cpus.end(), answer.begin(), answer.end());
        }
        // An expectation and not an assertion, because a function that returns a value cannot use
        // ASSERT_EQ. The test therefore goes on after a mismatch, and the loop below stops at the
        // shorter of the two lists so that neither is read past its end.
        EXPECT_EQ(cpus.size(), between.size()) << "msg " << msg.msgId;
        for (size_t i = 0; i < between.size() && i < cpus.size(); ++i) {
            between[i].cpu = cpus[i];
        }
        return between;
    }

private:
    static std::vector<Arrival> Arrivals(const std::vector<Got> &all)
    {
        std::vector<Arrival> arrivals;
        for (const Got &got : all) {
            // The cpu stays 0 here. Only Through can fill it in, since only there are the kept
            // answers known to belong to these messages.
            arrivals.push_back(Arrival{0, got});
        }
        return arrivals;
    }

    audmtest::Slaves slaves_;
};

// The heads of the engine events the subscriber kept.
std::vector<NAEEvent> Events()
{
    std::vector<NAEEvent> heads;
    for (const audmtest::Event &e : audmtest::Events()) {
        heads.push_back(e.head);
    }
    return heads;
}

// Keeps order and repeats, so one comparison with kEveryCpu checks that both cpus got the message,
// in order and exactly once. An empty result equals kNowhere.
std::vector<u32> CpusOf(const std::vector<Arrival> &arrivals, u16 msgId)
{
    std::vector<u32> cpus;
    for (const Arrival &a : arrivals) {
        if (a.got.msg.msgId == msgId) {
            cpus.push_back(a.cpu);
        }
    }
    return cpus;
}

// Reports both slaves' init ok from AUDCTRL.
void ReportInitOk(u32 cpu, u64 p2 = 1)
{
    // Each call reports the one cpu given in parameter 1, so a full handshake takes two calls.
    // Parameter 2 has to be 1 for the report to count. A failed assertion leaves only this helper,
    // and the calling test continues.
    AudioMsg ok = Plain(MSG_SLAVE_INIT_OK, cpu, p2);
    ASSERT_EQ(0u, AudsSendSimpleMsgToAudmCtrl(&ok));
}

// The master's configuration, tables and message record are shared by the whole process. Running
// each body through InMaster gives it a process of its own, so a test may change the configuration
// without any effect on the next one.
class MasterTest : public audmtest::EngineFileTest {
protected:
    MasterTest() : EngineFileTest(EngineFile()) {}

    // Runs fn in a child with the configuration read, the route that keeps
    // the master's answers, and a recorder.
    void InMaster(const std::function<void(LogRecorder &)> &fn) { InConfigured(fn, &kKeptRoute); }
};

// ---- the start-up handshake ----

TEST_F(MasterTest, HandshakeConfiguresEveryCpuThenStartsTheServiceOnce)
{
    InMaster([](LogRecorder &log) {
        // Subscribed before the master starts, so that the start event cannot be raised before
        // there is anyone to keep it.
        EXPECT_EQ(0, NAESubscribe(RecordEvent, nullptr));
        // Created before the master, here and in the other tests, so that AUDCTRL already exists
        // when the master sends its first message. Without that task the sends fail, as
        // FailedHeartbeatsAreCounted shows.
        Slaves slaves;
        Master master;

        // Ignored: an unknown cpu, a second word other than 1, the same cpu twice.
        ReportInitOk(0x9);
        ReportInitOk(kLocalCpu, 2);
        ReportInitOk(kLocalCpu);
        ReportInitOk(kLocalCpu);
        // The request serves as a barrier. Through returns only after the marker came back, and
        // the marker was queued behind the four reports, so all of them have been handled when the
        // checks below run.
        std::vector<Arrival> early = slaves.Through(AUD_TASK_API, Plain(MSG_DEL_ENCODER));
        EXPECT_EQ(0u, Slaves::Count(early, MSG_CPU_CONFIG));
        // Two of the four reports leave the count at 0: the one from cpu 0x9 and the one whose
        // second word is 2. Each of them logs the line once.
        EXPECT_EQ(2u, log.Matching("startOKCpu<0> != totalCpu<2>").size());
        // The counted cpu while one is still missing, then its repeat.
        EXPECT_EQ(2u, log.Matching("startOKCpu<1> != totalCpu<2>").size());
        EXPECT_EQ(0u, AudmIsReady());

        ReportInitOk(kCodecCpu);
        // The 3A work mode is the last message of the start-up sequence, so once both copies are
        // in, the configuration and terminal type messages before it are in too and All can be
        // examined without further waiting.
        ASSERT_TRUE(slaves.WaitForId(MSG_3A_WORK_MODE, 2));
        std::vector<Arrival> all = slaves.All();

        // MSG_CPU_CONFIG carries each cpu's 24-byte record.
        std::vector<AudmCpuResRecord> records;
        for (const Arrival &a : all) {
            if (a.got.msg.msgId != MSG_CPU_CONFIG) {
                continue;
            }
            ASSERT_TRUE(a.got.hasData);
            ASSERT_EQ(24u, a.got.data.size());
            AudmCpuResRecord r;
            // The data arrives as a plain byte string, so the record is copied out instead of
            // being read through a cast pointer, which might not be aligned for it. The size
            // assertion above comes first so that the copy has its bytes.
            memcpy(&r, a.got.data.data(), sizeof(r));
            records.push_back(r);
        }
        ASSERT_EQ(2u, records.size());
        EXPECT_EQ(kLocalCpu, records[0].cpuId);
        EXPECT_EQ(kCodecCpu, records[1].cpuId);
        // The record shows the state at the moment of sending: the cpu has reported its init, and
        // its answer to this very message cannot have been counted yet, so initOk is 1 and cfgOk
        // is still 0.
        for (const AudmCpuResRecord &r : records) {
            EXPECT_EQ(1u, r.initOk);
            EXPECT_EQ(0u, r.cfgOk);
            EXPECT_EQ(0u, r.isMaster);
        }
        EXPECT_EQ(0u, records[0].codec);
        EXPECT_EQ(1u, records[0].preproc);
        EXPECT_EQ(1u, records[1].codec);
        EXPECT_EQ(0u, records[1].preproc);

        // Then the terminal type and the 3A work mode reach every cpu.
        EXPECT_EQ(2u, Slaves::Count(all, MSG_TERMINAL_TYPE));
        EXPECT_EQ(2u, Slaves::Count(all, MSG_3A_WORK_MODE));
        for (const Arrival &a : all) {
            if (a.got.msg.msgId == MSG_TERMINAL_TYPE) {
                EXPECT_EQ(kTerminalType, a.got.msg.sdwParam1);
                EXPECT_EQ(AUD_TASK_AUDMCTRL, a.got.msg.taskId);
            }
        }
        EXPECT_EQ(1u, AudmIsReady());

        // WaitEvents gives the subscriber time to receive the event; the exact count is checked
        // afterwards, since a wait for one event would also be satisfied by two.
        ASSERT_TRUE(WaitEvents(1));
        std::vector<NAEEvent> events = Events();
        ASSERT_EQ(1u, events.size());
        EXPECT_EQ(AUDM_EVENT_TYPE_MASTER, events[0].type);
        EXPECT_EQ(EVENT_AUD_SER_START, events[0].subType);
        EXPECT_EQ(0u, events[0].value);
        EXPECT_EQ(0, events[0].dataLen);
        EXPECT_EQ(1u, log.Matching("cpuID[0x2] Init Ok!!!").size());
        EXPECT_EQ(1u, log.Matching("HandleSlaveInitOk: Start to Cfg Auds CPU.").size());
        EXPECT_EQ(1u, log.Matching("AudmCtrlHandleTerminalType return: 0").size());

        const AudmSysCfgInfo *cfg = AudmGetSysCfgInfoPtr();
        EXPECT_EQ(kTerminalType, cfg->terminalId);
        EXPECT_EQ(kLocalCpu, AudmGetLocalCpuId());
        EXPECT_EQ(kCodecCpu, AudmGetCodecCpuID());
        ASSERT_EQ(2u, cfg->slaveNum);
        EXPECT_EQ(kLocalCpu, cfg->slaveCpuId[0]);
        EXPECT_EQ(kCodecCpu, cfg->slaveCpuId[1]);
        (void)NAESubscribe(nullptr, nullptr);
    });
}

TEST_F(MasterTest, InitOkAfterEveryCpuReportedIsIgnored)
{
    InMaster([](LogRecorder &log) {
        Slaves slaves;
        Master master;
        ReportInitOk(kLocalCpu);
        ReportInitOk(kCodecCpu);
        ASSERT_TRUE(slaves.WaitForId(MSG_3A_WORK_MODE, 2));
        // Sent through Through so that the emptiness is checked after the master handled the
        // report, not before. An empty result means the repeated report started no second round of
        // configuration messages.
        std::vector<Arrival> late = slaves.Through(AUD_TASK_AUDCTRL, Plain(MSG_SLAVE_INIT_OK, kLocalCpu, 1));
        EXPECT_TRUE(late.empty());
        EXPECT_EQ(1u, log.Matching("StartOKCpuNum<2> = TotalCpuNum<2>").size());
    });
}

// Uses no fixture and no engine file: the configuration is built in memory and handed over with
// AudmSetSysXmlCfg. That call changes state of the whole process, so the checks run in a child.
TEST(MasterRouteTest, CpuListsComeFromTheConfiguration)
{
    AudSysXmlInfo xml = {};
    xml.terminal.localCpu = 0x11;
    xml.terminal.masterCpu = 0x12;
    xml.terminal.codecCpu = 0x13;
    xml.terminal.slaveNum = 6;  // more than the records it can hold
    const u32 ids[AUD_XML_CPU_NUM] = {0x21, 0x22, 0x23, 0x24};
    for (u32 i = 0; i < AUD_XML_CPU_NUM; ++i) {
        xml.cpuInfo[i].id = ids[i];
        // Only the second cpu, 0x22, is without slavectrl, which makes the master list differ from
        // the configuration list in exactly that place.
        xml.cpuInfo[i].slavectrl = i == 1 ? 0 : 1;
    }
    nuvi::testing::ExpectChildPasses([&] {
        ASSERT_EQ(AUD_XML_OK, AudmSetSysXmlCfg(&xml));
        const AudMsgCpuRoute *route = AudmCpuRoute();
        EXPECT_EQ(0x11u, route->localCpu());
        EXPECT_EQ(0x12u, route->masterCpu());
        EXPECT_EQ(0x13u, route->codecCpu());
        u32 got[AUD_MSG_MAX_CPUS] = {0};
        // slaveNum claims 6 cpus, but the list ends after the four records that have ids, although
        // the buffer given is large enough for the message system's maximum.
        ASSERT_EQ(4u, route->cpuList(AUD_CPU_LIST_MASTER, got, AUD_MSG_MAX_CPUS));
        // The cpu without slavectrl keeps its place as a 0 instead of being left out, so the count
        // stays 4 and the later ids do not move up. The configuration list below gives the same
        // place as 0x22.
        EXPECT_EQ((std::vector<u32>{0x21, 0, 0x23, 0x24}), std::vector<u32>(got, got + 4));
        ASSERT_EQ(4u, route->cpuList(AUD_CPU_LIST_CONFIG, got, AUD_MSG_MAX_CPUS));
        EXPECT_EQ((std::vector<u32>{0x21, 0x22, 0x23, 0x24}), std::vector<u32>(got, got + 4));
        // Here the capacity is the limit: 2 of the 4 ids are written and the count returned is 2,
        // so a caller learns how many were stored and not how many exist.
        ASSERT_EQ(2u, route->cpuList(AUD_CPU_LIST_RESOURCE, got, 2));
        EXPECT_EQ((std::vector<u32>{0x21, 0x22}), std::vector<u32>(got, got + 2));

        // The resource list follows the table while it exists.
        xml.terminal.slaveNum = 3;
        // The configuration has to be set before AudmInitCpuRes, which builds the table from it:
        // slaveNum 3 gives cpuNum 3.
        ASSERT_EQ(AUD_XML_OK, AudmSetSysXmlCfg(&xml));
        ASSERT_EQ(0u, AudmInitCpuRes());
        EXPECT_EQ(3u, AudmGetCpuResTable()->cpuNum);
        xml.terminal.slaveNum = 1;
        ASSERT_EQ(AUD_XML_OK, AudmSetSysXmlCfg(&xml));
        // The configuration now says 1 cpu, yet the list still has the 3 of the table built
        // before. After AudmDelCpuRes the same call falls back to the configuration and returns 1.
        ASSERT_EQ(3u, route->cpuList(AUD_CPU_LIST_RESOURCE, got, AUD_MSG_MAX_CPUS));
        EXPECT_EQ((std::vector<u32>{0x21, 0x22, 0x23}), std::vector<u32>(got, got + 3));
        AudmDelCpuRes();
        EXPECT_EQ(nullptr, AudmGetCpuResTable()->cpu);
        ASSERT_EQ(1u, route->cpuList(AUD_CPU_LIST_RESOURCE, got, AUD_MSG_MAX_CPUS));
        EXPECT_EQ(0x21u, got[0]);
    });
}

// ---- routing ----

struct RouteCase {
    const char *name;
    u16 msgId;
    // Empty when the request must not be forwarded at all. Otherwise the order is checked too,
    // local cpu first.
    std::vector<u32> cpus;  // where AUDCTRL gets it
    std::string data;       // sent as a data message when not empty
};

TEST_F(MasterTest, RequestsGoToEveryCpuTheCodecCpuTheLocalCpuOrNowhere)
{
    const std::string record(128, 'r');
    const std::vector<RouteCase> cases = {
        {"system: terminal sleep", MSG_TERMINAL_SLEEP, kEveryCpu, ""},
        {"system: output devices", MSG_SYS_SET_OUTPUT_DEVICES, kEveryCpu, ""},
        {"device in the broadcast list", MSG_OUTPUT_SWITCH, kEveryCpu, ""},
        {"device outside the list", MSG_OUTPUT_GAIN, kCodecOnly, ""},
        {"local mic mute", MSG_LOCAL_MIC_MUTE, kEveryCpu, ""},
        {"device data in the list", MSG_SET_AUX_RESULT, kEveryCpu, "aux result"},
        {"set output devices", MSG_SET_OUTPUT_DEVICES, kNowhere, "devices"},
        {"set input devices", MSG_SET_INPUT_DEVICES, kNowhere, "devices"},
        {"mic array mode", MSG_MIC_ARRAY_MODE, kLocalOnly, ""},
        {"main output info", MSG_SYNC_MAIN_OUTPUT_INFO, kNowhere, ""},
        {"sco pause", MSG_SCO_PAUSE, kNowhere, ""},
        {"conference", MSG_DEL_ENCODER, kCodecOnly, ""},
        {"conference data", MSG_ADD_ENCODER, kCodecOnly, record},
        {"conference channel", MSG_CREATE_SEND_CHANNEL, kNowhere, ""},
        {"effect", MSG_3A_WORK_MODE, kEveryCpu, ""},
        {"dovi wire status", MSG_DOVI_WIRE_STATUS, kEveryCpu, ""},
        {"capture pre-processing", MSG_AI_SET_INPUT_DEV, kEveryCpu, ""},
        {"sound localisation", MSG_SDLOCN_BEGIN, kLocalOnly, ""},
        {"sound localisation data", MSG_SET_MIC_CHECK, kLocalOnly, "mic check"},
        {"volume scale", MSG_SET_MIC_VOLUME_SCALE, kEveryCpu, ""},
        {"wave-out mute", MSG_SET_WAVEOUT_MUTE, kEveryCpu, ""},
        {"other volume", MSG_SET_MIC_MUTE, kCodecOnly, ""},
        {"outside every range", 1200, kNowhere, ""},
        {"between ranges", 2700, kNowhere, ""},
    };
    InMaster([&](LogRecorder &log) {
        Slaves slaves;
        Master master;
        for (const RouteCase &c : cases) {
            const bool withData = !c.data.empty();
            // Both forms carry 7 as the sub message id, so that field is checked in every row. The
            // plain form also gets 5 and 6 as parameters, three different values, so that mixed-up
            // fields would show.
            AudioMsg msg = withData ? WithData(c.msgId, c.data, 7) : Plain(c.msgId, 5, 6, 7);
            std::vector<Arrival> got = slaves.Through(AUD_TASK_API, msg, withData);
            std::vector<u32> cpus;
            for (const Arrival &a : got) {
                cpus.push_back(a.cpu);
                EXPECT_EQ(c.msgId, a.got.msg.msgId) << c.name;
                EXPECT_EQ(AUD_TASK_AUDMCTRL, a.got.msg.taskId) << c.name;
                EXPECT_EQ(7u, a.got.msg.uwSubMsgID) << c.name;
                // For a data message the content is compared and the two parameters are left
                // alone, because there they describe where the data lies and may differ in the
                // copy that arrives.
                if (withData) {
                    EXPECT_TRUE(a.got.hasData) << c.name;
                    EXPECT_EQ(c.data, a.got.data) << c.name;
                } else {
                    EXPECT_EQ(5u, a.got.msg.sdwParam1) << c.name;
                    EXPECT_EQ(6u, a.got.msg.sdwParam2) << c.name;
                }
            }
            // For rows that go nowhere the loop above ran zero times, so this comparison of two
            // empty lists is the whole check.
            EXPECT_EQ(c.cpus, cpus) << c.name;
        }
        EXPECT_EQ(1u, log.Matching("Unsupport Msg,  ID[1200]").size());
        EXPECT_EQ(1u, log.Matching("Msg[1200] Send Failed,  ret = 1").size());
        EXPECT_EQ(1u, log.Matching("Msg[1802] Send Failed,  ret = 1").size());
    });
}

// A data message whose parameters only name an address is not forwarded.
TEST_F(MasterTest, DataMessageWithoutItsDataIsNotForwarded)
{
    InMaster([](LogRecorder &log) {
        Slaves slaves;
        Master master;
        // Must outlive the three Through calls below, since the messages carry only its address
        // and own no copy.
        std::string data = "aux result";
        AudioMsg fake = WithData(MSG_SET_AUX_RESULT, data);  // the address travels as a plain parameter
        EXPECT_TRUE(slaves.Through(AUD_TASK_API, fake, false).empty());
        AudioMsg local = WithData(MSG_SET_MIC_CHECK, data);
        EXPECT_TRUE(slaves.Through(AUD_TASK_API, local, false).empty());
        AudioMsg codec = WithData(MSG_ADD_ENCODER, data);
        EXPECT_TRUE(slaves.Through(AUD_TASK_API, codec, false).empty());
        // One refusal for each kind of route: MSG_SET_AUX_RESULT would go to every cpu,
        // MSG_SET_MIC_CHECK to the local cpu and MSG_ADD_ENCODER to the codec cpu. Each path has
        // to notice the absent data by itself.
        EXPECT_EQ(3u, log.Matching("has no data of its own, not sent").size());
    });
}

struct SenderCase {
    const char *name;
    u32 sender;
    // True when the master treats the sender's message by its id, as a request to forward.
    // MSG_OUTPUT_GAIN then reaches the codec cpu; from the other senders the same message must go
    // nowhere.
    bool routed;
};

TEST_F(MasterTest, SendersAreDispatchedByTask)
{
    const std::vector<SenderCase> cases = {
        {"client_task", AUD_TASK_CLIENT, true}, {"AUDMCTRL", AUD_TASK_AUDMCTRL, true}, {"CFG", AUD_TASK_CFG, true},
        {"API", AUD_TASK_API, true},           {"AUDSWH", AUD_TASK_AUDSWH, false},     {"MCMSG", AUD_TASK_MCMSG, false},
        {"RTP", AUD_TASK_RTP, false},          {"AUDAI", AUD_TASK_AUDAI, false},       {"AUDCTRL", AUD_TASK_AUDCTRL, false},
    };
    InMaster([&](LogRecorder &log) {
        Slaves slaves;
        Master master;
        for (const SenderCase &c : cases) {
            // Cleared for each sender so that the counts below belong to this case alone and not
            // to the ones before it.
            log.Clear();
            std::vector<Arrival> got = slaves.Through(c.sender, Plain(MSG_OUTPUT_GAIN, 1));
            EXPECT_EQ(c.routed ? kCodecOnly : kNowhere, CpusOf(got, MSG_OUTPUT_GAIN)) << c.name;
            // Among the senders that are not routed, only AUDSWH gets this line in the log. For
            // MCMSG and RTP the number 1203 must not show up in the log at all: their message is
            // dropped without a word.
            const size_t unsupported = log.Matching("UnSupport Msg, MsgID[1203], SendTaskId[12]").size();
            EXPECT_EQ(c.sender == AUD_TASK_AUDSWH ? 1u : 0u, unsupported) << c.name;
            if (c.sender == AUD_TASK_MCMSG || c.sender == AUD_TASK_RTP) {
                EXPECT_TRUE(log.Matching("1203").empty()) << c.name;
            }
        }
        log.Clear();
        (void)slaves.Through(AUD_TASK_AUDTIMER, Plain(MSG_SLAVE_LOG));
        // From the timer only the heartbeat id is accepted. Any other id, here MSG_SLAVE_LOG with
        // the number 5, is logged and goes no further, while the tick that follows leads to a
        // heartbeat for both cpus.
        EXPECT_EQ(1u, log.Matching("AudmCtrl Rcv invalid timer msg[5].").size());
        std::vector<Arrival> beats = slaves.Through(AUD_TASK_AUDTIMER, Plain(AUDM_MSG_HEART_BEAT_TIMER));
        EXPECT_EQ(kEveryCpu, CpusOf(beats, MSG_HEART_BEAT_TO_SLAVE));
        // A slave report outside the handshake rows: handled by its row, not forwarded.
        EXPECT_TRUE(slaves.Through(AUD_TASK_AUDCTRL, Plain(MSG_IS_HOWL, 1)).empty());
        EXPECT_TRUE(log.Matching("not built").empty());
    });
}

// ---- compound gain ----

struct GainCase {
    // Signed because -1 is one of the cases: it travels as an unsigned parameter and has to come
    // out as -1 again in the master's log.
    i64 scale;
    bool sent;
    u64 p1;
    i64 p2;
};

TEST_F(MasterTest, CompoundGainRewritesTheScaleOrRefusesIt)
{
    // Scale 0 becomes the pair 1 and -32. Scales 1 to 3 become 0 and a gain in steps of 3: -12,
    // -9, -6. Values on either side of 0 to 3, here -1 and 4, are refused and nothing is sent.
    const std::vector<GainCase> cases = {
        {0, true, 1, -32}, {1, true, 0, -12}, {2, true, 0, -9}, {3, true, 0, -6}, {4, false, 0, 0}, {-1, false, 0, 0},
    };
    InMaster([&](LogRecorder &log) {
        Slaves slaves;
        Master master;
        for (const GainCase &c : cases) {
            // The 99 in parameter 2 is no expected result of any row, so a copy that was forwarded
            // without the rewrite would fail the check of p2.
            std::vector<Arrival> got =
                slaves.Through(AUD_TASK_API, Plain(MSG_COMPOUND_GAIN, static_cast<u64>(c.scale), 99));
            if (!c.sent) {
                EXPECT_TRUE(got.empty()) << c.scale;
                continue;
            }
            EXPECT_EQ(kEveryCpu, CpusOf(got, MSG_COMPOUND_GAIN)) << c.scale;
            for (const Arrival &a : got) {
                EXPECT_EQ(c.p1, a.got.msg.sdwParam1) << c.scale;
                // The parameter is unsigned in the message, so -32 arrives as a very large number;
                // the cast turns it back before the comparison.
                EXPECT_EQ(c.p2, static_cast<i64>(a.got.msg.sdwParam2)) << c.scale;
            }
        }
        EXPECT_EQ(1u, log.Matching("param invalid scaleVal[4]").size());
        EXPECT_EQ(1u, log.Matching("param invalid scaleVal[-1]").size());
        // Two failures for the two refused scales, 4 and -1; the four accepted ones must not log
        // any.
        EXPECT_EQ(2u, log.Matching("Msg[1212] Send Failed,  ret = 1").size());
    });
}

// ---- synchronous requests ----

TEST_F(MasterTest, WaveOutMuteSetThenGet)
{
    InMaster([](LogRecorder &log) {
        Slaves slaves;
        Master master;
        std::string answer;
        ASSERT_TRUE(Ask(Plain(MSG_GET_WAVEOUT_MUTE), &answer));
        ASSERT_EQ(4u, answer.size());
        EXPECT_EQ(0u, WordAt(answer, 0));
        // 1 comes before 0 on purpose: the state is 0 at the start, so setting 0 first would prove
        // nothing, while 0 after 1 shows that the mute is also taken back. Through waits until the
        // set request was handled, so the question after it sees the new value.
        for (u32 mute : {1u, 0u}) {
            (void)slaves.Through(AUD_TASK_API, Plain(MSG_SET_WAVEOUT_MUTE, mute));
            ASSERT_TRUE(Ask(Plain(MSG_GET_WAVEOUT_MUTE), &answer));
            ASSERT_EQ(4u, answer.size());
            EXPECT_EQ(mute, WordAt(answer, 0));
        }
        EXPECT_EQ(1u, log.Matching("audm set g_audioDevInfo.waveOutMute [1]").size());
    });
}

TEST_F(MasterTest, EverySynchronousRequestGetsOneAnswerAtOnce)
{
    InMaster([](LogRecorder &log) {
        Slaves slaves;
        Master master;
        // Filled beforehand so that an empty string after the first Ask can only come from the
        // answer itself.
        std::string answer = "x";
        // An id without a row and a stream request that is neither open nor
        // close answer empty.
        for (u16 id : {static_cast<u16>(MSG_OUTPUT_GAIN), static_cast<u16>(MSG_NAE_STREAM)}) {
            ASSERT_TRUE(Ask(Plain(id), &answer)) << id;
            EXPECT_TRUE(answer.empty()) << id;
        }
        EXPECT_EQ(1u, log.Matching("AudmCtrl Rcv invalid synmsg[1203].").size());

        // The device answers: a status of a port that does not exist, the
        // number of input devices (none in this configuration).
        for (u16 id : {static_cast<u16>(MSG_GET_INPUT_DEV_STATUS), static_cast<u16>(MSG_GET_OUTPUT_DEV_STATUS)}) {
            ASSERT_TRUE(Ask(Plain(id, 7), &answer)) << id;
            // Built with an explicit length because a literal of zero characters would end at the
            // first one. The port does not exist, yet the answer has its full 12 bytes, so a
            // caller can read it without looking at the length first.
            EXPECT_EQ(std::string(12, '\0'), answer) << id;
        }
        ASSERT_TRUE(Ask(Plain(MSG_SYS_GET_DEVICE_CAPS, 0), &answer));
        ASSERT_EQ(4u, answer.size());
        EXPECT_EQ(0u, WordAt(answer, 0));

        // The inspection answers one word, also for an unknown item.
        ASSERT_TRUE(Ask(Plain(MSG_GET_DEV_STATUS), &answer));
        ASSERT_EQ(4u, answer.size());
        EXPECT_EQ(0xFFFFFFFFu, WordAt(answer, 0));

        ASSERT_TRUE(Ask(Plain(MSG_DIAG_GET_STATUS_INFO), &answer));
        ASSERT_EQ(8u, answer.size());
        EXPECT_EQ(0u, WordAt(answer, 0));
        EXPECT_EQ(0u, WordAt(answer, 1));

        ASSERT_TRUE(Ask(Plain(MSG_SYS_GET_VOLUME_RANGE), &answer));
        EXPECT_EQ(sizeof(AudVolumeRangeRsp), answer.size());
        ASSERT_TRUE(Ask(Plain(MSG_GET_CODEC_CAPABILITY), &answer));
        EXPECT_EQ(sizeof(AudCodecCapRsp), answer.size());

        // Stream connect goes to the local cpu; the answer is the send's result.
        ASSERT_TRUE(Ask(Plain(MSG_DEV_STREAM_CONNECT, 4), &answer));
        ASSERT_EQ(4u, answer.size());
        EXPECT_EQ(0u, WordAt(answer, 0));
        // The answer reports only that the send went through, so the arrival at AUDCTRL has to be
        // waited for. The count afterwards excludes a second copy, which the wait alone would let
        // pass.
        ASSERT_TRUE(slaves.WaitForId(MSG_DEV_STREAM_CONNECT, 1));
        EXPECT_EQ(1u, Slaves::Count(slaves.All(), MSG_DEV_STREAM_CONNECT));
    });
}

// ---- prompt-tone files ----

std::string FlashRequest(u32 toneType, const std::string &path)
{
    // Zeroed first, so a path shorter than the field ends with a zero byte. A path of exactly the
    // field's length fills it and leaves no terminator, and the test of the unterminated path
    // relies on that.
    AudmFlashFileInfo info = {};
    info.toneType = toneType;
    memcpy(info.path, path.data(), std::min(path.size(), sizeof(info.path)));
    // Returns the raw bytes of the struct, zero bytes included. The length is always sizeof(info),
    // which the master compares, so a request cut by one byte is refused.
    return std::string(reinterpret_cast<const char *>(&info), sizeof(info));
}

TEST_F(MasterTest, PromptToneFileGoesToTheCodecCpuWithItsHead)
{
    const std::string raw = root() + "/audio/raw";
    std::filesystem::create_directories(raw);
    const std::string tone = raw + "/tone.wav";
    const std::string body = "RIFF....WAVEfmt small prompt tone bytes";
    // The files are written before InMaster forks, so the child finds them already there.
    nuvi::testing::WriteFile(tone, body);
    const std::string empty = raw + "/empty.wav";
    nuvi::testing::WriteFile(empty, "");
    const std::string missing = raw + "/missing.wav";
    InMaster([&](LogRecorder &log) {
        Slaves slaves;
        Master master;
        std::string request = FlashRequest(6, tone);
        std::vector<Arrival> got = slaves.Through(AUD_TASK_API, WithData(MSG_FLASH_DATA, request), true);
        // An assertion, because got[0] is read right after it; with no arrival the index would be
        // out of range.
        ASSERT_EQ(kCodecOnly, CpusOf(got, MSG_FLASH_DATA));
        const std::string &data = got[0].got.data;
        // The message is one block: the head, directly followed by the bytes of the file.
        // head.size gives the length of the file alone, without the head.
        ASSERT_EQ(sizeof(AudmFlashDataHead) + body.size(), data.size());
        AudmFlashDataHead head;
        memcpy(&head, data.data(), sizeof(head));
        EXPECT_EQ(0u, head.reserved);
        EXPECT_EQ(6u, head.toneType);
        EXPECT_EQ(body.size(), head.size);
        // Compares the whole name field, not only up to its first zero byte. The name stays empty
        // and nameLen 0 although the request gave a path.
        EXPECT_EQ(std::string(AUDM_FLASH_NAME_LEN, '\0'), std::string(head.name, sizeof(head.name)));
        EXPECT_EQ(0u, head.nameLen);
        EXPECT_EQ(body, data.substr(sizeof(head)));

        // Both paths lead to a failed load, but only the absent file fails at opening. That is why
        // the open line is expected once and the load line twice.
        for (const std::string &path : {missing, empty}) {
            request = FlashRequest(6, path);
            EXPECT_TRUE(slaves.Through(AUD_TASK_API, WithData(MSG_FLASH_DATA, request), true).empty()) << path;
        }
        EXPECT_EQ(1u, log.Matching("Open file(name:***) fail").size());
        EXPECT_EQ(2u, log.Matching("Audm LoadFlash Failed ! ret[0xffffffff]").size());
        // The log shows *** in place of the path, so the file name must not turn up in any line.
        EXPECT_TRUE(log.Matching("missing.wav").empty());

        // A request of the wrong length or with an unterminated path.
        std::string shortRequest = request.substr(0, request.size() - 1);
        EXPECT_TRUE(slaves.Through(AUD_TASK_API, WithData(MSG_FLASH_DATA, shortRequest), true).empty());
        EXPECT_EQ(1u, log.Matching("fileInfoPtr is NULL").size());
        std::string unterminated = FlashRequest(6, std::string(AUDM_FLASH_PATH_LEN, 'a'));
        EXPECT_TRUE(slaves.Through(AUD_TASK_API, WithData(MSG_FLASH_DATA, unterminated), true).empty());
        EXPECT_EQ(1u, log.Matching("file path not terminated").size());
    });
}

// Only files directly in the configuration root's prompt-tone folder are
// read; any other path is refused without its name in the log.
TEST_F(MasterTest, PromptToneFilesOutsideTheirFolderAreRefused)
{
    const std::string raw = root() + "/audio/raw";
    std::filesystem::create_directories(raw + "/sub");
    // The files outside the folder really exist and have content, so a refusal can only come from
    // where they lie and not from a failed open.
    const std::string secret = root() + "/secret.wav";
    nuvi::testing::WriteFile(secret, "RIFF secret bytes");
    nuvi::testing::WriteFile(raw + "/sub/deeper.wav", "RIFF deeper bytes");
    // The link lies directly in the allowed folder, so its path passes the folder check; it is the
    // opening that fails. That is why its row below expects a different log line from the others.
    ASSERT_EQ(0, symlink(secret.c_str(), (raw + "/link.wav").c_str()));
    struct Case {
        std::string path;
        const char *logged;
    };
    // The rows cover an absolute path elsewhere, a way out through "..", a file one folder too
    // deep, the folder without a file name, ".." in the place of the name, and a relative path.
    const Case cases[] = {
        {secret, "file path refused"},
        {raw + "/../../secret.wav", "file path refused"},
        {raw + "/sub/deeper.wav", "file path refused"},
        {raw + "/", "file path refused"},
        {raw + "/..", "file path refused"},
        {"secret.wav", "file path refused"},
        {raw + "/link.wav", "Open file(name:***) fail"},
    };
    InMaster([&](LogRecorder &log) {
        Slaves slaves;
        Master master;
        for (const Case &c : cases) {
            // Several rows expect the same text and the log is not cleared between them, so the
            // check is that the count grew by exactly one.
            const size_t before = log.Matching(c.logged).size();
            EXPECT_TRUE(slaves.Through(AUD_TASK_API, WithData(MSG_FLASH_DATA, FlashRequest(6, c.path)), true).empty())
                << c.path;
            EXPECT_EQ(before + 1, log.Matching(c.logged).size()) << c.path;
        }
        EXPECT_TRUE(log.Matching("secret").empty());
        EXPECT_TRUE(log.Matching("deeper").empty());
    });
}

TEST_F(MasterTest, FileSizeAndPermanentPath)
{
    const std::string tone = root() + "/tone.wav";
    nuvi::testing::WriteFile(tone, "12345");
    InMaster([&](LogRecorder &) {
        EXPECT_EQ(5u, AudmGetFileSize(tone.c_str(), static_cast<u32>(tone.size())));
        // The length given has to match the string. One less than the real length gives 0 even
        // though the file exists, the same 0 as for an empty, null or unknown path.
        EXPECT_EQ(0u, AudmGetFileSize(tone.c_str(), static_cast<u32>(tone.size() - 1)));
        EXPECT_EQ(0u, AudmGetFileSize("", 0));
        EXPECT_EQ(0u, AudmGetFileSize(nullptr, 0));
        // "/none" has 5 characters, so the length passed is right and the 0 comes from the absent
        // file, not from a wrong length.
        EXPECT_EQ(0u, AudmGetFileSize((root() + "/none").c_str(), static_cast<u32>(root().size() + 5)));

        const std::string request = FlashRequest(1, "/some/folder/ring.wav");
        char path[512];
        char name[16];
        ASSERT_EQ(0u, AudmGetFlashPermPath(request.data(), path, sizeof(path), name, sizeof(name)));
        ASSERT_NE(nullptr, AudmGetNonModelConfigRootPath());
        // Only the last part of the requested path is used: "/some/folder/ring.wav" becomes
        // ring.wav under audio/raw. The root path must already end with a slash, since none is
        // added here.
        EXPECT_EQ(std::string(AudmGetNonModelConfigRootPath()) + "audio/raw/ring.wav", path);
        EXPECT_STREQ("ring.wav", name);
        // "ring.wav" has 8 characters and needs 9 bytes with its terminator, so a buffer of 8 is
        // too small by one byte and the call fails instead of cutting the name.
        char tiny[8];
        EXPECT_EQ(0xFFFFFFFFu, AudmGetFlashPermPath(request.data(), path, sizeof(path), tiny, sizeof(tiny)));
        // A path without any slash is refused too, although its name would fit.
        const std::string bare = FlashRequest(1, "ring.wav");
        EXPECT_EQ(0xFFFFFFFFu, AudmGetFlashPermPath(bare.data(), path, sizeof(path), name, sizeof(name)));
    });
}

// ---- codec libraries ----

// Sets the codec entries (file name, or empty for disabled) and libPath.
void SetCodecs(const std::vector<std::string> &files, const std::string &libPath)
{
    // Starts from the configuration now in force and changes only the codec entries and libPath;
    // everything else read from the engine file stays as it is.
    AudSysXmlInfo xml;
    ASSERT_EQ(AUD_XML_OK, AudmGetSysXmlCfg(&xml));
    // The position in files decides the codec: 0 is g711, 4 is opus, 6 is g719. All entries are
    // written, also those beyond the end of files, so none stays enabled from the engine file.
    for (u32 i = 0; i < AUD_XML_CODEC_NUM; ++i) {
        memset(xml.codec[i].libName, 0, sizeof(xml.codec[i].libName));
        xml.codec[i].enable = i < files.size() && !files[i].empty() ? 1 : 0;
        if (i < files.size()) {
            // At most one byte less than the field is copied, and the field was zeroed before, so
            // the name always ends with a zero byte. The same holds for libPath below.
            memcpy(xml.codec[i].libName, files[i].data(), std::min(files[i].size(), sizeof(xml.codec[i].libName) - 1));
        }
    }
    memset(xml.libPath, 0, sizeof(xml.libPath));
    memcpy(xml.libPath, libPath.data(), std::min(libPath.size(), sizeof(xml.libPath) - 1));
    ASSERT_EQ(AUD_XML_OK, AudmSetSysXmlCfg(&xml));
}

TEST_F(MasterTest, CodecLibrariesRegisterFromTheConfiguredFolder)
{
    InMaster([](LogRecorder &log) {
        // g711 is missing, opus registers, g719 hands out no table.
        SetCodecs({"libnuvi_audio_g711.so", "", "", "", "libnuvi_audio_opus.so", "", "libnuvi_audio_g719.so"},
                  AUDM_TEST_CODEC_DIR);
        AudmLoadDynLibCodec();
        void *table = nullptr;
        // The lookup uses the name in capitals and writes the table's address into table. For a
        // name that was not registered the pointer stays null, which is why it is reset before
        // G719 is looked up.
        DynLibraryGetAddrByName(&table, "OPUS");
        ASSERT_NE(nullptr, table);
        EXPECT_STREQ("opus", static_cast<const char *>(table));
        table = nullptr;
        DynLibraryGetAddrByName(&table, "G719");
        EXPECT_EQ(nullptr, table);
        // Three entries were enabled and one remains registered. A library that loads but hands
        // out no table must not stay in the manager's count.
        EXPECT_EQ(1, GetDynLibMgrTableHandle()->count);
        EXPECT_EQ(1u, log.Matching("Audm Load Dyn lib Path:*** .").size());
        EXPECT_EQ(1u, log.Matching("Audm Load g711 Failed[0x2].").size());
        EXPECT_EQ(1u, log.Matching("Audm Load g719 Failed[0x1].").size());
        EXPECT_EQ(1u, log.Matching("Audm Load g719 OK[0x1].").size());
        EXPECT_TRUE(log.Matching("opus Failed").empty());
        DynLibraryMgrDelete();
    });
}

TEST_F(MasterTest, CodecFolderIsAbsolute)
{
    InMaster([](LogRecorder &log) {
        // Without libPath the folder of the code itself: there is no codec there.
        SetCodecs({"libnuvi_audio_opus.so"}, "");
        AudmLoadDynLibCodec();
        // The log names g711 although the file is the one of opus: the name comes from the
        // position of the entry, which is 0, and not from the file name. Code 0x2 is the same as
        // for the absent library in the test above.
        EXPECT_EQ(1u, log.Matching("Audm Load g711 Failed[0x2].").size());
        // A relative folder is never tried through the working directory.
        log.Clear();
        SetCodecs({"libnuvi_audio_opus.so"}, "test_modules");
        AudmLoadDynLibCodec();
        // A different code from the 0x2 of a folder that lacks the file, which shows that the
        // relative folder was turned down for itself.
        EXPECT_EQ(1u, log.Matching("Audm Load g711 Failed[0xffffffff].").size());
        EXPECT_EQ(0, GetDynLibMgrTableHandle()->count);
    });
}

// ---- the sound-localisation switch at start ----

TEST_F(MasterTest, LocalisationSwitchGoesToEveryCpuAtStartWhenTheLocalCpuRunsIt)
{
    for (u32 sdlocn : {1u, 0u}) {
        InMaster([&](LogRecorder &) {
            AudSysXmlInfo xml;
            ASSERT_EQ(AUD_XML_OK, AudmGetSysXmlCfg(&xml));
            // Entry 0 is the local cpu. sdlocn.enable is 1 in both rounds, so only this flag of
            // the cpu decides whether the switch is sent.
            xml.cpuInfo[0].sdlocn = sdlocn;
            xml.sdlocn.enable = 1;
            // Has to be done before Master is created, because the master reads the setting while
            // it starts.
            ASSERT_EQ(AUD_XML_OK, AudmSetSysXmlCfg(&xml));
            Slaves slaves;
            Master master;
            // With the flag at 1 there are messages to wait for. With 0 nothing would ever arrive,
            // so the other branch sends a request and waits for its marker instead; by then the
            // start is over and a count of 0 means the switch was really not sent.
            if (sdlocn != 0) {
                ASSERT_TRUE(slaves.WaitForId(MSG_ENABLE_SDLOCN, 2));
            } else {
                (void)slaves.Through(AUD_TASK_API, Plain(MSG_DEL_ENCODER));
            }
            std::vector<Arrival> all = slaves.All();
            EXPECT_EQ(sdlocn != 0 ? 2u : 0u, Slaves::Count(all, MSG_ENABLE_SDLOCN)) << sdlocn;
            for (const Arrival &a : all) {
                if (a.got.msg.msgId == MSG_ENABLE_SDLOCN) {
                    EXPECT_EQ(1u, a.got.msg.sdwParam1);
                }
            }
        });
    }
}

// ---- quitting ----

TEST_F(MasterTest, QuitIsBroadcastAndEndsTheLoop)
{
    InMaster([](LogRecorder &) {
        Slaves slaves;
        Master master;
        ReportInitOk(kLocalCpu);
        ReportInitOk(kCodecCpu);
        ASSERT_TRUE(slaves.WaitForId(MSG_3A_WORK_MODE, 2));
        ASSERT_EQ(1u, AudmIsReady());
        AudioMsg quit = Plain(MSG_QUIT);
        ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_API, AUD_TASK_AUDMCTRL, &quit, 0));
        // The loop has to be over before the rest is checked: the ready flag is expected to be 0
        // again, and AudmCtrlTaskEnd further down releases what the tasks still share.
        ASSERT_TRUE(master.Ended());
        ASSERT_TRUE(slaves.WaitForId(MSG_QUIT, 2));
        EXPECT_EQ(2u, Slaves::Count(slaves.All(), MSG_QUIT));
        EXPECT_EQ(0u, AudmIsReady());
        // what the workers share goes at the engine's end, after every task
        EXPECT_NE(nullptr, AudmGetCpuResTable()->cpu);
        AudmCtrlTaskEnd();
        EXPECT_EQ(nullptr, AudmGetCpuResTable()->cpu);
        // Nothing takes AUDMCTRL's messages any more.
        AudioMsg late = Plain(MSG_OUTPUT_GAIN);
        // Any result but 0 will do: with the master gone the send itself must report the failure
        // to the sender.
        EXPECT_NE(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_API, AUD_TASK_AUDMCTRL, &late, 0));
    });
}

// ---- the master's posts to its own queue ----

TEST_F(MasterTest, TerminalTypeIsPostedUnlessAboveTheRange)
{
    InMaster([](LogRecorder &log) {
        // The test itself is AUDMCTRL here and no master runs. Messages posted to that task
        // therefore stay in the queue until Drain takes them and can be examined one by one.
        EngineTask self("AUDMCTRL");
        // 25 is the first value above the range and 24 the last one within it. The refused call
        // returns 1 and must post nothing, so the two messages drained below both come from the
        // second call.
        EXPECT_EQ(1u, AudmCtrlHandleTerminalType(25));
        EXPECT_EQ(1u, log.Matching("terminalType[25] is out of range.").size());
        EXPECT_EQ(0u, AudmCtrlHandleTerminalType(24));
        std::vector<Got> got = self.Drain();
        ASSERT_EQ(2u, got.size());
        EXPECT_EQ(MSG_TERMINAL_TYPE, got[0].msg.msgId);
        EXPECT_EQ(24u, got[0].msg.sdwParam1);
        EXPECT_EQ(MSG_3A_WORK_MODE, got[1].msg.msgId);
        EXPECT_EQ(AUD_TASK_AUDMCTRL, got[1].msg.taskId);
    });
}

struct DoviCase {
    u32 which;
    u8 connected;
    u64 status;  // parameter 1 of MSG_DOVI_WIRE_STATUS
};

TEST_F(MasterTest, WiredDoviStatusIsEitherConnectByte)
{
    // The order of the rows matters, because the state of each side is kept between the calls.
    // Input on gives 1, output on leaves 1, input off still gives 1 because the output is
    // connected, and only output off gives 0.
    const std::vector<DoviCase> cases = {
        {AUDM_DOVI_INPUT, 1, 1}, {AUDM_DOVI_OUTPUT, 1, 1}, {AUDM_DOVI_INPUT, 0, 1}, {AUDM_DOVI_OUTPUT, 0, 0},
    };
    InMaster([&](LogRecorder &) {
        EngineTask self("AUDMCTRL");
        for (const DoviCase &c : cases) {
            EXPECT_EQ(0u, AudmCtrlSendWireDoviStatus(c.which, c.connected));
        }
        std::vector<Got> got = self.Drain();
        ASSERT_EQ(cases.size(), got.size());
        for (size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(MSG_DOVI_WIRE_STATUS, got[i].msg.msgId) << i;
            EXPECT_EQ(cases[i].status, got[i].msg.sdwParam1) << i;
        }
    });
}

// ==== the heartbeat, the message record and the inspection request ====
// Ticks are posted to AUDMCTRL as its timer posts them (sender AUDTIMER);
// no period is waited out.

constexpr u32 kUnknownCpu = 0x9;

// The heartbeat record as any thread may read it.
struct SyncCopy {
    AudmSlaveSyncInfo info;
    std::vector<AudmCepCpuInfo> cpus;
};

SyncCopy CopySync()
{
    SyncCopy copy;
    // Made as large as the list can get before the call, then cut to the number of records really
    // copied, so cpus.size() tells how many cpus the master watches. After the heartbeat was
    // stopped it is empty.
    copy.cpus.resize(AUD_MSG_MAX_CPUS);
    u32 n = AudmCopySlaveSyncInfo(&copy.info, copy.cpus.data(), static_cast<u32>(copy.cpus.size()));
    copy.cpus.resize(n);
    return copy;
}

// A slave's answer to the heartbeat, as AUDCTRL sends it.
void Answer(u32 cpu)
{
    // Comes from the AUDCTRL side with the answering cpu in parameter 1. The call only queues the
    // message; a test that needs its effect has to send something behind it and wait.
    AudioMsg beat = Plain(MSG_HEART_BEAT_TO_MASTER, cpu);
    ASSERT_EQ(0u, AudsSendSimpleMsgToAudmCtrl(&beat));
}

// Waits until the master runs its loop: its initialisation is done.
void WaitRunning(Slaves &slaves)
{
    (void)slaves.Through(AUD_TASK_API, Plain(MSG_DEL_ENCODER));
}

// One tick as the timer posts it; what reached the slaves.
std::vector<Arrival> Tick(Slaves &slaves)
{
    return slaves.Through(AUD_TASK_AUDTIMER, Plain(AUDM_MSG_HEART_BEAT_TIMER));
}

// ---- the heartbeat ----

TEST_F(MasterTest, HeartbeatTickReachesTheSlaveOfEveryCpu)
{
    InMaster([](LogRecorder &log) {
        Slaves slaves;
        Master master;
        // The heartbeat record is set up on the master's thread during its start, so copying it
        // earlier could show a state that is only half prepared.
        WaitRunning(slaves);
        SyncCopy start = CopySync();
        EXPECT_EQ(AUDM_CEP_STATE_RUNNING, start.info.state);
        EXPECT_EQ(1u, start.info.sendEnable);
        EXPECT_EQ(AUDM_CEP_TIMEOUT_LIMIT, start.info.timeOutLimit);
        ASSERT_EQ(2u, start.cpus.size());
        EXPECT_EQ(kLocalCpu, start.cpus[0].cpuId);
        EXPECT_EQ(kCodecCpu, start.cpus[1].cpuId);
        EXPECT_EQ(1u, log.Matching("Audm Cep Init OK !!!").size());

        // From the timer, and from the range dispatch of the master's own senders.
        for (u32 sender : {static_cast<u32>(AUD_TASK_AUDTIMER), static_cast<u32>(AUD_TASK_API)}) {
            // Both senders must lead to the same heartbeat, although the timer's messages and
            // those of API take different ways through the master's dispatch.
            std::vector<Arrival> got = slaves.Through(sender, Plain(AUDM_MSG_HEART_BEAT_TIMER));
            ASSERT_EQ(kEveryCpu, CpusOf(got, MSG_HEART_BEAT_TO_SLAVE)) << sender;
            for (const Arrival &a : got) {
                EXPECT_EQ(AUD_TASK_AUDMCTRL, a.got.msg.taskId);
                EXPECT_EQ(kLocalCpu, a.got.msg.sdwParam1);  // the master cpu
            }
        }
        SyncCopy after = CopySync();
        // Counts ticks and not copies: two ticks sent four messages to the two cpus, yet sentCount
        // is 2.
        EXPECT_EQ(2u, after.info.sentCount);
        EXPECT_EQ(0u, after.info.sendFailCount);
        for (const AudmCepCpuInfo &cpu : after.cpus) {
            // Nobody answered, so each tick raised the count of each cpu by one.
            EXPECT_EQ(2u, cpu.missed) << cpu.cpuId;
        }
    });
}

TEST_F(MasterTest, SilentSlaveTimesOutOnEverySixthTick)
{
    InMaster([](LogRecorder &log) {
        Slaves slaves;
        Master master;
        for (u32 tick = 1; tick <= 12; ++tick) {
            // The local cpu answers before every tick, so its count of missed beats goes back to 0
            // and up to 1 again in each round and never reaches the limit. The codec cpu stays
            // silent.
            Answer(kLocalCpu);
            (void)Tick(slaves);
            // Whole-number division: with a timeout on every sixth tick, ticks 1 to 5 give 0,
            // ticks 6 to 11 give 1 and tick 12 gives 2. Checking after each tick shows that the
            // line comes neither early nor twice.
            const size_t expected = tick / (AUDM_CEP_TIMEOUT_LIMIT + 1);
            EXPECT_EQ(expected, log.Matching("[AudmCtrlProHeartBeatMsg]CpuID[0x2] Cep timeout ~!").size()) << tick;
        }
        EXPECT_TRUE(log.Matching("CpuID[0x1] Cep timeout").empty());
        SyncCopy sync = CopySync();
        ASSERT_EQ(2u, sync.cpus.size());
        EXPECT_EQ(12u, sync.cpus[0].answers);
        EXPECT_EQ(1u, sync.cpus[0].seen);
        EXPECT_EQ(1u, sync.cpus[0].seenAgain);
        EXPECT_EQ(1u, sync.cpus[0].missed);  // the last tick came after its answer
        EXPECT_EQ(0u, sync.cpus[1].answers);
        EXPECT_EQ(0u, sync.cpus[1].seen);
        EXPECT_EQ(0u, sync.cpus[1].missed);  // reset at the twelfth tick

        // An answer from a cpu the master does not know changes nothing.
        Answer(kUnknownCpu);
        (void)slaves.Through(AUD_TASK_API, Plain(MSG_DEL_ENCODER));
        SyncCopy unknown = CopySync();
        ASSERT_EQ(sync.cpus.size(), unknown.cpus.size());
        for (size_t i = 0; i < sync.cpus.size(); ++i) {
            // Compares each record as a whole, so a change in any of its fields would be noticed.
            EXPECT_EQ(0, memcmp(&sync.cpus[i], &unknown.cpus[i], sizeof(AudmCepCpuInfo))) << i;
        }
        EXPECT_TRUE(log.Matching("Pro HeartBeat Failed!").empty());
    });
}

// Without a slave task to take them the heartbeats fail and are counted;
// the ticks still count the silence.
TEST_F(MasterTest, FailedHeartbeatsAreCounted)
{
    InMaster([](LogRecorder &log) {
        // No Slaves object here, so AUDCTRL does not exist. That also rules out WaitRunning and
        // Tick, which need it to see the marker come back, and the ticks are posted directly
        // instead.
        Master master;
        for (u32 tick = 1; tick <= 2; ++tick) {
            AudioMsg msg = Plain(AUDM_MSG_HEART_BEAT_TIMER);
            ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_AUDTIMER, AUD_TASK_AUDMCTRL, &msg, 0));
        }
        std::string answer;
        // A synchronous question needs only the master. It is queued behind the two ticks, so its
        // answer means that both were handled.
        ASSERT_TRUE(Ask(Plain(MSG_GET_WAVEOUT_MUTE), &answer));  // behind the ticks
        SyncCopy sync = CopySync();
        EXPECT_EQ(0u, sync.info.sentCount);
        EXPECT_EQ(2u, sync.info.sendFailCount);
        ASSERT_EQ(2u, sync.cpus.size());
        // A beat that could not be sent counts as missed just like one that was not answered.
        EXPECT_EQ(2u, sync.cpus[0].missed);
        EXPECT_EQ(1u, log.Matching("Audm Ctrl Send Heart Beat Msg msg failed,1").size());
        EXPECT_EQ(1u, log.Matching("Audm Ctrl Send Heart Beat Msg msg failed,2").size());
    });
}

TEST_F(MasterTest, StoppedHeartbeatIgnoresTicksAndAnswers)
{
    InMaster([](LogRecorder &log) {
        Slaves slaves;
        Master master;
        // Needed before the stop: if the master were still starting, its own initialisation could
        // set the heartbeat up again after AudmCtrlDelHeartbeat.
        WaitRunning(slaves);
        AudmCtrlDelHeartbeat();
        EXPECT_TRUE(Tick(slaves).empty());
        Answer(kLocalCpu);
        (void)slaves.Through(AUD_TASK_API, Plain(MSG_DEL_ENCODER));
        // The answer came from a known cpu, so the failure is due to the stopped heartbeat alone.
        // An unknown cpu during a running heartbeat does not log this line.
        EXPECT_EQ(1u, log.Matching("[AudmCtrlProSlaveHeartbeat]Pro HeartBeat Failed!").size());
        SyncCopy sync = CopySync();
        EXPECT_EQ(0u, sync.info.state);
        EXPECT_EQ(0u, sync.info.cpuNum);
        EXPECT_TRUE(sync.cpus.empty());
    });
}

TEST_F(MasterTest, HeartbeatWithoutSlaveCpusEndsTheMasterAtStart)
{
    InMaster([](LogRecorder &log) {
        AudSysXmlInfo xml;
        ASSERT_EQ(AUD_XML_OK, AudmGetSysXmlCfg(&xml));
        // Set before the master starts. Without a single cpu the heartbeat cannot be set up, and
        // the master's loop then ends by itself, with no MSG_QUIT sent. The same code 0xef001 is
        // logged at two levels on the way out.
        xml.terminal.slaveNum = 0;
        ASSERT_EQ(AUD_XML_OK, AudmSetSysXmlCfg(&xml));
        Master master;
        ASSERT_TRUE(master.Ended());
        EXPECT_EQ(1u, log.Matching("[AudmCtrlCepInit]Invalid Cpu Num[0].").size());
        EXPECT_EQ(1u, log.Matching("[AudmCtrlInitHeartbeat]Audm Cep Init failed,lRet[0xef001]").size());
        EXPECT_EQ(1u, log.Matching("Init Heartbeat Failed[0xef001].").size());
    });
}

// The timer itself, on a timer manager scaled to 1 ms ticks: its callback
// posts the tick, which sends the heartbeat.
TEST_F(MasterTest, HeartbeatTimerPostsTheTick)
{
    InMaster([](LogRecorder &) {
        // The timer manager has to exist before the master starts, because the master sets up its
        // heartbeat timer then.
        ASSERT_EQ(0, OsTmrManagerInit(0, 1000, 0));
        Slaves slaves;
        Master master;
        // Two messages are one tick's worth, one for each cpu. No test code posts the tick here,
        // so they can only come from the timer.
        ASSERT_TRUE(slaves.WaitForId(MSG_HEART_BEAT_TO_SLAVE, 2));
    });
}

// ---- the master's message record ----

std::vector<AudmMsgRecInfo> MasterRecord(u32 *validOut = nullptr)
{
    // Always as long as the full record, whatever was recorded. The count from the call says how
    // many entries at the front are in use; those behind it have valid 0.
    std::vector<AudmMsgRecInfo> rec(AUDM_MSG_REC_NUM);
    u32 valid = AudmCtrlTskGetMsgRec(rec.data(), static_cast<u32>(rec.size()));
    if (validOut != nullptr) {
        *validOut = valid;
    }
    return rec;
}

TEST_F(MasterTest, MasterRecordKeepsTheLastThousandNewestFirst)
{
    InMaster([](LogRecorder &log) {
        Slaves slaves;
        Master master;
        WaitRunning(slaves);
        // WaitRunning has itself left its request and a marker in the record; they have to go
        // before the entries are counted.
        AudmCtrlResetMsgRec();
        // Excluded: a tick and a slave's answer; recorded: whatever RTP sends.
        Answer(kLocalCpu);
        (void)Tick(slaves);
        u32 valid = 0;
        std::vector<AudmMsgRecInfo> rec = MasterRecord(&valid);
        ASSERT_EQ(1u, valid);  // the marker of Tick
        EXPECT_EQ(kMarkerId, rec[0].msg.msgId);
        EXPECT_EQ(AUD_TASK_AUDMCTRL, rec[0].taskId);
        EXPECT_NE(0, rec[0].time.tv_sec);

        AudmCtrlResetMsgRec();
        // The call fills valid before the next line reads it. The vector it returns lives to the
        // end of this statement, long enough for its first entry to be looked at.
        EXPECT_EQ(0u, MasterRecord(&valid)[0].valid);
        EXPECT_EQ(0u, valid);
        for (u32 i = 0; i < AUDM_MSG_REC_NUM; ++i) {
            // The running number goes into parameter 1, so that each entry can be told apart when
            // the record is read back.
            AudioMsg msg = Plain(MSG_OUTPUT_GAIN, i, 0, 3);
            ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_RTP, AUD_TASK_AUDMCTRL, &msg, 0));
        }
        (void)slaves.Through(AUD_TASK_API, Plain(MSG_DEL_ENCODER));
        // 1000 from RTP, then the request and the marker: the two oldest went.
        rec = MasterRecord(&valid);
        ASSERT_EQ(AUDM_MSG_REC_NUM, valid);
        EXPECT_EQ(kMarkerId, rec[0].msg.msgId);
        EXPECT_EQ(MSG_DEL_ENCODER, rec[1].msg.msgId);
        EXPECT_EQ(AUD_TASK_API, rec[1].msg.taskId);
        for (u32 i = 2; i < AUDM_MSG_REC_NUM; ++i) {
            ASSERT_EQ(MSG_OUTPUT_GAIN, rec[i].msg.msgId) << i;
            // 1002 messages went into 1000 places. Entry 2 holds number 999, the newest from RTP,
            // and entry 999 holds number 2, so numbers 0 and 1 were overwritten.
            ASSERT_EQ(AUDM_MSG_REC_NUM + 1 - i, rec[i].msg.sdwParam1) << i;
            // In the record msg.taskId is still the task that sent the message; the taskId of the
            // entry itself names the receiver, AUDMCTRL.
            ASSERT_EQ(AUD_TASK_RTP, rec[i].msg.taskId) << i;
            ASSERT_EQ(3u, rec[i].msg.uwSubMsgID) << i;
            ASSERT_EQ(1u, rec[i].valid) << i;
        }
        // A shorter copy holds the newest.
        AudmMsgRecInfo newest[2];
        EXPECT_EQ(2u, AudmCtrlTskGetMsgRec(newest, 2));
        EXPECT_EQ(kMarkerId, newest[0].msg.msgId);
        EXPECT_EQ(0u, AudmCtrlTskGetMsgRec(nullptr, 2));

        // MSG_QUIT from API is recorded; the teardown releases the queues.
        AudioMsg quit = Plain(MSG_QUIT);
        ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_API, AUD_TASK_AUDMCTRL, &quit, 0));
        ASSERT_TRUE(master.Ended());
        // The record can still be read after the master's loop has ended, with MSG_QUIT as its
        // newest entry.
        rec = MasterRecord();
        EXPECT_EQ(MSG_QUIT, rec[0].msg.msgId);
        EXPECT_EQ(kMarkerId, rec[1].msg.msgId);
        AudmCtrlTaskEnd();
        EXPECT_EQ(1u, log.Matching("Audm Unint Auds Que!").size());
    });
}

// ---- the inspection answer ----

// A device of the device tables for one inspection case.
struct InspectDev {
    u32 port;
    u8 plugged;
    const char *name;
    // Left empty for a device without sub-devices. Otherwise its level is looked up at these
    // equipment numbers and not at the device's own port.
    std::vector<u32> subEquips; /* input equipments of its sub-devices */
};

// What the capture and playback tasks' records say, as the tasks write them.
struct TaskWords {
    u32 micMute = 0;
    std::vector<std::pair<u32, i32>> levels; /* equipment, DBu */
    i32 micGain = 0;
    u32 micArrLink = 0;
    u32 outputMode = 0;
    u32 needPlayDev = 0;
    u32 spkQuiet = 0;
};

void SetTaskWords(const TaskWords &w)
{
    AudAIProInfo &ai = *AudAIGetAIProInfoPtr();
    ai.bMicMute = w.micMute;
    ai.micArrLink = w.micArrLink;
    // Every input is set back to a level of -61 and no gain before the levels of the case go in,
    // so nothing from the case before can be heard. Inputs a case does not name stay silent.
    for (AudAIInPortInfo &in : ai.inPort) {
        in.DBu = -61;
        in.UserGain = 0;
    }
    for (const auto &level : w.levels) {
        // The equipment number is used directly as the index, so it must lie within inPort.
        ai.inPort[level.first].DBu = level.second;
    }
    // The gain goes to input 0 only, the one the XLR cases use.
    ai.inPort[0].UserGain = w.micGain;
    AudAoStatusCtrlInfo &ao = AudsAoTaskInfo()->aostatusCtrlInfo;
    ao.outputMode = w.outputMode;
    ao.needPlayDevice = w.needPlayDev;
    ao.bSpkQuiet = w.spkQuiet;
}

u32 InspectPortId(u32 port)
{
    // Keeps the port id apart from the adapter id: port 13 gets 0x10D. Taking one for the other
    // would then find no device and show up as a wrong answer.
    return 0x100 + port;
}

void AddInspectDevs(const std::vector<InspectDev> &ins, const std::vector<InspectDev> &outs)
{
    for (const InspectDev &d : ins) {
        AudInDeviceCap rec = {};
        rec.adaptId = d.port;
        rec.caps.portId = InspectPortId(d.port);
        rec.state.plug = d.plugged;
        snprintf(rec.caps.devName, sizeof(rec.caps.devName), "%s", d.name);
        // The number of sub-devices must not exceed the size of rec.sub, since the loop below
        // fills it without a check.
        rec.caps.subCount = static_cast<u32>(d.subEquips.size());
        for (size_t i = 0; i < d.subEquips.size(); ++i) {
            rec.sub[i].equipId = d.subEquips[i];
        }
        (void)AudmAddInDeviceCapacity(&rec);
    }
    for (const InspectDev &d : outs) {
        AudOutDeviceCap rec = {};
        rec.adaptId = d.port;
        rec.caps.portId = InspectPortId(d.port);
        rec.state.plug = d.plugged;
        (void)AudmAddOutDeviceCapacity(&rec);
    }
}

// Has to get the same two lists as AddInspectDevs. It removes the devices by their port id, so
// that the tables are empty again for the next case.
void DeleteInspectDevs(const std::vector<InspectDev> &ins, const std::vector<InspectDev> &outs)
{
    for (const InspectDev &d : ins) {
        (void)AudmDeleteInDeviceCapacity(InspectPortId(d.port));
    }
    for (const InspectDev &d : outs) {
        (void)AudmDeleteOutDeviceCapacity(InspectPortId(d.port));
    }
}

TEST_F(MasterTest, InspectionRequestAnswersFromTheDevicesAndTheTasksRecords)
{
    // Input ports 0 (MIC1), 32 (TRS1), 36 (MICARR1_1); output ports 6
    // (TRS1), 9 (HDMI1), 13 (USB speaker).
    const InspectDev xlr = {0, 1, "XLR", {}};
    // Uses port 0 like the XLR device, but has the sub-devices 5 and 7. A level of -50 at 7
    // answers 1, while -20 at 0 and at 6 answers 0: only its sub-devices count.
    const InspectDev arrayMic = {0, 1, "mic", {5, 7}};
    const InspectDev trsIn = {32, 1, "line", {}};
    const InspectDev micArr = {36, 1, "array", {}};
    const InspectDev trsOut = {6, 1, "", {}};
    const InspectDev hdmi = {9, 1, "", {}};
    // Port 9 again, this time unplugged, so the two HDMI rows for item 11 differ in the plug alone
    // and answer 1 and 0.
    const InspectDev hdmiOut = {9, 0, "", {}};
    const InspectDev usbSpk = {13, 1, "", {}};
    // Starts from the default words and lets each row change only what its case is about, so a row
    // shows at once what makes its answer.
    const auto words = [](std::function<void(TaskWords &)> set) {
        TaskWords w;
        set(w);
        return w;
    };
    const struct {
        const char *name;
        // 64 bits wide for the last row: 0x100000001 cut to 32 bits would be 1, a known item. The
        // answer has to be AUDM_INSPECT_UNKNOWN, which shows that the full value is checked.
        u64 item;
        std::vector<InspectDev> ins;
        std::vector<InspectDev> outs;
        TaskWords task;
        // The two XLR rows at -50 dB lie on either side of the limit: with a gain of -6 the level
        // without gain is -44 and the answer is 1, with -5 it is -45 and the answer is 0.
        u32 answer;
    } cases[] = {
        {"nothing plugged, item 6", 6, {}, {}, {}, 1},
        {"nothing plugged, item 12", 12, {}, {}, {}, 1},
        {"XLR at -30 dB", 1, {xlr}, {}, words([](TaskWords &w) { w.levels = {{0, -30}}; }), 1},
        {"XLR at -50 dB with -6 dB gain", 1, {xlr}, {},
         words([](TaskWords &w) { w.levels = {{0, -50}}; w.micGain = -6; }), 1},
        {"XLR at -50 dB with -5 dB gain", 1, {xlr}, {},
         words([](TaskWords &w) { w.levels = {{0, -50}}; w.micGain = -5; }), 0},
        {"XLR muted", 1, {xlr}, {}, words([](TaskWords &w) { w.levels = {{0, -30}}; w.micMute = 1; }), 0},
        {"XLR, array plugged with its link", 1, {xlr, micArr}, {}, words([](TaskWords &w) { w.micArrLink = 2; }), 2},
        {"XLR, array unplugged", 1, {xlr}, {}, words([](TaskWords &w) { w.micArrLink = 2; }), 0},
        {"array microphone, a sub-device at -50 dB", 1, {arrayMic}, {},
         words([](TaskWords &w) { w.levels = {{0, -20}, {7, -50}}; }), 1},
        {"array microphone, only another input heard", 1, {arrayMic}, {},
         words([](TaskWords &w) { w.levels = {{0, -20}, {6, -20}}; }), 0},
        {"speaker quiet, line in plugged", 6, {trsIn}, {}, words([](TaskWords &w) { w.spkQuiet = 1; }), 0},
        {"speaker playing, line in plugged", 6, {trsIn}, {}, {}, 1},
        {"speaker quiet, line out plugged", 7, {}, {trsOut}, words([](TaskWords &w) { w.spkQuiet = 1; }), 0},
        {"built-in speaker mode", 8, {}, {}, words([](TaskWords &w) { w.outputMode = 1; }), 1},
        {"auto mode playing elsewhere", 8, {}, {}, words([](TaskWords &w) { w.needPlayDev = 3; }), 1},
        {"HDMI mode", 8, {}, {}, words([](TaskWords &w) { w.outputMode = 4; }), 0},
        {"line out in HDMI mode", 10, {}, {trsOut}, words([](TaskWords &w) { w.outputMode = 4; }), 0},
        {"line out in auto mode", 10, {}, {trsOut}, {}, 1},
        {"USB speaker in built-in mode", 10, {}, {usbSpk}, words([](TaskWords &w) { w.outputMode = 1; }), 0},
        {"line-out mode, HDMI 1 plugged", 11, {}, {hdmi}, words([](TaskWords &w) { w.outputMode = 3; }), 1},
        {"line-out mode, HDMI 1 unplugged", 11, {}, {hdmiOut}, words([](TaskWords &w) { w.outputMode = 3; }), 0},
        {"HDMI mode without a USB speaker", 11, {}, {}, words([](TaskWords &w) { w.outputMode = 4; }), 0},
        {"USB mode, line out plugged", 11, {}, {trsOut}, words([](TaskWords &w) { w.outputMode = 2; }), 1},
        {"no ultrasound microphone", 17, {}, {}, {}, 1},
        {"unknown item 4", 4, {}, {}, {}, AUDM_INSPECT_UNKNOWN},
        {"item beyond 32 bits", 0x100000001ull, {}, {}, {}, AUDM_INSPECT_UNKNOWN},
    };
    InMaster([&](LogRecorder &log) {
        Slaves slaves;
        Master master;
        for (const auto &c : cases) {
            // Devices and task words are written directly from the test's thread. Ask returns only
            // once the master has answered, so the master is done with them before they are
            // removed or changed for the next case.
            AddInspectDevs(c.ins, c.outs);
            SetTaskWords(c.task);
            std::string answer;
            ASSERT_TRUE(Ask(Plain(MSG_GET_DEV_STATUS, c.item), &answer)) << c.name;
            ASSERT_EQ(4u, answer.size()) << c.name;
            EXPECT_EQ(c.answer, WordAt(answer, 0)) << c.name;
            DeleteInspectDevs(c.ins, c.outs);
        }
        // Two failures for the two unknown items, 4 and 0x100000001. The ultrasound line below
        // belongs to item 17, which is asked once and still answers 1.
        EXPECT_EQ(2u, log.Matching("NuviOmInspectGetInfoFromAudio failed").size());
        EXPECT_EQ(1u, log.Matching("ultra cap null").size());
    });
    // Called directly in the test's own process, outside InMaster, so a null message has to be
    // answered without a running master or a configuration.
    EXPECT_EQ(AUDM_INSPECT_UNKNOWN, AudHandleInspectStatusMsg(nullptr));
}

}  // namespace

// Engine messages over the real message system: every case runs in a forked
// child that is the logical process "AUDIO_MAIN", with engine tasks that
// parse what reaches them as the engine's handlers do.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "aud_msg.h"
#include "aud_msg_id.h"
#include "aud_msg_test_support.h"
#include "aud_msg_trace.h"
#include "nuvi_testing.h"

namespace {

using audmsgtest::Cpus;
using audmsgtest::EngineTask;
using audmsgtest::Got;
using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;
using audmsgtest::Plain;
using audmsgtest::SetRoute;
using audmsgtest::WithData;

const std::string kRecord = "a record of 24 bytes....";  // 24 bytes

// Two tasks: AUDCTRL hands a record to AUDAI with data and reuses its
// buffer at once; AUDAI answers with what it read.
TEST(AudioMsgRoundTripTest, DataToAnotherTaskAndAnAnswerBack)
{
    InEngineProcess([] {
        // Checks the id first and answers from its own handler. The byte sum and the size go back
        // as plain parameters, so the answer proves what was read without carrying data itself.
        EngineTask ai("AUDAI", 0, true, [](TagMsgBlock *, const Got &got) {
            if (got.msg.msgId != MSG_SLAVE_CPU_INFO) {
                return;
            }
            u64 sum = 0;
            for (unsigned char c : got.data) {
                sum += c;
            }
            // The parameters in order are the sum, the size and then the sub id 3, which the end
            // of the test looks for again.
            AudioMsg answer = Plain(MSG_SYS_DRIVE_REPORT_AI, sum, got.data.size(), 3);
            EXPECT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDAI, AUD_TASK_AUDCTRL, &answer, 0));
        });
        // This handler also receives the answer that its own forward causes. The test on the id
        // stops it from forwarding again, which would keep the two tasks sending without end.
        EngineTask ctrl("AUDCTRL", 0, true, [](TagMsgBlock *, const Got &got) {
            if (got.msg.msgId != MSG_CPU_CONFIG) {
                return;
            }
            std::string buffer = kRecord;
            // The message holds just the address and length of the local buffer, so the buffer
            // must stay alive until the send returns.
            AudioMsg forward = WithData(MSG_SLAVE_CPU_INFO, buffer, 9);
            EXPECT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDAI, &forward, 1));
            buffer.assign(buffer.size(), '\0');  // the message system sent a copy
        });

        AudioMsg kick = Plain(MSG_CPU_CONFIG);
        ASSERT_EQ(0u, AudmTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, &kick, 0));
        // AUDCTRL receives two messages, the kick and the answer. Waiting for both means that the
        // whole round trip is done before anything is compared.
        ASSERT_TRUE(ctrl.WaitCount(2));
        ASSERT_TRUE(ai.WaitCount(1));

        const Got seen = ai.All()[0];
        EXPECT_EQ(0u, seen.parseResult);
        // The parsed source and the sender's task name below must agree: both come from the source
        // id that the sending function was given.
        EXPECT_EQ(AUD_TASK_AUDCTRL, seen.msg.taskId);
        EXPECT_EQ(MSG_SLAVE_CPU_INFO, seen.msg.msgId);
        EXPECT_EQ(9u, seen.msg.uwSubMsgID);
        ASSERT_TRUE(seen.hasData);
        EXPECT_EQ(kRecord, seen.data);
        EXPECT_EQ("AUDCTRL", seen.sendTask);
        EXPECT_EQ("AUDIO_MAIN", seen.recvProc);
        EXPECT_EQ(OS_MSG_KIND_ASYN, seen.kind);
        // Compared under the mask, because the byte also holds bits that do not belong to the
        // channel.
        EXPECT_EQ(AUD_BLOCK_CHANNEL_ENGINE, seen.channelByte & AUD_BLOCK_CHANNEL_MASK);

        u64 sum = 0;
        for (unsigned char c : kRecord) {
            sum += c;
        }
        // The kick came first at index 0, so index 1 is the answer.
        const Got answer = ctrl.All()[1];
        EXPECT_EQ(AUD_TASK_AUDAI, answer.msg.taskId);
        EXPECT_EQ(MSG_SYS_DRIVE_REPORT_AI, answer.msg.msgId);
        EXPECT_EQ(3u, answer.msg.uwSubMsgID);
        EXPECT_FALSE(answer.hasData);
        EXPECT_EQ(sum, answer.msg.sdwParam1);
        EXPECT_EQ(kRecord.size(), answer.msg.sdwParam2);
    });
}

// Puts the differing argument lists of the sender functions behind one signature, so that two
// tests can drive the same rows: one with the tasks running and one without them. A new sender
// needs just a new row to be covered by both.
struct SenderCase {
    const char *name;
    // Called with a message and also with null, so a lambda that touches the message has to check
    // it first.
    std::function<u32(AudioMsg *)> send;
    const char *dstTask;  // where the message arrives
    u32 source;           // the source it arrives with
    bool data;            // it carries its data
    u32 nullCode;         // the result for a null message
    u32 failCode;         // the result when the destination is not there
};

const char *const kProc = AUD_MSG_PROC_NAME;

// The rows record that the senders do not agree on their codes. For a missing task most pass on
// the message system's own code, while those marked fail replace it with AUD_ENG_ERR_SEND; for a
// null message there are three different codes.
std::vector<SenderCase> SenderCases()
{
    const u32 noTask = OS_MSG_ERR_NO_TASK;
    const u32 low = AUD_MSG_ERR_NULL_MSG;
    const u32 nul = AUD_ENG_ERR_NULL_PTR;
    const u32 fail = AUD_ENG_ERR_SEND;
    return {
        {"AudioAsynTransferMasterMsg",
         [](AudioMsg *m) { return AudioAsynTransferMasterMsg(0x10, AUD_TASK_AUDCTRL, AUD_TASK_AUDAI, m, 0); }, "AUDAI",
         AUD_TASK_AUDCTRL, false, low, noTask},
        {"AudioAsynTransferMasterMsg with data",
         [](AudioMsg *m) { return AudioAsynTransferMasterMsg(0x10, AUD_TASK_AUDCTRL, AUD_TASK_AUDAI, m, 1); }, "AUDAI",
         AUD_TASK_AUDCTRL, true, low, noTask},
        {"AudioAsynTransferBigDataMsg",
         [](AudioMsg *m) { return AudioAsynTransferBigDataMsg(0x10, AUD_TASK_AUDDEC, AUD_TASK_AUDAI, m); }, "AUDAI",
         AUD_TASK_AUDDEC, true, low, noTask},
        {"AudioAsynTransferLayerMsg",
         [](AudioMsg *m) {
             // The layer sender takes the source from the message's taskId. The AUD_TASK_AUDCTRL
             // in its argument list is not the source: the message arrives from AUD_TASK_AIANDROID
             // at the task AUDLAYER.
             if (m != nullptr) {
                 m->taskId = AUD_TASK_AIANDROID;
             }
             return AudioAsynTransferLayerMsg(0, kProc, AUD_TASK_AUDCTRL, m, 0);
         },
         "AUDLAYER", AUD_TASK_AIANDROID, false, low, noTask},
        {"AudSendDataToTagerCpuMsg",
         [](AudioMsg *m) { return AudSendDataToTagerCpuMsg(0x10, AUD_TASK_AUDSL, AUD_TASK_AUDAI, kProc, m); }, "AUDAI",
         AUD_TASK_AUDSL, true, low, noTask},
        {"AudmTransferMsg", [](AudioMsg *m) { return AudmTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, m, 0); },
         "AUDCTRL", AUD_TASK_AUDMCTRL, false, nul, noTask},
        {"AudmTransferMsg2DstCpu",
         [](AudioMsg *m) { return AudmTransferMsg2DstCpu(0x11, AUD_TASK_AUDMCTRL, AUD_TASK_AUDSWH, m, 1); }, "AUDSWH",
         AUD_TASK_AUDMCTRL, true, nul, noTask},
        {"AudmAsynTransferLayerMsg",
         [](AudioMsg *m) {
             // The master's layer sender also reads the source from the message, and this row
             // sends data with it.
             if (m != nullptr) {
                 m->taskId = AUD_TASK_API;
             }
             return AudmAsynTransferLayerMsg(0, kProc, AUD_TASK_AUDCTRL, m, 1);
         },
         "AUDLAYER", AUD_TASK_API, true, nul, noTask},
        {"AudmMscSendWithData", [](AudioMsg *m) { return AudmMscSendWithData(0x10, AUD_TASK_AUDCTRL, m); }, "AUDCTRL",
         AUD_TASK_AUDMCTRL, true, low, noTask},
        {"AudmMscSendSimpleMsg", [](AudioMsg *m) { return AudmMscSendSimpleMsg(0x10, AUD_TASK_AUDCTRL, m); }, "AUDCTRL",
         AUD_TASK_AUDMCTRL, false, low, noTask},
        {"AudmMscSendSimpMsgToCodecCpu", [](AudioMsg *m) { return AudmMscSendSimpMsgToCodecCpu(m); }, "AUDCTRL",
         AUD_TASK_AUDMCTRL, false, nul, noTask},
        {"AudmMscTransferDataMsg2CodecCpu", [](AudioMsg *m) { return AudmMscTransferDataMsg2CodecCpu(m); }, "AUDCTRL",
         AUD_TASK_AUDMCTRL, true, AUD_ENG_ERR_NULL_HANDLE, noTask},
        {"AudsTransferMsg", [](AudioMsg *m) { return AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDAI, m, 0); },
         "AUDAI", AUD_TASK_AUDCTRL, false, nul, noTask},
        {"AudsTransferMsg2DstCpu",
         [](AudioMsg *m) { return AudsTransferMsg2DstCpu(0x11, AUD_TASK_AUDAI, AUD_TASK_AUDMCTRL, m, 0); }, "AUDMCTRL",
         AUD_TASK_AUDAI, false, nul, noTask},
        {"AudsTransferBigDataMsg2DstCpu",
         [](AudioMsg *m) { return AudsTransferBigDataMsg2DstCpu(0x11, AUD_TASK_AUDAI, AUD_TASK_AUDMCTRL, m); },
         "AUDMCTRL", AUD_TASK_AUDAI, true, nul, noTask},
        {"AudsMscTransferDataMsgGeneric",
         [](AudioMsg *m) { return AudsMscTransferDataMsgGeneric(m, 77, AUD_TASK_AUDAI); }, "AUDAI", AUD_TASK_AUDCTRL,
         true, nul, fail},
        {"AudsSendDataMsgToAudmCtrl", [](AudioMsg *m) { return AudsSendDataMsgToAudmCtrl(m); }, "AUDMCTRL",
         AUD_TASK_AUDCTRL, true, nul, fail},
        {"AudsSendSimpleMsgToAudmCtrl", [](AudioMsg *m) { return AudsSendSimpleMsgToAudmCtrl(m); }, "AUDMCTRL",
         AUD_TASK_AUDCTRL, false, nul, fail},
        {"AudsSendDataMsgToAudSwh", [](AudioMsg *m) { return AudsSendDataMsgToAudSwh(m, AUD_TASK_AUDAI); }, "AUDSWH",
         AUD_TASK_AUDAI, true, nul, fail},
    };
}

// Sends one message through each row and checks it at the receiving task: the source, names, ids,
// channel and content. Each row then repeats its call with null.
TEST(AudioMsgSenderTest, EachSenderReachesItsTaskWithItsSource)
{
    InEngineProcess([] {
        // Three different ids for the local, master and codec cpu. Messages sent to them still
        // arrive at the tasks of this process.
        SetRoute(Cpus{0x10, 0x11, 0x12, {}});
        // Held through pointers, so that the addresses kept in byName stay good while the vector
        // grows.
        std::vector<std::unique_ptr<EngineTask>> tasks;
        std::map<std::string, EngineTask *> byName;
        for (const char *name : {"AUDAI", "AUDCTRL", "AUDMCTRL", "AUDSWH", "AUDLAYER"}) {
            tasks.push_back(std::make_unique<EngineTask>(name));
            byName[name] = tasks.back().get();
        }
        // Raised by one after each row, so a late message from an earlier sender cannot pass for
        // the current one.
        u16 id = MSG_SET_INPUT_GAIN;
        for (const SenderCase &c : SenderCases()) {
            EngineTask &dst = *byName.at(c.dstTask);
            // Several rows share a destination, so the new message is found by its position: the
            // count before the send is its index.
            const size_t before = dst.All().size();
            const std::string data = std::string("data of ") + c.name;
            // The data text names the row, so data mixed up between two senders would show. The
            // plain parameter fills all 64 bits, so a cut to 32 would show as well.
            AudioMsg msg = c.data ? WithData(id, data, 0x55) : Plain(id, 0x1122334455667788ull, 42, 0x55);
            ASSERT_EQ(0u, c.send(&msg)) << c.name;
            ASSERT_TRUE(dst.WaitCount(before + 1)) << c.name;
            const Got got = dst.All()[before];
            EXPECT_EQ(0u, got.parseResult) << c.name;
            EXPECT_EQ(c.source, got.msg.taskId) << c.name;
            // The name under which the message was sent has to match the source id, because a
            // receiver that finds source 0 goes by the name.
            EXPECT_EQ(AudGetTaskName(c.source), got.sendTask) << c.name;
            EXPECT_EQ(id, got.msg.msgId) << c.name;
            EXPECT_EQ(0x55u, got.msg.uwSubMsgID) << c.name;
            EXPECT_EQ(AUD_BLOCK_CHANNEL_ENGINE, got.channelByte & AUD_BLOCK_CHANNEL_MASK) << c.name;
            EXPECT_EQ(c.data, got.hasData) << c.name;
            if (c.data) {
                EXPECT_EQ(data, got.data) << c.name;
            } else {
                EXPECT_EQ(0x1122334455667788ull, got.msg.sdwParam1) << c.name;
                EXPECT_EQ(42u, got.msg.sdwParam2) << c.name;
            }
            // The tasks were found in this process, also for the senders that take no process
            // name.
            EXPECT_EQ(AUD_MSG_PROC_NAME, got.recvProc) << c.name;
            // Goes last in the row, when the real message has already been taken in.
            EXPECT_EQ(c.nullCode, c.send(nullptr)) << c.name;
            ++id;
        }
    });
}

// No engine task is started here, so the destination is missing for each row and the rows' failure
// codes apply.
TEST(AudioMsgSenderTest, SendFailuresGiveEachSendersCode)
{
    InEngineProcess([] {
        LogRecorder log;
        for (const SenderCase &c : SenderCases()) {
            const std::string data = "x";
            AudioMsg msg = c.data ? WithData(MSG_QUIT, data) : Plain(MSG_QUIT, 5, 6);
            EXPECT_EQ(c.failCode, c.send(&msg)) << c.name;
        }
        // The common send path logs one line per failed attempt, so the count equals the number of
        // rows. A sender that retried or skipped the send would change it. 0x80020005 is the code
        // for a missing task and 1001 is MSG_QUIT.
        EXPECT_EQ(SenderCases().size(),
                  log.Matching("OsMsgAsynSend Failed, ret[0X80020005] msgBlock.msgId=1001").size());
        // Some senders add a line of their own, in their own format: the first prints the id as
        // 1001, the others as 0x3e9. The prefix names the function that gave up, which the common
        // line does not.
        const std::vector<std::string> texts = {
            "[AudsTransferMsg]Auds AUDCTRL to AUDAI send async msg:1001 p1:0x5, p2:0x6 failed:0x80020005",
            "[AudsMscTransferDataMsgGeneric]Send Data Msg  Failed! SrcTsk[0x3] MsgID[0x3e9] ret[0x80020005]",
            "[AudsSendDataMsgToAudmCtrl]Send Data Msg To Audm Ctrl Failed! SrcTsk[0x3] MsgID[0x3e9] ret[0x80020005]",
            "[AudsSendSimpleMsgToAudmCtrl]Send Simple Msg To Audm Ctrl Failed! SrcTsk[0x3] MsgID[0x3e9] "
            "ret[0x80020005]",
            "[AudsSendDataMsgToAudSwh]Send Data Msg To SWH Failed! SrcTsk[0x4] MsgID[0x3e9] ret[0x80020005]",
        };
        // Each text must appear once, so a sender that calls another one may not repeat its line.
        for (const std::string &text : texts) {
            EXPECT_EQ(1u, log.Matching(text).size()) << text;
        }
        // The master's sender writes a log line of its own, at the error level.
        std::vector<audmsgtest::Line> logged =
            log.Matching("Audm AUDMCTRL to AUDCTRL send async msg:1001 .p1:0x5, p2:0x6 failed: 0x80020005");
        // Several rows send the same plain message from AUDMCTRL to AUDCTRL, yet just one line of
        // this form is expected. The other master senders do not write it.
        ASSERT_EQ(1u, logged.size());
        EXPECT_EQ(NAE_LOG_KIND_DEBUG_LOG, logged[0].kind);
        EXPECT_EQ(AUD_LOGGER_ERROR, logged[0].level);
    });
}

TEST(AudioMsgSenderTest, UnknownTaskIdsAndBadArguments)
{
    InEngineProcess([] {
        LogRecorder log;
        EngineTask ai("AUDAI");
        EngineTask mctrl("AUDMCTRL");

        // A destination id in no row is the task "UNKNOW", which is not there.
        AudioMsg msg = Plain(MSG_QUIT);
        // The unknown id is not refused up front. It becomes the name "UNKNOW", and the failure
        // comes from the message system when it looks for that task.
        EXPECT_EQ(OS_MSG_ERR_NO_TASK, AudsTransferMsg(AUD_TASK_AUDCTRL, 40, &msg, 0));
        EXPECT_EQ(1u, log.Matching("Auds AUDCTRL to UNKNOW send async msg:1001").size());

        // A source id in no row arrives as it was sent, named "UNKNOW".
        msg = Plain(MSG_QUIT);
        // The send succeeds, since the source is not checked against the table. 40 fits the source
        // byte and is not 0, so the receiver gets it back unchanged and does not look at the name.
        ASSERT_EQ(0u, AudsTransferMsg(40, AUD_TASK_AUDAI, &msg, 0));
        ASSERT_TRUE(ai.WaitCount(1));
        EXPECT_EQ(40u, ai.All()[0].msg.taskId);
        EXPECT_EQ("UNKNOW", ai.All()[0].sendTask);

        // The master's data sender wants data of at least one byte.
        AudioMsg noData = Plain(MSG_SLAVE_LOG, 0, 8);
        EXPECT_EQ(AUD_ENG_ERR_NULL_PTR, AudsSendDataMsgToAudmCtrl(&noData));
        const std::string data = "x";
        AudioMsg empty = WithData(MSG_SLAVE_LOG, data);
        // Now the address is good and the length is 0, which gets a different code. A caller can
        // tell the two mistakes apart.
        empty.sdwParam2 = 0;
        EXPECT_EQ(AUD_ENG_ERR_BAD_VALUE, AudsSendDataMsgToAudmCtrl(&empty));
        EXPECT_EQ(1u, log.Matching("[AudsSendDataMsgToAudmCtrl]Invalid Data Buf Or Data Len, Send Data Msg Failed! "
                                   "SrcTsk[0x3] MsgID[0x5]")
                          .size());

        // A layer process name that does not fit its field reaches nobody.
        msg = Plain(MSG_QUIT);
        // The name has more characters than a name field of the block can hold. It is refused and
        // not cut, because a cut name could match some other process.
        EXPECT_NE(0u, AudioAsynTransferLayerMsg(0, "A_PROCESS_NAME_TOO_LONG", 0, &msg, 0));
        EXPECT_FALSE(log.Matching("Secure Function Check Failed").empty());
        // None of the refused sends above, the two without usable data among them, may have put
        // anything in this queue.
        EXPECT_TRUE(mctrl.Drain().empty());
        // The single message is the one from source 40, so the refusals added nothing here either.
        EXPECT_EQ(1u, ai.Drain().size());
    });
}

// Data the message system cannot carry is refused before anything is sent:
// a length past 32 bits is not cut to its low word.
TEST(AudioMsgSenderTest, DataLengthLimits)
{
    InEngineProcess([] {
        EngineTask ai("AUDAI");
        // A real buffer for the case that is delivered. The oversized rows claim far more than it
        // holds, so they are sound just because the refusal comes before any byte is read.
        const std::string big(64 * 1024, 'b');
        struct Case {
            const char *name;
            u64 length;
            u32 result;
        };
        // If the length were cut to 32 bits, the row with low word 24 would go out as 24 bytes and
        // the one with low word 0 as an empty message. Both must fail as oversized.
        const std::vector<Case> cases = {
            {"64 KiB", big.size(), 0},
            {"one byte over the message system's limit", u64(OS_MSG_MAX_DATA_LEN) + 1, OS_MSG_ERR_OVERSIZE},
            {"past 32 bits, low word 24", (u64(1) << 32) + 24, OS_MSG_ERR_OVERSIZE},
            {"past 32 bits, low word 0", u64(1) << 32, OS_MSG_ERR_OVERSIZE},
        };
        for (const Case &c : cases) {
            AudioMsg msg = WithData(MSG_RTP_DATA, big);
            msg.sdwParam2 = c.length;
            EXPECT_EQ(c.result, AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDAI, &msg, 1)) << c.name;
            // Built anew, so that the second sender does not depend on what the first did with its
            // message. The two functions take different paths and must apply the same limit.
            AudioMsg again = WithData(MSG_RTP_DATA, big);
            again.sdwParam2 = c.length;
            EXPECT_EQ(c.result, AudmMscSendWithData(0, AUD_TASK_AUDAI, &again)) << c.name;
        }
        std::vector<Got> got = ai.Drain();
        // The 64 KiB row went out through both senders, which makes two messages; the six refused
        // sends left nothing.
        ASSERT_EQ(2u, got.size());
        for (const Got &g : got) {
            EXPECT_TRUE(g.hasData);
            EXPECT_EQ(big, g.data);
        }
    });
}

// Runs in the test process itself and not in a child, so it clears the route at the start and at
// the end. Otherwise one test's cpus could leak into another.
TEST(AudioMsgRouteTest, CpusAndListsFromTheRoute)
{
    audmsgtest::ClearRoute();
    // Prefilled with 9, so that a 0 read later must have been written by the call.
    u32 ids[AUD_MSG_MAX_CPUS] = {9, 9, 9, 9};
    EXPECT_EQ(0u, AudMsgLocalCpu());
    EXPECT_EQ(0u, AudMsgMasterCpu());
    EXPECT_EQ(0u, AudMsgCodecCpu());
    for (u32 list = 0; list < AUD_CPU_LIST_BUTT; ++list) {
        // Without a route each list has one entry, cpu 0, so a broadcast still goes to one
        // destination.
        ASSERT_EQ(1u, AudMsgGetCpuList(list, ids)) << list;
        EXPECT_EQ(0u, ids[0]);
    }
    // An index past the last list gives no entries, unlike a valid list without a route.
    EXPECT_EQ(0u, AudMsgGetCpuList(AUD_CPU_LIST_BUTT, ids));

    Cpus cpus{0x10, 0x11, 0x12, {}};
    // The second entry is 0 on purpose: 0 counts as a cpu in a list and does not end it.
    cpus.lists[AUD_CPU_LIST_MASTER] = {0x10, 0};
    cpus.lists[AUD_CPU_LIST_RESOURCE] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    SetRoute(cpus);
    EXPECT_EQ(0x10u, AudMsgLocalCpu());
    EXPECT_EQ(0x11u, AudMsgMasterCpu());
    EXPECT_EQ(0x12u, AudMsgCodecCpu());
    ASSERT_EQ(2u, AudMsgGetCpuList(AUD_CPU_LIST_MASTER, ids));
    EXPECT_EQ(0x10u, ids[0]);
    EXPECT_EQ(0u, ids[1]);
    // The list holds six cpus and the caller's array has room for AUD_MSG_MAX_CPUS. The count
    // returned is the number written, not the length of the list, and ids[3] is the fourth entry,
    // 0x40.
    ASSERT_EQ(AUD_MSG_MAX_CPUS, AudMsgGetCpuList(AUD_CPU_LIST_RESOURCE, ids));
    EXPECT_EQ(0x40u, ids[3]);
    // This list was left empty, so with a route set the count is 0 and there is no fallback to cpu
    // 0.
    EXPECT_EQ(0u, AudMsgGetCpuList(AUD_CPU_LIST_CONFIG, ids));

    // A route whose entries are null is not the same as no route: the master cpu is still 0, but
    // the list is empty instead of holding cpu 0.
    static const AudMsgCpuRoute empty = {nullptr, nullptr, nullptr, nullptr};
    AudMsgSetCpuRoute(&empty);
    EXPECT_EQ(0u, AudMsgMasterCpu());
    EXPECT_EQ(0u, AudMsgGetCpuList(AUD_CPU_LIST_MASTER, ids));
    audmsgtest::ClearRoute();
}

// Broadcasts to a destination whose queue holds two messages, over four
// cpus: the simple broadcasts try every cpu and report the first failure;
// the data broadcast stops at the first.
TEST(AudioMsgBroadcastTest, EveryCpuOrTheFirstFailure)
{
    struct Case {
        const char *name;
        u32 list;
        std::function<u32(AudioMsg *)> send;
        // Decides how many failures to expect. With four cpus and room for two messages, going on
        // after a failure gives two, stopping gives one.
        bool stopsAtFirst;
        u32 source;
        bool data;
    };
    const std::vector<Case> cases = {
        {"AudmMscBroadcastSimpMsg", AUD_CPU_LIST_MASTER,
         [](AudioMsg *m) { return AudmMscBroadcastSimpMsg(m, AUD_TASK_AUDCTRL); }, false, AUD_TASK_AUDMCTRL, false},
        {"AudsMscBroadcastMsg", AUD_CPU_LIST_CONFIG,
         [](AudioMsg *m) { return AudsMscBroadcastMsg(AUD_TASK_AUDAI, AUD_TASK_AUDCTRL, m, 1); }, false, AUD_TASK_AUDAI,
         true},
        {"AudmMscBroadcastDataMsg", AUD_CPU_LIST_RESOURCE, [](AudioMsg *m) { return AudmMscBroadcastDataMsg(m); }, true,
         AUD_TASK_AUDMCTRL, true},
    };
    for (const Case &c : cases) {
        // A child for each row, so the queue of two starts empty and the route and log of one row
        // do not reach the next.
        InEngineProcess([&] {
            LogRecorder log;
            Cpus cpus{0x10, 0x10, 0x10, {}};
            cpus.lists[c.list] = {0x21, 0x22, 0x23, 0x24};
            SetRoute(cpus);
            // The queue takes two messages and the task is not started yet. Nothing is taken out
            // during the broadcast, so the third send fails without depending on timing.
            EngineTask ctrl("AUDCTRL", 2, false);
            const std::string data = "broadcast data";
            AudioMsg msg = c.data ? WithData(MSG_TERMINAL_TYPE, data, 4) : Plain(MSG_TERMINAL_TYPE, 7, 8, 4);
            // The result is the failure code, although two of the four sends went through. A
            // caller must not read it as nothing having been sent.
            EXPECT_EQ(OS_MSG_ERR_FULL, c.send(&msg)) << c.name;
            const std::string failed = std::string("[") + c.name + "]Broadcast";
            if (c.stopsAtFirst) {
                EXPECT_EQ(1u, log.Matching(failed + " Data Msg Failed, ret[0x80020007] Msg[0x3ec]").size()) << c.name;
            } else {
                // Cpus 0x21 and 0x22 fill the queue, so 0x23 is the first to fail; the line for
                // 0x24 shows that the loop went on.
                EXPECT_EQ(1u, log.Matching(failed + " Simple Msg Failed! ret[0x80020007] dstCpu[0x23]").size());
                EXPECT_EQ(1u, log.Matching(failed + " Simple Msg Failed! ret[0x80020007] dstCpu[0x24]").size());
            }
            // Counts failed attempts in the common send path. This shows that the data broadcast
            // did not try 0x24 at all, which its own log line alone would not prove.
            const size_t tries = log.Matching("OsMsgAsynSend Failed").size();
            EXPECT_EQ(c.stopsAtFirst ? 1u : 2u, tries) << c.name;

            // The loop starts after the broadcast has returned, and the two queued messages are
            // then delivered.
            ctrl.Start();
            ASSERT_TRUE(ctrl.WaitCount(2)) << c.name;
            // Both messages must be complete and alike. A failure further on in the broadcast does
            // not take back or damage what was queued before it.
            std::vector<Got> got = ctrl.Drain();
            ASSERT_EQ(2u, got.size()) << c.name;
            for (const Got &g : got) {
                EXPECT_EQ(c.source, g.msg.taskId) << c.name;
                EXPECT_EQ(MSG_TERMINAL_TYPE, g.msg.msgId) << c.name;
                EXPECT_EQ(4u, g.msg.uwSubMsgID) << c.name;
                EXPECT_EQ(c.data, g.hasData) << c.name;
                if (c.data) {
                    EXPECT_EQ(data, g.data) << c.name;
                } else {
                    EXPECT_EQ(7u, g.msg.sdwParam1) << c.name;
                }
            }
        });
    }
}

TEST(AudioMsgBroadcastTest, EmptyListsAndRefusals)
{
    InEngineProcess([] {
        LogRecorder log;
        SetRoute(Cpus{});  // no cpu in any list: a slave count of 0
        EngineTask ctrl("AUDCTRL");
        const std::string data = "d";
        AudioMsg msg = WithData(MSG_TERMINAL_TYPE, data);
        // An empty list means success: there was nobody to send to, so nothing failed.
        EXPECT_EQ(0u, AudsMscBroadcastMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDCTRL, &msg, 0));
        EXPECT_EQ(0u, AudmMscBroadcastSimpMsg(&msg, AUD_TASK_AUDCTRL));
        EXPECT_EQ(0u, AudmMscBroadcastDataMsg(&msg));
        EXPECT_TRUE(ctrl.Drain().empty());

        // The lists are still empty here, so these codes show that the arguments are checked
        // before the list is looked at.
        EXPECT_EQ(AUD_ENG_ERR_NULL_HANDLE, AudmMscBroadcastSimpMsg(nullptr, AUD_TASK_AUDCTRL));
        EXPECT_EQ(AUD_ENG_ERR_NULL_HANDLE, AudsMscBroadcastMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDCTRL, nullptr, 0));
        EXPECT_EQ(AUD_ENG_ERR_NULL_HANDLE, AudmMscBroadcastDataMsg(nullptr));
        // A length without an address is refused with the same code as a null message. The log
        // line is what tells the two apart.
        AudioMsg noData = Plain(MSG_TERMINAL_TYPE, 0, 4);
        EXPECT_EQ(AUD_ENG_ERR_NULL_HANDLE, AudmMscBroadcastDataMsg(&noData));
        EXPECT_EQ(1u, log.Matching("[AudmMscBroadcastDataMsg]Check pointer Failed ! data is NULL ~!").size());
        AudioMsg empty = WithData(MSG_TERMINAL_TYPE, data);
        // The address is good but the length is 0, which has a code and a log line of its own.
        empty.sdwParam2 = 0;
        EXPECT_EQ(AUD_ENG_ERR_BAD_VALUE, AudmMscBroadcastDataMsg(&empty));
        EXPECT_EQ(1u, log.Matching("[AudmMscBroadcastDataMsg]Invalid data len. Broadcast Data Msg Failed!").size());
    });
}

// A responder answers synchronous requests the way the master does.
void Answer(TagMsgBlock *block, const Got &got)
{
    // Leaves messages that are not synchronous requests alone, as their senders do not wait for a
    // response.
    if (block->kind != OS_MSG_KIND_SYN_REQ) {
        return;
    }
    // One id is answered without data, to cover a response that carries nothing but its arrival.
    if (got.msg.msgId == MSG_GET_DEV_STATUS) {
        EXPECT_EQ(0u, OsMsgSynSendResp(block, nullptr, 0));
        return;
    }
    // The text repeats the first parameter and the source, so the requester can see from the
    // answer alone that both got through.
    std::string answer = "answer to " + std::to_string(got.msg.sdwParam1) + " from " + std::to_string(got.msg.taskId);
    if (got.hasData) {
        answer = "answer to " + got.data;
    }
    EXPECT_EQ(0u, OsMsgSynSendResp(block, answer.data(), static_cast<u32>(answer.size())));
}

// Goes by the response's length, because the answer is sent without a terminating zero.
std::string Text(const TagMsgBlock *response)
{
    return std::string(static_cast<const char *>(response->data), response->dataLen);
}

// The master task answers from its own loop while this thread waits in the call. Each row compares
// the text that came back, and the requests as the master saw them are checked at the end.
TEST(AudioMsgSynTest, RequestAndAnswer)
{
    InEngineProcess([] {
        EngineTask master("AUDMCTRL", 0, true, Answer);
        struct Case {
            const char *name;
            AudioMsg msg;
            u32 withData;
            std::string answer;
        };
        const std::string data = "device caps request";
        // In the first row 77 is the first parameter and 18 is the value of AUD_TASK_API, the
        // source set below.
        const std::vector<Case> cases = {
            {"plain request", Plain(MSG_SYS_GET_DEVICE_CAPS, 77, 0), 0, "answer to 77 from 18"},
            {"request with data", WithData(MSG_GET_CODEC_CAPABILITY, data), 1, "answer to " + data},
            {"answer without data", Plain(MSG_GET_DEV_STATUS), 0, ""},
        };
        for (const Case &c : cases) {
            AudioMsg msg = c.msg;
            // There is no source argument, so the message's taskId is what the master sees as the
            // sender.
            msg.taskId = AUD_TASK_API;
            TagMsgBlock *response = nullptr;
            ASSERT_EQ(0u, AudioTransferSynMsg(AUD_MSG_PROC_NAME, AUD_TASK_AUDMCTRL, &msg, &response, c.withData))
                << c.name;
            ASSERT_NE(nullptr, response) << c.name;
            EXPECT_EQ(c.answer, Text(response)) << c.name;
            // The response belongs to the caller, who has to give it back once the text has been
            // read. Reading it after this line would be a use after free.
            EXPECT_EQ(0u, OsMsgSynRespFree(response));
        }
        std::vector<Got> got = master.All();
        // One request per row, so none was sent twice.
        ASSERT_EQ(3u, got.size());
        for (const Got &g : got) {
            EXPECT_EQ(OS_MSG_KIND_SYN_REQ, g.kind);
            EXPECT_EQ(AUD_TASK_API, g.msg.taskId);
            EXPECT_EQ(AUD_BLOCK_CHANNEL_ENGINE, g.channelByte & AUD_BLOCK_CHANNEL_MASK);
        }
    });
}

TEST(AudioMsgSynTest, Refusals)
{
    InEngineProcess([] {
        LogRecorder log;
        EngineTask master("AUDMCTRL", 0, true, Answer);
        struct Case {
            const char *name;
            const char *proc;
            u32 dst;
            bool nullMsg;
            bool nullOut;
            u32 result;
        };
        const std::vector<Case> cases = {
            {"null message", AUD_MSG_PROC_NAME, AUD_TASK_AUDMCTRL, true, false, AUD_MSG_ERR_NULL_MSG},
            {"nowhere to put the answer", AUD_MSG_PROC_NAME, AUD_TASK_AUDMCTRL, false, true, AUD_MSG_ERR_NULL_MSG},
            {"null process name", nullptr, AUD_TASK_AUDMCTRL, false, false, AUD_ENG_ERR_NAME_COPY},
            {"process name of 16 characters", "AUDIO_MAIN_ABCDE", AUD_TASK_AUDMCTRL, false, false,
             AUD_ENG_ERR_NAME_COPY},
            {"a task that is not there", AUD_MSG_PROC_NAME, AUD_TASK_AUDAI, false, false, OS_MSG_ERR_NO_TASK},
            {"a task id in no row", AUD_MSG_PROC_NAME, 40, false, false, OS_MSG_ERR_NO_TASK},
        };
        for (const Case &c : cases) {
            AudioMsg msg = Plain(MSG_SYS_GET_DEVICE_CAPS);
            TagMsgBlock *response = reinterpret_cast<TagMsgBlock *>(&msg);  // must be cleared on failure
            u32 ret =
                AudioTransferSynMsg(c.proc, c.dst, c.nullMsg ? nullptr : &msg, c.nullOut ? nullptr : &response, 0);
            EXPECT_EQ(c.result, ret) << c.name;
            // Checked for the rows that get as far as the send. The row without an output has
            // nowhere to store anything, and for the other early refusals the pointer's value is
            // left open.
            if (c.result == OS_MSG_ERR_NO_TASK) {
                EXPECT_EQ(nullptr, response) << c.name;
            }
        }
        // Just the last two rows reach the message system, so there are two lines; 1017 is
        // MSG_SYS_GET_DEVICE_CAPS. The unknown id 40 again shows up as "UNKNOW".
        EXPECT_EQ(2u, log.Matching("OsMsgSynSend failed, for msg[1017] to task[").size());
        EXPECT_EQ(1u, log.Matching("OsMsgSynSend failed, for msg[1017] to task[UNKNOW] of proc[AUDIO_MAIN]").size());
        // The master is running the whole time, so an empty list proves that the refused requests
        // did not reach it.
        EXPECT_TRUE(master.All().empty());
    });
}

// A task's quit removes its queue, which ends its loop; ids past the table
// are refused.
TEST(AudioMsgQuitTest, QuitTaskMsgLoop)
{
    InEngineProcess([] {
        LogRecorder log;
        EngineTask ultra("AUDULTRASOUND");
        AudioMsg msg = {};
        msg.msgId = MSG_QUIT;
        // Succeeds while the queue exists. The same send after the quit must fail, and the two
        // together show that the quit removed the queue.
        ASSERT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_AUDCTRL, AUD_TASK_AUDULTRASOUND, &msg, 0));
        // Id 0 gives success although this test started no other task than AUDULTRASOUND, so 0
        // does not prove that a queue was there. AUD_TASK_BUTT is the first refused id, printed as
        // 33 in the log.
        const std::vector<std::pair<u32, u32>> cases = {
            {AUD_TASK_AUDULTRASOUND, 0}, {0, 0}, {AUD_TASK_BUTT, 1}, {1000, 1}};
        for (const auto &[id, result] : cases) {
            EXPECT_EQ(result, AudQuitTaskMsgLoop(id)) << id;
        }
        // Any failure code will do here; what matters is that the task can no longer be reached.
        EXPECT_NE(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_AUDCTRL, AUD_TASK_AUDULTRASOUND, &msg, 0));
        EXPECT_EQ(1u, log.Matching("AudQuitTaskMsgLoop, taskIde[33] not match").size());
        EXPECT_EQ(1u, log.Matching("AudQuitTaskMsgLoop, taskIde[1000] not match").size());
    });
}

// The process's message server carries the other services too: the quit
// ends the engine's own tasks through what its entry handed over, and the
// server stays up.
u32 g_quitAllCalls = 0;
// Counts the call before returning, so the test can tell a result passed on from one made up
// without calling the function.
u32 QuitAllOk() { return ++g_quitAllCalls, 0u; }
u32 QuitAllFails() { return ++g_quitAllCalls, 1u; }

TEST(AudioMsgQuitTest, ProcessQuitEndsTheEngineTasksOnly)
{
    InEngineProcess([] {
        LogRecorder log;
        // With no function handed over there is nothing to end the tasks with, and the quit
        // reports 1 instead of success.
        AudSetQuitAllTasksFunc(nullptr);
        EXPECT_EQ(1u, AudProcQuitNoticeMsgDestroy());
        const struct {
            AudQuitAllTasksFn fn;
            u32 result;
        } cases[] = {{QuitAllOk, 0u}, {QuitAllFails, 1u}};
        // The function's own result is passed on, for success and for failure, and it is called
        // once in both cases without a retry.
        for (const auto &c : cases) {
            g_quitAllCalls = 0;
            AudSetQuitAllTasksFunc(c.fn);
            EXPECT_EQ(c.result, AudProcQuitNoticeMsgDestroy());
            EXPECT_EQ(1u, g_quitAllCalls);
        }
        // Takes the function out again, so that nothing later in this process can call it through
        // the quit.
        AudSetQuitAllTasksFunc(nullptr);
        char name[OS_MSG_NAME_LEN] = {0};
        EXPECT_EQ(OS_MSG_OK, OsMsgGetProcName(name, sizeof(name))) << "the message server is still up";
    });
}

}  // namespace

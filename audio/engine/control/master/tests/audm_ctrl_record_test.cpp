// The master's message records, inspection items and buffer list as
// functions of their own, without the master task: which messages the
// record skips, the key/value record with its key names, the rule of each
// inspection item, and the buffer list.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "aud_msg_test_support.h"
#include "audm_ctrl.h"
#include "audm_ctrl_internal.h"
#include "nuvi_testing.h"

namespace {

using audmsgtest::LogRecorder;
using audmsgtest::Plain;

// ---- the master's message record ----

struct RecCase {
    // Names the row in a failure message.
    const char *name;
    u32 sender;
    u32 msgId;
    bool skipped;
};

// The same id can be recorded from one sender and skipped from another: MSG_GET_AUDIO_CAP is
// skipped from the API task but recorded from AUDCTRL, and the heartbeat timer id is skipped from
// AUDTIMER but recorded from AUDMCTRL. A change to the rule for an id therefore has to be checked
// per sender.
TEST(MasterRecordTest, ExclusionDependsOnTheSender)
{
    const std::vector<RecCase> cases = {
        {"slave heartbeat answer", AUD_TASK_AUDCTRL, MSG_HEART_BEAT_TO_MASTER, true},
        {"timer tick", AUD_TASK_AUDTIMER, AUDM_MSG_HEART_BEAT_TIMER, true},
        {"msc id 778", AUD_TASK_MSC, 778, true},
        {"layer howl", AUD_TASK_AUDLAYER, MSG_IS_HOWL, true},
        {"slave log from AUDCTRL", AUD_TASK_AUDCTRL, MSG_SLAVE_LOG, true},
        {"quit from API", AUD_TASK_API, MSG_QUIT, false},
        {"audio cap from API", AUD_TASK_API, MSG_GET_AUDIO_CAP, true},
        {"audio cap from AUDCTRL", AUD_TASK_AUDCTRL, MSG_GET_AUDIO_CAP, false},
        {"flag key from AUDSWH", AUD_TASK_AUDSWH, AUD_MSG_ANDROID_FLAG_KEY, true},
        {"packet loss from AUDMCTRL", AUD_TASK_AUDMCTRL, MSG_REMOTE_PKT_LOSS, true},
        {"tick id from AUDMCTRL", AUD_TASK_AUDMCTRL, AUDM_MSG_HEART_BEAT_TIMER, false},
        {"heartbeat answer from RTP", AUD_TASK_RTP, MSG_HEART_BEAT_TO_MASTER, false},
        {"iis tick from client", AUD_TASK_CLIENT, MSG_IIS_TICK, false},
    };
    for (const RecCase &c : cases) {
        AudioMsg msg = Plain(static_cast<u16>(c.msgId));
        // The rule reads the sender from the message itself, so it has to be set before the call.
        msg.taskId = c.sender;
        EXPECT_EQ(c.skipped, AudmCtrlIsNotNeedRecordMsg(&msg)) << c.name;
    }
    // A null message counts as one that needs no record, so it is skipped.
    EXPECT_TRUE(AudmCtrlIsNotNeedRecordMsg(nullptr));
}

// ---- the key/value record ----

std::vector<AudmAndroidMsgRecInfo> AndroidRecord(u32 *validOut)
{
    // Sized for a full record. Entries come back newest first, and those at or past the valid
    // count hold no record.
    std::vector<AudmAndroidMsgRecInfo> rec(AUDM_MSG_REC_NUM);
    *validOut = AudmGetAndroidMsgRec(rec.data(), static_cast<u32>(rec.size()));
    return rec;
}

// Runs in a child because the record is state of the whole process. The first half checks which
// names are kept and which calls are refused, the second what happens when the record overflows
// while it is being read.
TEST(MasterRecordTest, AndroidRecordKeepsKeyNamesAndDropsTheOldest)
{
    nuvi::testing::ExpectChildPasses([] {
        LogRecorder log;
        AudmResetAndroidMsgRec();
        // Fills the name field exactly, with one byte left for the terminator. One character more
        // no longer fits.
        const std::string longest(AUDM_REC_KEY_NAME_LEN - 1, 'k');
        const std::string tooLong(AUDM_REC_KEY_NAME_LEN, 'k');
        AudioMsg msg = Plain(MSG_SET_MIC_VOLUME_SCALE, 7);
        AudmCtrlRecAndroidMsg(AUD_TASK_AUDMCTRL, &msg, "mic_volume");
        AudmCtrlRecAndroidMsg(AUD_TASK_AUDMCTRL, &msg, "");
        AudmCtrlRecAndroidMsg(AUD_TASK_AUDMCTRL, &msg, longest.c_str());
        AudmCtrlRecAndroidMsg(AUD_TASK_AUDMCTRL, &msg, tooLong.c_str());
        // This call and the next are refused with a log line and leave no entry, so the six calls
        // give four records.
        AudmCtrlRecAndroidMsg(AUD_TASK_AUDMCTRL, nullptr, "x");
        AudmCtrlRecAndroidMsg(AUD_TASK_AUDMCTRL, &msg, nullptr);
        u32 valid = 0;
        std::vector<AudmAndroidMsgRecInfo> rec = AndroidRecord(&valid);
        ASSERT_EQ(4u, valid);
        EXPECT_STREQ("", rec[0].keyName);  // did not fit: kept without a name
        // With the newest first, index 0 is the last accepted call and index 3 the first one.
        EXPECT_EQ(longest, rec[1].keyName);
        EXPECT_STREQ("", rec[2].keyName);
        EXPECT_STREQ("mic_volume", rec[3].keyName);
        EXPECT_EQ(AUD_TASK_AUDMCTRL, rec[3].rec.taskId);
        EXPECT_EQ(MSG_SET_MIC_VOLUME_SCALE, rec[3].rec.msg.msgId);
        EXPECT_EQ(7u, rec[3].rec.msg.sdwParam1);
        EXPECT_EQ(1u, log.Matching("strcpy_s Failed, ret[0x").size());
        EXPECT_EQ(1u, log.Matching("msgPtr is NULL").size());
        EXPECT_EQ(1u, log.Matching("keyname is NULL").size());

        // Written on one thread while another reads: the 1001st drops the oldest.
        AudmResetAndroidMsgRec();
        // Tells the reading loop when to stop; atomic because two threads use it.
        std::atomic<bool> done{false};
        std::thread writer([&] {
            // The inclusive bound makes one message more than the record holds, numbered from 0 to
            // AUDM_MSG_REC_NUM, which pushes out number 0.
            for (u32 i = 0; i <= AUDM_MSG_REC_NUM; ++i) {
                // Lives for one pass of the loop only, so the record has to keep the message's
                // content rather than its address.
                AudioMsg m = Plain(MSG_SET_MIC_VOLUME_SCALE, i);
                AudmCtrlRecAndroidMsg(AUD_TASK_AUDMCTRL, &m, "key");
            }
            done = true;
        });
        // The entries read here are not checked, since the writer is changing the record; the loop
        // just makes reads and writes overlap.
        while (!done) {
            (void)AndroidRecord(&valid);
        }
        // Joined before the final read, so the checks below see a record that no longer changes.
        writer.join();
        rec = AndroidRecord(&valid);
        ASSERT_EQ(AUDM_MSG_REC_NUM, valid);
        // The newest entry carries the last number written. The oldest left is number 1, as number
        // 0 was dropped.
        EXPECT_EQ(AUDM_MSG_REC_NUM, rec[0].rec.msg.sdwParam1);
        EXPECT_EQ(1u, rec[AUDM_MSG_REC_NUM - 1].rec.msg.sdwParam1);

        AudmResetAndroidMsgRec();
        (void)AndroidRecord(&valid);
        EXPECT_EQ(0u, valid);
    });
}

// ---- the inspection answer ----

struct ItemCase {
    // One inspection question: set changes a zeroed info structure, and answer is what the item
    // must return for it.
    const char *name;
    u32 item;
    // Fills in only the fields that matter to the row; the others stay zero, which makes output
    // mode 0, automatic, the default.
    std::function<void(AudmInspectInfo &)> set;
    u32 answer;
};

void Plug(AudmInspectPort &port, bool plugged = true)
{
    // Set even when plugged is false. That gives a port that exists with nothing in it, which is a
    // different case from an untouched port that does not exist: for item 5 the first answers 1
    // and the second returns the capability word.
    port.exists = 1;
    port.plugged = plugged ? 1 : 0;
}

// The meaning of an answer belongs to its item. Items 12 and 13 return 0 when the port is plugged,
// whereas item 11 returns 0 when the device of the output mode is missing. Items 6 and 7 return 0
// only when the speaker is quiet and the port is plugged. Item 17 gives 1 for no capability, not
// in use or muted, 2 for a wrong rate and 0 for 48000.
TEST(MasterInspectTest, ItemsAnswerFromTheDevicesAndTasks)
{
    using I = AudmInspectInfo;
    // The XLR rows of item 1 compare level minus gain with -44: -50 with gain -6 gives -44 and
    // answers 1, -50 with gain -5 gives -45 and answers 0. Sub-devices count from -60 upwards, and
    // only the first micSubNum of them, so a level of 0 with no sub-devices is ignored. An array
    // adds its link value only while plugged: link 2 answers 2 when plugged and 0 when not.
    const std::vector<ItemCase> cases = {
        {"mic: no capability", 1, [](I &) {}, 0},
        {"mic: XLR muted", 1, [](I &i) { i.micHasCap = 1; i.micIsXlr = 1; i.micMute = 1; i.micLevel = 0; }, 0},
        {"mic: XLR at -44", 1, [](I &i) { i.micHasCap = 1; i.micIsXlr = 1; i.micLevel = -50; i.micGain = -6; }, 1},
        {"mic: XLR below -44", 1, [](I &i) { i.micHasCap = 1; i.micIsXlr = 1; i.micLevel = -50; i.micGain = -5; }, 0},
        {"mic: XLR, array plugged with its link", 1,
         [](I &i) { i.micHasCap = 1; i.micIsXlr = 1; i.micLevel = -61; Plug(i.inMicArr); i.micArrLink = 2; }, 2},
        {"mic: XLR, array plugged without link", 1,
         [](I &i) { i.micHasCap = 1; i.micIsXlr = 1; i.micLevel = 0; Plug(i.inMicArr); i.micArrLink = 0; }, 1},
        {"mic: XLR, link of an unplugged array", 1,
         [](I &i) { i.micHasCap = 1; i.micIsXlr = 1; i.micLevel = -61; Plug(i.inMicArr, false); i.micArrLink = 2; }, 0},
        {"mic: sub-device at -60", 1,
         [](I &i) { i.micHasCap = 1; i.micSubNum = 2; i.micSubLevel[0] = -61; i.micSubLevel[1] = -60; }, 1},
        {"mic: every sub-device unplugged", 1,
         [](I &i) { i.micHasCap = 1; i.micSubNum = 2; i.micSubLevel[0] = -61; i.micSubLevel[1] = -61; }, 0},
        {"mic: no sub-devices", 1, [](I &i) { i.micHasCap = 1; i.micSubLevel[0] = 0; }, 0},
        {"aec: no TRS input, the word", 5, [](I &i) { i.aecCaps = 7; }, 7},
        {"aec: TRS unplugged", 5, [](I &i) { Plug(i.inTrs1, false); }, 1},
        {"aec: TRS plugged, capable", 5, [](I &i) { Plug(i.inTrs1); i.aecCaps = 7; }, 1},
        {"aec: TRS plugged, not capable", 5, [](I &i) { Plug(i.inTrs1); }, 0},
        {"line-in link: speaker not quiet", 6, [](I &i) { Plug(i.inTrs1); }, 1},
        {"line-in link: quiet, plugged", 6, [](I &i) { i.spkQuiet = 1; Plug(i.inTrs1); }, 0},
        {"line-in link: quiet, unplugged", 6, [](I &i) { i.spkQuiet = 1; }, 1},
        {"line-out link: quiet, plugged", 7, [](I &i) { i.spkQuiet = 1; Plug(i.outTrs1); }, 0},
        {"line-out link: not quiet", 7, [](I &i) { Plug(i.outTrs1); }, 1},
        {"not speaker: USB", 8, [](I &i) { i.outputMode = 2; }, 0},
        {"not speaker: mode 8", 8, [](I &i) { i.outputMode = 8; }, 0},
        {"not speaker: auto playing elsewhere", 8, [](I &i) { i.needPlayDev = 3; }, 1},
        {"not speaker: auto", 8, [](I &i) { i.needPlayDev = 1; }, 0},
        {"not speaker: built-in", 8, [](I &i) { i.outputMode = 1; }, 1},
        {"device mode: nothing plugged", 10, [](I &i) { i.outputMode = 1; }, 1},
        {"device mode: TRS in BT mode", 10, [](I &i) { Plug(i.outTrs1); i.outputMode = 5; }, 1},
        {"device mode: TRS in HDMI mode", 10, [](I &i) { Plug(i.outTrs1); i.outputMode = 4; }, 0},
        {"device mode: line-out mode, HDMI", 10, [](I &i) { Plug(i.outHdmi1); i.outputMode = 3; }, 1},
        {"device mode: USB speaker, HDMI mode", 10, [](I &i) { Plug(i.outUsbSpk); i.outputMode = 4; }, 1},
        {"device mode: USB speaker, built-in", 10, [](I &i) { Plug(i.outUsbSpk); i.outputMode = 1; }, 0},
        {"device mode: HDMI in auto mode", 10, [](I &i) { Plug(i.outHdmi1); }, 0},
        {"out mode: line-out, HDMI plugged", 11, [](I &i) { i.outputMode = 3; Plug(i.outHdmi1); }, 1},
        {"out mode: line-out, HDMI unplugged", 11, [](I &i) { i.outputMode = 3; Plug(i.outHdmi1, false); }, 0},
        {"out mode: HDMI mode, USB speaker", 11, [](I &i) { i.outputMode = 4; Plug(i.outUsbSpk); }, 1},
        {"out mode: USB mode, TRS missing", 11, [](I &i) { i.outputMode = 2; }, 0},
        {"out mode: mode 7, TRS", 11, [](I &i) { i.outputMode = 7; Plug(i.outTrs1); }, 1},
        {"out mode: built-in", 11, [](I &i) { i.outputMode = 1; }, 1},
        {"out mode: above 8", 11, [](I &i) { i.outputMode = 9; }, 1},
        {"line in: plugged", 12, [](I &i) { Plug(i.inTrs1); }, 0},
        {"line in: missing", 12, [](I &) {}, 1},
        {"line out: plugged", 13, [](I &i) { Plug(i.outTrs1); }, 0},
        {"line out: unplugged", 13, [](I &i) { Plug(i.outTrs1, false); }, 1},
        {"ultra: no capability", 17, [](I &) {}, 1},
        {"ultra: not in use", 17, [](I &i) { i.ultraHasCap = 1; i.ultraRate = 48000; }, 1},
        {"ultra: muted", 17, [](I &i) { i.ultraHasCap = 1; i.ultraInUse = 1; i.ultraMute = 1; }, 1},
        {"ultra: 44.1 kHz", 17, [](I &i) { i.ultraHasCap = 1; i.ultraInUse = 1; i.ultraRate = 44100; }, 2},
        {"ultra: 48 kHz", 17, [](I &i) { i.ultraHasCap = 1; i.ultraInUse = 1; i.ultraRate = 48000; }, 0},
        {"unknown item 4", 4, [](I &) {}, AUDM_INSPECT_UNKNOWN},
        {"unknown item 0", 0, [](I &) {}, AUDM_INSPECT_UNKNOWN},
    };
    nuvi::testing::ExpectChildPasses([&] {
        LogRecorder log;
        for (const ItemCase &c : cases) {
            // Zeroed for each row, so no field set by an earlier row carries over.
            AudmInspectInfo info = {};
            c.set(info);
            EXPECT_EQ(c.answer, AudmInspectItem(c.item, &info)) << c.name;
        }
        // One line for each of the two unknown items, 4 and 0. The log covers all rows together,
        // so a new row that reaches one of these texts changes its count.
        EXPECT_EQ(2u, log.Matching("NuviOmInspectGetInfoFromAudio failed").size());
        EXPECT_EQ(1u, log.Matching("ultra mic rate err, rate is:44100").size());
        EXPECT_EQ(1u, log.Matching("ultra rate normal").size());
        EXPECT_EQ(1u, log.Matching("ultra mic mute").size());
        EXPECT_EQ(1u, log.Matching("ultra mic not use").size());
    });
}

// ---- the buffer list ----

TEST(MasterBufListTest, InitOnceThenRemoveNodesInOrder)
{
    // The steps build on one list: refused calls first, then a valid init, a refused second init,
    // and two removals that use up the two nodes marked as held.
    nuvi::testing::ExpectChildPasses([] {
        LogRecorder log;
        EXPECT_EQ(AUD_ENG_ERR_NULL_PTR, AudBufListInit(nullptr, 30));
        EXPECT_EQ(1u, log.Matching("pstBufList is NULL").size());
        AudBufList list = {};
        EXPECT_EQ(AUD_ENG_ERR_BAD_VALUE, AudBufListInit(&list, 0));
        // A refused init leaves the list unmarked, so the removal that follows is refused as well.
        EXPECT_EQ(0u, list.magic);
        EXPECT_EQ(AUD_ENG_ERR_BAD_VALUE, AudBufListDelNode(&list));  // not initialised

        // The caller provides the node memory. The 0xAA fill makes a cleared byte distinguishable
        // from an untouched one.
        std::vector<u8> nodes(AUDM_BUF_LIST_NODE_NUM * AUDM_BUF_LIST_NODE_SIZE, 0xAA);
        list.nodes = nodes.data();
        // Leftover values in the count and the read index, which init has to reset.
        list.count[1] = 5;
        list.readIndex = 9;
        ASSERT_EQ(AUD_ENG_OK, AudBufListInit(&list, 30));
        EXPECT_EQ(AUDM_BUF_LIST_MAGIC, list.magic);
        EXPECT_EQ(1u, list.inited);
        EXPECT_EQ(30u, list.capacity);
        EXPECT_EQ(0u, list.count[1]);
        EXPECT_EQ(0u, list.readIndex);
        // Init resets the bookkeeping but keeps the caller's node pointer, so that has to be set
        // first.
        EXPECT_EQ(nodes.data(), list.nodes);

        // A second init is refused and changes nothing.
        list.held = 2;
        // Taken after held was set to 2 by hand, so the comparison also shows that the refused
        // init left that count alone.
        const AudBufList before = list;
        EXPECT_EQ(AUD_ENG_ERR_BAD_VALUE, AudBufListInit(&list, 12));
        EXPECT_EQ(0, memcmp(&before, &list, sizeof(list)));

        // The node at the read index is cleared, its neighbours kept.
        ASSERT_EQ(AUD_ENG_OK, AudBufListDelNode(&list));
        EXPECT_EQ(std::vector<u8>(AUDM_BUF_LIST_NODE_SIZE, 0),
                  std::vector<u8>(nodes.begin(), nodes.begin() + AUDM_BUF_LIST_NODE_SIZE));
        EXPECT_EQ(0xAA, nodes[AUDM_BUF_LIST_NODE_SIZE]);
        // A removal moves three values together: removed goes up, held goes down and the read
        // index advances, here from 0 to 1.
        EXPECT_EQ(1u, list.removed);
        EXPECT_EQ(1u, list.held);
        EXPECT_EQ(1u, list.readIndex);

        // The read index wraps after the last node.
        list.readIndex = AUDM_BUF_LIST_NODE_NUM - 1;
        ASSERT_EQ(AUD_ENG_OK, AudBufListDelNode(&list));
        // From the last index the next one is 0, not AUDM_BUF_LIST_NODE_NUM.
        EXPECT_EQ(0u, list.readIndex);
        EXPECT_EQ(0u, nodes[(AUDM_BUF_LIST_NODE_NUM - 1) * AUDM_BUF_LIST_NODE_SIZE]);
        // The byte just before the last node, which belongs to its neighbour and must keep the
        // fill.
        EXPECT_EQ(0xAA, nodes[(AUDM_BUF_LIST_NODE_NUM - 1) * AUDM_BUF_LIST_NODE_SIZE - 1]);

        // Empty now.
        EXPECT_EQ(AUD_ENG_ERR_BAD_VALUE, AudBufListDelNode(&list));
        // Counted once for the whole child, so the earlier refusal of a list that was not
        // initialised did not log this text. It stands for an initialised list with nothing held.
        EXPECT_EQ(1u, log.Matching("[AudBufListDelNode]The Node is null, no data !!").size());
        // Still two: the refused removal did not count.
        EXPECT_EQ(2u, list.removed);
        EXPECT_EQ(AUD_ENG_ERR_NULL_PTR, AudBufListDelNode(nullptr));

        // Independent of the list above; it only has to succeed and log once.
        EXPECT_EQ(0u, AudmInitSysQue());
        EXPECT_EQ(1u, log.Matching("Create Audm Que Success!").size());
    });
}

}  // namespace

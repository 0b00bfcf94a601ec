// Audio service messages: the tables and id maps, packing and parsing, the
// sender check, and plain, data and synchronous messages through the real
// message system of process "AUDIO_MAIN".
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "aud_trace.h"
#include "audio_msg.h"
#include "nuvi_testing.h"
#include "nuvi_testing_msg.h"
#include "nuvi_testing_services.h"
#include "os_msg.h"

// Defined in aud_msg_header_c.c, hence the C linkage. No header declares it, so this line must be
// kept in step with the definition by hand.
extern "C" u32 AudMsgHeaderCSize(void);

namespace {

TEST(AudMsgTables, HeaderCompilesInC)
{
    // 24 is the size of AudioMsg and 68 that of AudLayerConnectData, both as C lays them out. The
    // third term of the sum is 0, because the invalid port id is not accepted. A changed layout or
    // port rule moves the total away from 92.
    EXPECT_EQ(24u + 68u, AudMsgHeaderCSize());
}

TEST(AudMsgTables, EngineIdMap)
{
    // The pairs form runs with jumps between them, and the rows sit at their edges: 5 maps to 1005
    // but 6 to 1500, and 23 maps to 1517, 24 to 1539, while 27 goes back to 1518. A fixed offset
    // would therefore be wrong for many ids.
    struct Case {
        u32 ser;
        u32 nae;
    } cases[] = {
        {0, 1000},    {5, 1005},    {6, 1500},    {7, 1501},    {23, 1517},   {24, 1539},   {25, 1541},
        {26, 1542},   {27, 1518},   {33, 1524},   {34, 1544},   {35, 1546},   {37, 1548},   {38, 1525},
        {51, 1538},   {52, 1543},   {53, 1540},   {54, 1545},   {55, 1549},   {62, 1556},   {63, 1558},
        {67, 1562},   {68, 2000},   {91, 2023},   {92, 2500},   {121, 2529},  {122, 2532},  {128, 2538},
        {130, 2540},  {131, 3000},  {135, 3004},  {136, 3500},  {137, 3501},  {167, 3502},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.nae, AudSerMsg2NAEMsg(c.ser)) << c.ser;
        EXPECT_EQ(c.ser, AudNAEMsg2SerMsg(c.nae)) << c.nae;
    }
    // Without a pair, or out of range: passed on unchanged.
    for (u32 id : {138u, 140u, 155u, 166u, 168u, 5000u}) {
        EXPECT_EQ(id, AudSerMsg2NAEMsg(id)) << id;
    }
    // 1557, 2530 and 2531 lie inside the engine's ranges but have no server id: 62 and 63 map to
    // 1556 and 1558, 121 and 122 to 2529 and 2532.
    for (u32 id : {1557u, 999u, 1563u, 2530u, 2531u, 3503u, 0xFFFFFFFFu}) {
        EXPECT_EQ(id, AudNAEMsg2SerMsg(id)) << id;
    }
    // Every one of the 139 pairs maps back to its own server id.
    u32 paired = 0;
    // An id without a pair comes back unchanged, so a changed value marks a pair. Mapping it back
    // would expose two server ids that share one engine id, as only one of them could return.
    for (u32 id = 0; id < MSG_AUD_BUTT; ++id) {
        u32 nae = AudSerMsg2NAEMsg(id);
        if (nae != id) {
            ++paired;
            EXPECT_EQ(id, AudNAEMsg2SerMsg(nae)) << id;
        }
    }
    EXPECT_EQ(139u, paired);
}

TEST(AudMsgTables, MessageNames)
{
    // The strings are compared character by character, so the commas at the end of the names for 1
    // and 5 count. Ids 127 and 130 show that gaps inside the range get the fallback name, just as
    // ids above 167 do.
    struct Case {
        u32 id;
        const char *name;
    } cases[] = {
        {0, "UnknowMsg"},
        {1, "MSG_TERM_SHUT_DOWN,"},
        {5, "MSG_SET_INSTTALL_ATION,"},
        {6, "MSG_DEVICE_START"},
        {123, "OUT_EFFECT_MODE"},
        {126, "MSG_SET_ULTRA_PROJECTION_INFO"},
        {127, "UnknowMsg"},
        {130, "UnknowMsg"},
        {131, "MSG_AI_START"},
        {155, "QUIT"},
        {159, "MSG_LAYER_SUBSCRIBE_EVENT"},
        {167, "MSG_SET_AUDIOPROXY_TRACE_ENABLE"},
        {168, "UnknowMsg"},
        {0xFFFFFFFFu, "UnknowMsg"},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(c.name, AudSerGetAudsMsgStr(c.id)) << c.id;
    }
}

TEST(AudMsgTables, TaskNamesAndIds)
{
    struct Case {
        u32 id;
        const char *name;
    } cases[] = {
        {0, "client_task"}, {2, "AUDMCTRL"},   {11, "AUDTIMER"},      {16, "AIANDROID"},
        {18, "API"},        {19, "AUDLAYER"},  {22, "AUDIOCTRL"},     {25, "ANDRDAPT"},
        {26, "AUDIORECOVERY"}, {32, "AUDULTRASOUND"},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(c.name, AudSerGetTaskName(c.id)) << c.id;
        EXPECT_EQ(c.id, AudSerGetTaskIdByName(c.name)) << c.name;
    }
    // 33 is the first id past the task table. The lookup by name returns the same 33 for a name it
    // does not find, so the two directions agree on what unknown means.
    EXPECT_STREQ("UNKNOW", AudSerGetTaskName(33));
    EXPECT_STREQ("UNKNOW", AudSerGetTaskName(0xFFFFFFFFu));
    EXPECT_EQ(33u, AudSerGetTaskIdByName("NOSUCH"));
    EXPECT_EQ(33u, AudSerGetTaskIdByName(""));
    EXPECT_EQ(33u, AudSerGetTaskIdByName(nullptr));
    // The fallback name is not a task of its own, so looking it up yields the unknown id again.
    EXPECT_EQ(33u, AudSerGetTaskIdByName("UNKNOW"));
}

TEST(AudMsgTables, DataAndAnsweredLists)
{
    // The order in these lists has no meaning. The loop compares each id from 0 to 200 with them,
    // so an id wrongly added to a list in the server fails as surely as a missing one.
    const std::vector<u32> data = {79, 148, 149, 81, 80, 71, 159, 2, 42, 88, 126, 55, 56, 63};
    const std::vector<u32> answered = {153, 76, 154, 77, 138, 141, 147, 90, 39, 38, 137, 40, 44, 45, 91};
    u32 dataCount = 0;
    u32 answeredCount = 0;
    for (u32 id = 0; id <= 200; ++id) {
        bool inData = std::find(data.begin(), data.end(), id) != data.end();
        bool inAnswered = std::find(answered.begin(), answered.end(), id) != answered.end();
        EXPECT_EQ(inData ? 1u : 0u, IsApiDataMsg(id)) << id;
        EXPECT_EQ(inAnswered ? 1u : 0u, IsApiResponseMsg(id)) << id;
        dataCount += IsApiDataMsg(id);
        answeredCount += IsApiResponseMsg(id);
    }
    // Equal to the lengths of the two vectors above, which also shows that no id was written twice
    // there.
    EXPECT_EQ(14u, dataCount);
    EXPECT_EQ(15u, answeredCount);
}

TEST(AudMsgTables, EventNames)
{
    EXPECT_STREQ("EVENT_IO_VOL", g_audEventNameList[EVENT_IO_VOL]);
    EXPECT_STREQ("EVENT_AUD_SER_START", g_audEventNameList[EVENT_AUD_SER_START]);
    EXPECT_STREQ("EVENT_OUTPUT_MODE", g_audEventNameList[EVENT_OUTPUT_MODE]);
    EXPECT_STREQ("EVENT_COMPOUND_PLAY_END", g_audEventNameList[EVENT_COMPOUND_PLAY_END]);
    // 15 characters and the terminating zero, which is part of the size.
    EXPECT_EQ(16u, sizeof(AUD_SER_START_TEXT));
}

TEST(AudMsgTables, PortIds)
{
    // The tag is the top byte and the slot comes from the lower bits: 0xAA00001D splits into 0xAA
    // and 29. Ports tagged 0xAA or 0xBB are accepted here, and so are the bare values 0 and 1,
    // while 2 and tag 0xCC are not.
    struct Case {
        u32 port;
        u32 tag;
        u32 slot;
        bool accepted;
    } cases[] = {
        {AUD_MAKE_PORT_ID(AUD_PORT_IN_TAG, 5), 0xAA, 5, true},    // input side, conference slot 5
        {0xBB000000u, 0xBB, 0, true},                            // output side, assistant slot 0
        {0xAA00001Du, 0xAA, 29, true},
        {AUD_INVALID_PORT_ID, 0x00, 0xDDEE, false},
        {0, 0, 0, true},
        {1, 0, 1, true},
        {2, 0, 2, false},
        {0xCC000001u, 0xCC, 1, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.tag, AUD_PORT_TAG(c.port)) << std::hex << c.port;
        EXPECT_EQ(c.slot, AUD_PORT_SLOT(c.port)) << std::hex << c.port;
        EXPECT_EQ(c.accepted, AUD_PORT_ID_ACCEPTED(c.port)) << std::hex << c.port;
    }
    EXPECT_EQ(0xAA000005u, AUD_MAKE_PORT_ID(AUD_PORT_IN_TAG, 5));
}

TEST(AudMsgTables, QuitTaskMsgLoop)
{
    // Task ids 0 to 32 are valid; 33, the unknown task id, is the first to be refused.
    EXPECT_EQ(0u, AudSerQuitTaskMsgLoop(0));
    EXPECT_EQ(0u, AudSerQuitTaskMsgLoop(32));
    EXPECT_EQ(1u, AudSerQuitTaskMsgLoop(33));
    EXPECT_EQ(1u, AudSerQuitTaskMsgLoop(0xFFFFFFFFu));
}

// Builds a message head. For a data message p1 holds the address of the data and p2 its length in
// bytes; for a plain one both are free values.
AudioMsg Head(u32 task, u16 id, u16 sub, u64 p1, u64 p2)
{
    AudioMsg m{};
    m.taskId = task;
    m.msgId = id;
    m.uwSubMsgID = sub;
    m.sdwParam1 = p1;
    m.sdwParam2 = p2;
    return m;
}

TEST(AudMsgPacking, PlainAndDataRoundTrip)
{
    TagMsgBlock block{};
    AudioMsg in = Head(AUD_TASK_API, MSG_INPUT_GAIN, 7, 0x1122334455667788ull, 0x8877665544332211ull);
    // The last argument 0 makes a plain message: the head travels in the block, and the block
    // carries no data pointer or length.
    ASSERT_EQ(0u, AudioSerMsgToOsMsg(&in, &block, 0));
    EXPECT_EQ(7u, block.msgId);
    EXPECT_EQ(0u, block.dataLen);
    EXPECT_EQ(nullptr, block.data);
    AudioMsg out{};
    ASSERT_EQ(0u, AudSerParseOsMsgBlock(&block, &out));
    // Comparing whole structs works because the fields fill all 24 bytes (4 + 2 + 2 + 8 + 8) and
    // leave no padding. It also shows that a task id other than 0 is kept, though the block has no
    // sender name.
    EXPECT_EQ(0, std::memcmp(&in, &out, sizeof(in)));
    EXPECT_EQ(nullptr, AudSerMsgGetData(&out, static_cast<u32>(out.sdwParam2)));  // plain: no data

    u8 payload[12] = {1, 2, 3};
    TagMsgBlock dataBlock{};
    // Set beforehand so that the check below can see these bits being cleared.
    dataBlock.option = 0x0F;
    AudioMsg din = Head(AUD_TASK_AUDLAYER, MSG_LAYER_SUBSCRIBE_EVENT, 0, reinterpret_cast<uintptr_t>(payload),
                        sizeof(payload));
    ASSERT_EQ(0u, AudioSerTranComMsgToMsgBlock(&din, &dataBlock, 1));
    // Packing stores the caller's own pointer and makes no copy, so the payload has to live as
    // long as the block is in use.
    EXPECT_EQ(payload, dataBlock.data);
    EXPECT_EQ(12u, dataBlock.dataLen);
    EXPECT_EQ(0u, dataBlock.option & 0x0Fu);  // low four flag bits cleared
    ASSERT_EQ(0u, AudSerParseOsMsgBlock(&dataBlock, &out));
    EXPECT_EQ(19u, out.taskId);
    EXPECT_EQ(12u, out.sdwParam2);
    EXPECT_EQ(payload, AudSerMsgGetData(&out, 12));
    // The length must match exactly: 12 yields the pointer, 11 yields null, although 11 bytes
    // would be there.
    EXPECT_EQ(nullptr, AudSerMsgGetData(&out, 11));
    EXPECT_EQ(nullptr, AudSerMsgGetData(nullptr, 12));
}

TEST(AudMsgPacking, SenderTaskFromName)
{
    struct Case {
        const char *name;
        u32 task;
    } cases[] = {{"AUDLAYER", 19}, {"API", 18}, {"SOMEONE", 33}, {"", 33}};
    for (const Case &c : cases) {
        TagMsgBlock block{};
        // Task id 0 in the head makes the parser work the sender out from the block's task name.
        // "AUDLAYER" becomes 19, and a name that is unknown or empty becomes 33.
        AudioMsg in = Head(0, MSG_LAYER_HEARTBEAT, 0, 4, 0);
        ASSERT_EQ(0u, AudioSerMsgToOsMsg(&in, &block, 0));
        // Copies at most one byte less than the field holds; the block was zeroed, so the name
        // stays terminated.
        std::strncpy(block.sendTaskName, c.name, sizeof(block.sendTaskName) - 1);
        AudioMsg out{};
        ASSERT_EQ(0u, AudSerParseOsMsgBlock(&block, &out));
        EXPECT_EQ(c.task, out.taskId) << c.name;
    }
    // A full 16-byte name without its zero is still read within the field.
    TagMsgBlock block{};
    std::memset(block.sendTaskName, 'A', sizeof(block.sendTaskName));
    AudioMsg out{};
    ASSERT_EQ(0u, AudSerParseOsMsgBlock(&block, &out));
    EXPECT_EQ(33u, out.taskId);
}

TEST(AudMsgPacking, Refusals)
{
    TagMsgBlock block{};
    AudioMsg msg{};
    // Each pointer argument is tried as null on its own, so a check that covers only one of them
    // would show.
    EXPECT_EQ(AUD_ERR_NULL, AudioSerMsgToOsMsg(nullptr, &block, 0));
    EXPECT_EQ(AUD_ERR_NULL, AudioSerMsgToOsMsg(&msg, nullptr, 0));
    EXPECT_EQ(AUD_ERR_NULL, AudSerParseOsMsgBlock(nullptr, &msg));
    EXPECT_EQ(AUD_ERR_NULL, AudSerParseOsMsgBlock(&block, nullptr));
    EXPECT_EQ(AUD_ERR_NULL, AudSerParseOsMsgBlockSafety(nullptr, &msg));
    EXPECT_EQ(AUD_ERR_NULL, AudSerParseOsMsg(nullptr, &msg));
    EXPECT_EQ(AUD_ERR_NULL, AudSerSecurityCheckForMsgSender(nullptr));
    // A data length beyond what the message system carries is refused, not cut.
    u8 byte = 0;
    // The length is 2^32 + 1. Cut to 32 bits it would become 1, which fits the one-byte buffer and
    // would look like a valid message, so it has to be refused before it is narrowed.
    AudioMsg big = Head(AUD_TASK_API, MSG_FLASH_DATA, 0, reinterpret_cast<uintptr_t>(&byte), 0x100000001ull);
    EXPECT_EQ(OS_MSG_ERR_OVERSIZE, AudioSerMsgToOsMsg(&big, &block, 1));
    EXPECT_EQ(OS_MSG_ERR_OVERSIZE, AudioSerTransferMsg(AUD_TASK_API, AUD_TASK_AUDIOCTRL, &big, 1));
    // The head of a plain message cannot hand out an address as data, not
    // even that of the data message parsed before it.
    AudioMsg forged = Head(AUD_TASK_API, MSG_FLASH_DATA, 0, reinterpret_cast<uintptr_t>(&byte), 1);
    // This head was filled in by hand and never came out of a parse, so its address and length are
    // not accepted as data.
    EXPECT_EQ(nullptr, AudSerMsgGetData(&forged, 1));
    TagMsgBlock dataBlock{};
    AudioMsg din = Head(AUD_TASK_API, MSG_FLASH_DATA, 0, reinterpret_cast<uintptr_t>(&byte), 1);
    ASSERT_EQ(0u, AudioSerMsgToOsMsg(&din, &dataBlock, 1));
    AudioMsg parsed{};
    ASSERT_EQ(0u, AudSerParseOsMsgBlock(&dataBlock, &parsed));
    // The counterpart: the same address and length are handed out once they come from a parsed
    // data message.
    EXPECT_EQ(&byte, AudSerMsgGetData(&parsed, 1));
    TagMsgBlock plainBlock{};
    // The same head again, now packed as plain and parsed into the same variable. What the earlier
    // parse allowed must not carry over.
    ASSERT_EQ(0u, AudioSerMsgToOsMsg(&forged, &plainBlock, 0));
    ASSERT_EQ(0u, AudSerParseOsMsgBlock(&plainBlock, &parsed));
    EXPECT_EQ(nullptr, AudSerMsgGetData(&parsed, 1));
}

// Run as root and, in a child, as another user: the own uid and uid 0 (the
// in-process transport's stamp) pass, any other is refused.
void ExpectTheRecordedUidChecked()
{
    const u32 own = static_cast<u32>(getuid());
    // As root the first two rows are the same, and own + 1 is uid 1. In the child that switches
    // user, own is 65534 and 65535 is refused.
    struct Case {
        u32 uid;
        u32 want;
    } cases[] = {{own, 0u}, {0u, 0u}, {own + 1, 1u}, {0xFFFFFFFFu, 1u}};
    for (const Case &c : cases) {
        TagMsgBlock block{};
        block.uid = c.uid;
        block.msgId = MSG_INPUT_GAIN;
        AudioMsg out{};
        // A marker that is neither the block's id 7 nor 0, so the three outcomes can be told
        // apart: 7 was parsed, 99 was left alone, 0 was cleared.
        out.msgId = 99;
        EXPECT_EQ(c.want, AudSerSecurityCheckForMsgSender(&block)) << c.uid;
        EXPECT_EQ(c.want, AudSerParseOsMsgBlockSafety(&block, &out)) << c.uid;
        EXPECT_EQ(c.want == 0 ? 7u : 99u, out.msgId) << "a refused block leaves the head alone";
        // Has to come after the check of the other parser, because this one clears the head even
        // when it refuses the block and so wipes the marker.
        EXPECT_EQ(c.want, AudSerParseOsMsg(&block, &out)) << c.uid;
        EXPECT_EQ(c.want == 0 ? 7u : 0u, out.msgId) << "AudSerParseOsMsg clears first";
    }
}

TEST(AudMsgSender, CheckComparesTheRecordedUid)
{
    ExpectTheRecordedUidChecked();
    // Giving up root cannot be undone, so it is done in a child and the remaining tests keep their
    // user.
    nuvi::testing::ExpectChildPasses([] {
        if (getuid() == 0) {
            // The group has to change first: once the user is no longer root, setgid would be
            // refused. When the test is not started by root, the switch is skipped and the check
            // simply runs again under the same user.
            ASSERT_EQ(0, setgid(65534));
            ASSERT_EQ(0, setuid(65534));
        }
        ASSERT_NE(0u, getuid());
        ExpectTheRecordedUidChecked();
    });
}

// Runs before anything in this program starts the message system, so the
// child brings up its own services.
TEST(AudMsgLog, FailuresAreWrittenToTheServerLog)
{
    nuvi::testing::ExpectChildPasses([] {
        // Configuration, service roots, log server and AudioLogInit are set up in this order and
        // each is asserted, since the text read at the end depends on all of them.
        nuvi::testing::TempDir tmp;
        nuvi::testing::StageConfigFiles(tmp, nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/om/config_default.xml"));
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, AUD_SERVER_PROC_NAME, nullptr, &error)) << error;
        ASSERT_TRUE(nuvi::testing::StartLogServer());
        ASSERT_EQ(0u, AudioLogInit());

        TagMsgBlock foreign{};
        // One above the own uid, so the sender check refuses the block and logs the process and
        // task names filled in below.
        foreign.uid = static_cast<u32>(getuid()) + 1;
        foreign.msgId = MSG_INPUT_GAIN;
        std::strcpy(foreign.sendProcName, "client_proc");
        std::strcpy(foreign.sendTaskName, "AUDLAYER");
        AudioMsg out{};
        EXPECT_EQ(1u, AudSerParseOsMsg(&foreign, &out));
        // 40 is past the last valid task id 32.
        EXPECT_EQ(1u, AudSerQuitTaskMsgLoop(40));
        AudioMsg msg = Head(AUD_TASK_API, MSG_INPUT_GAIN, 0, 0, 0);
        TagMsgBlock *reply = nullptr;
        // Sixteen characters leave no room for the terminating zero in the process name field, so
        // the copy fails before anything is sent.
        EXPECT_EQ(AUD_ERR_SECURE_COPY, AudSerTransferSynMsg("ABCDEFGHIJKLMNOP", AUD_TASK_AUDIOCTRL, &msg, &reply, 0));
        // No task AUDVQE runs in this child, so this send and the synchronous one below fail
        // inside the message system and log its code.
        EXPECT_NE(0u, AudioSerTransferMsg(AUD_TASK_API, AUD_TASK_AUDVQE, &msg, 0));
        AudioMsg query = Head(AUD_TASK_API, MSG_GET_ENC_CODEC, 0, 0, 0);
        EXPECT_NE(0u, AudSerTransferSynMsg(AUD_SERVER_PROC_NAME, AUD_TASK_AUDVQE, &query, &reply, 0));
        EXPECT_EQ(1u, AudSerAsynTransferBigDataMsg(0, AUD_TASK_API, AUD_TASK_AUDIOCTRL, nullptr));

        std::string text;
        ASSERT_TRUE(nuvi::testing::LogTextOnceWritten(tmp.file("logs"), AudioGetLogId(), "Audio.log", &text));
        const std::string uid = std::to_string(foreign.uid);
        // Each line stems from one of the failing calls above; the refused block accounts for the
        // first two. They are searched as parts of the text, and the return code only by its upper
        // half 0X8002, because the rest is not fixed here.
        for (const std::string &line : {
                 "Permission deny! check uid[" + uid + "] failed for msgid[7] sender[client_proc AUDLAYER]",
                 std::string("AudSerParseOsMsg failed, 1"),
                 std::string("AudSerQuitTaskMsgLoop, taskIde[40] not match"),
                 std::string("Secure Function Check Failed  !. "),
                 std::string("OsMsgAsynSend Failed, ret[0X8002"),
                 std::string("msgBlock.msgId=7 send:API rcv:AUDVQE"),
                 std::string("OsMsgSynSend failed, for msg[153] to task[AUDVQE] of proc[AUDIO_MAIN], ret["),
                 std::string("Check pointer Failed ! msgPtr is NULL ~!"),
             }) {
            EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text;
        }
    });
}

// One receiving task of "AUDIO_MAIN" that records what it got.
struct Received {
    // A plain copy of the struct, so its data pointer still names the message system's buffer.
    // Bytes to be checked later are in the data member.
    TagMsgBlock block;
    AudioMsg head;
    // Return value of AudSerParseOsMsg; head and data mean something only when this is 0.
    u32 parse;
    std::vector<u8> data;
};

// Guards g_received, which the receiving task fills while the test body waits for it and reads it.
std::mutex g_mutex;
std::vector<Received> g_received;

// Takes every message of the test's task loop: it copies the block, parses it, keeps the payload,
// stores the record and answers if a sender is waiting. It returns 0 even when the parse failed,
// and leaves judging that to the test.
u32 RecordHandler(TagMsgBlock *block)
{
    Received r{};
    r.block = *block;
    r.parse = AudSerParseOsMsg(block, &r.head);
    if (r.parse == 0 && block->dataLen != 0) {
        // Goes through the accessor rather than block->data, so the tests also cover the path a
        // real receiver takes. A null result leaves the data empty, and the size check in the test
        // then fails.
        const u8 *data = static_cast<const u8 *>(AudSerMsgGetData(&r.head, block->dataLen));
        if (data != nullptr) {
            r.data.assign(data, data + block->dataLen);
        }
    }
    {
        // recorded before the answer, which lets the sender look at it
        std::lock_guard<std::mutex> lock(g_mutex);
        g_received.push_back(r);
    }
    // Only a synchronous sender waits for a reply; an asynchronous message is just recorded.
    if (block->kind == OS_MSG_KIND_SYN_REQ) {
        // The answer depends on the id, which ties a reply to its request: id 153 gives 0xA5A5 +
        // 0x99 = 0xA63E.
        u32 answer = 0xA5A5u + r.head.msgId;
        (void)OsMsgSynSendResp(block, &answer, sizeof(answer));
    }
    return 0;
}

// Starts the message system once for the suite under the server's own process name, so the tests
// can address their own process. Each test adds the task loops it needs.
class AudMsgSystemTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(0u, OsMsgInit(AUD_SERVER_PROC_NAME)); }

    void SetUp() override
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The record is shared by all tests of this program, and the indexes and counts below
        // assume it starts empty.
        g_received.clear();
    }

    // Asynchronous sends return before the receiver has run, so tests wait here before calling At.
    // More than n messages also satisfy the wait.
    static bool WaitCount(size_t n)
    {
        return nuvi::testing::WaitFor([n] {
            std::lock_guard<std::mutex> lock(g_mutex);
            return g_received.size() >= n;
        });
    }

    // Returns a copy made under the lock. at() throws for a missing index instead of reading past
    // the end.
    static Received At(size_t i)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        return g_received.at(i);
    }
};

TEST_F(AudMsgSystemTest, PlainMessageKeepsBothParameters)
{
    nuvi::testing::TaskLoop ctrl("AUDIOCTRL", RecordHandler);
    // Both parameters use all 64 bits, so a value narrowed or swapped on the way would show.
    AudioMsg msg = Head(AUD_TASK_API, MSG_INPUT_GAIN, 3, 0xFEDCBA9876543210ull, 0x0123456789ABCDEFull);
    ASSERT_EQ(0u, AudioSerTransferMsg(AUD_TASK_API, AUD_TASK_AUDIOCTRL, &msg, 0));
    ASSERT_TRUE(WaitCount(1));
    Received r = At(0);
    EXPECT_EQ(0u, r.parse);
    EXPECT_EQ(OS_MSG_KIND_ASYN, r.block.kind);
    // Looks only at bits 4 to 6 of the option word and expects just the lowest of them; the other
    // bits are left open.
    EXPECT_EQ(0x10u, r.block.option & 0x70u);
    EXPECT_STREQ("API", r.block.sendTaskName);
    EXPECT_EQ(18u, r.head.taskId);
    EXPECT_EQ(7u, r.head.msgId);
    EXPECT_EQ(3u, r.head.uwSubMsgID);
    EXPECT_EQ(0xFEDCBA9876543210ull, r.head.sdwParam1);
    EXPECT_EQ(0x0123456789ABCDEFull, r.head.sdwParam2);
}

TEST_F(AudMsgSystemTest, DataMessageArrivesWithItsLength)
{
    nuvi::testing::TaskLoop ctrl("AUDIOCTRL", RecordHandler);
    AudLayerConnectData connect{};
    connect.cpuId = 3;
    std::strcpy(connect.procName, "client_proc");
    AudioMsg msg = Head(0, MSG_LAYER_CONNECT, 0, reinterpret_cast<uintptr_t>(&connect), sizeof(connect));
    // Task id 0 in the head is replaced by the sender named in the call. The write goes into the
    // caller's own message, so the message is an output here too.
    ASSERT_EQ(0u, AudSerAsynTransferMasterMsg(0, AUD_TASK_AUDLAYER, AUD_TASK_AUDIOCTRL, &msg, 1));
    EXPECT_EQ(19u, msg.taskId);  // written into the head
    // Sends only the first 20 bytes of the record; the received length must follow the parameter,
    // not the size of the object.
    AudioMsg big = Head(AUD_TASK_API, MSG_SET_SEND_CODEC, 0, reinterpret_cast<uintptr_t>(&connect), 20);
    ASSERT_EQ(0u, AudSerAsynTransferBigDataMsg(0, AUD_TASK_API, AUD_TASK_AUDIOCTRL, &big));
    // Both messages must have arrived, since At(0) and At(1) rely on the order in which they were
    // sent.
    ASSERT_TRUE(WaitCount(2));
    Received r = At(0);
    EXPECT_EQ(0u, r.parse);
    EXPECT_EQ(19u, r.head.taskId);
    EXPECT_EQ(MSG_LAYER_CONNECT, r.head.msgId);
    EXPECT_EQ(68u, r.head.sdwParam2);
    ASSERT_EQ(68u, r.data.size());
    EXPECT_EQ(0, std::memcmp(&connect, r.data.data(), sizeof(connect)));
    EXPECT_NE(reinterpret_cast<uintptr_t>(&connect), r.head.sdwParam1);  // the receiver's own copy
    Received b = At(1);
    EXPECT_EQ(MSG_SET_SEND_CODEC, b.head.msgId);
    EXPECT_EQ(20u, b.head.sdwParam2);
    EXPECT_EQ(20u, b.data.size());
}

TEST_F(AudMsgSystemTest, LayerMessageGoesToTaskAudlayer)
{
    // The calls below name only a process, not a receiving task. The loop has to be called
    // AUDLAYER, because that is where layer messages go.
    nuvi::testing::TaskLoop layer("AUDLAYER", RecordHandler);
    AudioMsg msg = Head(AUD_TASK_AUDMCTRL, AUD_LYAER_E_MSG_CONNECT_ACK, 0, 4, 0);
    ASSERT_EQ(0u, AudSerAsynTransferLayerMsg(0, AUD_SERVER_PROC_NAME, AUD_TASK_AUDMCTRL, &msg, 0));
    ASSERT_EQ(0u, AudioSerAsynTransferLayerMsg(0, AUD_SERVER_PROC_NAME, AUD_TASK_AUDMCTRL, &msg, 0));
    // The two functions differ in name only as far as this test goes: each must deliver one
    // message.
    ASSERT_TRUE(WaitCount(2));
    Received r = At(0);
    EXPECT_STREQ("AUDMCTRL", r.block.sendTaskName);
    EXPECT_EQ(2u, r.head.taskId);
    EXPECT_EQ(AUD_LYAER_E_MSG_CONNECT_ACK, r.head.msgId);
    EXPECT_EQ(4u, r.head.sdwParam1);
}

TEST_F(AudMsgSystemTest, SlaveMessageIsDelivered)
{
    nuvi::testing::TaskLoop ctrl("AUDIOCTRL", RecordHandler);
    AudioMsg msg = Head(AUD_TASK_AUDIOCTRL, MSG_SLAVE_SSH_RECOVERY, 0, 9, 0);
    // Sender and receiver are the same task, and the message still goes through that task's queue.
    u32 ret = AudSerSendDataToSlaveMsg(AUD_TASK_AUDIOCTRL, AUD_TASK_AUDIOCTRL, AUD_SERVER_PROC_NAME, &msg, 0);
    ASSERT_EQ(0u, ret);
    ASSERT_TRUE(WaitCount(1));
    Received r = At(0);
    EXPECT_EQ(MSG_SLAVE_SSH_RECOVERY, r.head.msgId);
    EXPECT_EQ(9u, r.head.sdwParam1);
    EXPECT_EQ(AUD_ERR_NULL, AudSerSendDataToSlaveMsg(AUD_TASK_AUDIOCTRL, AUD_TASK_AUDIOCTRL, nullptr, &msg, 0));
}

TEST_F(AudMsgSystemTest, AsyncRefusals)
{
    AudioMsg msg = Head(AUD_TASK_API, MSG_INPUT_GAIN, 0, 0, 0);
    EXPECT_EQ(AUD_ERR_NULL, AudioSerTransferMsg(AUD_TASK_API, AUD_TASK_AUDIOCTRL, nullptr, 0));
    // These three report a null message as 1, where the calls around them use AUD_ERR_NULL.
    // Callers should test for nonzero rather than for one code.
    EXPECT_EQ(1u, AudSerAsynTransferMasterMsg(0, AUD_TASK_API, AUD_TASK_AUDIOCTRL, nullptr, 0));
    EXPECT_EQ(1u, AudLayerAsynTransferMasterMsg(0, AUD_TASK_API, AUD_TASK_AUDIOCTRL, nullptr, 0));
    EXPECT_EQ(1u, AudSerAsynTransferBigDataMsg(0, AUD_TASK_API, AUD_TASK_AUDIOCTRL, nullptr));
    EXPECT_EQ(AUD_ERR_NULL, AudSerAsynTransferLayerMsg(0, nullptr, AUD_TASK_AUDMCTRL, &msg, 0));
    EXPECT_EQ(AUD_ERR_NULL, AudioSerASynSendMsg(nullptr));
    // No such task: the message system's code is passed on.
    u32 ret = AudioSerTransferMsg(AUD_TASK_API, AUD_TASK_AUDVQE, &msg, 0);
    EXPECT_NE(0u, ret);
    // The upper half marks the error as the message system's, 0x8002xxxx. The lower half depends
    // on the cause and is not checked.
    EXPECT_EQ(ret & 0xFFFF0000u, 0x80020000u);
}

TEST_F(AudMsgSystemTest, SynchronousRequestGetsItsReply)
{
    nuvi::testing::TaskLoop ctrl("AUDIOCTRL", RecordHandler);
    AudioMsg msg = Head(AUD_TASK_API, MSG_GET_ENC_CODEC, 1, 0xAA000001u, 0);
    TagMsgBlock *reply = nullptr;
    // Blocks until the receiver answers. On success the reply block belongs to the caller, who has
    // to free it.
    ASSERT_EQ(0u, AudSerTransferSynMsg(AUD_SERVER_PROC_NAME, AUD_TASK_AUDIOCTRL, &msg, &reply, 0));
    ASSERT_NE(nullptr, reply);
    ASSERT_EQ(4u, reply->dataLen);
    u32 answer = 0;
    // The value is copied out before the reply is freed, and memcpy makes no assumption about the
    // alignment of the data.
    std::memcpy(&answer, reply->data, sizeof(answer));
    EXPECT_EQ(0xA5A5u + MSG_GET_ENC_CODEC, answer);
    EXPECT_EQ(0u, OsMsgSynRespFree(reply));
    // No WaitCount is needed: the handler stores the record before it answers, so the reply proves
    // it is there.
    Received r = At(0);
    EXPECT_EQ(OS_MSG_KIND_SYN_REQ, r.block.kind);
    EXPECT_EQ(0xAA000001u, r.head.sdwParam1);
    EXPECT_EQ(18u, r.head.taskId);
}

TEST_F(AudMsgSystemTest, SynchronousRefusals)
{
    nuvi::testing::TaskLoop ctrl("AUDIOCTRL", RecordHandler);
    AudioMsg msg = Head(AUD_TASK_API, MSG_GET_ENC_CODEC, 0, 0, 0);
    // Any address other than null will do; it is never read. It lets the check below show that a
    // refused call sets the reply to null.
    TagMsgBlock *reply = reinterpret_cast<TagMsgBlock *>(&msg);
    // A process name of 16 characters does not fit: nothing is sent.
    EXPECT_EQ(AUD_ERR_SECURE_COPY,
              AudSerTransferSynMsg("ABCDEFGHIJKLMNOP", AUD_TASK_AUDIOCTRL, &msg, &reply, 0));
    EXPECT_EQ(nullptr, reply);
    EXPECT_EQ(AUD_ERR_NULL, AudSerTransferSynMsg(AUD_SERVER_PROC_NAME, AUD_TASK_AUDIOCTRL, nullptr, &reply, 0));
    EXPECT_EQ(AUD_ERR_NULL, AudSerTransferSynMsg(AUD_SERVER_PROC_NAME, AUD_TASK_AUDIOCTRL, &msg, nullptr, 0));
    // A task that does not exist: the message system's code, no reply.
    u32 ret = AudSerTransferSynMsg(AUD_SERVER_PROC_NAME, AUD_TASK_AUDVQE, &msg, &reply, 0);
    EXPECT_NE(0u, ret);
    EXPECT_EQ(nullptr, reply);
    {
        // The AUDIOCTRL loop was running all the time, so an empty record shows that none of the
        // refused calls sent it anything.
        std::lock_guard<std::mutex> lock(g_mutex);
        EXPECT_TRUE(g_received.empty());
    }
}

TEST_F(AudMsgSystemTest, ReceivedMessagesPassTheSenderCheck)
{
    nuvi::testing::TaskLoop ctrl("AUDIOCTRL", RecordHandler);
    AudioMsg msg = Head(AUD_TASK_API, MSG_OUTPUT_GAIN, 0, 1, 2);
    ASSERT_EQ(0u, AudioSerTransferMsg(AUD_TASK_API, AUD_TASK_AUDIOCTRL, &msg, 0));
    ASSERT_TRUE(WaitCount(1));
    Received r = At(0);
    EXPECT_EQ(static_cast<u32>(getuid()), r.block.uid);  // recorded by the message system
    EXPECT_EQ(0u, AudSerSecurityCheckForMsgSender(&r.block));
    // Changes only the recorded copy. One above the own uid is neither that uid nor 0, so the same
    // block is now refused.
    r.block.uid += 1;
    EXPECT_EQ(1u, AudSerSecurityCheckForMsgSender(&r.block));
}

TEST(AudMsgProcess, QuitNoticeDestroysTheMessageService)
{
    // Destroying the service would take it from every other test in this process, so it happens in
    // a child that starts its own.
    nuvi::testing::ExpectChildPasses([] {
        ASSERT_EQ(0u, OsMsgInit(AUD_SERVER_PROC_NAME));
        EXPECT_EQ(0u, AudSerProcQuitNoticeMsgDestroy());
        AudioMsg msg = Head(AUD_TASK_API, MSG_INPUT_GAIN, 0, 0, 0);
        // With the service gone, a send has to return an error instead of reporting success.
        EXPECT_NE(0u, AudioSerTransferMsg(AUD_TASK_API, AUD_TASK_AUDIOCTRL, &msg, 0));
    });
}

}  // namespace

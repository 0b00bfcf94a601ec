// The engine's system instance of the node queues: its 362 rows (ids,
// names, kinds, node counts and sizes), name lookup and node-count changes,
// creation and deletion with their log and trace lines, the issue's
// acceptance cases on the real pools, and the engine allocation.
#include <gtest/gtest.h>

#include <stdio.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "auds_queue.h"
#include "queue_test_lines.h"

namespace {

using queue_test::ClearLines;
using queue_test::HasTraceEnding;
using queue_test::Logs;
using queue_test::RegisterLogger;
using queue_test::UnregisterLogger;
using queue_test::Traces;

// Passed wherever a queue call takes the caller's file name. The line numbers beside it are
// arbitrary literals, except in Get, which passes its real line.
const char kFile[] = "sys_queue_test.c";

// The system instance, created for each test with the engine's lines kept.
class SysQueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before creation so that the lines creation writes are kept. It also clears what an
        // earlier test left behind.
        RegisterLogger();
        // The instance is shared by the whole process, so one left over from an earlier test would
        // make AudsInitSysQue a no-op and hand this test used queues. A fatal failure here skips
        // the test body, but TearDown still runs.
        ASSERT_EQ(nullptr, AudsQueHandlePtr());
        ASSERT_EQ(0u, AudsInitSysQue());
        handle_ = AudsQueHandlePtr();
        ASSERT_NE(nullptr, handle_);
    }
    void TearDown() override
    {
        // The trace switches take no handle and belong to no instance, so a level that a test
        // turns on would stay on for later tests.
        for (u32 level = 0; level < ACM_QUE_TRACE_LEVELS; level++) {
            (void)AcmQueSetDebugCmd(level, 0);
        }
        // If SetUp stopped early there may be no instance. Deleting then returns
        // ACM_QUE_DEL_NULL_HANDLE and would add a second, misleading failure.
        if (AudsQueHandlePtr() != nullptr) {
            EXPECT_EQ(0u, AudsUnInitSysQue());
        }
        // Goes last so that deletion still writes to KeepLine. The kept lines themselves stay
        // until the next RegisterLogger or ClearLines.
        UnregisterLogger();
    }

    AcmStQueStatus Status(u32 queId)
    {
        AcmStQueStatus status{};
        // A failed call is reported with its queue id but does not stop the test, so the caller
        // still gets a status to compare.
        EXPECT_EQ(0u, AcmQueGetStatus(handle_, &status, queId)) << queId;
        return status;
    }
    // Takes one node out of the pool queId. The caller then owns it and must return it or post it,
    // or the pool's count stays one short. A null node is reported but still returned.
    AcmStQueHeader *Get(u32 queId)
    {
        u32 err = 1;
        AcmStQueHeader *node = AcmQueGetEx(handle_, queId, &err, kFile, __LINE__);
        EXPECT_NE(nullptr, node) << queId;
        return node;
    }

    // Borrowed from the engine, which frees it in AudsUnInitSysQue. It must not be used after that
    // call.
    AcmQueHander *handle_ = nullptr;
};

// Builds a row name from a format with exactly one int conversion: "Q_DEC_OUT%02d_F" with 3 gives
// "Q_DEC_OUT03_F". Text beyond 63 characters is cut off.
std::string Name(const char *format, int n)
{
    char text[64];
    snprintf(text, sizeof(text), format, n);
    return text;
}

// The size check has to come first. With a longer end the unsigned subtraction would wrap round,
// and compare would throw for a position past the text.
bool EndsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// ---- the table ----

TEST_F(SysQueTest, EveryRowHasItsIdAUniqueNameAndTheKindItsNameSays)
{
    // The literal pins the table's size independently of AUD_QUE_NUM, which bounds the loop below.
    ASSERT_EQ(362u, AcmGetHandleNum(handle_));
    std::set<std::string> names;
    for (u32 id = 0; id < AUD_QUE_NUM; id++) {
        SCOPED_TRACE(id);
        const AcmStQueStatus s = Status(id);
        ASSERT_NE(nullptr, s.name);
        const std::string name = s.name;
        EXPECT_EQ(id, s.queId);
        // insert reports false in second when the name is already there, so a duplicate fails at
        // its second row.
        EXPECT_TRUE(names.insert(name).second) << name;
        // Holds in both directions: a pool must end in "_E", and a row ending in "_E" must be a
        // pool.
        EXPECT_EQ(EndsWith(name, "_E"), s.ownsNodes == 1) << name;
        // The automatic pools are recognised by position, so they have to stay the last rows, from
        // 359 on. A row added after them would have to be automatic too.
        EXPECT_EQ(id >= Q_DATA_1K_E, s.autoAlloc == 1) << name;
        // A queue without nodes of its own starts empty and has no node size, while a pool starts
        // with all its nodes in it.
        if (s.ownsNodes == 0) {
            EXPECT_EQ(0u, s.nodeSize) << name;
            EXPECT_EQ(0u, s.numInQue) << name;
        } else {
            EXPECT_EQ(s.nodeNum, s.numInQue) << name;
        }
    }
}

TEST_F(SysQueTest, NamedRowsSitAtTheirIds)
{
    struct Case {
        u32 id;
        u32 named;  // the enum name's value
        const char *name;
    };
    // Each case ties three things together: a literal id, the enum value and the name stored in
    // the row. Inserting a row in the enum but not in the table, or in both but in the middle,
    // shows up as a mismatch from that point on.
    const Case cases[] = {
        {0, Q_DEC_OUT00_F, "Q_DEC_OUT00_F"},
        {9, Q_MIC_MAEC_IN_F, "Q_MIC_MAEC_IN_F"},
        {10, Q_MIC_SDLOCN_IN_F, "Q_MIC_SDLOCN_IN_F"},
        {11, Q_ANDROID_RECORD_MIC_F, "Q_ANDROID_RECORD_MIC_F"},
        {16, Q_ANDROID_SUBMIX_R_F, "Q_ANDROID_SUBMIX_R_F"},
        {17, Q_SCO_OUT_L_F, "Q_SCO_OUT_L_F"},
        {23, Q_TRS_AI_MIX_F, "Q_TRS_AI_MIX_F"},
        {31, Q_OPS_AI_MIX_F, "Q_OPS_AI_MIX_F"},
        {42, Q_E_RCA_APA_MIX_F, "Q_E_RCA_APA_MIX_F"},
        {103, Q_MA1_1_AO_MATRIX_F, "Q_MA1_1_AO_MATRIX_F"},
        {111, Q_MA3_3_AO_MATRIX_F, "Q_MA3_3_AO_MATRIX_F"},
        {112, Q_RCA_AO_MATRIX_F, "Q_RCA_AO_MATRIX_F"},
        {120, Q_LOOP_AO_MATRIX_F, "Q_LOOP_AO_MATRIX_F"},
        {121, Q_TTS_AO_MATRIX_F, "Q_TTS_AO_MATRIX_F"},
        {122, Q_MIN_LTEN_AO_MATRIX_F, "Q_MIN_LTEN_AO_MATRIX_F"},
        {128, Q_TYPEC_AO_MATRIX_F, "Q_TYPEC_AO_MATRIX_F"},
        {133, Q_SCO_AO_MATRIX_F, "Q_SCO_AO_MATRIX_F"},
        {164, Q_LOCAL_OUT_F, "Q_LOCAL_OUT_F"},
        {165, Q_REF_DATA_3A_F, "Q_REF_DATA_3A_F"},
        {170, Q_NAE_RAW_0, "Q_NAE_RAW_0"},
        {202, Q_NAE_VAD_0, "Q_NAE_VAD_0"},
        {204, Q_MOS_ENC_L, "Q_MOS_ENC_L"},
        {239, Q_AI_RCA_F, "Q_AI_RCA_F"},
        {244, Q_AI_MICARR1_1_F, "Q_AI_MICARR1_1_F"},
        {252, Q_AI_MICARR3_3_F, "Q_AI_MICARR3_3_F"},
        {253, Q_AI_ANDROID_PLAY_F, "Q_AI_ANDROID_PLAY_F"},
        {254, Q_AI_INNER_PROJECTION_F, "Q_AI_INNER_PROJECTION_F"},
        {284, Q_AI_UAC_F, "Q_AI_UAC_F"},
        {289, Q_AI_CAST_F, "Q_AI_CAST_F"},
        {296, QID_AI_INNER_SCO_F, "QID_AI_INNER_SCO_F"},
        {297, Q_AO_HDMI1_F, "Q_AO_HDMI1_F"},
        {299, Q_AO_HDMI1_3_F, "Q_AO_HDMI1_3_F"},
        {307, Q_AO_SOFT_F, "Q_AO_SOFT_F"},
        {308, Q_AO_OUT_RCA1_L_F, "Q_AO_OUT_RCA1_L_F"},
        {323, Q_AO_OUT_HDMI3_R_F, "Q_AO_OUT_HDMI3_R_F"},
        {324, Q_AO_OUT_HEADSET_L_F, "Q_AO_OUT_HEADSET_L_F"},
        {336, Q_AO_OUT_LOCAL_AUXOUT_F, "Q_AO_OUT_LOCAL_AUXOUT_F"},
        {344, Q_AO_OUT_PC_UAC_R_F, "Q_AO_OUT_PC_UAC_R_F"},
        {345, Q_XPU_DSP_IN_DATA, "Q_XPU_DSP_IN_DATA"},
        {351, Q_AO_OUT_SOFT_SPK_R_F, "Q_AO_OUT_SOFT_SPK_R_F"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.id, c.named);
        EXPECT_STREQ(c.name, Status(c.id).name);
    }
}

TEST_F(SysQueTest, NumberedSeriesRunInOrder)
{
    struct Case {
        u32 firstId;
        const char *format;
        int from;
        int to;
    };
    // The format follows the padding of the names, "%02d" for MIC01 and "%d" for HDMI1. Both ends
    // are included, so {43, ..., 1, 30} covers ids 43 to 72.
    const Case cases[] = {
        {0, "Q_DEC_OUT%02d_F", 0, 8},
        {24, "Q_HDMI%d_AI_MIX_F", 1, 4},
        {28, "Q_TYPEC%d_AI_MIX_F", 1, 3},
        {43, "Q_DEC_OUT%02d_AI_MIX_F", 1, 30},
        {73, "Q_MIC%02d_AO_MATRIX_F", 1, 24},
        {97, "Q_USB%d_AO_MATRIX_F", 1, 6},
        {114, "Q_HDMI%d_AO_MATRIX_F", 1, 4},
        {134, "Q_DEC_OUT%02d_AO_MATRIX_F", 1, 30},
        {167, "Q_MIC_ARRAY%d_CMD_F", 1, 3},
        {172, "Q_NAE_ENCODE_%d", 0, 29},
        {206, "Q_AI_MIC%d_F", 1, 24},
        {230, "Q_AI_USB%d_F", 1, 6},
        {236, "Q_AI_TRS%d_F", 1, 3},
        {240, "Q_AI_HDMI%d_F", 1, 4},
        {255, "Q_AI_INNER_PROJECTION%d_F", 2, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        for (int n = c.from; n <= c.to; n++) {
            // The id moves with n - from, not with n, because series start at 0, 1 or 2.
            // Q_AI_INNER_PROJECTION30_F is 255 + (30 - 2) = 283.
            EXPECT_EQ(Name(c.format, n), Status(c.firstId + static_cast<u32>(n - c.from)).name);
        }
    }
}

TEST_F(SysQueTest, RoutingQueuesHoldTheirNodeCounts)
{
    struct Case {
        u32 first;
        u32 last;
        u32 nodes;
    };
    // Ranges include both ends: {43, 72, 10} means 30 queues that hold 10 nodes each. Neighbouring
    // ids with the same count may share a range, but every id must be in exactly one.
    const Case cases[] = {
        {0, 8, 40},     {9, 10, 32},    {11, 11, 4},    {12, 12, 8},    {13, 14, 32},   {15, 16, 8},
        {17, 42, 32},   {43, 72, 10},   {73, 120, 32},  {121, 121, 450}, {122, 127, 32}, {128, 131, 5},
        {132, 133, 32}, {134, 163, 50}, {164, 164, 40}, {165, 166, 8},  {167, 169, 400}, {170, 203, 20},
        {204, 205, 8},  {206, 252, 32}, {253, 253, 4},  {254, 283, 5},  {284, 290, 32}, {291, 296, 16},
        {297, 298, 32}, {299, 306, 5},  {307, 307, 16}, {308, 321, 5},  {322, 323, 16}, {324, 336, 5},
        {337, 340, 32}, {341, 344, 5},  {345, 345, 20}, {346, 347, 8},  {348, 349, 5},  {350, 351, 16},
    };
    // The first id not covered yet. Each range must start exactly there, so a gap or an overlap
    // stops the test.
    u32 next = 0;
    for (const Case &c : cases) {
        ASSERT_EQ(next, c.first) << "the cases cover every routing queue";
        for (u32 id = c.first; id <= c.last; id++) {
            SCOPED_TRACE(id);
            const AcmStQueStatus s = Status(id);
            EXPECT_EQ(c.nodes, s.nodeNum);
            EXPECT_EQ(0, s.ownsNodes);
        }
        next = c.last + 1;
    }
    // After the last range next is 351 + 1 = 352, the id of the first pool, so no row lies between
    // the routing queues and the pools.
    EXPECT_EQ(static_cast<u32>(Q_RAW_DATA_8MS_E), next);
}

TEST_F(SysQueTest, PoolsCloseTheTableWithTheirNodesAndStrides)
{
    struct Case {
        u32 id;
        const char *name;
        u32 nodes;
        u32 size;
        u8 autoAlloc;
        u32 stride;
    };
    // The stride is the distance in bytes from one node header to the next. Each one listed is a
    // multiple of 128 above the node size: 1024 gives 1152 (9 x 128) and 2880 gives 3072 (24 x
    // 128).
    const Case cases[] = {
        {352, "Q_RAW_DATA_8MS_E", 300, 2880, 0, 3072},   {353, "Q_RAW_DATA_16MS_E", 50, 5760, 0, 5888},
        {354, "Q_RAW_DATA_10MS_E", 400, 2880, 0, 3072},  {355, "Q_RAW_DATA_32MS_E", 40, 11520, 0, 11648},
        {356, "Q_RAW_MAEC_MIC_E", 10, 92160, 0, 92288},  {357, "Q_RAW_SD_MIC_E", 10, 26880, 0, 27008},
        {358, "Q_CODE_DATA_E", 50, 1920, 0, 2048},       {359, "Q_DATA_1K_E", 50, 1024, 1, 1152},
        {360, "Q_DATA_2K_E", 20, 2048, 1, 2176},         {361, "Q_DATA_16K_E", 40, 16384, 1, 16512},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AcmStQueStatus s = Status(c.id);
        EXPECT_STREQ(c.name, s.name);
        EXPECT_EQ(1, s.ownsNodes);
        EXPECT_EQ(c.autoAlloc, s.autoAlloc);
        EXPECT_EQ(c.nodes, s.nodeNum);
        EXPECT_EQ(c.nodes, s.numInQue);
        EXPECT_EQ(c.size, s.nodeSize);
        u32 nodes = 0;
        AcmStQueHeader *base = AcmGetQueHeader(handle_, c.id, &nodes);
        ASSERT_NE(nullptr, base);
        EXPECT_EQ(c.nodes, nodes);
        EXPECT_EQ(c.stride, base->stride);
        // The step is counted in bytes, since adding to a header pointer would move by the size of
        // the header instead of the stride. For the first pool the last node lies 3072 x 299 =
        // 918528 bytes after the base. Finding the right index and owner there shows that the
        // nodes really are laid out at that stride.
        const auto *last = reinterpret_cast<const AcmStQueHeader *>(reinterpret_cast<const u8 *>(base) +
                                                                    static_cast<size_t>(c.stride) * (nodes - 1));
        EXPECT_EQ(nodes - 1, last->nodeIndex);
        EXPECT_EQ(c.id, last->ownerQueId);
    }
}

// ---- lookups and node counts ----

TEST(AudsQueLookupTest, NameLookupGivesTheFirstRowThatContainsTheText)
{
    struct Case {
        const char *name;
        u32 id;
    };
    // The result 362, one past the last id, means not found. When several names contain the text
    // the lowest id wins: "Q_NAE_ENCODE_2" is also part of Q_NAE_ENCODE_20 to 29, yet gives 172 +
    // 2 = 174.
    const Case cases[] = {
        {"Q_AI_MIC1", 206},  // Q_AI_MIC1_F comes before Q_AI_MIC10_F
        {"Q_AI_MIC1_F", 206},
        {"Q_AI_MIC10", 215},
        {"Q_DATA_1K_E", 359},
        {"Q_DATA_16K", 361},
        {"QID_AI_INNER_SCO_F", 296},
        {"Q_NAE_ENCODE_2", 174},
        {"Q_NO_SUCH_QUEUE", 362},
        {"q_data_1k_e", 362},  // case counts
        {"", 362},             // contained in every name, it names none
        {nullptr, 362},
    };
    // No instance exists in this test, so the lookup has to work without one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "null");
        EXPECT_EQ(c.id, AudsGetQueIdByName(c.name));
    }
}

TEST(AudsQueLookupTest, NodeCountChangesOnlyInstancesMadeAfterwards)
{
    UnregisterLogger();
    // 362 is the first id past the table.
    EXPECT_EQ(AUDS_QUE_BAD_ID, AudsSetQueNodeNum(362, 3));
    // Must come before AudsInitSysQue, which takes the counts over when it creates the queues.
    ASSERT_EQ(0u, AudsSetQueNodeNum(Q_TYPEC_AO_MATRIX_F, 2));
    ASSERT_EQ(0u, AudsInitSysQue());
    AcmQueHander *handle = AudsQueHandlePtr();
    AcmStQueStatus status{};
    ASSERT_EQ(0u, AcmQueGetStatus(handle, &status, Q_TYPEC_AO_MATRIX_F));
    EXPECT_EQ(2u, status.nodeNum);
    u32 err = 0;
    std::vector<AcmStQueHeader *> nodes;
    // The routing queue owns no nodes, so the three to post are taken from a pool.
    for (int i = 0; i < 3; i++) {
        nodes.push_back(AcmQueGetEx(handle, Q_CODE_DATA_E, &err, kFile, 1));
        ASSERT_NE(nullptr, nodes.back());
    }
    EXPECT_EQ(0u, AcmQuePostEx(handle, nodes[0], Q_TYPEC_AO_MATRIX_F));
    EXPECT_EQ(0u, AcmQuePostEx(handle, nodes[1], Q_TYPEC_AO_MATRIX_F));
    // The refused node stays with the test, which is why the same one can be posted again below.
    EXPECT_EQ(ACM_QUE_ERR_FULL, AcmQuePostEx(handle, nodes[2], Q_TYPEC_AO_MATRIX_F));
    // A change now leaves the instance as it is.
    ASSERT_EQ(0u, AudsSetQueNodeNum(Q_TYPEC_AO_MATRIX_F, 5));
    EXPECT_EQ(ACM_QUE_ERR_FULL, AcmQuePostEx(handle, nodes[2], Q_TYPEC_AO_MATRIX_F));
    // Deletion succeeds although two nodes are still queued and one was never returned.
    EXPECT_EQ(0u, AudsUnInitSysQue());
    ASSERT_EQ(0u, AudsInitSysQue());
    handle = AudsQueHandlePtr();
    ASSERT_EQ(0u, AcmQueGetStatus(handle, &status, Q_TYPEC_AO_MATRIX_F));
    // 5 is also the count that the other tests expect of this queue. The setting outlives the
    // instance, so ending on another value would break them when they run later in the same
    // process.
    EXPECT_EQ(5u, status.nodeNum);
    EXPECT_EQ(0u, AudsUnInitSysQue());
}

// ---- creation and deletion ----

TEST(AudsQueLifeTest, CreationAndDeletionLogAndTraceOnceEach)
{
    RegisterLogger();
    // Before creation every call on the instance fails for want of a handle.
    ASSERT_EQ(nullptr, AudsQueHandlePtr());
    u32 err = 0;
    // err starts at 0, so the code checked next must have been written by the failing call.
    EXPECT_EQ(nullptr, AcmQueGetEx(AudsQueHandlePtr(), Q_DATA_1K_E, &err, kFile, 1));
    EXPECT_EQ(ACM_QUE_ERR_NULL_HANDLE, err);

    ASSERT_EQ(0u, AudsInitSysQue());
    AcmQueHander *handle = AudsQueHandlePtr();
    ASSERT_NE(nullptr, handle);
    ASSERT_EQ(1u, Logs().size());
    EXPECT_EQ(AUD_LOGGER_INFO, Logs()[0].level);
    EXPECT_EQ("Create Auds Que Success! errCode[0x0]", Logs()[0].text);
    EXPECT_EQ("auds_queue.cpp", Logs()[0].file);

    // A second creation counts as success but changes nothing: the handle stays the same, one
    // trace line says so, and no log line is added.
    EXPECT_EQ(0u, AudsInitSysQue());
    EXPECT_EQ(handle, AudsQueHandlePtr());
    EXPECT_EQ(std::vector<std::string>{"[AudsInitSysQue]AudsInitSysQue is inited"}, Traces());
    EXPECT_EQ(1u, Logs().size());

    // The engine's trace printer is the queue layer's output now.
    ASSERT_EQ(0u, AcmQueSetDebugCmd(ACM_QUE_TRACE_ERR, 1));
    ASSERT_EQ(0u, AcmQueSetDebugCmd(ACM_QUE_TRACE_INFO, 1));
    AcmStQueHeader *node = AcmQueGetEx(handle, Q_DATA_1K_E, &err, kFile, 1);
    ASSERT_NE(nullptr, node);
    // The id 400 lies past the table. The failed post leaves the node with the caller, so it can
    // still be returned below.
    EXPECT_EQ(ACM_QUE_ERR_QUE_ID, AcmQuePostEx(handle, node, 400));
    // Only the ending is compared, because the line starts with a prefix that holds a file and
    // line number.
    EXPECT_TRUE(HasTraceEnding("]Post Failed! id(400) 0xe0000013"));
    EXPECT_EQ(0u, AcmQueReturnEx(handle, node, kFile, 2));
    AudQueScan();
    EXPECT_TRUE(HasTraceEnding("][AudQueScan]AudQueScan Successfully"));
    // rfind with position 0 can match only at the start of the text, so a result of 0 means that
    // the line begins with this prefix.
    EXPECT_EQ(0u, Traces().back().rfind("[INFO][auds_queue.cpp:", 0)) << Traces().back();

    // Drops the lines so far, since the checks below compare the complete list of traces and the
    // exact number of log lines.
    ClearLines();
    EXPECT_EQ(0u, AudsUnInitSysQue());
    EXPECT_EQ(nullptr, AudsQueHandlePtr());
    EXPECT_EQ(std::vector<std::string>{"[AudsUnInitSysQue]Aud UnInit Sys Que Success!!!"}, Traces());
    ASSERT_EQ(1u, Logs().size());
    EXPECT_EQ("Unint Auds Que! ret[0x0]", Logs()[0].text);
    EXPECT_EQ(AUD_LOGGER_INFO, Logs()[0].level);

    // Deleting what is not there fails and says so; the layer's output is gone.
    ClearLines();
    EXPECT_EQ(ACM_QUE_DEL_NULL_HANDLE, AudsUnInitSysQue());
    EXPECT_EQ(std::vector<std::string>{"[AudsUnInitSysQue]Aud UnInit Sys Que Failed!!!"}, Traces());
    ASSERT_EQ(1u, Logs().size());
    EXPECT_EQ("Unint Auds Que! ret[0xffffffff]", Logs()[0].text);
    EXPECT_EQ(AUD_LOGGER_ERROR, Logs()[0].level);
    // This test does not use the fixture, so it has to turn its trace levels off itself.
    for (u32 level = 0; level < ACM_QUE_TRACE_LEVELS; level++) {
        (void)AcmQueSetDebugCmd(level, 0);
    }
    UnregisterLogger();
}

// ---- the acceptance cases on the real pools ----

TEST_F(SysQueTest, AcceptanceCases)
{
    struct Case {
        const char *what;
        // run leaves *pool alone when no pool served the request, so it keeps the 0 set before
        // each case. Id 0 is a routing queue without nodes and cannot be mistaken for a pool.
        std::function<u32(u32 *pool)> run;  // the result code and the pool that served, if any
        u32 code;
        u32 pool;
    };
    // Returns the case's function rather than running it. size is captured by value because it has
    // to outlive this call.
    auto malloc = [this](u32 size) {
        return [this, size](u32 *pool) {
            u32 err = 1;
            void *data = AcmMalloc(handle_, size, kFile, 1, &err);
            if (data != nullptr) {
                // The node header lies ACM_QUE_HEADER_SIZE bytes before the data. The owner is
                // read from it before the block is freed.
                auto *node = reinterpret_cast<AcmStQueHeader *>(static_cast<u8 *>(data) - ACM_QUE_HEADER_SIZE);
                *pool = node->ownerQueId;
                EXPECT_EQ(0u, AcmFree(handle_, data, kFile, 2));
            }
            return err;
        };
    };
    // The sizes sit on the limits of the pools: 112 bytes of each node are not available to the
    // caller, so 1024 leaves 912 and 16384 leaves 16272. One byte more moves the request to the
    // next pool, or fails after the largest one.
    const Case cases[] = {
        {"912 bytes", malloc(912), 0, Q_DATA_1K_E},
        {"913 bytes", malloc(913), 0, Q_DATA_2K_E},
        {"16272 bytes", malloc(16272), 0, Q_DATA_16K_E},
        {"16273 bytes", malloc(16273), ACM_QUE_ERR_NO_AUTO_POOL, 0},
        {"double return",
         [this](u32 *) {
             AcmStQueHeader *node = Get(Q_RAW_DATA_8MS_E);
             EXPECT_EQ(0u, AcmQueReturnEx(handle_, node, kFile, 3));
             const u32 ret = AcmQueReturnEx(handle_, node, kFile, 4);
             // A full count of 300 shows that the refused second return did not put the node in
             // twice.
             EXPECT_EQ(300u, Status(Q_RAW_DATA_8MS_E).numInQue);
             return ret;
         },
         ACM_QUE_ERR_NOT_IN_USE, 0},
        {"sixth post to a queue of capacity 5",
         [this](u32 *) {
             EXPECT_EQ(5u, Status(Q_TYPEC_AO_MATRIX_F).nodeNum);
             std::vector<AcmStQueHeader *> nodes;
             for (int i = 0; i < 6; i++) {
                 nodes.push_back(Get(Q_RAW_DATA_10MS_E));
             }
             for (int i = 0; i < 5; i++) {
                 EXPECT_EQ(0u, AcmQuePostEx(handle_, nodes[i], Q_TYPEC_AO_MATRIX_F));
             }
             const u32 ret = AcmQuePostEx(handle_, nodes[5], Q_TYPEC_AO_MATRIX_F);
             // The fixture creates a new instance for each test, so the counter starts at 0 and
             // this one refusal makes it 1.
             EXPECT_EQ(1u, Status(Q_TYPEC_AO_MATRIX_F).postFailFull);
             // The refused node is still the caller's and goes back by hand, while clearing the
             // queue sends the five posted ones home. The count of 400 shows that all six arrived.
             EXPECT_EQ(0u, AcmQueReturnEx(handle_, nodes[5], kFile, 5));
             EXPECT_EQ(0u, AcmClearQueNodeEx(handle_, Q_TYPEC_AO_MATRIX_F, kFile, 6));
             EXPECT_EQ(400u, Status(Q_RAW_DATA_10MS_E).numInQue);
             return ret;
         },
         ACM_QUE_ERR_FULL, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        u32 pool = 0;
        EXPECT_EQ(c.code, c.run(&pool));
        EXPECT_EQ(c.pool, pool);
    }
}

TEST_F(SysQueTest, SmallRequestsFallThroughTheAutomaticPoolsInTableOrder)
{
    std::vector<void *> held;
    u32 err = 0;
    const struct {
        u32 pool;
        u32 nodes;
    } order[] = {{Q_DATA_1K_E, 50}, {Q_DATA_2K_E, 20}, {Q_DATA_16K_E, 40}};
    for (const auto &step : order) {
        // The blocks are held, not freed, so that each pool runs dry and the next request has to
        // move on to the following one.
        for (u32 i = 0; i < step.nodes; i++) {
            void *data = AcmMalloc(handle_, 100, kFile, 1, &err);
            ASSERT_NE(nullptr, data);
            EXPECT_EQ(step.pool, reinterpret_cast<AcmStQueHeader *>(static_cast<u8 *>(data) - ACM_QUE_HEADER_SIZE)->ownerQueId);
            held.push_back(data);
        }
    }
    // The 111th request, after 50 + 20 + 40 blocks. The code tells empty pools apart from a size
    // that no pool can hold, which gives ACM_QUE_ERR_NO_AUTO_POOL.
    EXPECT_EQ(nullptr, AcmMalloc(handle_, 100, kFile, 1, &err));
    EXPECT_EQ(ACM_QUE_ERR_EMPTY, err);
    for (void *data : held) {
        EXPECT_EQ(0u, AcmFree(handle_, data, kFile, 2));
    }
    // Full counts show that each block went back to the pool it came from, not to the one its size
    // would suggest.
    for (const auto &step : order) {
        EXPECT_EQ(step.nodes, Status(step.pool).numInQue);
    }
}

// ---- engine allocation ----

TEST_F(SysQueTest, EngineAllocationIsAlignedAndRefusesSizeZeroAndNullFrees)
{
    for (u32 size : {1u, 128u, 1000u, 65536u}) {
        SCOPED_TRACE(size);
        void *sys = AudSysMalloc(size);
        void *ex = AudMallocEx(size, kFile, 7);
        for (void *block : {sys, ex}) {
            ASSERT_NE(nullptr, block);
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 128);
            // Writing the first and the last byte touches both ends of the requested size. With
            // size 1 they are the same byte.
            static_cast<u8 *>(block)[0] = 1;
            static_cast<u8 *>(block)[size - 1] = 2;
        }
        AudSysFree(sys);
        AudFreeEx(ex, kFile, 8);
    }
    // Allocations and frees that succeed leave no trace line, and neither did the creation in
    // SetUp. The list checked at the end therefore holds only what the refused calls below write.
    EXPECT_TRUE(Traces().empty());
    EXPECT_EQ(nullptr, AudSysMalloc(0));
    EXPECT_EQ(nullptr, AudMallocEx(0, kFile, 10));
    AudSysFree(nullptr);
    AudFreeEx(nullptr, kFile, 11);
    // Only AudSysMalloc and AudSysFree leave a line here. AudMallocEx with size 0 and AudFreeEx
    // with null add none to the kept traces.
    EXPECT_EQ((std::vector<std::string>{"[AudSysMalloc]Call Sys Malloc Failed! size[0]",
                                        "[AudSysFree]Check pointer Failed ! bufPtr is NULL ~!"}),
              Traces());
}

}  // namespace

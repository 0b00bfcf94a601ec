/*
 * The port and node tables and the port rules of the configuration.
 */
#include <gtest/gtest.h>

#include <string>

#include "os_vid_node_table.h"

namespace {

class NodeTableTest : public ::testing::Test {
protected:
    void SetUp() override { OsvInitNodeTable(); }
};

TEST_F(NodeTableTest, NodesAreNamedAndTypedByRange)
{
    struct Case {
        u32 node;
        const char *name;
        u32 type;
    } cases[] = {
        {0, "VI_0", 0},
        {15, "VI_15", 0},
        {16, "", 36},
        {27, "DEC_0", 3},
        {60, "MOUSE_0", 2},
        {105, "CAST_IN_0", 9},
        {118, "ENC_0", 12},
        {174, "VIRTUAL_CAM_0", 24},
        {319, "VPSS_GRP_0_VPSS_CHN_3", 35},
        {320, "VPSS_GRP_1_VPSS_CHN_0", 35},
        {827, "VPSS_GRP_127_VPSS_CHN_3", 35},
        {829, "VO_0_CHN_0", 16},
        {957, "VO_1_CHN_63", 16},
        {958, "", 36},
        {72, "", 36},
    };
    for (const Case &c : cases) {
        const tagOS_S_NODE_PROP *prop = OsGetNodePropByIdx(c.node);
        ASSERT_NE(prop, nullptr) << c.node;
        EXPECT_EQ(std::string(prop->szName), c.name) << c.node;
        EXPECT_EQ(prop->enNodeType, c.type) << c.node;
    }
    EXPECT_EQ(OsGetNodePropByIdx(959), nullptr);
}

TEST_F(NodeTableTest, ThreeNumberingsStayApart)
{
    struct Case {
        u32 nodeType;
        u32 vlinkType;
    } cases[] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 4}, {7, 27}, {9, 7}, {12, 10}, {13, 11},
        {14, 31}, {15, 18}, {16, 13}, {17, 31}, {20, 16}, {21, 17}, {22, 31}, {23, 28}, {24, 29},
        {33, 24}, {34, 25}, {35, 26}, {36, 31},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(OsvNodeTypeToVlinkType(c.nodeType), c.vlinkType) << c.nodeType;
    }
}

TEST_F(NodeTableTest, PortTablesFindTheirEntries)
{
    struct Case {
        bool vi;
        u32 port;
        bool found;
        u32 kind;
        u32 layerStack;
        u32 fmt;
    } cases[] = {
        {true, 0, true, 1, 0, 4},    {true, 5, true, 1, 0, 4},    {true, 16, true, 36, 9, 4},
        {true, 58, true, 8, 9, 9},   {true, 67, true, 31, 9, 4},  {true, 72, false, 0, 0, 0},
        {true, 77, false, 0, 0, 0},  {true, 78, true, 32, 9, 3},  {true, 88, true, 7, 9, 4},
        {true, 100, true, 7, 9, 3},  {true, 101, false, 0, 0, 0}, {false, 0, true, 14, 0, 4},
        {false, 1, true, 14, 2, 4},  {false, 5, true, 11, 9, 4},  {false, 7, true, 36, 9, 4},
        {false, 46, true, 23, 9, 4}, {false, 57, true, 24, 9, 3}, {false, 58, false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const tagOS_S_PORT_ENTRY *e = c.vi ? OsGetViTableByPort(c.port) : OsGetVoTableByPort(c.port);
        ASSERT_EQ(e != nullptr, c.found) << (c.vi ? "vi " : "vo ") << c.port;
        if (e != nullptr) {
            EXPECT_EQ(e->port, c.port);
            EXPECT_EQ(e->kind, c.kind) << c.port;
            EXPECT_EQ(e->layerStack, c.layerStack) << c.port;
            EXPECT_EQ(e->fmt, c.fmt) << c.port;
        }
    }
}

TEST_F(NodeTableTest, WorkTypes)
{
    struct Case {
        u32 port;
        u32 result;
        u32 workType;
    } cases[] = {{0, 0, 2}, {6, 0, 2}, {7, 1, 0}, {8, 0, 0}, {33, 0, 1}, {35, 0, 5}, {37, 0, 3},
                 {42, 0, 4}, {45, 0, 6}, {56, 0, 7}, {57, 0, 8}, {58, 1, 0}};
    for (const Case &c : cases) {
        u32 work = 0;
        EXPECT_EQ(OsvGetVoWorkTypeByVoPort(c.port, &work), c.result) << c.port;
        EXPECT_EQ(work, c.workType) << c.port;
    }
    EXPECT_EQ(OsvGetVoWorkTypeByVoPort(0, nullptr), 1u);
}

TEST_F(NodeTableTest, NodeToChannel)
{
    struct Case {
        bool in;
        u32 node;
        u32 result;
        u32 channel;
    } cases[] = {
        {true, 3, 0, 3},     {true, 88, 0, 88},   {true, 60, 0, 43},    {true, 105, 0, 11},
        {true, 27, 0, 0},    {true, 71, 0, 9},    {true, 118, 1, 0},    {true, 959, 1, 0},
        {false, 118, 0, 0},  {false, 135, 0, 16}, {false, 829, 0, 720}, {false, 149, 0, 0},
        {false, 152, 0, 2},  {false, 162, 0, 0},  {false, 174, 0, 0},   {false, 109, 1, 0},
        {false, 959, 1, 0},
    };
    for (const Case &c : cases) {
        u32 ch = 0;
        u32 r = c.in ? NuviVideoGetInputPortByNode(c.node, &ch) : NuviVideoGetOutputPortByNode(c.node, &ch);
        EXPECT_EQ(r, c.result) << c.node;
        EXPECT_EQ(ch, c.channel) << c.node;
    }
    EXPECT_EQ(NuviVideoGetInputPortByNode(3, nullptr), 1u);
}

TEST_F(NodeTableTest, FormatCheck)
{
    struct Case {
        u32 w, h, f, result;
    } cases[] = {
        {1920, 1080, 60, 0}, {1080, 1920, 60, 0}, {1920, 80, 30, 1},   {6000, 1080, 30, 1}, {1920, 1080, 0, 1},
        {1920, 1080, 201, 1}, {128, 128, 1, 0},   {3500, 3500, 30, 0}, {3501, 3501, 30, 1}, {127, 90, 30, 1},
        {5500, 90, 200, 0},
    };
    for (const Case &c : cases) {
        BVM_VideoFormat f = {};
        f.stPixel.width = c.w;
        f.stPixel.height = c.h;
        f.stPixel.frameRate = c.f;
        EXPECT_EQ(OsvCheckFmt(&f), c.result) << c.w << "x" << c.h << "@" << c.f;
    }
    EXPECT_EQ(OsvCheckFmt(nullptr), 1u);
}

TEST_F(NodeTableTest, LayerPriority)
{
    struct Case {
        u32 layer, result, priority;
    } cases[] = {{999666, 0, 0}, {0, 0, 33},     {10, 0, 43},     {11, 1, 0},      {199998, 1, 0},
                 {199999, 0, 43}, {200010, 0, 54}, {269999, 0, 55}, {270007, 0, 63}, {270008, 1, 0}};
    for (const Case &c : cases) {
        u32 p = 0;
        EXPECT_EQ(OsvConvertVoLayer2Pri(c.layer, &p), c.result) << c.layer;
        EXPECT_EQ(p, c.priority) << c.layer;
    }
    EXPECT_EQ(OsvConvertVoLayer2Pri(0, nullptr), 1u);
}

}  // namespace

// The video configuration directory, the terminal information, the chip
// port table and the CPU and port queries over them.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "jvqv_test_support.h"
#include "om_cust_util.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;

// Writes the files and loads them. The path is set first because both loaders read from that
// directory. It can be called again in the same process to replace the tables. A failed ASSERT
// leaves only this helper, so the calling test would still go on.
void LoadTables(const TempDir &tmp, const char *terminal, const char *chipCap)
{
    jvqvtest::StageVideoDir(tmp.file("video"), jvqvtest::StartTasks({ "VCTL" }), terminal, chipCap);
    ASSERT_EQ(0u, InitVideoConfigPath(tmp.file("video").c_str()));
    ASSERT_EQ(0u, NuviVideoInitTerminalInfo());
    ASSERT_EQ(0u, NuviVideoInitChipPortInfo());
}

// Wraps port runs in the root and chip elements that the port table loader expects around them.
std::string ChipCap(const std::string &runs)
{
    return "<c><chip>" + runs + "</chip></c>";
}

TEST(JvqvTerminalTest, ChipsDecideTheLocalCpu)
{
    ExpectChildPasses([] {
        TempDir tmp;
        // With a single chip marked as master and no current_chip, that chip is the local CPU and
        // the slave number stays 0.
        LoadTables(tmp,
                   "<t terminal=\"10\"><chip isMaster=\"true\">1</chip><doviSrCap>1</doviSrCap>"
                   "<preload_hw_encoder_resources>1</preload_hw_encoder_resources></t>",
                   jvqvtest::kChipCap);
        const VideoTermInfo *t = NuviVideoGetTermInfo();
        EXPECT_TRUE(t->isMaster);
        EXPECT_EQ(1u, t->chipNum);
        EXPECT_EQ(1u, t->masterId);
        EXPECT_EQ(0u, t->slaveId);
        EXPECT_EQ(10u, NuviVideoGetTermType());
        EXPECT_EQ(1u, NuviVideoGetCpuId());
        EXPECT_EQ(0u, NuviVideoGetSlaveCpuId());
        EXPECT_TRUE(NuviVideoGetDoviSrCap());
        EXPECT_TRUE(GetPreloadHwEncRes());
        u32 list[2] = {};
        EXPECT_EQ(1u, JVQV_GetSlaveCtrlCpuList(list, 1));  // a length of 1 is refused
        EXPECT_EQ(1u, JVQV_GetSlaveCtrlCpuList(list, 2));  // the chip count
        EXPECT_EQ(1u, list[0]);

        LoadTables(tmp,
                   "<t terminal=\"16\" current_chip=\"2\"><a isMaster=\"true\">1</a><b isMaster=\"false\">2</b>"
                   "<doviSrCap>1</doviSrCap></t>",
                   jvqvtest::kChipCap);
        // Now current_chip picks chip 2, which is not the master, so the local CPU becomes 2. The
        // chip elements are called "a" and "b" here and "chip" above: the isMaster attribute marks
        // them, not their name.
        t = NuviVideoGetTermInfo();
        EXPECT_FALSE(t->isMaster);
        EXPECT_EQ(2u, t->chipNum);
        EXPECT_EQ(2u, NuviVideoGetCpuId());
        EXPECT_FALSE(NuviVideoGetDoviSrCap());  // not read with two chips
        // With two chips the list holds both, the master first.
        EXPECT_EQ(2u, JVQV_GetSlaveCtrlCpuList(list, 2));
        EXPECT_EQ(1u, list[0]);
        EXPECT_EQ(2u, list[1]);
        EXPECT_EQ(2u, NuviVideoGetOmSshCpuId());
        EXPECT_EQ(1u, NuviVideoGetNeedInitSshFlag());
    });
}

TEST(JvqvChipPortTest, PortRunsStopAtTheLastPort)
{
    ExpectChildPasses([] {
        struct Case {
            const char *name;
            std::string runs;
            std::vector<u32> filled;   // input ports that carry the run's name
            std::vector<u32> untouched;
        };
        // A run describes count ports in a row from id on, and the last input port is 91. In the
        // third row id plus count is 4294967312, which wraps to 16 in 32 bits; a plain check of
        // the sum would let it pass, so no low port may be filled.
        const std::vector<Case> cases = {
            { "a run of three", "<in_port id=\"4\" count=\"3\"><port_name>cam</port_name></in_port>", { 4, 5, 6 },
              { 3, 7 } },
            { "a run past the last port stops there", "<in_port id=\"91\" count=\"2\"><port_name>cam</port_name></in_port>",
              { 91 }, { 0, 90 } },
            { "id plus count would wrap", "<in_port id=\"4294967280\" count=\"32\"><port_name>cam</port_name></in_port>",
              {}, { 0, 1, 15, 16, 91 } },
            { "count 0 describes none", "<in_port id=\"8\"><port_name>cam</port_name></in_port>", {}, { 8 } },
        };
        // The cases load their tables one after another in the same process, so a load must also
        // clear what the one before filled. Port 91 shows this: the second case names it and the
        // third expects it empty.
        for (const Case &c : cases) {
            TempDir tmp;
            LoadTables(tmp, jvqvtest::kTerminalOneChip, ChipCap(c.runs).c_str());
            const VideoChipPortInfo *info = GetChipPortInfo();
            for (u32 port : c.filled) {
                EXPECT_STREQ("cam", info->inPort[port].portName) << c.name << " port " << port;
                // Each port of a run gets its own number, not the id the run starts with.
                EXPECT_EQ(port, info->inPort[port].portId) << c.name;
            }
            for (u32 port : c.untouched) {
                EXPECT_STREQ("", info->inPort[port].portName) << c.name << " port " << port;
                EXPECT_EQ(0u, info->inPort[port].portId) << c.name;
            }
        }
    });
}

TEST(JvqvChipPortTest, FieldsAndQueries)
{
    ExpectChildPasses([] {
        TempDir tmp;
        const std::string runs =
            "<in_port id=\"0\" count=\"1\"><port_name>inner</port_name><support>true</support><port_type>0</port_type>"
            "<camctrl_type>0</camctrl_type><camctrl_ptzf_cap>69905</camctrl_ptzf_cap><edid_capa>true</edid_capa>"
            "<chip_ownership>2</chip_ownership>"
            "<camctrl_cap index=\"1\"><ctrl_id>5</ctrl_id><ctrl_type>2</ctrl_type><port_name>uart</port_name></camctrl_cap>"
            "<camctrl_cap index=\"7\"><ctrl_id>9</ctrl_id></camctrl_cap>"
            "<group_name>this group name is far too long to fit</group_name></in_port>"
            "<in_port id=\"19\" count=\"1\"><support>true</support><port_type>19</port_type><camctrl_type>1</camctrl_type>"
            "<framerate>x</framerate><width>1920</width></in_port>"
            "<out_port id=\"64\" count=\"2\"><support>true</support><port_type>7</port_type><chip_ownership>1</chip_ownership>"
            "<capability index=\"0\"><framerate>60</framerate><width>3840</width><height>2160</height>"
            "<isProgressive>1</isProgressive></capability><capability index=\"36\"><width>1</width></capability>"
            "</out_port>";
        LoadTables(tmp, "<t terminal=\"10\"><c isMaster=\"true\">1</c><c isMaster=\"false\">2</c></t>",
                   ChipCap(runs).c_str());
        const VideoChipPortInfo *info = GetChipPortInfo();
        const VideoInPortCfg &inner = info->inPort[0];
        EXPECT_TRUE(inner.edidCapa);
        // Index 1 is taken and index 7 refused, so the count is 1. The entry is kept at its own
        // index and not moved to the front, which is why the next line reads slot 1.
        EXPECT_EQ(1u, inner.camCtrlCapCount);
        EXPECT_EQ(5u, inner.camCtrlCap[1].ctrlId);
        EXPECT_STREQ("uart", inner.camCtrlCap[1].portName);
        // A name that does not fit is left empty and not cut short.
        EXPECT_STREQ("", inner.groupName);
        EXPECT_EQ(0u, info->inPort[19].frameRate);  // a text of a wrong form reads as 0
        EXPECT_EQ(1920u, info->inPort[19].width);
        // The run asks for two ports from 64, but 64 is the last output port, so it stops after
        // one. Of the two capabilities the one with index 36 is refused, which leaves a count of
        // 1.
        const VideoOutPortCfg &out = info->outPort[64];
        EXPECT_EQ(64u, out.portId);
        EXPECT_EQ(1u, out.capabilityCount);
        EXPECT_EQ(2160u, out.capability[0].height);
        EXPECT_TRUE(out.capability[0].isProgressive);

        // 92 is the first number past the last input port, so the queries answer with their "none"
        // values.
        EXPECT_EQ(JVQV_VI_PORT_TYPE_NONE, JVQV_GetViPortType(92));
        EXPECT_EQ(19u, JVQV_GetViPortType(19));
        // No port in this table has type 23, and the number of ports serves as the "not found"
        // answer because it is never a valid port.
        EXPECT_EQ(JVQV_VI_PORT_NUM, JVQV_GetViPortByType(23));
        EXPECT_EQ(19u, JVQV_GetViPortByType(19));
        EXPECT_TRUE(JVQV_IsSupportPcieVirtualIn());
        EXPECT_TRUE(JVQV_IsSupportUvc());
        EXPECT_TRUE(JVQV_GetViPortEdidCapa(0));
        EXPECT_FALSE(JVQV_GetViPortEdidCapa(92));
        // The file gives this value in decimal: 69905 is 0x11111.
        EXPECT_EQ(0x11111u, JVQV_GetInnerCameraPtzCap());
        EXPECT_TRUE(IsInnerCamera(0));
        EXPECT_TRUE(IsPtzfInnerCamera(0));
        EXPECT_FALSE(IsEptzInnerCamera(0));
        EXPECT_TRUE(IsExternalCamera(19));
        EXPECT_FALSE(IsPtzfPort(92));

        // In this two-chip table ownership 2 stands for both CPUs and ownership 1 for CPU 2 alone.
        // The list query can return both; the single CPU query below fails when there is more than
        // one.
        CpuIdArrMgr list{};
        ASSERT_EQ(0u, QueryChipIdByPort(true, 0, &list));
        EXPECT_EQ(2u, list.actualIndex);
        EXPECT_STREQ("CpuId[0] = 1 CpuId[1] = 2 ", JVQV_CpuIdToStr(&list));
        EXPECT_EQ(1u, QueryChipIdByPort(true, 5, &list));    // not supported
        EXPECT_EQ(1u, QueryChipIdByPort(false, 65, &list));  // out of range
        u32 cpu = 0;
        EXPECT_EQ(0u, QueryCpuIdByPort(false, 64, &cpu));
        EXPECT_EQ(2u, cpu);
        EXPECT_EQ(1u, QueryCpuIdByPort(true, 0, &cpu));  // ownership 2 names no single CPU
        // A count of 3 spoils the whole list: neither of the two entries found before is printed,
        // and the text is the same as for a null list.
        list.actualIndex = 3;
        EXPECT_STREQ("CpuId[0] = 0xFFFFFFFF ", JVQV_CpuIdToStr(&list));
        EXPECT_STREQ("CpuId[0] = 0xFFFFFFFF ", JVQV_CpuIdToStr(nullptr));
    });
}

TEST(JvqvConfigPathTest, DerivedFromTheCustomPathWithOrWithoutSlash)
{
    // Both forms need a path that is not set yet, and a path once set is kept, so each form gets a
    // child of its own.
    for (const char *slash : { "", "/" }) {
        ExpectChildPasses([slash] {
            TempDir tmp;
            char real[PATH_MAX];
            // The resolved path has no links or dot parts, so the comparison holds even if the
            // temporary directory is reached through a link.
            ASSERT_NE(nullptr, realpath(tmp.path().c_str(), real));
            const std::string root = std::string(real) + slash;
            // The length counts the ending zero byte, as does the 2 passed for "/" further down.
            ASSERT_EQ(0u, NuviOmCustUtilSetCfgPath(root.c_str(), static_cast<u32>(root.size() + 1)));
            ASSERT_EQ(0u, InitVideoConfigPath(""));
            char dir[JVQV_PATH_LEN];
            ASSERT_EQ(0u, GetVideoConfigPath(dir, sizeof(dir)));
            // Exactly one slash is expected before "video", whether or not the root ended in one.
            EXPECT_EQ(std::string(real) + "/video", dir);
            // Once set, an empty argument keeps it.
            ASSERT_EQ(0u, NuviOmCustUtilSetCfgPath("/", 2));
            ASSERT_EQ(0u, InitVideoConfigPath(""));
            ASSERT_EQ(0u, GetVideoConfigPath(dir, sizeof(dir)));
            EXPECT_EQ(std::string(real) + "/video", dir);
        });
    }
    char out[8];
    // The directory alone has 11 characters and the buffer 8 bytes, so the call must fail and not
    // return a shortened path.
    EXPECT_EQ(1u, JVQV_XmlGetFullPath("/a/long/dir", "file.xml", out, sizeof(out)));
    EXPECT_EQ(1u, JVQV_XmlGetFullPath(nullptr, "f", out, sizeof(out)));
}

TEST(JvqvConfigFileTest, UnreadableFilesFailTheInit)
{
    ExpectChildPasses([] {
        TempDir tmp;
        // The directory does not exist yet. Setting the path succeeds all the same, and the
        // missing file shows only when the tables are loaded.
        ASSERT_EQ(0u, InitVideoConfigPath(tmp.file("video").c_str()));
        EXPECT_NE(0u, NuviVideoInitTerminalInfo());
        // The path is not set again: a loader reads the files anew at each call, so writing into
        // the same directory is enough.
        jvqvtest::StageVideoDir(tmp.file("video"), "", "<t/>", "<c></c>");
        EXPECT_NE(0u, NuviVideoInitTerminalInfo());  // root without child
        EXPECT_NE(0u, NuviVideoInitChipPortInfo());
        // The two files fail or load independently. The broken terminal file does not stop the
        // port table, whose chip element without ports is a valid, empty table.
        jvqvtest::StageVideoDir(tmp.file("video"), "", "<t", "<c><chip/></c>");
        EXPECT_NE(0u, NuviVideoInitTerminalInfo());  // bad XML
        EXPECT_EQ(0u, NuviVideoInitChipPortInfo());
    });
}

}  // namespace

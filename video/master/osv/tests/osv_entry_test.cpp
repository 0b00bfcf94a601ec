/*
 * The OS_ configuration entries: argument checks, the node parameter
 * containers they write, the master store with its defaults, the test
 * input pictures and the window entry, against the stand-in video link.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "nuvi_testing.h"
#include "om_cust_util.h"
#include "os_vid_api.h"
#include "os_vid_config.h"
#include "os_vid_config_pass.h"
#include "os_vid_entry.h"
#include "os_vid_present_param.h"
#include "os_vid_vlink_bind.h"
#include "vlink_standin.h"

namespace {

const u32 kSlaveCpu = 5;

class EntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (OsvCheckInitStatus() == 0) {
            OsvCpuInfoIn rec = {1, 11, 1, 4, 4, kSlaveCpu};
            ASSERT_EQ(OS_VideoInit(&rec), 0u);
        }
        ASSERT_EQ(OsvCheckInitStatus(), 1u);
        VlinkStandinReset();
        PortConfig::Instance().SetLockConfig(false);
    }

    static tagOS_S_VI_PARAM Vi(u32 imgNo)
    {
        tagOS_S_VI_PARAM rec;
        std::memset(&rec, 0, sizeof(rec));
        rec.bEnable = 1;
        rec.ImgNo = imgNo;
        return rec;
    }

    static tagOS_S_VO_PARAM Vo(u32 imgNo)
    {
        tagOS_S_VO_PARAM rec;
        std::memset(&rec, 0, sizeof(rec));
        rec.bEnable = 1;
        rec.ImgNo = imgNo;
        for (tagOS_S_SUB_IMG &sub : rec.aSubImg) {
            sub.SrcImg = OS_SRC_IMG_NONE;
        }
        return rec;
    }

    static DataContainer *Container(u32 node)
    {
        return reinterpret_cast<DataContainer *>(Call<&NuviVideoGetDataContainer>(OsvContainerName(node).c_str()));
    }

    template <typename T>
    static bool Read(u32 node, const std::string &key, T &value)
    {
        return Container(node)->GetDataByString<T>(key, value) == 0;
    }
};

TEST_F(EntryTest, InputEntryRefusals)
{
    tagOS_S_VI_PARAM rec = Vi(1);
    struct Case {
        u32 port;
        u32 cpu;
        bool null;
    } cases[] = {{101, 0, false}, {3, 0, true}, {88, 0, false}, {93, 0, false}, {98, 0, false}, {3, 8, false}};
    for (const Case &c : cases) {
        rec.ulCpuId = c.cpu;
        EXPECT_EQ(OS_SetViConfig(c.port, c.null ? nullptr : &rec), 1u) << c.port;
    }
    EXPECT_EQ(OS_SetVoConfig(58, nullptr), 1u);
    tagOS_S_VO_PARAM vo = Vo(1);
    EXPECT_EQ(OS_SetVoConfig(58, &vo), 1u);
}

TEST_F(EntryTest, InputWritesItsNodesContainerAndReachesTheStore)
{
    tagOS_S_VI_PARAM rec = Vi(12);
    ASSERT_EQ(OS_SetViConfig(3, &rec), 0u);
    unsigned int imgNo = 0;
    unsigned int portId = 0;
    ASSERT_TRUE(Read(3, "imgNo", imgNo));
    ASSERT_TRUE(Read(3, "portId", portId));
    EXPECT_EQ(imgNo, 12u);
    EXPECT_EQ(portId, 3u);
    const tagOS_S_VI_PARAM *stored = PortConfig::Instance().GetViNewParamByPort(3);
    EXPECT_EQ(stored->ImgNo, 12u);
    EXPECT_EQ(stored->format.stPixel.colorDepth, 2u);
    EXPECT_EQ(stored->format.stPixel.colorSpace, 2u);
    EXPECT_EQ(stored->format.stPixel.colorGamut, 1u);

    // Inputs 72 to 77 have no node: no container, but the store has them.
    rec = Vi(44);
    VlinkStandinReset();
    ASSERT_EQ(OS_SetViConfig(74, &rec), 0u);
    EXPECT_TRUE(VlinkStandinCallsOf("NuviVideoGetDataContainer").empty());
    EXPECT_EQ(PortConfig::Instance().GetViNewParamByPort(74)->ImgNo, 44u);
}

// The link library reads containers on its own threads while the engine
// writes them: every write goes through the container's lock.
TEST_F(EntryTest, ContainerWritesRaceNoReader)
{
    tagOS_S_VI_PARAM rec = Vi(1);
    ASSERT_EQ(OS_SetViConfig(6, &rec), 0u);
    DataContainer *c = Container(6);
    std::atomic<bool> done{false};
    std::atomic<u32> badReads{0};
    std::thread reader([&] {
        while (!done.load()) {
            unsigned int v = 0;
            if (c->GetDataByString<unsigned int>("imgNo", v) != 0 || v == 0 || v > 200) {
                badReads.fetch_add(1);
            }
        }
    });
    for (u32 i = 1; i <= 200; i++) {
        rec = Vi(i);
        ASSERT_EQ(OS_SetViConfig(6, &rec), 0u);
    }
    done.store(true);
    reader.join();
    EXPECT_EQ(badReads.load(), 0u);
}

TEST_F(EntryTest, AKeyOfAnotherTypeKeepsItsValue)
{
    DataContainer *c = Container(4);
    c->Access([](DataContainer::Map &map) { map["imgNo"] = JvqvAny(static_cast<unsigned long>(77)); });
    tagOS_S_VI_PARAM rec = Vi(13);
    ASSERT_EQ(OS_SetViConfig(4, &rec), 0u);
    unsigned long wide = 0;
    ASSERT_TRUE(Read(4, "imgNo", wide));
    EXPECT_EQ(wide, 77u);
    unsigned int narrow = 0;
    EXPECT_FALSE(Read(4, "imgNo", narrow));
}

TEST_F(EntryTest, OutputPublishesItsWindowedSubImages)
{
    tagOS_S_VO_PARAM rec = Vo(30);
    rec.ulSubPicNum = 3;
    const struct {
        u32 slot;
        u32 src;
        u64 surface;
    } windows[] = {{2, 40, 0x1000}, {5, 41, 0x2000}, {7, OS_SRC_IMG_NONE, 0x3000}, {39, 42, 0x4000}};
    for (const auto &w : windows) {
        rec.aSubImg[w.slot].SrcImg = w.src;
        rec.aSubImg[w.slot].bWindow = 1;
        rec.aSubImg[w.slot].surfaceId = w.surface;
    }
    rec.aSubImg[9].SrcImg = 43;  // not in a window
    ASSERT_EQ(OS_SetVoConfig(1, &rec), 0u);  // node 110
    unsigned int num = 0;
    ASSERT_TRUE(Read(110, "surfaceIdNum", num));
    EXPECT_EQ(num, 3u);
    const struct {
        u32 k;
        u64 surface;
        u32 src;
    } want[] = {{0, 0x1000, 40}, {1, 0x2000, 41}, {2, 0x4000, 42}};
    for (const auto &w : want) {
        unsigned long surface = 0;
        unsigned int src = 0;
        ASSERT_TRUE(Read(110, "surfaceIdFor" + std::to_string(w.k), surface));
        ASSERT_TRUE(Read(110, "surfaceIdNode" + std::to_string(w.k), src));
        EXPECT_EQ(surface, w.surface);
        EXPECT_EQ(src, w.src);
    }
    unsigned int imgNo = 0, portId = 0;
    ASSERT_TRUE(Read(110, "imgNo", imgNo));
    ASSERT_TRUE(Read(110, "portId", portId));
    EXPECT_EQ(imgNo, 30u);
    EXPECT_EQ(portId, 1u);

    // One window now: the count says so, the older keys stay.
    tagOS_S_VO_PARAM one = Vo(30);
    one.aSubImg[0].SrcImg = 50;
    one.aSubImg[0].bWindow = 1;
    one.aSubImg[0].surfaceId = 0x5000;
    ASSERT_EQ(OS_SetVoConfig(1, &one), 0u);
    ASSERT_TRUE(Read(110, "surfaceIdNum", num));
    EXPECT_EQ(num, 1u);
    unsigned long stale = 0;
    EXPECT_TRUE(Read(110, "surfaceIdFor2", stale));
    EXPECT_EQ(stale, 0x4000u);
}

TEST_F(EntryTest, OutputDefaultsAndSubImageLimits)
{
    tagOS_S_VO_PARAM rec = Vo(31);
    rec.ulSubPicNum = 26;
    EXPECT_EQ(OS_SetVoConfig(0, &rec), 1u);
    EXPECT_NE(PortConfig::Instance().GetVoNewParamByPort(0)->ImgNo, 31u);
    EXPECT_EQ(OS_SetVoConfig(2, &rec), 0u);  // only output 0 is limited to 25
    EXPECT_EQ(PortConfig::Instance().GetVoNewParamByPort(2)->ImgNo, 31u);

    tagOS_S_VO_PARAM sorted = Vo(32);
    sorted.ulSubPicNum = 3;
    const u32 areas[] = {100, 300, 200};
    for (u32 i = 0; i < 3; i++) {
        sorted.aSubImg[i].SrcImg = i;
        sorted.aSubImg[i].dstRight = static_cast<i32>(areas[i]);
        sorted.aSubImg[i].dstBottom = 1;
    }
    sorted.format.stPixel.dynamicRange = 9;
    ASSERT_EQ(OS_SetVoConfig(3, &sorted), 0u);
    const tagOS_S_VO_PARAM *stored = PortConfig::Instance().GetVoNewParamByPort(3);
    EXPECT_EQ(stored->aSubImg[0].SrcImg, 1u);
    EXPECT_EQ(stored->aSubImg[1].SrcImg, 2u);
    EXPECT_EQ(stored->aSubImg[2].SrcImg, 0u);
    EXPECT_EQ(stored->format.stPixel.dynamicRange, 0u);
    EXPECT_EQ(stored->format.stPixel.colorSpace, 2u);
}

TEST_F(EntryTest, TestInputPictures)
{
    nuvi::testing::TempDir root;
    std::string data = root.path() + "/data";
    std::string cfg = root.path() + "/cfg";
    ASSERT_EQ(std::system(("mkdir -p " + data + " " + cfg + "/picture").c_str()), 0);
    ASSERT_EQ(setenv("NUVI_DATA_ROOT", data.c_str(), 1), 0);
    ASSERT_EQ(NuviOmCustUtilSetCfgPath(cfg.c_str(), static_cast<u32>(cfg.size() + 1)), 0u);
    std::string inside = cfg + "/picture/bar.yuv";
    std::ofstream(inside) << "yuv";
    std::string outside = root.path() + "/bar.yuv";
    std::ofstream(outside) << "yuv";

    tagOS_S_VI_PARAM rec = Vi(60);
    rec.enBarID = 7;
    EXPECT_EQ(OS_SetViConfig(20, &rec), 1u);
    EXPECT_NE(PortConfig::Instance().GetViNewParamByPort(20)->ImgNo, 60u);

    rec.enBarID = 13;
    ASSERT_EQ(OS_SetViConfig(20, &rec), 0u);
    EXPECT_EQ(std::string(PortConfig::Instance().GetViNewParamByPort(20)->testPic.picFileName),
              data + "/slave_data/picture/colorbar_1080p.yuv.dat");

    struct Case {
        std::string file;
        u32 result;
    } cases[] = {
        {inside, 0},
        {outside, 1},
        {cfg + "/picture/../../bar.yuv", 1},
        {cfg + "/picture/missing.yuv", 1},
        {"", 1},
    };
    for (const Case &c : cases) {
        tagOS_S_VI_PARAM pic = Vi(61);
        pic.enBarID = 14;
        std::snprintf(pic.testPic.picFileName, sizeof(pic.testPic.picFileName), "%s", c.file.c_str());
        EXPECT_EQ(OS_SetViConfig(21, &pic), c.result) << c.file;
    }

    tagOS_S_VI_PARAM off = Vi(62);
    off.bEnable = 0;
    off.enBarID = 7;
    EXPECT_EQ(OS_SetViConfig(22, &off), 0u);  // disabled: no picture check
    unsetenv("NUVI_DATA_ROOT");
}

TEST_F(EntryTest, SlaveRecordsRunNothingOnTheMaster)
{
    tagOS_S_VO_PARAM rec = Vo(70);
    rec.ulCpuId = kSlaveCpu;
    (void)OS_SetVoConfig(9, &rec);
    EXPECT_NE(PortConfig::Instance().GetVoNewParamByPort(9)->ImgNo, 70u);
    EXPECT_TRUE(VlinkStandinCallsOf("NuviVideoGetDataContainer").empty());
    tagOS_S_VI_PARAM vi = Vi(71);
    vi.ulCpuId = kSlaveCpu;
    (void)OS_SetViConfig(5, &vi);
    EXPECT_NE(PortConfig::Instance().GetViNewParamByPort(5)->ImgNo, 71u);
    EXPECT_TRUE(VlinkStandinCallsOf("NuviVideoGetDataContainer").empty());
}

TEST_F(EntryTest, WindowDestroyedStopsRenderingOfTheOutputsNode)
{
    EXPECT_EQ(OsvVoNotifyWindowDestroyed(8, 0xabc), 0u);
    std::vector<VlinkStandinCall> stops = VlinkStandinCallsOf("NuviVideoVlinkVoStopRender");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].args, (std::vector<u64>{118, 0xabc}));
    VlinkStandinFail("NuviVideoVlinkVoStopRender");
    EXPECT_EQ(OsvVoNotifyWindowDestroyed(8, 0xabc), 0u);  // failure only traced
    VlinkStandinReset();
    struct Case {
        u32 port;
        u64 handle;
    } refused[] = {{8, 0}, {65, 0xabc}, {64, 0xabc}, {59, 0xabc}};
    for (const Case &c : refused) {
        EXPECT_EQ(OsvVoNotifyWindowDestroyed(c.port, c.handle), 1u) << c.port;
    }
    EXPECT_TRUE(VlinkStandinCallsOf("NuviVideoVlinkVoStopRender").empty());  // never node 0's window
}

TEST_F(EntryTest, DisplayModeAndSmallEntries)
{
    EXPECT_EQ(OS_SetOutputDisplayMode(2, 60), 0u);
    std::vector<VlinkStandinCall> modes = VlinkStandinCallsOf("NuviVideoSetVoDisplayMode");
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0].args, (std::vector<u64>{2, 60}));
    VlinkStandinFail("NuviVideoSetVoDisplayMode", 4);
    EXPECT_EQ(OS_SetOutputDisplayMode(2, 60), 4u);
    EXPECT_EQ(OS_GetEptzAbsParam(0, nullptr), 1u);
    EXPECT_EQ(OS_GetCurrentCamera(), 0u);
    EXPECT_EQ(OS_NotifyPrivacyCoverReady(), 0u);
    EXPECT_EQ(OS_ChangeCameraStatus(3, 0), 0u);
    EXPECT_EQ(VlinkStandinCallsOf("NuviVideoReplaceViPort")[0].args, (std::vector<u64>{3, 18}));
}

}  // namespace

// A cut-out goes to the link as its four edges from the first region; the
// current one comes back as the only region, its flags cleared.
TEST_F(EntryTest, CutOutFromTheFirstRegionAndBack)
{
    tagOS_S_CUTOUT_PARAM in;
    std::memset(&in, 0, sizeof(in));
    in.num = 2;
    in.region[0].rect[0] = {100, 200, 1280, 720};
    in.region[1].rect[0] = {0, 0, 3840, 2160};
    ASSERT_EQ(OS_SetCutoutSrcRect(67, &in), 0u);
    tagNuviVideoRect sent;
    const VlinkStandinCall set = VlinkStandinCallsOf("NuviVideoSetCropRect").back();
    ASSERT_EQ(set.bytes.size(), sizeof(sent));
    std::memcpy(&sent, set.bytes.data(), sizeof(sent));
    EXPECT_EQ(sent.left, 100);
    EXPECT_EQ(sent.top, 200);
    EXPECT_EQ(sent.width, 1380);   // right
    EXPECT_EQ(sent.height, 920);   // bottom

    tagOS_S_CUTOUT_PARAM out;
    std::memset(&out, 0xEE, sizeof(out));
    ASSERT_EQ(OS_GetCurrentLocation(67, &out), 0u);
    EXPECT_EQ(out.num, 1u);
    EXPECT_EQ(out.region[0].rect[0].left, 100u);
    EXPECT_EQ(out.region[0].rect[0].top, 200u);
    EXPECT_EQ(out.region[0].rect[0].width, 1280u);
    EXPECT_EQ(out.region[0].rect[0].height, 720u);
    EXPECT_EQ(out.region[0].flag[0], 0u);
    EXPECT_EQ(out.region[0].flag[1], 0u);

    EXPECT_EQ(OS_SetCutoutSrcRect(67, nullptr), 1u);
    EXPECT_EQ(OS_GetCurrentLocation(67, nullptr), 1u);
    VlinkStandinFail("NuviVideoGetCropRect", 9);
    std::memset(&out, 0xEE, sizeof(out));
    EXPECT_EQ(OS_GetCurrentLocation(67, &out), 1u);
    EXPECT_EQ(out.num, 0xEEEEEEEEu) << "a failed read leaves the record";
}
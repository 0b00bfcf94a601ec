/*
 * The library as the engine reaches it: loaded from the engine's own
 * folder by the engine's binding, every bound name exported or absent as
 * the interface says, containers written by the engine and read by the
 * library's creation, and encoder frames given back.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <limits.h>

#include <cstddef>
#include <cstdlib>
#include <string>

#include "nuvi_video_codec_plugin.h"
#include "nuvi_video_vlink_records.h"
#include "os_vid_api.h"
#include "os_vid_config.h"
#include "os_vid_graph.h"
#include "osv_graph_base.h"
#include "os_vid_present_param.h"
#include "os_vid_vlink_bind.h"

namespace {

struct Bound {
    const char *name;
    bool exported;
};

#define VLINK_ABI_NAME(name, result, params, exported) {#name, (exported) != 0},
const Bound kBound[] = {NUVI_VIDEO_VLINK_FUNCS(VLINK_ABI_NAME)};
#undef VLINK_ABI_NAME

DataContainer &Container(u32 node)
{
    return *reinterpret_cast<DataContainer *>(Call<&NuviVideoGetDataContainer>(OsvContainerName(node).c_str()));
}

int Create(u32 type, u32 node, void *record)
{
    tagNuviVideoCreateNodeFun *table = nullptr;
    int count = 0;
    if (Call<&NuviVideoGetCreateNodeFuncMap>(&table, &count) != 0) {
        return -1;
    }
    for (int i = 0; i < count; i++) {
        if (table[i].nodeType == type) {
            return table[i].func(node, record);
        }
    }
    return -1;
}

int Destroy(u32 type, u32 node)
{
    tagNuviVideoDestroyNodeFun *table = nullptr;
    int count = 0;
    Call<&NuviVideoGetDestroyNodeFuncMap>(&table, &count);
    for (int i = 0; i < count; i++) {
        if (table[i].nodeType == type) {
            return table[i].func(node);
        }
    }
    return -1;
}

// The encoder plug-in takes the node's frame record as its picture: the graphic buffer lies where the node put it.
static_assert(sizeof(NuviVideoCodecImgInfo) == sizeof(VlinkEncFrameRecord), "one frame record");
static_assert(offsetof(NuviVideoCodecImgInfo, videoFrame) == offsetof(VlinkEncFrameRecord, buffer),
              "the plug-in reads the node's buffer");
static_assert(offsetof(NuviVideoCodecImgInfo, imgNo) == offsetof(VlinkEncFrameRecord, imgNo), "image number first");

// An encoder frame record as an encoder node would make it.
VlinkEncFrameRecord *Frame(u32 imgNo)
{
    auto *record = static_cast<VlinkEncFrameRecord *>(std::calloc(1, sizeof(VlinkEncFrameRecord)));
    record->imgNo = imgNo;
    return record;
}

TEST(VlinkAbi, EveryBoundNameIsExportedOrAbsentAsTheInterfaceSays)
{
    void *handle = GetSoHandle();
    ASSERT_NE(handle, nullptr);
    Dl_info info{};
    ASSERT_NE(dladdr(dlsym(handle, "NuviVideoVlinkInit"), &info), 0);
    // the engine's folder links the real library (build/lib), never the stand-in
    char real[PATH_MAX] = {};
    ASSERT_NE(realpath(info.dli_fname, real), nullptr) << info.dli_fname;
    EXPECT_NE(std::string(real).find("/lib/libnuvi_video_vlink.so"), std::string::npos) << real;
    int exported = 0;
    for (const Bound &b : kBound) {
        EXPECT_EQ(dlsym(handle, b.name) != nullptr, b.exported) << b.name;
        exported += b.exported ? 1 : 0;
    }
    EXPECT_EQ(exported, 53);
    EXPECT_EQ(sizeof(kBound) / sizeof(kBound[0]), 64u);
    EXPECT_NE(dlsym(handle, "_Z15ConvertVencInfojR11VencDevInfoR21tagNuviVideoVEncParam"), nullptr);
    EXPECT_EQ(dlsym(handle, "GetImgNoFromNodeId"), nullptr);
    EXPECT_EQ(Call<&NuviVideoInitAndroidObjects>(0ul, 0ul), 1);  // absent: the binding's failure
    EXPECT_EQ(Call<&NuviVideoFindFreeVoChnId>(0u, nullptr), 1);
    EXPECT_EQ(Call<&NuviVideoMouseStart>(0u), 0);
}

namespace {

u32 RefuseFrame(u32, u32, u32, void *) { return 0; }
u32 CreateEncoder(u32, u32, u32) { return 0; }

/* Encoder parameters with the engine's two callbacks, which an encoder node needs. */
tagNuviVideoVEncParam EncParam()
{
    tagNuviVideoVEncParam enc{};
    enc.encOutFunc = reinterpret_cast<void *>(&RefuseFrame);
    enc.encCreateFunc = reinterpret_cast<void *>(&CreateEncoder);
    return enc;
}

}  // namespace

TEST(VlinkAbi, TheImageNumberTheEngineWritesIsReadByCreation)
{
    DataContainer &container = Container(200);
    SetContainerValue(container, "imgNo", 5u);
    SetContainerValue(container, "portId", 2u);
    tagNuviVideoVEncParam enc = EncParam();
    enc.width = 1280;
    ASSERT_EQ(Create(10, 200, &enc), 0);
    EXPECT_EQ(Call<&NuviVideoReleaseVEncFrame>(Frame(5)), 0);  // the encoder under 5 exists

    DataContainer &wide = Container(201);
    SetContainerValue(wide, "imgNo", static_cast<unsigned long>(6));
    SetContainerValue(wide, "portId", 2u);
    EXPECT_EQ(Create(10, 201, &enc), 1);
    EXPECT_EQ(Call<&NuviVideoReleaseVEncFrame>(Frame(6)), 1);  // nothing was made

    EXPECT_EQ(Destroy(10, 200), 0);
}

TEST(VlinkAbi, AFrameOfAGoneEncoderIsRefusedAndFreed)
{
    DataContainer &container = Container(202);
    SetContainerValue(container, "imgNo", 7u);
    SetContainerValue(container, "portId", 0u);
    tagNuviVideoVEncParam enc = EncParam();
    ASSERT_EQ(Create(10, 202, &enc), 0);
    ASSERT_EQ(Destroy(10, 202), 0);
    EXPECT_EQ(Call<&NuviVideoReleaseVEncFrame>(Frame(7)), 1);
    EXPECT_EQ(Call<&NuviVideoReleaseVEncFrame>(nullptr), 1);
}

// One record layout on both sides: what the engine's encoder creator writes
// is what the library's conversion reads, field by field.
TEST(VlinkAbi, TheEncoderRecordTheEngineFillsIsReadByTheLinkFieldByField)
{
    if (OsvCheckInitStatus() == 0) {
        OsvCpuInfoIn cpu = {1, 11, 1, 4, 4, 5};
        ASSERT_EQ(OS_VideoInit(&cpu), 0u);
    }
    tagOS_S_VO_PARAM vo = osvtest::Vo(10, 10, {99});
    vo.MagicNum = 77;
    vo.codecType = 4;
    vo.format.stPixel.width = 1280;
    vo.format.stPixel.height = 720;
    vo.format.stPixel.frameRate = 25;
    vo.aSubImg[0].dstLeft = 8;
    vo.aSubImg[0].dstTop = 4;
    ASSERT_EQ(PortConfig::Instance().SetVoConfig(10, &vo), 0u);
    tagNuviVideoVEncParam enc{};
    ASSERT_EQ(NuviVideoSetEncParam(120, 12, &enc), 0u);

    using Convert = int (*)(u32, VencDevInfo &, tagNuviVideoVEncParam &);
    auto convert =
        reinterpret_cast<Convert>(dlsym(GetSoHandle(), "_Z15ConvertVencInfojR11VencDevInfoR21tagNuviVideoVEncParam"));
    ASSERT_NE(convert, nullptr);
    VencDevInfo info{};
    ASSERT_EQ(convert(10, info, enc), 0);
    EXPECT_EQ(info.voPort, 10u);
    EXPECT_EQ(info.EncMagicNum, 77u);
    EXPECT_EQ(info.width, 1280u);
    EXPECT_EQ(info.height, 720u);
    EXPECT_EQ(info.ulFrameRate, 25u);
    EXPECT_EQ(info.enNodeType, 12u);
    EXPECT_EQ(info.format, enc.format);
    EXPECT_EQ(info.codecType, 4u);
    EXPECT_EQ(info.rect.left, 8);
    EXPECT_EQ(info.rect.top, 4);
    EXPECT_EQ(info.rect.width, 960);
    EXPECT_EQ(info.rect.height, 540);
    EXPECT_EQ(reinterpret_cast<void *>(info.encOutFunc), OsGetEncProcessBuffer());
    EXPECT_EQ(reinterpret_cast<void *>(info.encCreateFunc), OsGetEncCreateFunc());
}

}  // namespace

/*
 * The C interface in the process: node function tables, typed creation
 * from the parameter containers, updates, frame relays, containers, trace
 * settings, the empty exports and the fixed value tables.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "nuvi_video_data_container.h"
#include "nuvi_video_vlink_builder.h"
#include "nuvi_video_vlink_tables.h"
#include "vlink_internal.h"
#include "vlink_test_support.h"

namespace {

using Ptr = std::shared_ptr<VideoVlinkNode>;

template <typename E>
std::vector<u32> Keys(E *table, int count)
{
    std::vector<u32> keys;
    for (int i = 0; i < count; i++) {
        keys.push_back(table[i].nodeType);
    }
    return keys;
}

class VlinkTablesTest : public ::testing::Test {
protected:
    void SetUp() override { VlinkTraceCapture(); }
};

TEST_F(VlinkTablesTest, EachTableHasItsCountAndKeysInOrder)
{
    tagNuviVideoCreateNodeFun *create = nullptr;
    tagNuviVideoDestroyNodeFun *destroy = nullptr;
    tagNuviVideoBindNodeFun *bind = nullptr;
    tagNuviVideoUnBindNodeFun *unbind = nullptr;
    tagNuviVideoUpdateNodeFun *update = nullptr;
    tagNuviVideoDumpNodeFun *dump = nullptr;
    tagNuviVideoSnapshotNodeFun *snapshot = nullptr;
    int n[7] = {-1, -1, -1, -1, -1, -1, -1};
    ASSERT_EQ(NuviVideoGetCreateNodeFuncMap(&create, &n[0]), 0);
    ASSERT_EQ(NuviVideoGetBindNodeFuncMap(&bind, &n[1]), 0);
    ASSERT_EQ(NuviVideoGetUnBindNodeFuncMap(&unbind, &n[2]), 0);
    ASSERT_EQ(NuviVideoGetDestroyNodeFuncMap(&destroy, &n[3]), 0);
    ASSERT_EQ(NuviVideoGetUpdateNodeFuncMap(&update, &n[4]), 0);
    ASSERT_EQ(NuviVideoGetDumpNodeFuncMap(&dump, &n[5]), 0);
    ASSERT_EQ(NuviVideoGetSnapshotFuncMap(&snapshot, &n[6]), 0);
    EXPECT_EQ(std::vector<int>(n, n + 7), (std::vector<int>{7, 10, 10, 7, 3, 2, 0}));
    EXPECT_EQ(Keys(create, n[0]), (std::vector<u32>{10, 29, 0, 3, 2, 7, 13}));
    EXPECT_EQ(Keys(destroy, n[3]), (std::vector<u32>{10, 29, 0, 3, 2, 13, 7}));
    EXPECT_EQ(Keys(update, n[4]), (std::vector<u32>{10, 3, 13}));
    EXPECT_EQ(Keys(dump, n[5]), (std::vector<u32>{10, 3}));
    std::vector<std::pair<u32, u32>> pairs = {{10, 0}, {13, 0}, {29, 3}, {29, 2}, {10, 2},
                                              {13, 2}, {10, 7}, {13, 3}, {10, 4}, {13, 4}};
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(std::make_pair(bind[i].childType, bind[i].parentType), pairs[i]) << i;
        EXPECT_EQ(std::make_pair(unbind[i].childType, unbind[i].parentType), pairs[i]) << i;
    }
    char buffer[8] = {};
    EXPECT_EQ(dump[0].func(0, buffer, sizeof(buffer)), 0);
    EXPECT_EQ(dump[1].func(0, buffer, sizeof(buffer)), 0);
}

TEST_F(VlinkTablesTest, AGetterGivenANullPointerWritesNothing)
{
    using Getter = int (*)(void **, int *);
    Getter getters[] = {
        reinterpret_cast<Getter>(&NuviVideoGetCreateNodeFuncMap), reinterpret_cast<Getter>(&NuviVideoGetBindNodeFuncMap),
        reinterpret_cast<Getter>(&NuviVideoGetUnBindNodeFuncMap), reinterpret_cast<Getter>(&NuviVideoGetDestroyNodeFuncMap),
        reinterpret_cast<Getter>(&NuviVideoGetUpdateNodeFuncMap), reinterpret_cast<Getter>(&NuviVideoGetDumpNodeFuncMap),
        reinterpret_cast<Getter>(&NuviVideoGetSnapshotFuncMap),
    };
    for (Getter get : getters) {
        void *table = reinterpret_cast<void *>(0x1);
        int count = 77;
        EXPECT_EQ(get(nullptr, &count), 1);
        EXPECT_EQ(get(&table, nullptr), 1);
        EXPECT_EQ(count, 77);
        EXPECT_EQ(table, reinterpret_cast<void *>(0x1));
    }
}

void StatusNotify(u32, u32) {}

TEST_F(VlinkTablesTest, CreationReadsTheContainerAndReusesTheNode)
{
    tagNuviVideoShareInParam screen{};
    screen.width = 1920;
    screen.height = 1080;
    screen.frameRate = 30;
    screen.captureStatusNotify = &StatusNotify;
    VlinkFill(105, {{"portId", JvqvAny(2u)}});
    EXPECT_EQ(VlinkCreate(7, 105, &screen), 1);  // no imgNo
    VlinkFill(105, {{"imgNo", JvqvAny(5u)}});
    EXPECT_EQ(VlinkCreate(7, 105, &screen), 1);  // no portId
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(5), nullptr);
    EXPECT_EQ(VlinkCreate(7, 105, nullptr), 1);

    VlinkFill(105, {{"imgNo", JvqvAny(5u)}, {"portId", JvqvAny(2u)}});
    ASSERT_EQ(VlinkCreate(7, 105, &screen), 0);
    auto node = VideoVlinkNode::GetNodeByUnique<ScreenCaptureNode>(5);
    ASSERT_NE(node, nullptr);
    screen.width = 1280;
    ASSERT_EQ(VlinkCreate(7, 105, &screen), 0);
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<ScreenCaptureNode>(5), node);
    ViDevInfo info = node->GetParam();
    EXPECT_EQ(info.imgNo, 5u);
    EXPECT_EQ(info.portId, 2u);
    EXPECT_EQ(info.width, 1280u);
    EXPECT_EQ(info.outFps, 30u);
    EXPECT_EQ(info.captureStatusNotify, reinterpret_cast<u64>(&StatusNotify));
    EXPECT_EQ(node->Calls(), (std::vector<std::string>{"SetParam", "SetParam"}));
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VideoPreviewNode>(5), nullptr);
    EXPECT_TRUE(VlinkTraced("CREATE_VARIETY_NODE, nodeId 105"));

    EXPECT_EQ(VlinkDestroy(7, 105), 0);
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(5), nullptr);
    EXPECT_FALSE(node->IsRunning());
    EXPECT_EQ(VlinkDestroy(7, 105), 0);  // gone already
    EXPECT_TRUE(VlinkTraced("node has closed"));
    EXPECT_EQ(VideoVlinkNode::DeleteNodeByUnique(5), 1);
}

TEST_F(VlinkTablesTest, AnUnsignedLongIsNotReadAsUnsigned)
{
    JvqvAny wide(static_cast<unsigned long>(5));
    EXPECT_EQ(AnyCast<unsigned int>(&wide), nullptr);
    EXPECT_EQ(AnyCast<unsigned int>(wide), 0u);
    EXPECT_EQ(JvqvAny().Type(), JvqvTypeInfo::HashCode<void>());
    VlinkFill(106, {{"imgNo", JvqvAny(static_cast<unsigned long>(8))}, {"portId", JvqvAny(2u)}});
    u32 imgNo = 99;
    EXPECT_EQ(GetImgNoFromNodeId(106, imgNo), 1);
    EXPECT_EQ(imgNo, 99u);
    tagNuviVideoVEncParam enc{};
    EXPECT_EQ(VlinkCreate(10, 106, &enc), 1);
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(8), nullptr);
}

TEST_F(VlinkTablesTest, ConvertVencInfoTakesTheGivenImageNumber)
{
    tagNuviVideoVEncParam in{};
    in.srcViPort = 1;
    in.voPort = 2;
    in.ImgNo = 77;
    in.EncMagicNum = 9;
    in.width = 1280;
    in.height = 720;
    in.ulSrcFrameRate = 60;
    in.ulFrameRate = 30;
    in.enableFrmCtrl = 1;
    in.rect = {1, 2, 3, 4, 5};
    in.enNodeType = 12;
    in.format = 3;
    in.codecType = 7;
    VencDevInfo out{};
    out.rect.reserved = 42;
    EXPECT_EQ(ConvertVencInfo(5, out, in), 0);
    EXPECT_EQ(out.imgNo, 5u);
    EXPECT_EQ(out.srcViPort, 1u);
    EXPECT_EQ(out.EncMagicNum, 9u);
    EXPECT_EQ(out.ulSrcFrameRate, 60u);
    EXPECT_EQ(out.enNodeType, 12u);
    EXPECT_EQ(out.format, 3u);
    EXPECT_EQ(out.codecType, 7u);
    EXPECT_EQ(out.rect.height, 4);
    EXPECT_EQ(out.rect.reserved, 42u);
}

TEST_F(VlinkTablesTest, ACameraNameThatDoesNotFitLeavesTheNameEmpty)
{
    tagNuviVideoCamParam camera{};
    camera.width = 640;
    camera.height = 480;
    std::memset(camera.devName, 'v', sizeof(camera.devName));  // no terminator in 192 bytes
    VlinkFill(107, {{"imgNo", JvqvAny(20u)}, {"portId", JvqvAny(0u)}});
    // The camera node refuses a record without a camera id.
    ASSERT_EQ(VlinkCreate(0, 107, &camera), 1);
    auto node = VideoVlinkNode::GetNodeByUnique<CameraCaptureNode>(20);
    ASSERT_NE(node, nullptr);
    tagCameraCaptureParams params{};
    node->GetParam(params);
    EXPECT_EQ(params.devName[0], '\0');
    EXPECT_TRUE(VlinkTraced("strcpy_s failed"));
    EXPECT_TRUE(VlinkTraced("cameraId is null"));
    std::strcpy(camera.devName, "/dev/video0");
    ASSERT_EQ(VlinkCreate(0, 107, &camera), 0);
    node->GetParam(params);
    EXPECT_STREQ(params.devName, "/dev/video0");
    EXPECT_EQ(params.width, 640u);
    EXPECT_EQ(VlinkDestroy(0, 107), 0);
}

namespace {

u32 RefuseFrame(u32, u32, u32, void *) { return 0; }
u32 CreateEncoder(u32, u32, u32) { return 0; }

/* Encoder parameters with the engine's two callbacks. */
tagNuviVideoVEncParam EncParam()
{
    tagNuviVideoVEncParam enc{};
    enc.encOutFunc = reinterpret_cast<void *>(&RefuseFrame);
    enc.encCreateFunc = reinterpret_cast<void *>(&CreateEncoder);
    return enc;
}

}  // namespace

TEST_F(VlinkTablesTest, BindingGoesThroughTheParentsBuilder)
{
    ASSERT_TRUE(VlinkTestDisplay());
    tagNuviVideoShareInParam screen{};
    screen.width = 1920;
    screen.height = 1080;
    screen.frameRate = 30;
    tagNuviVideoVEncParam enc = EncParam();
    enc.width = 1280;
    enc.height = 720;
    enc.ulFrameRate = 30;
    VlinkFill(110, {{"imgNo", JvqvAny(90u)}, {"portId", JvqvAny(0u)}});
    VlinkFill(111, {{"imgNo", JvqvAny(9u)}, {"portId", JvqvAny(0u)}});
    VlinkFill(112, {});
    ASSERT_EQ(VlinkCreate(7, 110, &screen), 0);
    ASSERT_EQ(VlinkCreate(10, 111, &enc), 0);
    EXPECT_EQ(VlinkBind(true, 10, 7, 111, 112), 1);  // parent without imgNo: image 0, no node, no builder
    EXPECT_TRUE(VlinkTraced("builder is nullptr"));
    ASSERT_EQ(VlinkBind(true, 10, 7, 111, 110), 0);
    EXPECT_TRUE(VlinkTraced("links: {SCREEN_90->(ENC_9) }"));
    auto screenNode = VideoVlinkNode::GetNodeByUnique<ScreenCaptureNode>(90);
    EXPECT_EQ(screenNode->Calls()[1], "SetCaptureFps 30");

    enc.width = 640;
    enc.height = 480;
    EXPECT_EQ(VlinkUpdate(10, 111, &enc), 0);
    EXPECT_EQ(screenNode->Calls().back(), "SetEncodeResolution 640x480");
    EXPECT_EQ(VlinkUpdate(10, 111, nullptr), 1);
    EXPECT_EQ(VlinkUpdate(10, 112, &enc), 1);  // no imgNo: the read's result

    EXPECT_EQ(VlinkBind(false, 10, 7, 111, 110), 0);
    EXPECT_EQ(VlinkDestroy(10, 111), 0);
    EXPECT_EQ(VlinkDestroy(7, 110), 0);
    EXPECT_EQ(VlinkBuilderFactory::GetInstance().GetBuilderNoCreate(90), nullptr);
}

TEST_F(VlinkTablesTest, AnEncoderWithoutInputTakesItsUpdateAlone)
{
    tagNuviVideoVEncParam enc = EncParam();
    VlinkFill(113, {{"imgNo", JvqvAny(12u)}, {"portId", JvqvAny(0u)}});
    ASSERT_EQ(VlinkCreate(10, 113, &enc), 0);
    enc.width = 320;
    EXPECT_EQ(VlinkUpdate(10, 113, &enc), 0);
    auto node = VideoVlinkNode::GetNodeByUnique<VirtualEncoderNode>(12);
    EXPECT_EQ(node->GetParam().width, 320u);
    EXPECT_EQ(node->GetParam().imgNo, 12u);
    EXPECT_EQ(VlinkDestroy(10, 113), 0);
}

TEST_F(VlinkTablesTest, ReleaseVEncFrameGivesTheBufferBackAndFreesTheRecord)
{
    tagNuviVideoVEncParam enc = EncParam();
    VlinkFill(114, {{"imgNo", JvqvAny(14u)}, {"portId", JvqvAny(0u)}});
    ASSERT_EQ(VlinkCreate(10, 114, &enc), 0);
    OsvGraphicBuffer buffer(16, 16, OSV_BUFFER_FORMAT_I420);
    buffer.IncreaseRef();
    buffer.IncreaseRef();
    auto *record = static_cast<VlinkEncFrameRecord *>(std::calloc(1, sizeof(VlinkEncFrameRecord)));
    record->imgNo = 14;
    record->buffer = &buffer;
    EXPECT_EQ(NuviVideoReleaseVEncFrame(record), 0);
    EXPECT_EQ(buffer.GetRefCount(), 1);
    EXPECT_EQ(VlinkDestroy(10, 114), 0);
    record = static_cast<VlinkEncFrameRecord *>(std::calloc(1, sizeof(VlinkEncFrameRecord)));
    record->imgNo = 14;
    record->buffer = &buffer;
    EXPECT_EQ(NuviVideoReleaseVEncFrame(record), 1);  // freed all the same (the leak check sees it)
    EXPECT_EQ(buffer.GetRefCount(), 1);
    EXPECT_TRUE(VlinkTraced("VirtualEncoderNode is nullptr"));
    EXPECT_EQ(NuviVideoReleaseVEncFrame(nullptr), 1);
}

TEST_F(VlinkTablesTest, FrameAndErrorRelaysWithoutTheirNode)
{
    int frame = 0;
    EXPECT_EQ(NuviVideoReceiveVDecFrame(1, 44, &frame), 1);
    EXPECT_TRUE(VlinkTraced("Node[44] is not existed!"));
    EXPECT_EQ(NuviVideoReceiveVDecFrame(1, 44, nullptr), 1);
    VlinkFill(115, {{"imgNo", JvqvAny(45u)}});
    EXPECT_EQ(NuviVideoReportEncError(115, 3), 1);
    EXPECT_TRUE(VlinkTraced("not find encoder Node! encId 115"));
}

TEST_F(VlinkTablesTest, ContainersAreKeptByName)
{
    unsigned long first = NuviVideoGetDataContainer("vlink-test");
    EXPECT_NE(first, 0u);
    EXPECT_EQ(NuviVideoGetDataContainer("vlink-test"), first);
    auto *container = reinterpret_cast<DataContainer *>(first);
    container->Access([](DataContainer::Map &map) { map["k"] = JvqvAny(1u); return 0; });
    std::shared_ptr<DataContainer> held = DataContainer::GetInstance("vlink-test");
    EXPECT_EQ(NuviVideoReleaseDataContainer("vlink-test"), 0);
    EXPECT_EQ(NuviVideoReleaseDataContainer("vlink-test"), 1);
    EXPECT_TRUE(VlinkTraced("Cannot release dataContainer[vlink-test]"));
    unsigned v = 0;
    EXPECT_EQ(DataContainer::GetInstance("vlink-test")->GetDataByString<unsigned int>("k", v), 1);
    EXPECT_EQ(held->GetDataByString<unsigned int>("k", v), 0);  // the old holder still reads it
}

TEST_F(VlinkTablesTest, TraceSettingsRefuseWhatTheyDoNotKnow)
{
    EXPECT_EQ(NuviVideoSetTraceLevel(5), -1);
    EXPECT_EQ(OsvVlinkTraceLevel(), 4u);
    EXPECT_TRUE(VlinkTraced("VLink_Debug_SetTraceLevel failed!"));
    int fn = 0;
    EXPECT_EQ(NuviVideoRegisterTraceCallBack(static_cast<TagNuviVideoLogType>(3), &fn), -1);
    EXPECT_EQ(NuviVideoRegisterTraceCallBack(NUVI_VIDEO_LOG_TYPE_1, nullptr), -1);
    std::function<int(NuviVideoDisplayWinInfo &)> empty;
    std::function<int(NuviVideoDisplayWinInfo &)> report = [](NuviVideoDisplayWinInfo &) { return 0; };
    EXPECT_EQ(NuviVideoSetWinReportCb(report), 0);
    EXPECT_EQ(NuviVideoSetWinReportCb(empty), 1);
    EXPECT_TRUE(VideoPreviewNode::HasWinReportCb());
    std::function<void()> ready = [] { ADD_FAILURE() << "never called"; };
    EXPECT_EQ(NuviVideoVlinkInit(7, 8, ready), 0);
}

TEST_F(VlinkTablesTest, TheEmptyExportsAnswerWithoutTouchingTheirArguments)
{
    u32 word = 0xAB;
    tagNuviVideoRect rect{9, 9, 9, 9, 9};
    std::string text = "kept";
    unsigned int queue = 0xCD;
    EXPECT_EQ(NuviVideoFindFreeVoChnId(1, &word), 1);
    EXPECT_EQ(word, 0xABu);
    int results[] = {
        NuviVideoSetSrEnableInAdapt(true),      NuviVideoSetMouseDisplay(1),
        NuviVideoInitTermType(1),               NuviVideoMouseStart(1),
        NuviVideoUploadLocalMouse(1, 1),        NuviVideoSetDecAntiJitterStatus(1, 1),
        NuviVideoSetVoDisplayMode(NuviVideoDisplayMode(), 1), NuviVideoRegisterTimerHandler(nullptr),
        NuviVideoSetCropRect(1, &rect),         NuviVideoGetCropRect(1, &rect),
        NuviVideoEnableVoDev(1, nullptr),       NuviVideoSetEptzMove(1, 2),
        NuviVideoSetEptzMoveSpeed(1, 2),        NuviVideoReplaceViPort(1, 2),
        NuviVideoOverlayCfgProc(1, nullptr),    NuviVideoVlinkGetQueHandle(1, queue),
        NuviVideoVlinkAddFilterWindow(1, 0, nullptr), NuviVideoVlinkDeleteFilterWindow(1, 0, nullptr),
        NuviVideoVlinkSetAnnotationStatus(1, 1, true), NuviVideoRegistVlinkOverlayCallBack(nullptr),
        NuviVideoSetDispParam(1, 2, 3, 4),      NuviVideoKeepWindow(1, nullptr),
        NuviVideoPrintOverlayCacheInfo(text),
    };
    for (int r : results) {
        EXPECT_EQ(r, 0);
    }
    EXPECT_EQ(rect.left, 9);
    EXPECT_EQ(queue, 0xCDu);
    EXPECT_EQ(text, "kept");
}

TEST(VlinkStaticTables, RotationAndCaptureFormats)
{
    struct {
        u32 angle;
        u32 mode;
    } rotations[] = {{0, 0}, {90, 90}, {180, 180}, {270, 270}, {45, 0}, {360, 0}};
    for (const auto &r : rotations) {
        EXPECT_EQ(VlinkRotationModeOf(r.angle), r.mode) << r.angle;
    }
    EXPECT_EQ(VlinkImageFormatOf(CAPTURE_FORMAT_MJPG), JVQV_IMAGE_JPEG);
    EXPECT_EQ(VlinkImageFormatOf(CAPTURE_FORMAT_YU12), JVQV_IMAGE_I420);
    EXPECT_EQ(VlinkImageFormatOf(CAPTURE_FORMAT_YUYV), JVQV_IMAGE_YUY2);
    EXPECT_EQ(VlinkImageFormatOf(CAPTURE_FORMAT_NONE), JVQV_IMAGE_NONE);
    EXPECT_EQ(VlinkImageFormatOf(static_cast<CaptureFormatLinux>(7)), JVQV_IMAGE_NONE);
}

}  // namespace

// Engine events that main control turns into notifications or work: UVC
// information, the video proxy's death, the decode status and the master
// link that a slave CPU asks for.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "jvqv_mc_test_support.h"

namespace {

using mctest::Bytes;
using mctest::Engine;
using mctest::Got;
using mctest::Of;
using mctest::TestTask;
using mctest::TheFakes;
using nuvi::testing::ExpectChildPasses;

// Reads the first n 32-bit words in the machine's byte order. Data shorter than n * 4 bytes is not
// read at all and gives n zeros, so a short message shows up as a failed comparison instead of a
// read past its end.
std::vector<u32> Words(const Bytes &data, size_t n)
{
    std::vector<u32> words(n);
    if (data.size() >= n * 4) {
        std::memcpy(words.data(), data.data(), n * 4);
    }
    return words;
}

TEST(McEventsTest, UvcInformationIsRelayedAndProtocolEventsReachTheCodecTask)
{
    ExpectChildPasses([] {
        Engine engine;
        // A task under the codec's name has to exist before the first event is posted, so that it
        // can collect what main control sends there.
        TestTask vcodec("VCODEC");
        ASSERT_EQ(0u, engine.Init().result);
        // toCodec says whether the codec task is told in addition to the client, and codecParam is
        // the first parameter it then gets.
        struct Case {
            u16 event;
            bool toCodec;
            u64 codecParam;
        };
        const Case cases[] = { { 0xcd, true, 0 }, { 0xcb, true, 1 }, { 0xc8, false, 0 } };
        size_t codecMsgs = 0;
        for (const Case &c : cases) {
            // Taken from the message buffers with a size of 8. The same type and size are named
            // again when it is handed back below.
            auto *buffer = static_cast<u8 *>(JVQV_GetBuffer(JVQV_BUFFER_MSG, 8));
            ASSERT_NE(nullptr, buffer);
            // The last byte is the low byte of the event, 0xcd for the first case, so data left
            // over from an earlier case cannot pass for this one.
            const u8 bytes[8] = { 1, 2, 3, 4, 5, 6, 7, static_cast<u8>(c.event) };
            std::memcpy(buffer, bytes, sizeof(bytes));
            ASSERT_EQ(0u, engine.Post(VIDEO_UVC_INFO, reinterpret_cast<uintptr_t>(buffer), 8, c.event));
            ASSERT_TRUE(engine.client->WaitCount(c.event, 1)) << c.event;
            EXPECT_EQ(Bytes(bytes, bytes + 8), Of(*engine.client, c.event).back().data) << c.event;
            // Handling must be finished before the test hands the buffer back, as main control
            // could otherwise still be reading from it.
            engine.Drain();
            EXPECT_EQ(0u, JVQV_ReturnBuffer(buffer, 8, JVQV_BUFFER_MSG)) << "returned once " << c.event;
            // A running total that goes 1, 2, 2 over the three cases. For the last one the wait is
            // already satisfied, and the exact count after it shows that 0xc8 sent nothing to the
            // codec task.
            codecMsgs += c.toCodec ? 1 : 0;
            ASSERT_TRUE(vcodec.WaitCount(VIDEO_UVC_NOTIFY_PRI_PROTO, codecMsgs));
            EXPECT_EQ(codecMsgs, vcodec.Count(VIDEO_UVC_NOTIFY_PRI_PROTO)) << c.event;
            if (c.toCodec) {
                EXPECT_EQ(c.codecParam, Of(vcodec, VIDEO_UVC_NOTIFY_PRI_PROTO).back().head.ulParam1);
            }
        }
        // Without a buffer the event goes out bare.
        ASSERT_EQ(0u, engine.Post(VIDEO_UVC_INFO, 0, 0, 0xc9));
        ASSERT_TRUE(engine.client->WaitCount(0xc9, 1));
        EXPECT_TRUE(Of(*engine.client, 0xc9).back().data.empty());
        engine.Stop();
    });
}

TEST(McEventsTest, ProxyDeathReportsTheVirtualPortsDeletesTheStreamsAndRestartsTheDeviceManager)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        // Inputs: 12 a proxy port of type 1, 13 a proxy port of type 7 (not virtual),
        // 14 unmarked of type 16; outputs 0 and 1 are unmarked of type 1.
        g_inPortManager[12].info.isProxy = 1;
        // Port 13 is the counterexample: it is a proxy port like 12, but its type must keep it out
        // of the reports and leave its link state alone.
        g_inPortManager[13].info.isProxy = 1;
        g_inPortManager[13].info.videoPortType = 7;
        g_inPortManager[14].info.videoPortType = 16;
        // The links are set up first, so that a reset to 0 can be told from a state that was 0 all
        // along.
        for (u32 p : { 12u, 13u, 14u }) {
            g_inPortManager[p].info.linkState = 1;
        }
        g_outPortManager[1].info.linkState = 1;
        // Deleting encoder stream 100 will answer 1, which is what leads to the single
        // initialisation counted at the end.
        TheFakes().failingEncStm = 100;
        ASSERT_EQ(0u, engine.Post(VIDEO_PROXY_DIE_NOTIFY));
        ASSERT_TRUE(engine.client->WaitCount(0xce, 1));
        engine.Drain();
        std::vector<u32> inPorts;
        for (const Got &g : Of(*engine.client, 0x66)) {
            ASSERT_EQ(sizeof(NuviVideoInPortInfo), g.data.size());
            inPorts.push_back(Words(g.data, 1)[0]);
            // Beyond the port number in the first word, a report of a lost port is all zeros.
            EXPECT_EQ(Bytes(g.data.size() - 4, 0), Bytes(g.data.begin() + 4, g.data.end()));
        }
        // The reports come in port order: 12 as a proxy port, 14 for its type 16 although it is
        // not marked, and no 13.
        EXPECT_EQ((std::vector<u32>{ 12, 14 }), inPorts);
        std::vector<u32> outPorts;
        for (const Got &g : Of(*engine.client, 0x64)) {
            ASSERT_EQ(sizeof(NuviVideoOutPortInfo), g.data.size());
            // The restarted device manager's own plug report of output 0 carries the port's type.
            if (Bytes(g.data.size() - 4, 0) == Bytes(g.data.begin() + 4, g.data.end())) {
                outPorts.push_back(Words(g.data, 1)[0]);
            }
        }
        EXPECT_EQ((std::vector<u32>{ 0, 1 }), outPorts);
        EXPECT_EQ(0, g_inPortManager[12].info.linkState);
        EXPECT_EQ(1, g_inPortManager[13].info.linkState);
        EXPECT_EQ(0, g_outPortManager[1].info.linkState);
        EXPECT_EQ(1u, TheFakes().loopStops.load());
        // The count includes stream 100, so one failed delete does not end the round. Decoder
        // deletes all succeed here, which is why no decoder stream is initialised again.
        EXPECT_EQ(VIDEO_ENC_STM_NUM, TheFakes().encDeletes.load());
        EXPECT_EQ(1u, TheFakes().encInitials.load());  // the one whose delete failed
        EXPECT_EQ(VIDEO_DEC_STM_NUM, TheFakes().decDeletes.load());
        EXPECT_EQ(0u, TheFakes().decInitials.load());
        EXPECT_EQ(1u, TheFakes().routeDeletes.load());
        engine.Stop();
    });
}

// The last four values of info are stream, width, height and frame rate. The message has another
// order, with the rate second and the size at the end.
struct DecodeCase {
    NuviVideoDecodeInfo info;
    std::vector<u32> sent;  // stream, frame rate, 0, width, height
};

TEST(McEventsTest, DecodeStatusKeepsTheSizeAndAnnouncesItNormalised)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        // Coded sizes are announced as display sizes: 544 becomes 540, 368 becomes 360 and 192
        // becomes 180, for width and height alike. Sizes such as 1920 x 1080 or 1280 x 720 pass
        // unchanged.
        const std::vector<DecodeCase> cases = {
            { { 0, 0, 3, 1920, 544, 30 }, { 3, 30, 0, 1920, 540 } },
            { { 0, 0, 4, 192, 368, 25 }, { 4, 25, 0, 180, 360 } },
            { { 0, 0, 27, 544, 1080, 60 }, { 27, 60, 0, 540, 1080 } },
            // A stream past the table is announced but has no record to keep.
            { { 0, 0, 40, 1280, 720, 30 }, { 40, 30, 0, 1280, 720 } },
        };
        size_t n = 0;
        for (const DecodeCase &c : cases) {
            EXPECT_EQ(0u, VideoNotifyDecodeStatus(&c.info));
            // Each case waits for one message more than the last, so the newest one read below
            // belongs to this case.
            ASSERT_TRUE(engine.client->WaitCount(0x04, ++n));
            const Got got = Of(*engine.client, 0x04).back();
            // Five words of four bytes. Without this check a short message would be read as zeros.
            ASSERT_EQ(20u, got.data.size());
            EXPECT_EQ(c.sent, Words(got.data, 5));
        }
        // The record keeps the size as reported, 1920 x 544, although the client was told 540.
        EXPECT_EQ(1920u, g_decStmManager[3].width);
        EXPECT_EQ(544u, g_decStmManager[3].height);
        EXPECT_EQ(368u, g_decStmManager[4].height);
        EXPECT_EQ(1u, VideoNotifyDecodeStatus(nullptr));
        engine.Stop();
    });
}

// Input 11, which the link test shows, lies in the block of six that starts at 10. Output 6 has an
// entry of its own, as the link needs that output to exist.
const char *const kChipCapWithOutput6 =
    "<chip_cap>\n <chip>\n"
    "  <in_port id=\"10\" count=\"6\"><port_name>camera</port_name><support>true</support>"
    "<port_type>1</port_type><camctrl_type>1</camctrl_type></in_port>\n"
    "  <out_port id=\"0\" count=\"2\"><port_name>display</port_name><support>true</support>"
    "<port_type>1</port_type></out_port>\n"
    "  <out_port id=\"6\" count=\"1\"><port_name>msc</port_name><support>true</support>"
    "<port_type>2</port_type></out_port>\n"
    " </chip>\n</chip_cap>\n";

// The source record of output 18 naming inputId as its first picture's input.
Bytes MainSourceRecord(u32 inputId)
{
    // All bytes are zero except the first word, which is 1, and the input's id at byte 8 + 24 + 4
    // = 36. Copying bytes avoids any demand on the buffer's alignment.
    Bytes rec(VIDEO_MULTI_PIC_LEN, 0);
    const u32 one = 1;
    std::memcpy(rec.data(), &one, 4);
    std::memcpy(rec.data() + 8 + 24 + 4, &inputId, 4);
    return rec;
}

TEST(McEventsTest, MasterLinkShowsTheMainInputOnOutputSix)
{
    ExpectChildPasses([] {
        Engine engine(mctest::kCodecCap, { "VCTL" }, kChipCapWithOutput6);
        // No main stream source yet: nothing opens.
        ASSERT_EQ(0u, engine.Post(VIDEO_NOTIFY_MASTER_CREATE_AI_LINK));
        engine.Drain();
        EXPECT_EQ(0u, TheFakes().vioOpens.load());
        // Giving output 18 a source record is what names the main input. The next line makes sure
        // it took effect, since the second link request depends on it.
        ASSERT_EQ(0u, engine.Sync(0x19, MainSourceRecord(11), 18).result);
        ASSERT_EQ(11u, VideoGetMainStreamSrc());
        ASSERT_EQ(0u, engine.Post(VIDEO_NOTIFY_MASTER_CREATE_AI_LINK));
        engine.Drain();
        // The input opened with its own parameters set again, output 6 likewise, one picture on it.
        EXPECT_EQ(1u, TheFakes().vioOpens.load());
        EXPECT_EQ(1u, TheFakes().vioSetViParams.load());
        EXPECT_EQ(1u, TheFakes().vioVoParams.load());
        // One source record has gone out so far. The removal further down sends a second one,
        // which brings the count to 2 and the number of pictures to 0.
        EXPECT_EQ(1u, TheFakes().voSetSrcs.load());
        EXPECT_EQ(1u, g_outPortPicNum[6]);
        EXPECT_TRUE(VideoCheckOutPortOpenState(6));
        // Removal empties output 6; with no configured main input it stays open.
        ASSERT_EQ(0u, engine.Post(VIDEO_NOTIFY_MASTER_DELETE_AI_LINK));
        engine.Drain();
        EXPECT_EQ(2u, TheFakes().voSetSrcs.load());
        EXPECT_EQ(0u, g_outPortPicNum[6]);
        EXPECT_TRUE(VideoCheckOutPortOpenState(6));
        engine.Stop();
    });
}

TEST(McEventsTest, DefaultPortParametersPassTheirOwnChecks)
{
    ExpectChildPasses([] {
        Engine engine;
        // What get parameters answers, set parameters takes back.
        const mctest::Answer open = engine.Sync(0x09, {}, 10);
        ASSERT_EQ(0u, open.result);
        // The answer to opening a port carries a handle in its first parameter. The later requests
        // take that handle and not the port number 10.
        const u64 inEng = open.head.ulParam1;
        const mctest::Answer in = engine.Sync(0x0d, {}, inEng);
        ASSERT_EQ(0u, in.result);
        // The parameters go back byte for byte, so a default that the set request would refuse
        // fails here. The output port goes through the same three steps below.
        EXPECT_EQ(0u, engine.Sync(0x0c, in.data, inEng).result);
        const mctest::Answer vo = engine.Sync(0x14, {}, 0);
        ASSERT_EQ(0u, vo.result);
        const u64 outEng = vo.head.ulParam1;
        const mctest::Answer out = engine.Sync(0x18, {}, outEng);
        ASSERT_EQ(0u, out.result);
        EXPECT_EQ(0u, engine.Sync(0x16, out.data, outEng).result);
        engine.Stop();
    });
}

}  // namespace

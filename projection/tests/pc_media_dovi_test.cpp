// DOVI media: the DOVI block's records from the endpoint's capabilities, the
// DOVI video and audio streams and the virtual-camera stream against the
// media-control server of this process (its stream test module), and the
// cast operations for audio codec, video features and device information.
#include <gtest/gtest.h>
#include <json/json.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "media_client.h"
#include "media_client_stream.h"
#include "nuvi_testing.h"
#include "om_cust_util.h"
#include "os_msg.h"
#include "pc_test_support.h"
#include "pc_cfg.h"
#include "pc_log.h"
#include "pc_media_codec.h"
#include "pc_media_dovi.h"
#include "pc_media_channel.h"
#include "pc_session.h"

namespace {

using nuvi::testing::ExpectChildPasses;

constexpr u32 kVideoDecoderType = 0x2030000u;
constexpr u32 kAudioDecoderType = 0x2010000u;

// Returns a snapshot of the decoder description that lies over the record from payloadType on.
// Changing the result does not change the record; a test that wants that has to copy the bytes
// back.
CastVideoCodecParam Desc(const MediaChanParams &record)
{
    CastVideoCodecParam desc;
    std::memcpy(&desc, &record.payloadType, sizeof(desc));
    return desc;
}

// Whether the client log holds text; the file is read again only when the
// copy read last does not hold it.
bool Logged(const std::string &text)
{
    // The copy is kept across tests, so a match may come from a line that an earlier test in this
    // process caused. Logged shows that a line was written at some point, not that the last call
    // wrote it; where that matters, occurrences are counted. It does not wait for a line either.
    static std::string copy;
    if (copy.find(text) == std::string::npos) {
        copy = pc_test::ClientLogText();
    }
    return copy.find(text) != std::string::npos;
}

// ---- without the DOVI block ----

TEST(DoviWithoutBlock, EveryOperationFailsWithItsCode)
{
    // The lambda does none of the set-up that the DoviMedia fixture performs, so the operations
    // find no DOVI block.
    ExpectChildPasses([] {
        ProjectionDoviReqInfo rec{};
        // The operations run while the array is being initialised, from top to bottom, and their
        // results are stored in got. The loop below only compares, so one wrong code does not keep
        // the other operations from being called.
        struct Case {
            const char *name;
            u32 got;
            u32 want;
        } cases[] = {
            {"WriteDoviCapsParam", WriteDoviCapsParam(PC_DOVI_CAPS_CAMERA, &rec), 1},
            {"ProjectionClientSetDoviCommonCaps", ProjectionClientSetDoviCommonCaps(), 1},
            {"ProjectionClientOpenDoviChannel", ProjectionClientOpenDoviChannel(3), PC_DOVI_NO_BLOCK},
            {"ProjectionClientCloseDoviChannel", ProjectionClientCloseDoviChannel(3), PC_DOVI_NO_BLOCK},
            {"ProjectionClientCreateDoviSession", ProjectionClientCreateDoviSession(), 0},
            {"ProjectionClientDeleteDoviSession", ProjectionClientDeleteDoviSession(1), 1},
            {"StopAndFreeVideoDecStream", StopAndFreeVideoDecStream(), 1},
            {"CreatAndStartVirtualDisplayStream", CreatAndStartVirtualDisplayStream(), 1},
            {"StopAndFreeVirtualDisplayStream", StopAndFreeVirtualDisplayStream(), 1},
            {"CreateAndStartVirtualPicStream", CreateAndStartVirtualPicStream(), 1},
            {"SetVirtualCamDefaultImage", SetVirtualCamDefaultImage(), 1},
            {"CastCreatDOVIStream", CastCreatDOVIStream(0), 1},
        };
        for (const Case &c : cases) {
            EXPECT_EQ(c.want, c.got) << c.name;
        }
    });
}

// ---- with the media service of this process ----

class DoviMedia : public ::testing::Test {
protected:
    // Runs once per process: every suite of this fixture shares the service.
    static void SetUpTestSuite()
    {
        // The suites below are aliases of this class, and gtest calls this function again for each
        // of them. The flag turns the later calls into no-ops, so the service is brought up a
        // single time.
        static bool up = false;
        if (up) {
            return;
        }
        // Set before the first ASSERT, so a set-up that fails half way is not attempted again by
        // the next suite.
        up = true;
        pc_test::SetMediaService(true, {"libnuvi_mcsrv_stream"});
        ASSERT_TRUE(pc_test::StartLogServer());
        (void)ProjectionClientLogInit();
        ASSERT_EQ(0u, ProjectionClientCfgInit());
        ASSERT_EQ(0u, ProjectionClientTcpInit());
        ASSERT_EQ(0u, ProjectionClientInitHttps());
        // The share key as a session's grant leaves it: the decode streams use it.
        ProjectionClientKeySet &key = ProjectionClientGetTcpClientGlbMngr()->mediaKey;
        // Fixed filler bytes for a 32-byte key and a 16-byte initialisation vector. They are in
        // place before the media service starts and so before a test opens a stream.
        std::memset(key.key0, 'k', 32);
        std::memset(key.iv, 'v', 16);
        ASSERT_EQ(0u, OsMsgInit("dovitest"));
        ASSERT_EQ(0u, ProjectionClientInitMediaService());
    }

    // Refreshes the inputs, cfg and camera, but does not clear the records in the DOVI block. What
    // one test writes there is still present in the next, so a test has to write what it depends
    // on.
    void SetUp() override
    {
        dovi = PcDoviBlock();
        cfg = ProjectionClientGetGlbCfg();
        ASSERT_NE(nullptr, dovi);
        ASSERT_NE(nullptr, cfg);
        // These values differ from the camera's below on purpose, for example 1280x720 against
        // 640x360 and level 40 against 31. A test can then tell from a number which of the two
        // sources it came from.
        cfg->commonVideoCaps = ProjectionClientVideoCaps{1, 100, 40, 1280, 720, 30, 2048, 1};
        camera = ProjectionDoviReqInfo{};
        camera.codecType = 1;
        camera.profile = 66;
        camera.level = 31;
        camera.width = 640;
        camera.height = 360;
        camera.frameRate = 15;
        camera.bandWidth = 1024;
        camera.fecs = 2;
        camera.audioEncode = ProjectionDoviAudioParam{4, 2, 48000, 0, 0, 1};
    }

    // gtest also runs this after a test that stopped at a failed ASSERT, so streams opened before
    // the failure are closed as well. The virtual stream goes first because it can be a fork of
    // the DOVI video closed in the loop.
    void TearDown() override
    {
        // Leave no stream behind: the module has two slots per stream type.
        (void)StopAndFreeVirtualDisplayStream();
        // Kind 3 is the DOVI video and kind 4 the DOVI audio. A stream id of -1 means that the
        // kind is not open, and it is skipped.
        for (u32 kind : {3u, 4u}) {
            if (GetStreamId(kind) != -1) {
                (void)ProjectionClientCloseDoviChannel(kind);
            }
        }
    }

    // Opens the DOVI video with the camera's capabilities; its stream id.
    u32 OpenVideo()
    {
        // The camera's capabilities are written before the common ones and before the channel
        // opens, so the open finds the decoder description filled. The steps use EXPECT because
        // the function returns a value; callers compare the returned id with PC_MEDIA_INVALID_ID.
        EXPECT_EQ(0u, WriteDoviCapsParam(PC_DOVI_CAPS_CAMERA, &camera));
        EXPECT_EQ(0u, ProjectionClientSetDoviCommonCaps());
        EXPECT_EQ(0u, ProjectionClientOpenDoviChannel(3));
        return dovi->vidChannelParams.streamId;
    }

    // Returns an empty string when the server refuses the query. The checks that parse or search
    // the text then fail and print it.
    static std::string Param(u32 stream, u32 mediaType)
    {
        char buffer[10240] = {0};
        if (NuvzOrizaStreamGetParam(stream, mediaType, buffer, sizeof(buffer)) != 0) {
            return std::string();
        }
        return buffer;
    }

    // The configuration root with its closing slash.
    static std::string CfgRoot()
    {
        std::string root = NuviOmCustUtilGetCfgPath();
        // Needs a non-empty path, since back() on an empty string is undefined. The closing slash
        // lets callers append relative names directly.
        return root.back() == '/' ? root : root + "/";
    }

    ProjectionClientMediaBasic *dovi = nullptr;
    ProjectionClientGlbCfg *cfg = nullptr;
    ProjectionDoviReqInfo camera{};
};

// ---- capability records ----

using DoviCaps = DoviMedia;

TEST_F(DoviCaps, CameraCapsFillTheDecoderDescription)
{
    // Format 3 stands for the formats whose profile and level are not taken over, so its row
    // expects the seeded 77 and 12 instead of the camera's 66 and 31.
    struct Case {
        u32 format;
        u32 wantProfile; // profile and level are taken for H.264 and H.265 only
        u32 wantLevel;
    } cases[] = {{1, 66, 31}, {2, 66, 31}, {3, 77, 12}};
    for (const Case &c : cases) {
        CastVideoCodecParam before = Desc(dovi->vidChannelParams);
        // Each round plants 77 and 12, values the camera does not use. Without this, the 66 and 31
        // written in the round before would still be there, and format 3 could not be told from
        // the others.
        before.profile = 77;
        before.level = 12;
        // Desc returned a copy, so the planted values have to be written back into the block
        // before the call.
        std::memcpy(&dovi->vidChannelParams.payloadType, &before, sizeof(before));
        camera.codecType = c.format;
        ASSERT_EQ(0u, WriteDoviCapsParam(PC_DOVI_CAPS_CAMERA, &camera));
        CastVideoCodecParam desc = Desc(dovi->vidChannelParams);
        EXPECT_EQ(c.format, desc.format);
        EXPECT_EQ(c.wantProfile, desc.profile) << c.format;
        EXPECT_EQ(c.wantLevel, desc.level) << c.format;
        EXPECT_EQ(640u, desc.width);
        EXPECT_EQ(360u, desc.height);
        EXPECT_EQ(1024u, desc.bitRate);
        EXPECT_EQ(15u, desc.frameRate);
        EXPECT_EQ(1u, desc.packetization);
        // Comes from the camera's fecs, which is 2. The common capabilities later replace it with
        // 1.
        EXPECT_EQ(2u, dovi->vidChannelParams.antiLossType);
    }
    EXPECT_TRUE(Logged("[DOVI_TEST] height= 360"));
}

TEST_F(DoviCaps, MicCapsFillTheAudioDescription)
{
    // The fifth value is isPCM and the sixth zovEVE. 7 is used instead of 1 to show that the
    // number is carried over as it is and not reduced to a flag.
    camera.audioEncode = ProjectionDoviAudioParam{4, 2, 16000, 0, 1, 7};
    ASSERT_EQ(0u, WriteDoviCapsParam(PC_DOVI_CAPS_MIC, &camera));
    const DoviAudioDesc &audio = dovi->doviAudioDesc;
    EXPECT_EQ(1u, audio.isPCM);
    EXPECT_EQ(7u, audio.zovEVE);
    EXPECT_EQ(4u, audio.format);
    // In bits per second here, whereas the codec parameters sent to the server state the same rate
    // as 64.
    EXPECT_EQ(64000u, audio.bitRate);
    EXPECT_EQ(16000u, audio.sampleRate);
    // The payload type follows the format even though isPCM is 1. CastConvertAudioCodecParam
    // decides the other way round and gives 20 for PCM.
    EXPECT_EQ(116u, audio.payloadType);
    EXPECT_EQ(2u, audio.channels);
    EXPECT_TRUE(Logged(
        "<DOVI> WriteDoviCapsParam MIC format: 4, channels: 2, sample: 16000, isPCM: 1,"));
    EXPECT_TRUE(Logged("<DOVI> WriteDoviCapsParam MIC bitrate: 64000, payload: 116"));
}

TEST_F(DoviCaps, OtherTypesChangeNothingAndANullRecordFails)
{
    // A byte copy of the whole block, so a change to a field that this test does not know about is
    // caught too.
    std::vector<u8> before(reinterpret_cast<u8 *>(dovi), reinterpret_cast<u8 *>(dovi) + sizeof(*dovi));
    // Types without a record of their own still return 0. An unchanged block is therefore the
    // evidence, and the return value is not.
    for (u32 type : {0u, 3u, 4u}) {
        EXPECT_EQ(0u, WriteDoviCapsParam(type, &camera)) << type;
    }
    EXPECT_EQ(0, std::memcmp(before.data(), dovi, sizeof(*dovi)));
    EXPECT_EQ(1u, WriteDoviCapsParam(PC_DOVI_CAPS_CAMERA, nullptr));
}

TEST_F(DoviCaps, CommonCapsGoToTheCapabilityAreaAndKeepTheDecoderDescription)
{
    ASSERT_EQ(0u, WriteDoviCapsParam(PC_DOVI_CAPS_CAMERA, &camera));
    // Taken after the camera's capabilities are in the record, so that the comparison below would
    // show any byte of the description that the common capabilities overwrite.
    CastVideoCodecParam before = Desc(dovi->vidChannelParams);
    // A value other than 0, so that the 0 expected below shows the call writing the protocol.
    dovi->vidChannelParams.protocol = 5;
    ASSERT_EQ(0u, ProjectionClientSetDoviCommonCaps());
    CastVideoCodecParam after = Desc(dovi->vidChannelParams);
    EXPECT_EQ(0, std::memcmp(&before, &after, sizeof(before)));
    const MediaChanParams &video = dovi->vidChannelParams;
    EXPECT_EQ(0u, video.protocol);
    EXPECT_EQ(2048u, video.uiAvgDataRate);
    // The camera's fecs had made this 2. Unlike the decoder description, the loss handling is
    // taken over from the common capabilities.
    EXPECT_EQ(1u, video.antiLossType);
    const DoviVideoCapsArea &area = dovi->doviVideoCaps;
    EXPECT_EQ(1u, area.ptNum);
    EXPECT_EQ(106u, area.payloadType);
    EXPECT_EQ(100u, area.profile);
    EXPECT_EQ(40u, area.level);
    EXPECT_EQ(1280u, area.width);
    EXPECT_EQ(720u, area.height);
    EXPECT_EQ(30u, area.frameRate);
    EXPECT_EQ(2048u, area.bandwidth);
    EXPECT_TRUE(Logged(
        "[DOVI] ZirCM_SetDoviCommonCaps done, pro:100, w: 1280, h: 720, fps: 30, bw: 2048, ptNum: 1."));
}

// ---- DOVI channels at the server ----

using DoviChannels = DoviMedia;

TEST_F(DoviChannels, VideoOpensWithTheCamerasDecoderParametersAndCloses)
{
    // The id is kept in a local variable because closing resets the record, and the server is
    // asked about the old id afterwards.
    u32 stream = OpenVideo();
    ASSERT_NE(PC_MEDIA_INVALID_ID, stream);
    EXPECT_EQ(NUVZ_STREAM_STATE_RUNNING, NuvzOrizaGetStreamState(stream));
    // Reads the parameters back from the server, so the checks cover what arrived there and not
    // just what the client's record holds.
    std::string text = Param(stream, kVideoDecoderType);
    Json::Value root;
    ASSERT_TRUE(pc_test::ParseJson(text, &root)) << text;
    // The camera's level and size, untouched by the common capabilities.
    EXPECT_EQ(31u, root["maxLevel"].asUInt()) << text;
    EXPECT_EQ(640u, root["resolution"]["width"].asUInt()) << text;
    EXPECT_EQ(360u, root["resolution"]["height"].asUInt()) << text;
    EXPECT_TRUE(Logged("<DOVI> NuvzOrizaSetVideoDecoderParam profile 66, level 31"));
    EXPECT_TRUE(Logged("open dec channel done"));

    EXPECT_EQ(0u, ProjectionClientCloseDoviChannel(3));
    // Both sides are checked: the client's record has given up the id, and the server no longer
    // knows the stream under it.
    EXPECT_EQ(PC_MEDIA_INVALID_ID, dovi->vidChannelParams.streamId);
    EXPECT_EQ(NUVZ_STREAM_STATE_INVAILD, NuvzOrizaGetStreamState(stream));
    EXPECT_TRUE(Logged("[DOVI] StopAndFreeStream: streamType: 3, ret 0"));
}

TEST_F(DoviChannels, AudioOpensAndCloses)
{
    // Unlike the video, the audio channel is opened without writing capabilities first.
    ASSERT_EQ(0u, ProjectionClientOpenDoviChannel(4));
    u32 stream = dovi->thirdChannelParams.streamId;
    ASSERT_NE(PC_MEDIA_INVALID_ID, stream);
    EXPECT_EQ(NUVZ_STREAM_STATE_RUNNING, NuvzOrizaGetStreamState(stream));
    EXPECT_EQ(0u, ProjectionClientCloseDoviChannel(4));
    EXPECT_EQ(PC_MEDIA_INVALID_ID, dovi->thirdChannelParams.streamId);
    EXPECT_EQ(NUVZ_STREAM_STATE_INVAILD, NuvzOrizaGetStreamState(stream));
}

TEST_F(DoviChannels, OtherKindsAreRefused)
{
    // Opening and closing differ for an unsupported kind: the open is refused with 1, while the
    // close has nothing to do and returns 0.
    for (u32 kind : {0u, 1u, 5u, 6u}) {
        EXPECT_EQ(1u, ProjectionClientOpenDoviChannel(kind)) << kind;
        EXPECT_EQ(0u, ProjectionClientCloseDoviChannel(kind)) << kind;
    }
    EXPECT_TRUE(Logged("[DOVI] streamType 5 not support!"));
}

TEST_F(DoviChannels, AFailedOpenFreesTheStream)
{
    // WriteDoviCapsParam stores the unknown codec type and returns 0, so the refusal first shows
    // when the channel opens. By then a stream may exist, and the invalid id below shows that it
    // is not kept.
    camera.codecType = 7; // no decoder description for it
    ASSERT_EQ(0u, WriteDoviCapsParam(PC_DOVI_CAPS_CAMERA, &camera));
    EXPECT_EQ(1u, ProjectionClientOpenDoviChannel(3));
    EXPECT_EQ(PC_MEDIA_INVALID_ID, dovi->vidChannelParams.streamId);
    EXPECT_TRUE(Logged("[DOVI] ProjectionClientOpenDoviChannel failed[1]!"));
}

TEST_F(DoviChannels, StopAndFreeVideoDecStreamFreesTheStreamOnce)
{
    // With no video stream this returns 1. StopAndFreeVirtualDisplayStream answers the same
    // situation with 0, so the two results must not be treated alike.
    EXPECT_EQ(1u, StopAndFreeVideoDecStream());
    EXPECT_TRUE(Logged("[DOVI] invalid vid dec stream"));
    u32 stream = OpenVideo();
    ASSERT_NE(PC_MEDIA_INVALID_ID, stream);
    EXPECT_EQ(0u, StopAndFreeVideoDecStream());
    EXPECT_EQ(NUVZ_STREAM_STATE_INVAILD, NuvzOrizaGetStreamState(stream));
    // The freed id is not kept: a new open creates a new stream.
    EXPECT_EQ(PC_MEDIA_INVALID_ID, dovi->vidChannelParams.streamId);
    EXPECT_EQ(1u, StopAndFreeVideoDecStream());
}

TEST_F(DoviChannels, DeleteSessionClearsOnlyAMatchingId)
{
    // The id is planted by hand. Deleting 8 returns 0 but leaves the 7 in place; deleting 7 clears
    // it to 0. As both calls return the same code, the stored id is what tells them apart.
    dovi->uzOrizaSessId = 7;
    EXPECT_EQ(0u, ProjectionClientDeleteDoviSession(8));
    EXPECT_EQ(7u, dovi->uzOrizaSessId);
    EXPECT_EQ(0u, ProjectionClientDeleteDoviSession(7));
    EXPECT_EQ(0u, dovi->uzOrizaSessId);
    EXPECT_EQ(0u, ProjectionClientDeleteDoviSession(0));
    EXPECT_EQ(0u, ProjectionClientCreateDoviSession());
    EXPECT_TRUE(Logged("[DOVI] Delete DOVI channel, Id: 7"));
    EXPECT_TRUE(Logged("[DOVI] Delete DOVI channel [Out]"));
    EXPECT_TRUE(Logged("[DOVI] Dovi channel had been deleted, id: 0"));
}

// ---- the virtual-camera stream ----

using VirtualCamera = DoviMedia;

TEST_F(VirtualCamera, DisplayStreamForksFromTheDoviVideoAndIsFreedOnce)
{
    // The display stream is a fork of the DOVI video, so the video has to be open before it is
    // created.
    ASSERT_NE(PC_MEDIA_INVALID_ID, OpenVideo());
    ASSERT_EQ(0u, CreatAndStartVirtualDisplayStream());
    u32 stream = dovi->virtualStreamId;
    ASSERT_NE(PC_MEDIA_INVALID_ID, stream);
    EXPECT_EQ(NUVZ_STREAM_STATE_RUNNING, NuvzOrizaGetStreamState(stream));
    EXPECT_EQ(PC_MEDIA_STREAM_VCAM_TRANS, static_cast<u32>(NuvzOrizaGetStreamType(stream)));

    EXPECT_EQ(0u, StopAndFreeVirtualDisplayStream());
    EXPECT_EQ(PC_MEDIA_INVALID_ID, dovi->virtualStreamId);
    EXPECT_EQ(NUVZ_STREAM_STATE_INVAILD, NuvzOrizaGetStreamState(stream));
    // Nothing left: the second call does not reach the server.
    size_t freed = pc_test::Occurrences(pc_test::ClientLogText(), "free virtual stream");
    EXPECT_EQ(0u, StopAndFreeVirtualDisplayStream());
    // The first call has already written this line, so Logged would find it in either case. Equal
    // counts before and after show that the second call added none.
    EXPECT_EQ(freed, pc_test::Occurrences(pc_test::ClientLogText(), "free virtual stream"));
}

TEST_F(VirtualCamera, DisplayStreamNeedsTheDoviVideo)
{
    // TearDown closes the DOVI video after each test, so there is nothing to fork from here.
    EXPECT_EQ(1u, CreatAndStartVirtualDisplayStream());
    EXPECT_EQ(PC_MEDIA_INVALID_ID, dovi->virtualStreamId);
    EXPECT_TRUE(Logged("<DOVI> create fork display stream failed"));
}

TEST_F(VirtualCamera, PictureStreamAndDefaultImageNameThePictureBelowTheInstall)
{
    // The picture belongs to the installation: "<install>/config/video/".
    std::string path = CfgRoot() + PC_DOVI_DEFAULT_PIC_IN_CFG;
    (void)mkdir((CfgRoot() + "video").c_str(), 0700);
    // The temporary stream is closed at the end of this statement, so the picture is completely on
    // disk before the virtual stream is created. The result of mkdir above is ignored because the
    // directory may already exist.
    std::ofstream(path) << "picture";

    ASSERT_EQ(0u, CreateAndStartVirtualPicStream());
    u32 stream = dovi->virtualStreamId;
    ASSERT_NE(PC_MEDIA_INVALID_ID, stream);
    EXPECT_EQ(PC_MEDIA_STREAM_VCAM_TRANS, static_cast<u32>(NuvzOrizaGetStreamType(stream)));
    EXPECT_EQ(NUVZ_STREAM_STATE_RUNNING, NuvzOrizaGetStreamState(stream));
    Json::Value pic(Json::objectValue);
    pic["picPath"] = path;
    Json::StreamWriterBuilder builder;
    // An empty indentation makes the writer put the object on one line, the form in which the log
    // line carries it.
    builder["indentation"] = "";
    EXPECT_TRUE(Logged(
        "<DOVI+> CreateAndStartVirtualPicStream picPathJson=" + Json::writeString(builder, pic)));

    EXPECT_EQ(0u, SetVirtualCamDefaultImage());
    char line[64];
    // The # flag adds the 0x prefix, matching how the log prints stream ids.
    std::snprintf(line, sizeof(line), "SetDefaultImage %#x ret 0", stream);
    EXPECT_TRUE(Logged(line));
    EXPECT_EQ(0u, StopAndFreeVirtualDisplayStream());
    // Without a virtual stream the server refuses the command.
    EXPECT_NE(0u, SetVirtualCamDefaultImage());
}

// ---- cast operations ----

TEST(CastAudioCodec, ConvertsPcmAndOpusAndRefusesOthers)
{
    // In the refused rows the last three columns are fillers, because the loop moves on before it
    // compares them.
    struct Case {
        u32 isPCM;
        u32 format;
        u32 want;
        u32 wantFormat;
        i32 wantPayload;
        i32 wantVersion;
    } cases[] = {
        {1, 4, 0, 9, 20, 0}, // PCM whatever the stated format
        {1, 3, 0, 9, 20, 0},
        {0, 4, 0, 4, 116, 1},
        {0, 3, 1, 0, 0, 0},
        {0, 9, 1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        // The order is stream id, isPCM, format, sample rate and channels. The stream id plays no
        // part in the conversion checks.
        CastAudioStreamInfo info{1, c.isPCM, c.format, 48000, 2};
        NuvzOrizaAudioCodecParam out;
        // Filled with ones bits so that an expected 0, such as the version in the PCM rows, has to
        // be written by the function and cannot be left over from a cleared struct.
        std::memset(&out, 0xFF, sizeof(out));
        ASSERT_EQ(c.want, CastConvertAudioCodecParam(&info, &out)) << c.isPCM << "/" << c.format;
        if (c.want != 0) {
            continue;
        }
        EXPECT_EQ(c.wantFormat, out.format);
        EXPECT_EQ(c.wantPayload, out.payload);
        EXPECT_EQ(c.wantVersion, out.fmt.opus.version);
        EXPECT_EQ(64, out.bitrate);
        EXPECT_EQ(48000, out.sampleRate);
        EXPECT_EQ(2, out.channels);
    }
    NuvzOrizaAudioCodecParam out;
    CastAudioStreamInfo info{1, 0, 4, 48000, 2};
    EXPECT_EQ(1u, CastConvertAudioCodecParam(nullptr, &out));
    EXPECT_EQ(1u, CastConvertAudioCodecParam(&info, nullptr));
}

using CastAtServer = DoviMedia;

TEST_F(CastAtServer, AudioCodecParametersReachTheDecoder)
{
    ASSERT_EQ(0u, ProjectionClientOpenDoviChannel(4));
    CastAudioStreamInfo info{dovi->thirdChannelParams.streamId, 0, 4, 48000, 1};
    EXPECT_EQ(0u, CastSetAudioCodecParam(PC_DOVI_AUDIO_DEV_DECODER, &info));
    std::string text = Param(info.streamId, kAudioDecoderType);
    // A plain text search for the payload type 116 of format 4; the position in the JSON is not
    // checked.
    EXPECT_NE(std::string::npos, text.find("116")) << text;
    EXPECT_TRUE(Logged("<DOVI> set audio codec param success! deviceType: 2"));

    EXPECT_EQ(1u, CastSetAudioCodecParam(3, &info));
    EXPECT_TRUE(Logged("<DOVI> invalid byom device type:3"));
    // Format 3 is refused when isPCM is 0, as in the conversion table above, although the stream
    // and the device type are good.
    info.format = 3;
    EXPECT_EQ(1u, CastSetAudioCodecParam(PC_DOVI_AUDIO_DEV_DECODER, &info));
    EXPECT_EQ(1u, CastSetAudioCodecParam(PC_DOVI_AUDIO_DEV_DECODER, nullptr));
    // isPCM is 1, for which the stated format does not matter, so the invalid stream id is what
    // makes this call fail.
    info = CastAudioStreamInfo{PC_MEDIA_INVALID_ID, 1, 0, 48000, 1};
    EXPECT_EQ(1u, CastSetAudioCodecParam(PC_DOVI_AUDIO_DEV_ENCODER, &info));
    EXPECT_TRUE(Logged("<DOVI> set audio codec param failed"));
}

TEST_F(CastAtServer, VideoFeaturesStopAfterTheEighth)
{
    u32 stream = OpenVideo();
    ASSERT_NE(PC_MEDIA_INVALID_ID, stream);
    CastVideoStreamInfo info{};
    info.streamId = stream;
    // Claims one entry more than the array holds, so following the size blindly would read past
    // its end.
    info.featureSize = 9;
    for (u32 i = 0; i < PC_DOVI_VIDEO_FEATURE_MAX; ++i) {
        info.features[i].kind = NUVZ_VIDEO_FEATURE_FEC;
        // Values run from 1 to 8, so the log line with value 8 belongs to the last entry, index 7.
        // The error line then names index 8, where the loop stops.
        info.features[i].value.words[0] = i + 1;
    }
    EXPECT_EQ(0u, CastSetVideoFeatureParam(&info));
    char line[128];
    std::snprintf(line, sizeof(line), "<DOVI> NuvzOrizaSetVideoFeature streamId = %#x, featureType = 1, value = 8",
                  stream);
    EXPECT_TRUE(Logged(line));
    EXPECT_TRUE(Logged("<DOVI> featureSize is error, index = 8, featureSize = 9"));
    std::string log = pc_test::ClientLogText();
    EXPECT_EQ(0u, pc_test::Occurrences(log, "value = 9"));

    // A failing feature is logged and the rest are still sent.
    info.streamId = PC_MEDIA_INVALID_ID;
    // The first two entries are still filled from above. The call returns 0 although the stream id
    // is invalid, so failed features can be seen in the log alone.
    info.featureSize = 2;
    EXPECT_EQ(0u, CastSetVideoFeatureParam(&info));
    EXPECT_TRUE(Logged("<DOVI> NuvzOrizaSetVideoFeature failed"));
    EXPECT_EQ(1u, CastSetVideoFeatureParam(nullptr));
}

TEST_F(CastAtServer, CreatDoviStreamMakesEachMissingStreamOnce)
{
    // Argument 1 makes the video stream and leaves the audio alone; argument 0 below covers both.
    ASSERT_EQ(0u, CastCreatDOVIStream(1));
    u32 video = dovi->vidChannelParams.streamId;
    ASSERT_NE(PC_MEDIA_INVALID_ID, video);
    EXPECT_EQ(PC_MEDIA_INVALID_ID, dovi->thirdChannelParams.streamId);
    ASSERT_EQ(0u, CastCreatDOVIStream(0));
    // The same id as before shows that the open video stream was kept and not replaced, while the
    // missing audio stream was added.
    EXPECT_EQ(video, dovi->vidChannelParams.streamId);
    EXPECT_NE(PC_MEDIA_INVALID_ID, dovi->thirdChannelParams.streamId);
    EXPECT_EQ(static_cast<NuvzOrizaStreamType>(0x4020000), NuvzOrizaGetStreamType(video));
    EXPECT_EQ(static_cast<NuvzOrizaStreamType>(0x4080000),
              NuvzOrizaGetStreamType(dovi->thirdChannelParams.streamId));
}

// ---- device information ----

TEST(CastDeviceJson, ReadsTheDeviceListStrictly)
{
    // Built by a lambda that is called at once. The string has to live as long as the table below,
    // which keeps a pointer to its characters. The ids count up from 17891328, and the comma is
    // left out before the first item.
    const std::string big = [] {
        std::string text = R"({"deviceType":17891328,"deviceNum":300,"deviceInfo":[)";
        for (int i = 0; i < 300; ++i) {
            text += (i ? "," : "") + std::string(R"({"deviceId":)") + std::to_string(17891328 + i) + "}";
        }
        return text + "]}";
    }();
    struct Case {
        const char *name;
        const char *text;
        bool want;
        const char *log;
    } cases[] = {
        {"valid", R"({"deviceType":17891328,"deviceNum":2,"deviceInfo":[{"deviceId":1},{"deviceId":2}]})", true,
         "CastDecodeDeviceJson leave"},
        {"null", nullptr, false, "CastDecodeDeviceJson deviceInfoStr is nullptr"},
        {"malformed", "{deviceType:", false, "CastDecodeDeviceJson : Get pJson faild !"},
        {"truncated", R"({"deviceType":17891328,"deviceNum":2,"deviceInfo":[{"devi)", false,
         "CastDecodeDeviceJson : Get pJson faild !"},
        {"not an object", "[1,2]", false, "CastDecodeDeviceJson : Get pJson faild !"},
        {"type missing", R"({"deviceNum":2,"deviceInfo":[]})", false,
         "CastDecodeDeviceJson:decode deviceType error, deviceType is nullptr!"},
        {"type a text", R"({"deviceType":"17891328","deviceNum":2,"deviceInfo":[]})", false,
         "CastDecodeDeviceJson:decode deviceType error, deviceType is nullptr!"},
        {"other type", R"({"deviceType":1,"deviceNum":2,"deviceInfo":[]})", false,
         "CastDecodeDeviceJson:rootType != deviceType 17891328"},
        {"num missing", R"({"deviceType":17891328,"deviceInfo":[]})", false,
         "CastDecodeDeviceJson: deviceNum get failed!!!"},
        {"num negative", R"({"deviceType":17891328,"deviceNum":-1,"deviceInfo":[]})", false,
         "CastDecodeDeviceJson: deviceNum get failed!!!"},
        {"info an object", R"({"deviceType":17891328,"deviceNum":0,"deviceInfo":{}})", false,
         "CastDecodeDeviceJson:decode deviceInfo error!"},
        {"oversized", big.c_str(), true, "CastDecodeDeviceJson leave"},
    };
    ASSERT_TRUE(pc_test::StartLogServer());
    (void)ProjectionClientLogInit();
    for (const Case &c : cases) {
        // Marker values: after a failed decode both outputs must still hold them, which shows that
        // nothing is written before the whole text has been accepted.
        Json::Value array = "untouched";
        u32 count = 99;
        EXPECT_EQ(c.want, CastDecodeDeviceJson(17891328u, c.text, &array, &count)) << c.name;
        if (c.want) {
            EXPECT_TRUE(array.isArray()) << c.name;
            // Compares the two outputs with each other and not with deviceNum, so the oversized
            // row demands no particular number of items, just that count and array agree.
            EXPECT_EQ(array.size(), count) << c.name;
        } else {
            EXPECT_EQ(99u, count) << c.name;
            EXPECT_EQ("untouched", array.asString()) << c.name;
        }
    }
    // Several rows share a message, so a match shows that the message was written but not by which
    // row. The name printed on failure is that of the row whose text is absent.
    for (const Case &c : cases) {
        EXPECT_TRUE(Logged(c.log)) << c.name;
    }
}

TEST(CastDeviceJson, DeviceIdsOfTheFirstItems)
{
    ASSERT_TRUE(pc_test::StartLogServer());
    (void)ProjectionClientLogInit();
    Json::Value array;
    u32 count = 0;
    // Of the five items, two carry a numeric deviceId. The others are an id given as text, an
    // object without an id and a bare number. The decoder accepts the list as it is; sorting out
    // the items is left to GetDeviceIds.
    ASSERT_TRUE(CastDecodeDeviceJson(
        5u, R"({"deviceType":5,"deviceNum":5,"deviceInfo":[{"deviceId":11},{"deviceId":"12"},{},7,{"deviceId":15}]})",
        &array, &count));
    // Unusable items are skipped and do not end the walk, so 15 is still found after three of
    // them.
    EXPECT_EQ((std::vector<u32>{11, 15}), GetDeviceIds(5u, &array, count));
    // The limit counts items looked at from the start of the list, so 1 yields just the 11.
    EXPECT_EQ((std::vector<u32>{11}), GetDeviceIds(5u, &array, 1));
    // More items asked for than the list holds.
    EXPECT_EQ((std::vector<u32>{11, 15}), GetDeviceIds(5u, &array, 9));
    EXPECT_TRUE(Logged("CastDecodeMedCapJson:mediais nullptr"));
    EXPECT_TRUE(Logged("CastDecodeMedCapJson: err mediaName is Unexpected"));
    // A null array gives an empty result even though a count of 3 is stated.
    EXPECT_TRUE(GetDeviceIds(5u, nullptr, 3).empty());
    EXPECT_TRUE(Logged("input param error!"));
}

} // namespace

// The master's codec channels, sites and conference-channel messages over
// the real message system; every case runs in a forked child that is
// "AUDIO_MAIN". SiteTest calls the site functions on the test thread with a
// recording task in the place of AUDMCTRL, so it sees what they post to the
// master's queue; ConfChannelTest runs the real master task with a test
// AUDCTRL and sends it the conference-channel messages.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "aud_log.h"
#include "aud_msg.h"
#include "aud_msg_test_support.h"
#include "aud_xml_cfg.h"
#include "audm_ctrl.h"
#include "audm_site.h"
#include "nuvi_testing.h"
#include "om_cust_util.h"

namespace {

using audmsgtest::EngineTask;
using audmsgtest::Got;
using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;
using audmsgtest::Plain;
using audmsgtest::WithData;

constexpr u32 kSend = AUDM_SITE_DIRECT_SEND;
constexpr u32 kRecv = AUDM_SITE_DIRECT_RECV;

AudCodecInfo Codec(u32 type, u32 bitRate, u32 sampleFreq = 16000, u32 payloadType = 9)
{
    AudCodecInfo info{};
    info.codecType = type;
    info.redPayloadType = 127;
    info.payloadType = payloadType;
    info.sampleFreq = sampleFreq;
    info.channels = 1;
    info.bitRate = bitRate;
    return info;
}

u32 SetSend(u32 channel, AudCodecInfo info)
{
    return AudmSetSendCodec(channel, &info);
}

u32 CreateChannel(u32 direction, u32 port)
{
    u32 channel = AUDM_SITE_INVALID;
    EXPECT_EQ(0u, AudCreateChannel(direction, port, &channel));
    return channel;
}

std::vector<Got> WithId(const std::vector<Got> &all, u16 msgId)
{
    std::vector<Got> found;
    for (const Got &g : all) {
        if (g.msg.msgId == msgId) {
            found.push_back(g);
        }
    }
    return found;
}

template <typename T>
T Record(const Got &got)
{
    T record{};
    EXPECT_TRUE(got.hasData);
    EXPECT_EQ(sizeof(T), got.data.size()) << "msg " << got.msg.msgId;
    if (got.data.size() == sizeof(T)) {
        memcpy(&record, got.data.data(), sizeof(T));
    }
    return record;
}

// A recording AUDMCTRL: what the site functions posted since the last look.
class Posts {
public:
    Posts() : task_("AUDMCTRL") {}

    // Sends a sentinel behind the posts and returns what came before it.
    std::vector<Got> Drain()
    {
        const u64 seq = ++sentinels_;
        AudioMsg sentinel = Plain(audmsgtest::kSentinelId, seq);
        EXPECT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_AUDTIMER, AUD_TASK_AUDMCTRL, &sentinel, 0));
        std::vector<Got> taken;
        for (size_t count = seen_ + 1;;) {
            if (!task_.WaitCount(count)) {
                ADD_FAILURE() << "sentinel " << seq << " did not come";
                return taken;
            }
            const std::vector<Got> all = task_.All();
            for (size_t i = seen_; i < all.size(); ++i) {
                if (all[i].msg.msgId == audmsgtest::kSentinelId && all[i].msg.sdwParam1 == seq) {
                    for (size_t j = seen_; j < i; ++j) {
                        if (all[j].msg.msgId != audmsgtest::kSentinelId) {
                            taken.push_back(all[j]);
                        }
                    }
                    seen_ = i + 1;
                    return taken;
                }
            }
            count = all.size() + 1;
        }
    }

private:
    EngineTask task_;
    size_t seen_ = 0;
    u64 sentinels_ = 0;
};

// The site functions on the test thread; what they post reaches the
// recording AUDMCTRL.
class SiteTest : public ::testing::Test {
protected:
    void InSites(const std::function<void(Posts &, LogRecorder &)> &fn)
    {
        InEngineProcess([&] {
            LogRecorder log;
            Posts master;
            fn(master, log);
        });
    }
};

// ---- protocol selection ----

TEST(SiteProtocolTest, ProtocolComesFromCodecTypeAndBitRate)
{
    struct Case {
        u32 codecType;
        u32 kbps;
        u32 protocol;
    } const cases[] = {
        {PROTOCOL_G711U, 64, PROTOCOL_G711U},       {PROTOCOL_G711U, 56, PROTOCOL_BUTT},
        {PROTOCOL_G722_48K, 48, PROTOCOL_G722_48K}, {PROTOCOL_G722_48K, 56, PROTOCOL_G722_56K},
        {PROTOCOL_G722_48K, 64, PROTOCOL_G722_64K}, {PROTOCOL_G722_48K, 32, PROTOCOL_BUTT},
        {PROTOCOL_OPUS, 30, PROTOCOL_OPUS},         {PROTOCOL_AAC_LD, 128, PROTOCOL_AAC_LD},
        {PROTOCOL_BUTT, 64, PROTOCOL_BUTT},         {PROTOCOL_PCM, 64, PROTOCOL_PCM},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.protocol, AudGetAudioProtocolNum(c.codecType, c.kbps)) << c.codecType << " at " << c.kbps;
    }
}

TEST(SiteProtocolTest, EnumerationMappingsAndSampleRates)
{
    for (u32 v : {0u, 1u}) {
        EXPECT_EQ(v, EnumTranslateWinTypeJVQ2Audio(v));
        EXPECT_EQ(v, EnumTranslateG7221CCodeModeJVQ2Audio(v));
    }
    EXPECT_EQ(2u, EnumTranslateLatmJVQ2Audio(7));
    EXPECT_EQ(2u, EnumTranslateBrModeJVQ2Audio(2));
    EXPECT_EQ(4u, EnumTranslatePktModeJVQ2Audio(4));
    EXPECT_EQ(5u, EnumTranslatePktModeJVQ2Audio(9));
    EXPECT_EQ(5u, AudGetSampleRateNumber(48000));
    EXPECT_EQ(8u, AudGetSampleRateNumber(12345));
}

// ---- opening sites ----

TEST_F(SiteTest, SendCodecSelectsItsProtocolOrTheSiteIsRefused)
{
    InSites([](Posts &master, LogRecorder &log) {
        struct Case {
            u32 codecType;
            u32 bitRate;
            u32 result;
            u32 protocol; // in MSG_ADD_ENCODER when the site opens
            const char *refusal;
        } const cases[] = {
            {PROTOCOL_G722_48K, 56000, 0, PROTOCOL_G722_56K, nullptr},
            {PROTOCOL_G722_48K, 48000, 0, PROTOCOL_G722_48K, nullptr},
            {PROTOCOL_G722_48K, 32000, 0xFFFFFFFFu, 0, "invalid enc protocol(PROTOCOL_BUTT) ~!"},
            {PROTOCOL_G729, 8000, 0xFFFFFFFFu, 0, "invalid enc protocol(PROTOCOL_G729) ~!"},
            {PROTOCOL_OPUS, 30000, 0, PROTOCOL_OPUS, nullptr},
        };
        for (const Case &c : cases) {
            log.Clear();
            (void)master.Drain();
            const u32 channel = CreateChannel(kSend, 0x100 + c.codecType);
            EXPECT_EQ(c.result, SetSend(channel, Codec(c.codecType, c.bitRate)))
                << c.codecType << " at " << c.bitRate;
            std::vector<Got> adds = WithId(master.Drain(), MSG_ADD_ENCODER);
            if (c.refusal != nullptr) {
                EXPECT_TRUE(adds.empty());
                EXPECT_EQ(1u, log.Matching(c.refusal).size()) << c.refusal;
                EXPECT_EQ(0u, AudGetConfSiteInfo(channel)->sendOpen);
                continue;
            }
            ASSERT_EQ(1u, adds.size());
            const AudmAddEncoderMsg add = Record<AudmAddEncoderMsg>(adds[0]);
            EXPECT_EQ(channel, add.siteIndex);
            EXPECT_EQ(c.protocol, add.enc.protocol);
            EXPECT_EQ(c.bitRate / 1000, add.enc.bitRate);
            EXPECT_EQ(1u, add.enc.sampleRateIndex);
            EXPECT_EQ("AUDMCTRL", adds[0].sendTask);
            EXPECT_EQ(1u, AudGetConfSiteInfo(channel)->sendOpen);
        }
    });
}

TEST_F(SiteTest, SecondOpenOfOneDirectionIsRefused)
{
    InSites([](Posts &master, LogRecorder &log) {
        const u32 send = CreateChannel(kSend, 0x200);
        const u32 recv = CreateChannel(kRecv, 0x200);
        const AudCodecInfo opus = Codec(PROTOCOL_OPUS, 30000, 48000, 116);
        EXPECT_EQ(0u, AudmSetSendCodec(send, &opus));
        EXPECT_EQ(0xFFFFFFFFu, AudmSetSendCodec(send, &opus));
        EXPECT_EQ(1u, log.Matching("Err. Out-Direction Chn is already Open.~!  ").size());
        EXPECT_EQ(0u, AudmSetRcvCodec(recv, &opus));
        EXPECT_EQ(0xFFFFFFFFu, AudmSetRcvCodec(recv, &opus));
        EXPECT_EQ(1u, log.Matching("Err. In-Direction Chn is already Open.~! ulSiteIndex[1]").size());
        const std::vector<Got> all = master.Drain();
        EXPECT_EQ(1u, WithId(all, MSG_ADD_ENCODER).size());
        EXPECT_EQ(1u, WithId(all, MSG_ADD_DECODER).size());
        // The encode status goes on once, for the one open.
        const std::vector<Got> status = WithId(all, MSG_ENCODE_STATUS);
        ASSERT_EQ(1u, status.size());
        EXPECT_EQ(1u, status[0].msg.sdwParam1);
    });
}

TEST_F(SiteTest, FecFlagGivesFecOnAndVersion)
{
    InSites([](Posts &master, LogRecorder &) {
        struct Case {
            u32 fecFlag;
            u32 fecOn;
            u32 fecVersion;
        } const cases[] = {{0, 0, 2}, {2, 1, 2}, {3, 0, 3}};
        for (const Case &c : cases) {
            (void)master.Drain();
            AudCodecInfo info = Codec(PROTOCOL_G711A, 64000, 8000, 8);
            info.fecFlag = c.fecFlag;
            const u32 send = CreateChannel(kSend, 0x300 + c.fecFlag);
            const u32 recv = CreateChannel(kRecv, 0x300 + c.fecFlag);
            ASSERT_EQ(0u, AudmSetSendCodec(send, &info));
            ASSERT_EQ(0u, AudmSetRcvCodec(recv, &info));
            const std::vector<Got> all = master.Drain();
            ASSERT_EQ(1u, WithId(all, MSG_ADD_ENCODER).size());
            ASSERT_EQ(1u, WithId(all, MSG_ADD_DECODER).size());
            const AudmAddEncoderMsg enc = Record<AudmAddEncoderMsg>(WithId(all, MSG_ADD_ENCODER)[0]);
            const AudmAddDecoderMsg dec = Record<AudmAddDecoderMsg>(WithId(all, MSG_ADD_DECODER)[0]);
            EXPECT_EQ(c.fecOn, enc.enc.fecOn) << "flag " << c.fecFlag;
            EXPECT_EQ(c.fecVersion, enc.enc.fecVersion) << "flag " << c.fecFlag;
            EXPECT_EQ(c.fecOn, dec.dec.fecOn) << "flag " << c.fecFlag;
            EXPECT_EQ(c.fecVersion, dec.dec.fecVersion) << "flag " << c.fecFlag;
            EXPECT_EQ(AUDM_FEC_PT, enc.enc.fecPayloadType);
            EXPECT_EQ(AUDM_FEC_PT, dec.dec.fecPayloadType);
        }
    });
}

TEST_F(SiteTest, AddRecordsCarryTheCodecWordsOfTheirProtocol)
{
    InSites([](Posts &master, LogRecorder &) {
        // AAC-LD at 32 kHz: its words, mapped, and payload mode 0.
        AudCodecInfo aac = Codec(PROTOCOL_AAC_LD, 64000, 32000, 98);
        aac.channels = 2;
        aac.aacLdSubFrameNum = 2;
        aac.aacLdPktMode = 9;
        aac.aacLdLatmBand = 1;
        aac.aacLdBrMode = 7;
        aac.aacLdWinType = 1;
        aac.zovEveFlag = 1;
        aac.redPayloadType = 100;
        const u32 send = CreateChannel(kSend, 0x400);
        const u32 recv = CreateChannel(kRecv, 0x400);
        ASSERT_EQ(0u, AudmSetSendCodec(send, &aac));
        ASSERT_EQ(0u, AudmSetRcvCodec(recv, &aac));
        std::vector<Got> all = master.Drain();
        const AudmAddEncoderMsg enc = Record<AudmAddEncoderMsg>(WithId(all, MSG_ADD_ENCODER).at(0));
        EXPECT_EQ(1u, enc.enc.one);
        EXPECT_EQ(98u, enc.enc.payloadType);
        EXPECT_EQ(100u, enc.enc.redPayloadType);
        EXPECT_EQ(3u, enc.enc.sampleRateIndex);
        EXPECT_EQ(2u, enc.enc.channels);
        EXPECT_EQ(23u, enc.enc.aacLdObjectType);
        EXPECT_EQ(2u, enc.enc.aacLdSubFrameNum);
        EXPECT_EQ(5u, enc.enc.aacLdPktMode);
        EXPECT_EQ(2u, enc.enc.aacLdBrMode);
        EXPECT_EQ(1u, enc.enc.zovEveOn);
        const u32 zovEve[AUDM_ZOVEVE_WORDS] = {1, 64000, 7000, 120000, 320, 320, 0, 10, 0, 0};
        EXPECT_EQ(0, memcmp(zovEve, enc.enc.zovEve, sizeof(zovEve)));
        const AudmAddDecoderMsg dec = Record<AudmAddDecoderMsg>(WithId(all, MSG_ADD_DECODER).at(0));
        EXPECT_EQ(recv, dec.siteIndex);
        EXPECT_EQ(1u, dec.dec.rcvMarker);
        EXPECT_EQ(0u, dec.dec.payloadMode);
        EXPECT_EQ(20.0f, dec.dec.packTimeMs);
        EXPECT_EQ(23u, dec.dec.aacLdObjectType);
        EXPECT_EQ(5u, dec.dec.aacLdPktMode);
        EXPECT_EQ(1u, dec.dec.zovEveOn);
        // The payload type of a protocol without a fixed one goes to both loop tables.
        EXPECT_EQ(98u, AudConfGetLoopSendPt(PROTOCOL_AAC_LD));
        EXPECT_EQ(98u, AudConfGetLoopRcvPt(PROTOCOL_AAC_LD));

        // G.722.1C: the code mode only, no AAC-LD words; payload mode 1.
        AudCodecInfo g7221 = Codec(PROTOCOL_G7221_C, 48000, 32000, 102);
        g7221.g7221CCodeMode = 4;
        g7221.aacLdSubFrameNum = 2;
        const u32 send2 = CreateChannel(kSend, 0x401);
        const u32 recv2 = CreateChannel(kRecv, 0x401);
        ASSERT_EQ(0u, AudmSetSendCodec(send2, &g7221));
        ASSERT_EQ(0u, AudmSetRcvCodec(recv2, &g7221));
        all = master.Drain();
        const AudmAddEncoderMsg enc2 = Record<AudmAddEncoderMsg>(WithId(all, MSG_ADD_ENCODER).at(0));
        EXPECT_EQ(2u, enc2.enc.g7221CCodeMode);
        EXPECT_EQ(0u, enc2.enc.aacLdObjectType);
        EXPECT_EQ(0u, enc2.enc.aacLdSubFrameNum);
        const AudmAddDecoderMsg dec2 = Record<AudmAddDecoderMsg>(WithId(all, MSG_ADD_DECODER).at(0));
        EXPECT_EQ(1u, dec2.dec.payloadMode);
        EXPECT_EQ(2u, dec2.dec.g7221CCodeMode);

        // A fixed payload type leaves the loop send table alone.
        const u32 send3 = CreateChannel(kSend, 0x402);
        ASSERT_EQ(0u, SetSend(send3, Codec(PROTOCOL_OPUS, 30000, 48000, 120)));
        EXPECT_EQ(116u, AudConfGetLoopSendPt(PROTOCOL_OPUS));
    });
}

// ---- channels ----

TEST_F(SiteTest, ChannelsRunFromOneToTwentyNine)
{
    InSites([](Posts &, LogRecorder &log) {
        u32 channel = 0;
        EXPECT_EQ(0xFFFFFFFFu, AudCreateChannel(kSend, 1, nullptr));
        EXPECT_EQ(0xFFFFFFFFu, AudCreateChannel(2, 1, &channel));
        EXPECT_EQ(1u, log.Matching("AudCreateChannel invalid param, direct: 2").size());
        for (u32 expected = 1; expected <= 29; expected++) {
            ASSERT_EQ(0u, AudCreateChannel(kSend, 0x500 + expected, &channel));
            EXPECT_EQ(expected, channel);
        }
        EXPECT_EQ(6u, AudCreateChannel(kSend, 0x600, &channel));
        EXPECT_EQ(0xFFFFFFFFu, channel);
        EXPECT_EQ(1u, log.Matching("AudCreateSendChn over max channel num").size());
        // The other direction has its own table.
        EXPECT_EQ(0u, AudCreateChannel(kRecv, 0x600, &channel));
        EXPECT_EQ(1u, channel);

        EXPECT_EQ(0u, AudDeleteChannel(kSend, 7));
        EXPECT_FALSE(AudIsValidChannelStat(kSend, 7));
        EXPECT_EQ(0u, AudCreateChannel(kSend, 0x601, &channel));
        EXPECT_EQ(7u, channel);
        EXPECT_EQ(7u, AudGetChannelByPort(kSend, 0x601));
        EXPECT_EQ(AUDM_SITE_INVALID, AudGetChannelByPort(kSend, 0x507));

        for (u32 bad : {0u, 30u}) {
            EXPECT_EQ(7u, AudDeleteChannel(kSend, bad));
        }
        EXPECT_EQ(7u, AudDeleteChannel(2, 1));
        AudmChannelInfo *record = nullptr;
        EXPECT_EQ(0u, AudGetChannelHandle(kSend, 7, &record));
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(0x601u, record->portId);
        EXPECT_EQ(127u, record->redPayloadType);
        EXPECT_EQ(1.0f, record->volumeScale[0]);
        EXPECT_EQ(1.0f, record->volumeScale[1]);
    });
}

TEST_F(SiteTest, CodecOfAMissingChannelOrWithoutRecordIsRefused)
{
    InSites([](Posts &master, LogRecorder &) {
        const AudCodecInfo g711 = Codec(PROTOCOL_G711U, 64000, 8000, 0);
        const u32 send = CreateChannel(kSend, 0x700);
        EXPECT_EQ(0xFFFFFFFDu, AudmSetSendCodec(send, nullptr));
        EXPECT_EQ(0xFFFFFFFDu, AudmSetRcvCodec(send, nullptr));
        for (u32 channel : {0u, 2u, 30u, 0xFFFFFFFFu}) {
            EXPECT_EQ(0xFFFFFFFDu, AudmSetSendCodec(channel, &g711)) << channel;
        }
        // A send channel is no receive channel.
        EXPECT_EQ(0xFFFFFFFDu, AudmSetRcvCodec(send, &g711));
        EXPECT_TRUE(WithId(master.Drain(), MSG_ADD_DECODER).empty());
    });
}

// ---- closing sites ----

TEST_F(SiteTest, EncodeStatusStaysOnWhileAnotherSiteSends)
{
    InSites([](Posts &master, LogRecorder &log) {
        const AudCodecInfo g711 = Codec(PROTOCOL_G711U, 64000, 8000, 0);
        for (u32 i = 1; i <= 5; i++) {
            (void)CreateChannel(kSend, 0x800 + i);
        }
        ASSERT_EQ(0u, AudmSetSendCodec(3, &g711));
        ASSERT_EQ(0u, AudmSetSendCodec(5, &g711));
        (void)master.Drain();

        EXPECT_EQ(0u, AudEngineDelSite(kSend, 3));
        std::vector<Got> all = master.Drain();
        std::vector<Got> del = WithId(all, MSG_DEL_ENCODER);
        ASSERT_EQ(1u, del.size());
        EXPECT_EQ(3u, del[0].msg.sdwParam1);
        EXPECT_TRUE(WithId(all, MSG_ENCODE_STATUS).empty());
        EXPECT_EQ(1u, log.Matching("encode channel[5] in using, keep encode status").size());

        EXPECT_EQ(0u, AudEngineDelSite(kSend, 5));
        std::vector<Got> status = WithId(master.Drain(), MSG_ENCODE_STATUS);
        ASSERT_EQ(1u, status.size());
        EXPECT_EQ(0u, status[0].msg.sdwParam1);

        // Closed already, or never opened.
        EXPECT_EQ(1u, AudEngineDelSite(kSend, 5));
        EXPECT_EQ(1u, log.Matching("Site[5],out-direction has been delete").size());
        EXPECT_EQ(1u, AudEngineDelSite(kRecv, 4));
        EXPECT_EQ(1u, log.Matching("Site[4],In-direction has been delete").size());
        EXPECT_EQ(9u, AudEngineDelSite(kSend, 0));
        EXPECT_EQ(9u, AudEngineDelSite(2, 3));
        EXPECT_TRUE(WithId(master.Drain(), MSG_DEL_ENCODER).empty());

        // A closed direction opens again.
        EXPECT_EQ(0u, AudmSetSendCodec(3, &g711));
    });
}

TEST_F(SiteTest, ClosingADirectionResetsItsLoopTable)
{
    InSites([](Posts &master, LogRecorder &) {
        const AudCodecInfo aac = Codec(PROTOCOL_AAC_LD, 64000, 48000, 101);
        const u32 send = CreateChannel(kSend, 0x900);
        const u32 recv = CreateChannel(kRecv, 0x900);
        ASSERT_EQ(0u, AudmSetSendCodec(send, &aac));
        ASSERT_EQ(0u, AudmSetRcvCodec(recv, &aac));
        EXPECT_EQ(0u, AudEngineDelSite(kRecv, recv));
        EXPECT_EQ(98u, AudConfGetLoopRcvPt(PROTOCOL_AAC_LD));
        EXPECT_EQ(101u, AudConfGetLoopSendPt(PROTOCOL_AAC_LD));
        EXPECT_EQ(0u, AudEngineDelSite(kSend, send));
        EXPECT_EQ(98u, AudConfGetLoopSendPt(PROTOCOL_AAC_LD));
        std::vector<Got> del = WithId(master.Drain(), MSG_DEL_DECODER);
        ASSERT_EQ(1u, del.size());
        EXPECT_EQ(recv, del[0].msg.sdwParam1);
        // Deleting the channels leaves nothing open behind.
        EXPECT_EQ(0u, AudDeleteChannel(kSend, send));
        EXPECT_EQ(0u, AudDeleteChannel(kRecv, recv));
    });
}

// ---- the conference-channel messages through the real master ----

const char kEngineFile[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<audiocfg>
<device>
  <terminaltype>3</terminaltype>
  <localcpu>0x1</localcpu>
  <mastercpu>0x1</mastercpu>
  <codeccpu>0x1</codeccpu>
  <cpu>1</cpu>
  <slavenum>1</slavenum>
</device>
<cpu0 id="0x1">
  <masterctrl>1</masterctrl>
  <slavectrl>1</slavectrl>
  <codec>1</codec>
  <preproc>1</preproc>
</cpu0>
</audiocfg>
)";

// Marker of Through: routed to the local cpu.
constexpr u16 kMarkerId = MSG_SDLOCN_BEGIN;
constexpr u64 kMarkerParam = 0x53495445;

// The real master task: registered with its handler, its entry on a thread.
class Master {
public:
    Master()
    {
        EXPECT_EQ(0u, OsMsgRegTask("AUDMCTRL", AUD_TASK_QUEUE_DEPTH, AudmCtrlMsgHandler));
        thread_ = std::thread([this] {
            (void)AudmCtrlTaskEntry(nullptr);
            done_.set_value();
        });
    }
    ~Master()
    {
        if (done_.get_future().wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            (void)OsMsgUnregTask(nullptr, 0, "AUDMCTRL");
        }
        thread_.join();
    }
    Master(const Master &) = delete;
    Master &operator=(const Master &) = delete;

private:
    std::promise<void> done_;
    std::thread thread_;
};

class ConfChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mkdir((dir_.path() + "/audio").c_str(), 0700);
        nuvi::testing::WriteFile(dir_.path() + "/" AUD_XML_FILE_NAME, kEngineFile);
    }

    // In a child: the configuration read, the master and a test AUDCTRL.
    void InMaster(const std::function<void(LogRecorder &)> &fn)
    {
        const std::string root = dir_.path();
        InEngineProcess([&] {
            ASSERT_EQ(NUVI_OM_CUST_OK, NuviOmCustUtilSetCfgPath(root.c_str(), static_cast<u32>(root.size())));
            ASSERT_EQ(AUD_XML_OK, AudmReadXml());
            AudMsgSetCpuRoute(AudmCpuRoute());
            LogRecorder log;
            EngineTask slave("AUDCTRL");
            slave_ = &slave;
            Master master;
            (void)Through(Plain(kMarkerId)); // the master's start is behind us
            fn(log);
            slave_ = nullptr;
        });
    }

    // Sends msg to the master from the engine interface and returns what
    // reached AUDCTRL for it, the master's own follow-ups included: the
    // second marker goes out after the first came through, so it queues
    // behind everything the master posted to itself meanwhile.
    std::vector<Got> Through(AudioMsg msg, bool withData = false)
    {
        const size_t before = slave_->All().size();
        EXPECT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_API, AUD_TASK_AUDMCTRL, &msg, withData ? 1 : 0));
        const u64 first = ++markers_;
        SendMarker(first);
        WaitMarker(first);
        const u64 second = ++markers_;
        SendMarker(second);
        WaitMarker(second);
        std::vector<Got> all = slave_->All();
        std::vector<Got> between;
        for (size_t i = before; i < all.size(); ++i) {
            if (!(all[i].msg.msgId == kMarkerId && all[i].msg.sdwParam2 == kMarkerParam)) {
                between.push_back(all[i]);
            }
        }
        return between;
    }

    std::vector<Got> ThroughData(u16 msgId, const std::string &data) { return Through(WithData(msgId, data), true); }

private:
    void SendMarker(u64 seq)
    {
        AudioMsg marker = Plain(kMarkerId, seq, kMarkerParam);
        EXPECT_EQ(0u, AudioAsynTransferMasterMsg(0, AUD_TASK_API, AUD_TASK_AUDMCTRL, &marker, 0));
    }

    void WaitMarker(u64 seq)
    {
        for (size_t count = 1;;) {
            if (!slave_->WaitCount(count)) {
                ADD_FAILURE() << "marker " << seq << " did not come through";
                return;
            }
            const std::vector<Got> all = slave_->All();
            for (const Got &g : all) {
                if (g.msg.msgId == kMarkerId && g.msg.sdwParam2 == kMarkerParam && g.msg.sdwParam1 == seq) {
                    return;
                }
            }
            count = all.size() + 1;
        }
    }

    nuvi::testing::TempDir dir_;
    EngineTask *slave_ = nullptr;
    u64 markers_ = 0;
};

template <typename T>
std::string Bytes(const T &record)
{
    return std::string(reinterpret_cast<const char *>(&record), sizeof(record));
}

TEST_F(ConfChannelTest, DeleteMessagesCloseSitesAndFreeChannels)
{
    InMaster([this](LogRecorder &log) {
        // What the engine interface does on the master thread for a stream open.
        const u32 send = CreateChannel(kSend, 0xA00);
        const u32 recv = CreateChannel(kRecv, 0xA00);
        const AudCodecInfo g711 = Codec(PROTOCOL_G711U, 64000, 8000, 0);
        ASSERT_EQ(0u, AudmSetSendCodec(send, &g711));
        ASSERT_EQ(0u, AudmSetRcvCodec(recv, &g711));
        std::vector<Got> opened = Through(Plain(MSG_ENC_HOLD, send, 0));
        // The adds went on to the codec cpu with their records, the hold after them.
        ASSERT_EQ(1u, WithId(opened, MSG_ADD_ENCODER).size());
        EXPECT_EQ(send, Record<AudmAddEncoderMsg>(WithId(opened, MSG_ADD_ENCODER)[0]).siteIndex);
        ASSERT_EQ(1u, WithId(opened, MSG_ADD_DECODER).size());
        EXPECT_EQ(recv, Record<AudmAddDecoderMsg>(WithId(opened, MSG_ADD_DECODER)[0]).siteIndex);
        ASSERT_EQ(1u, WithId(opened, MSG_ENC_HOLD).size());
        EXPECT_EQ(send, WithId(opened, MSG_ENC_HOLD)[0].msg.sdwParam1);
        EXPECT_EQ(1u, WithId(Through(Plain(MSG_DEC_HOLD, recv, 0)), MSG_DEC_HOLD).size());

        std::vector<Got> got = Through(Plain(MSG_DEL_SEND_CODEC, send));
        ASSERT_EQ(1u, WithId(got, MSG_DEL_ENCODER).size());
        EXPECT_EQ(send, WithId(got, MSG_DEL_ENCODER)[0].msg.sdwParam1);
        ASSERT_EQ(1u, WithId(got, MSG_ENCODE_STATUS).size());
        EXPECT_EQ(0u, WithId(got, MSG_ENCODE_STATUS)[0].msg.sdwParam1);
        EXPECT_EQ(1u, log.Matching("Delete site direct: send, channel: 1 success!").size());

        got = Through(Plain(MSG_DEL_RCV_CODEC, recv));
        ASSERT_EQ(1u, WithId(got, MSG_DEL_DECODER).size());
        EXPECT_EQ(recv, WithId(got, MSG_DEL_DECODER)[0].msg.sdwParam1);

        // A second delete of the codec fails in the master and sends nothing.
        EXPECT_TRUE(Through(Plain(MSG_DEL_RCV_CODEC, recv)).empty());
        EXPECT_EQ(1u, log.Matching("Msg[1810] Send Failed,  ret = 1").size());

        EXPECT_TRUE(Through(Plain(MSG_DEL_SEND_CHANNEL, send)).empty());
        EXPECT_TRUE(Through(Plain(MSG_DEL_RCV_CHANNEL, recv)).empty());
        EXPECT_FALSE(AudIsValidChannelStat(kSend, send));
        EXPECT_FALSE(AudIsValidChannelStat(kRecv, recv));
        EXPECT_TRUE(Through(Plain(MSG_DEL_SEND_CHANNEL, 30)).empty());
        EXPECT_EQ(1u, log.Matching("Msg[1807] Send Failed,  ret = 7").size());
    });
}

}  // namespace

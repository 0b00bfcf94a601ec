// The encode sites' control messages sent from AUDCTRL to a real AUDAM task
// loop of the test process, whose handler passes them on as the auto-mixer
// does, onto sites over the real codec libraries.
#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "acm_codec_types.h"
#include "aud_dyn_library.h"
#include "aud_log.h"
#include "aud_msg_test_support.h"
#include "auds_codec_stream_process.h"
#include "auds_enc_pipeline.h"
#include "auds_enc_rtp.h"
#include "auds_enc_site.h"
#include "auds_enctask_msg.h"
#include "zoveve_test_support.h"

namespace {

using audmsgtest::EngineTask;
using audmsgtest::Got;
using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;

// kSite gets an encoder and a stream, kFreeSite a stream only. That lets the tests tell a port
// that can't be resolved from one that resolves to an unused site. A port is its direction's base
// plus an index, so kPort shows up in the logs as 0xbb000003.
constexpr u32 kSite = 3;
constexpr u32 kFreeSite = 4;
constexpr u32 kPort = AUDS_CODEC_ENC_PORT_BASE + kSite;
constexpr u32 kFreePort = AUDS_CODEC_ENC_PORT_BASE + kFreeSite;
constexpr u32 kDecChannel = 2;
constexpr u32 kDecPort = AUDS_CODEC_DEC_PORT_BASE + kDecChannel;

// Has to run before the first MSG_ADD_ENCODER, since the sites are built over these libraries. A
// failed ASSERT leaves only this function.
void LoadCodecs()
{
    for (const char *lib : {"libnuvi_codec_g711.so", "libnuvi_codec_g722.so", "libnuvi_codec_opus.so"}) {
        ASSERT_EQ(DYN_LIB_OK, DynLibraryMgrCreate(AUD_ENC_TEST_LIB_DIR, lib)) << lib;
    }
}

// AUDAM of the test process: every message from AUDCTRL goes to
// AudEncProCtrlMsg (MSG_RTCP_STREAM to AudRecvRtcpMsg) on the task's
// thread; Send waits for the result.
class Audam {
public:
    Audam()
        : task_("AUDAM", 0, true, [this](TagMsgBlock *block, const Got &) {
              // A message that can't be parsed still produces a result, so Send gets an answer and
              // doesn't wait for its timeout. The handler runs outside the lock; only the result
              // is stored under it.
              AudioMsg msg{};
              u32 ret = AudioParseOsMsgBlockSafely(block, &msg);
              if (ret == 0) {
                  ret = msg.msgId == MSG_RTCP_STREAM ? AudRecvRtcpMsg(&msg) : AudEncProCtrlMsg(&msg);
              }
              std::lock_guard<std::mutex> lock(mutex_);
              results_.push_back(ret);
              done_.notify_all();
          })
    {
    }

    // Remembers how many results there are, sends, and waits for one more. The lock is dropped
    // while sending so that the handler can store its result, and the predicate covers a handler
    // that finishes before the wait begins. One message at a time is assumed: with two senders,
    // results_[before] could belong to the other. After 10 seconds the test fails and the call
    // returns 0xFFFFFFFF.
    u32 Send(AudioMsg msg, bool withData = false)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const size_t before = results_.size();
        lock.unlock();
        EXPECT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDAM, &msg, withData ? 1u : 0u));
        lock.lock();
        const bool arrived =
            done_.wait_for(lock, std::chrono::seconds(10), [&] { return results_.size() > before; });
        EXPECT_TRUE(arrived) << "message " << msg.msgId;
        return arrived ? results_[before] : 0xFFFFFFFFu;
    }

    // sub is the message's sub id, whose high byte can announce padding at the end of the data.
    u32 SendData(u16 msgId, const std::string &data, u16 sub = 0)
    {
        return Send(audmsgtest::WithData(msgId, data, sub), true);
    }

private:
    // These three must be declared before task_: members are built in order and destroyed in
    // reverse, so the task, whose handler uses them, starts after them and goes before them.
    std::mutex mutex_;
    std::condition_variable done_;
    std::vector<u32> results_;
    EngineTask task_;
};

// The raw bytes of a plain struct, as a data message carries them. padTo can only lengthen the
// result, with zeros; a value below the struct's size does nothing.
template <typename T>
std::string Bytes(const T &value, size_t padTo = 0)
{
    std::string s(reinterpret_cast<const char *>(&value), sizeof(value));
    if (padTo > s.size()) {
        s.resize(padTo, '\0');
    }
    return s;
}

AudEncInfo Pcmu(u32 site)
{
    AudEncInfo info;
    // The whole record is sent as bytes, so fields not named here must be 0 and not whatever the
    // stack held.
    memset(&info, 0, sizeof(info));
    info.siteIndex = site;
    info.protocol = AUD_E_PROTOCOL_G711U;
    info.sampleRate = 0;
    info.chnNum = 1;
    info.bitRate = 64;
    return info;
}

// All 30 site records, to show a message changed nothing.
std::vector<u8> Sites()
{
    // A byte-for-byte snapshot, which catches a change in any field, handles and counters
    // included. It is meant to be taken when no message is under way; Send has waited for the
    // handler, so that holds between two calls.
    std::vector<u8> all;
    for (u32 i = 0; i < AUD_ENC_SITE_NUM; i++) {
        const auto *p = reinterpret_cast<const u8 *>(AudEncGetSiteInfo(i));
        all.insert(all.end(), p, p + sizeof(AudEncSiteInfo));
    }
    return all;
}

// Registers the port for a channel in one direction. Messages that name a port find their site
// through this; an unregistered port resolves to no channel and is refused as invalid.
void AddStream(u32 port, u32 channel, u32 direction)
{
    AudsCodecStreamInfo stream = {port, channel};
    ASSERT_EQ(0u, AudsCodecStreamUpdateConfig(&stream, direction, 1));
}

// A PCMU site kSite added by MSG_ADD_ENCODER with its encode stream, and the
// encode stream of the free site kFreeSite.
void SitesWithStreams(Audam &am)
{
    // The order matters: the sites are initialised first, then info lines are switched on so that
    // LogRecorder can see them, and only then is the encoder added. kFreeSite is given a stream
    // but no encoder on purpose.
    AudEncInit();
    AudsSetTraceOn(AUD_TRACE_INFO, 1);
    ASSERT_EQ(0u, am.SendData(MSG_ADD_ENCODER, Bytes(Pcmu(kSite))));
    ASSERT_EQ(1u, AudEncGetSiteInfo(kSite)->InUse);
    AddStream(kPort, kSite, AUDS_CODEC_DIRECT_ENCODE);
    AddStream(kFreePort, kFreeSite, AUDS_CODEC_DIRECT_ENCODE);
}

TEST(EncCtrlMsgTest, SendGainUnknownIdAndAddOnAUsedSite)
{
    InEngineProcess([] {
        LoadCodecs();
        Audam am;
        SitesWithStreams(am);
        // Describes one message and what it must do. withData says whether msg carries a data
        // block; line and check are optional, and changesNothing asks for all site records to be
        // the same bytes as before.
        struct Case {
            const char *name;
            AudioMsg msg;
            bool withData;
            u32 result;
            const char *line;       // logged once, when given
            bool changesNothing;
            std::function<void(const AudEncSiteInfo &)> check;
        };
        const std::string addAgain = Bytes(Pcmu(kSite));
        const Case cases[] = {
            {"gain 100", audmsgtest::Plain(MSG_SET_ENC_SEND_GAIN, kPort, 100), false, 0, "encodeChannel[3], gain[100]",
             false,
             [](const AudEncSiteInfo &s) {
                 // The level is relative to 50: 20 * log10(100 / 50) = 6.02 dB, and 25 gives -6.02
                 // dB. The linear factor is built from the whole decibels over the unity value
                 // 8192: 8192 * 10^(6/20) = 16345 and 8192 * 10^(-6/20) = 4105, so it isn't
                 // exactly double or half.
                 EXPECT_EQ(100u, s.volumeGainLevel);
                 EXPECT_NEAR(6.02, s.volumeGainDB, 0.01);
                 EXPECT_EQ(16345u, s.volumeGainValue);
             }},
            {"gain 25", audmsgtest::Plain(MSG_SET_ENC_SEND_GAIN, kPort, 25), false, 0, nullptr, false,
             [](const AudEncSiteInfo &s) {
                 EXPECT_EQ(25u, s.volumeGainLevel);
                 EXPECT_NEAR(-6.02, s.volumeGainDB, 0.01);
                 EXPECT_EQ(4105u, s.volumeGainValue);
             }},
            {"gain 0", audmsgtest::Plain(MSG_SET_ENC_SEND_GAIN, kPort, 0), false, 0, nullptr, false,
             [](const AudEncSiteInfo &s) {
                 // Level 0 doesn't silence the site: it gives 0 dB and the unity factor 8192.
                 EXPECT_EQ(0u, s.volumeGainLevel);
                 EXPECT_FLOAT_EQ(0.0f, s.volumeGainDB);
                 EXPECT_EQ(8192u, s.volumeGainValue);
             }},
            {"unknown id", audmsgtest::Plain(3999, kPort, 7), false, 0xEF002u, nullptr, true, nullptr},
            {"add on a used site", audmsgtest::WithData(MSG_ADD_ENCODER, addAgain), true, 0,
             "Site Has In Conf, can't Add Enc Again! inUse[1] siteIndex[3]", true, nullptr},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // Taken anew for each case, because the gain cases before have changed the site on
            // purpose.
            const std::vector<u8> before = Sites();
            LogRecorder log;
            // The unknown id is the one case with a non-zero result. Adding to a used site is
            // refused too, but shows only in the log.
            EXPECT_EQ(c.result, am.Send(c.msg, c.withData));
            if (c.line != nullptr) {
                EXPECT_EQ(1u, log.Matching(c.line).size());
            }
            if (c.changesNothing) {
                EXPECT_TRUE(before == Sites());
            }
            if (c.check) {
                c.check(*AudEncGetSiteInfo(kSite));
            }
        }
    });
}

// Each handler's refusals: a bad port or index, a free site, a missing
// part. The line is logged, no site changes, the dispatch still says 0.
TEST(EncCtrlMsgTest, RefusalsLogAndChangeNothing)
{
    InEngineProcess([] {
        LoadCodecs();
        Audam am;
        SitesWithStreams(am);
        struct Case {
            AudioMsg msg;
            const char *line;
        };
        // An encode port with no stream behind it, so it can't be resolved to a site.
        const u32 badPort = AUDS_CODEC_ENC_PORT_BASE + 31;
        // The cases cover the refusals in the order a handler meets them: an index of 30 or above,
        // a port without a stream, and a valid index whose site is free. An index of 1 << 32 is
        // refused as well, although its low 32 bits, which the log prints, are 0. For the stream
        // loop the source is good and only the destination port is unknown.
        const Case cases[] = {
            {audmsgtest::Plain(MSG_CHAN_MIC_MUTE, 30, 1), "Invalid Site Index, ulSiteIndex[30]"},
            {audmsgtest::Plain(MSG_CHAN_MIC_MUTE, kFreeSite, 1), "Cur Site Isn't In Use, Set Failed! ulSiteIndex[4]"},
            {audmsgtest::Plain(MSG_NOTIFY_SITE_ENCRYPE, kFreeSite, 1),
             "Site is Unuse, Set Site E nc r  ypt Failed! ulSiteIndex[4]"},
            {audmsgtest::Plain(MSG_FEC_SWITCH, badPort, 1), "fec switch[1] for port[0xbb00001f] failed, invalid portId"},
            {audmsgtest::Plain(MSG_FEC_SWITCH, kFreePort, 1), "encodeChannel[4] is unuse"},
            {audmsgtest::Plain(MSG_ENC_HOLD, 1ull << 32, 0), "Invalid SiteIndex[0]"},
            {audmsgtest::Plain(MSG_ENC_HOLD, kFreeSite, 0), "Site is Unuse, Set Enc Site Hold Failed! siteIndex[4]"},
            {audmsgtest::Plain(MSG_ENC_PACK_TIMELEN, 30, 1),
             "Bad Site Index, AudSetEncPackTimeLen Failed! ulSiteIndex[30]"},
            {audmsgtest::Plain(MSG_TOTAL_DELAY_PACKAPP, kSite, 40), "Site Isn't In Use ZovEVE, ulSiteIndex[3]"},
            {audmsgtest::Plain(MSG_TOTAL_DELAY_PACKAPP, kFreeSite, 40), "Site Isn't In Use, ulSiteIndex[4]"},
            {audmsgtest::Plain(MSG_TOTAL_DELAY_BITRATE, 31, 40), "Bad Site Index, ulSiteIndex[31]"},
            {audmsgtest::Plain(MSG_INPUT_CHANNEL_GAIN, kFreeSite, 4096), "Site Isn't In Use! ulSiteIndex[4]"},
            {audmsgtest::Plain(MSG_CHANNEL_MUTE, 30, 1), "Bad Site Index! muteSiteIndex[30]"},
            {audmsgtest::Plain(MSG_SET_SAMPLERATE_AND_FRAMELEN, 2, 0), "Auds EncTask Get Sample Num Failed!"},
            {audmsgtest::Plain(MSG_SET_SAMPLERATE_AND_FRAMELEN, 5, 3), "Auds EncTask Get Sample Num Failed!"},
            {audmsgtest::Plain(MSG_REMOTE_PKT_LOSS, 0, 0), "set enc fec for remote packet loss msg failed, ret[0xef000]"},
            {audmsgtest::Plain(MSG_STREAM_LOOP, kPort, AUDS_CODEC_DEC_PORT_BASE + 9, 1),
             "invalid srcPort[0xbb000003] encodeChannel[3] or dstPort[0xaa000009] decodeChannel[-1]"},
            {audmsgtest::Plain(MSG_SET_ENC_SEND_GAIN, badPort, 100),
             "Enc Pro ChannelGain[100] for port[0xbb00001f]->encodeChannel[0xffffffff] failed, invalid portId"},
            {audmsgtest::Plain(MSG_SET_ENC_SEND_GAIN, kFreePort, 100), "encodeChannel[4] is unuse"},
            {audmsgtest::Plain(MSG_VOLUME_ENABLE, AUDS_CODEC_DEC_PORT_BASE + kSite, 1),
             "Enc Pro VolumeEnable[1] for port[0xaa000003]->encodeChannel[0xffffffff] failed, invalid portId"},
            {audmsgtest::Plain(MSG_DOA_ENABLE, kFreePort, 1), "encodeChannel[4] is unuse"},
            {audmsgtest::Plain(MSG_SET_ZOVEVE_MIN_RATE, kPort, 24), "siteIndex[3] zovEve not support"},
            {audmsgtest::Plain(MSG_SET_ZOVEVE_MIN_RATE, badPort, 24),
             "Enc Pro for port[0xbb00001f]->siteIndex[0xffffffff] failed, invalid portId minRate:24"},
            {audmsgtest::Plain(MSG_DEL_ENCODER, kFreeSite), "Site isn't In Use, Del Enc Failed!"},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.line);
            const std::vector<u8> before = Sites();
            // Copied by value, as the pointer leads to the live record. The sample rate message
            // works on this record and not on a site, so Sites() alone wouldn't show that a
            // refused one changed it.
            const AudEncWorkInfo work = *AudEncGetWorkInfo();
            LogRecorder log;
            EXPECT_EQ(0u, am.Send(c.msg));
            EXPECT_EQ(1u, log.Matching(c.line).size());
            EXPECT_TRUE(before == Sites());
            EXPECT_EQ(0, memcmp(&work, AudEncGetWorkInfo(), sizeof(work)));
        }
    });
}

TEST(EncCtrlMsgTest, SettingsOfAUsedSite)
{
    InEngineProcess([] {
        LoadCodecs();
        Audam am;
        SitesWithStreams(am);
        struct Case {
            const char *name;
            AudioMsg msg;
            // A pointer to the field the message sets, which lets a single loop check settings of
            // different handlers.
            u32 AudEncSiteInfo::*field;
            u32 value;
        };
        // The cases run in order on one site and their settings pile up. The FEC switch is stored
        // as 0 or 1, so the value 5 reads back as 1. Packet times are stored in samples: at 8 kHz
        // 40 ms are 320 and 20 ms are 160, and the second message shows that the change can be
        // undone.
        const Case cases[] = {
            {"speaker mute", audmsgtest::Plain(MSG_CHAN_MIC_MUTE, kSite, 1), &AudEncSiteInfo::SpkMute, 1},
            {"encrypt", audmsgtest::Plain(MSG_NOTIFY_SITE_ENCRYPE, kSite, 1), &AudEncSiteInfo::bRTPEncrypt, 1},
            {"fec switch", audmsgtest::Plain(MSG_FEC_SWITCH, kPort, 5), &AudEncSiteInfo::bUseFecEnc, 1},
            {"hold off", audmsgtest::Plain(MSG_ENC_HOLD, kSite, 0), &AudEncSiteInfo::HoldEnc, 0},
            {"input gain", audmsgtest::Plain(MSG_INPUT_CHANNEL_GAIN, kSite, 4096), &AudEncSiteInfo::inputGain, 4096},
            {"input mute", audmsgtest::Plain(MSG_CHANNEL_MUTE, kSite, 1), &AudEncSiteInfo::inputMute, 1},
            {"volume", audmsgtest::Plain(MSG_VOLUME_ENABLE, kPort, 1), &AudEncSiteInfo::volumeEnable, 1},
            {"doa", audmsgtest::Plain(MSG_DOA_ENABLE, kPort, 1), &AudEncSiteInfo::doaEnable, 1},
            {"40 ms packets", audmsgtest::Plain(MSG_ENC_PACK_TIMELEN, kSite, 1), &AudEncSiteInfo::SendFrameLen, 320},
            {"20 ms packets", audmsgtest::Plain(MSG_ENC_PACK_TIMELEN, kSite, 0), &AudEncSiteInfo::SendFrameLen, 160},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(0u, am.Send(c.msg));
            EXPECT_EQ(c.value, AudEncGetSiteInfo(kSite)->*c.field);
        }

        struct Rate {
            u32 rate, mode, samples;
        };
        // Rate 5 is 48 kHz, where mode 0 gives 384 samples, 8 ms, and mode 1 gives 480, 10 ms.
        // Mode 2 is accepted and stored although its sample count is 0, unlike mode 3 in the
        // refusals above.
        for (const Rate &r : {Rate{1, 0, 128}, Rate{5, 1, 480}, Rate{5, 2, 0}, Rate{5, 0, 384}}) {
            EXPECT_EQ(0u, am.Send(audmsgtest::Plain(MSG_SET_SAMPLERATE_AND_FRAMELEN, r.rate, r.mode)));
            EXPECT_EQ(r.rate, AudEncGetWorkInfo()->sampleRate);
            EXPECT_EQ(r.mode, AudEncGetWorkInfo()->frameLenMode);
            EXPECT_EQ(r.samples, AudEncGetWorkInfo()->frameSamples);
        }

        // Deletion frees the site; a second deletion is refused.
        EXPECT_EQ(0u, am.Send(audmsgtest::Plain(MSG_DEL_ENCODER, kSite)));
        EXPECT_EQ(0u, AudEncGetSiteInfo(kSite)->InUse);
    });
}

// The data messages: padding, short records, the dial record and FEC control.
TEST(EncCtrlMsgTest, DataMessagesAreNormalisedAndLengthChecked)
{
    InEngineProcess([] {
        LoadCodecs();
        Audam am;
        SitesWithStreams(am);
        {
            // 128 bytes of padding announced in the sub id's high byte.
            LogRecorder log;
            // 256 bytes are sent and the high byte 0x80 takes 128 of them off as padding, which
            // leaves 128 for the record. The site must be added just as without padding.
            EXPECT_EQ(0u, am.SendData(MSG_ADD_ENCODER, Bytes(Pcmu(6), 256), 0x8000));
            EXPECT_EQ(1u, AudEncGetSiteInfo(6)->InUse);
            EXPECT_EQ(1u, log.Matching("Aud Pro Add Enc Msg, siteIndex[6] Protocol[").size());
        }
        struct Dial {
            AudEncDialHead head;
            char digits[4];
        };
        // Builds a dial record for a site with a claimed digit count and a dial type. There is
        // always room for exactly four digits, copied without a terminator, so a count of 5 claims
        // more than the message holds.
        const auto dial = [](u32 site, u32 count, u32 type) {
            Dial d;
            memset(&d, 0, sizeof(d));
            d.head = {0, site, count, 101, type};
            memcpy(d.digits, "0*9#", 4);
            return d;
        };
        struct Case {
            const char *name;
            u16 msgId;
            std::string data;
            u16 sub;
            const char *line;
        };
        // Cut 4 bytes below the accepted length, so the handler must treat the record as missing
        // instead of reading past its end.
        const std::string shortAdd = Bytes(Pcmu(7)).substr(0, AUD_ENC_INFO_BYTES - 4);
        const AudEncFecCtrlInfo fecCtrl = {kSite, AUD_ENC_FEC_CTRL_SET, 1, 2};
        const AudEncFecCtrlInfo freeFecCtrl = {kFreeSite, AUD_ENC_FEC_CTRL_SET, 1, 2};
        // Announces 8 bytes after the head. The good case pads the message to 16 bytes to match,
        // and the short one cuts it to 6, less than the head itself.
        const AudEncRtcpHead rtcp = {kSite, 8};
        // The master's loss report: the site, the loss, three more words.
        struct LossReport {
            u32 site;
            float loss;
            u32 more[3];
        };
        const LossReport loss = {kSite, 5.0f, {0, 0, 0}};
        // All of these are refused without touching a site. In the padding case the high byte 0x81
        // announces 129 bytes, more than the message holds, so nothing would be left of the
        // record.
        const Case cases[] = {
            {"loss report of a site without fec", MSG_REMOTE_PKT_LOSS, Bytes(loss), 0,
             "set enc fec for remote packet loss msg failed, ret[0xef002]"},
            {"short loss report", MSG_REMOTE_PKT_LOSS, Bytes(loss).substr(0, 4), 0, "pstMsg->sdwParam1 is NULL"},
            {"short add", MSG_ADD_ENCODER, shortAdd, 0, "Enc Info Is NULL, Add Encoder Failed!"},
            {"padding past the length", MSG_ADD_ENCODER, Bytes(Pcmu(7)), 0x8100, "Enc Info Is NULL, Add Encoder Failed!"},
            {"add index 30", MSG_ADD_ENCODER, Bytes(Pcmu(30)), 0, "Bad Site Index, Add Encoder Failed! siteIndex[30]"},
            {"dial type 2", MSG_AUTH_DTMF_NO, Bytes(dial(kSite, 3, 2)), 0, "Invalid Dtmf Dial Type, dialUpType[0x2]"},
            {"dial on a free site", MSG_AUTH_DTMF_NO, Bytes(dial(kFreeSite, 3, 1)), 0,
             "Site Isn't In Use, Pro Dtmf Info Failed! siteIndex[4]"},
            {"digits past the record", MSG_AUTH_DTMF_NO, Bytes(dial(kSite, 5, 1)), 0, "Invalid Dtmf Dial Num Info."},
            {"dial index 30", MSG_AUTH_DTMF_NO, Bytes(dial(30, 3, 0)), 0,
             "Invalid Site Index, Pro Dtmf Info Failed! siteIndex[30]"},
            {"fec ctrl on a free site", MSG_FEC_ENC_CTRL, Bytes(freeFecCtrl), 0, "Fec Ctrl Failed! ulSiteIndex[4]"},
            {"fec ctrl short", MSG_FEC_ENC_CTRL, Bytes(fecCtrl).substr(0, 12), 0, "pstMsg->sdwParam1 is NULL"},
            {"rtcp without zoveve", MSG_RTCP_STREAM, Bytes(rtcp, 16), 0, "Site Isn't In Use ZovEVE, ulSiteIndex[3]"},
            {"rtcp short", MSG_RTCP_STREAM, Bytes(rtcp).substr(0, 6), 0, "Check pointer Failed ! pstStream is NULL ~!"},
            {"aac-ld info on a free site", MSG_AAC_LD_PKT_INFO, Bytes(AudEncAacLdPktInfo{kFreeSite, 48000, 480, 100}),
             0, "Site is Unuse, Set Enc Site Hold Failed! ulSiteIndex[4]"},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const std::vector<u8> before = Sites();
            LogRecorder log;
            // The result isn't compared, as the handlers' codes differ; the log line and the
            // unchanged sites are what counts.
            am.SendData(c.msgId, c.data, c.sub);
            EXPECT_EQ(1u, log.Matching(c.line).size());
            EXPECT_TRUE(before == Sites());
        }

        // A site with its XOR FEC encoder takes the FEC control.
        {
            LogRecorder log;
            EXPECT_EQ(0u, am.SendData(MSG_FEC_ENC_CTRL, Bytes(fecCtrl)));
            EXPECT_TRUE(log.Matching("Fec Ctrl Failed").empty());
            // The same record was refused for kFreeSite above, so the difference lies in the site
            // and not in the message.
            EXPECT_EQ(1u, AudEncGetSiteInfo(kSite)->bEnableFec);
            EXPECT_EQ(2u, AudEncGetSiteInfo(kSite)->FecMakeMode);
        }

        // The flags are set whatever the queues made of the digits.
        EXPECT_EQ(0u, am.SendData(MSG_AUTH_DTMF_NO, Bytes(dial(kSite, 3, 1))));
        // Dial type 1 raises NeedSend2833Pkt and leaves EncStatus at 0; type 0, sent next, raises
        // EncStatus. The order matters, since a flag raised by the first message would hide what
        // the second does.
        EXPECT_EQ(1u, AudEncGetSiteInfo(kSite)->NeedSend2833Pkt);
        EXPECT_EQ(0u, AudEncGetSiteInfo(kSite)->EncStatus);
        EXPECT_EQ(0u, am.SendData(MSG_AUTH_DTMF_NO, Bytes(dial(kSite, 4, 0))));
        EXPECT_EQ(1u, AudEncGetSiteInfo(kSite)->EncStatus);
    });
}

// The loop works on a site that has no encoder; the stream start restarts
// the start gate and tells AUDSWH.
TEST(EncCtrlMsgTest, StreamLoopAndStreamStart)
{
    InEngineProcess([] {
        LoadCodecs();
        EngineTask swh("AUDSWH");
        Audam am;
        SitesWithStreams(am);
        // Without this decode stream the loop's destination port would have no channel and the
        // request would be refused.
        AddStream(kDecPort, kDecChannel, AUDS_CODEC_DIRECT_DECODE);

        EXPECT_EQ(0u, am.Send(audmsgtest::Plain(MSG_STREAM_LOOP, kFreePort, kDecPort, 1)));
        EXPECT_EQ(1u, AudEncGetSiteInfo(kFreeSite)->inLoop);
        EXPECT_EQ(kDecChannel, AudEncGetSiteInfo(kFreeSite)->loopDstChannel);
        EXPECT_EQ(0u, am.Send(audmsgtest::Plain(MSG_STREAM_LOOP, kFreePort, kDecPort, 0)));
        EXPECT_EQ(0u, AudEncGetSiteInfo(kFreeSite)->inLoop);

        AudsCodecSiteUser *user = AudsCodecGetSiteUser(kSite, AUDS_CODEC_DIRECT_ENCODE);
        ASSERT_NE(nullptr, user);
        // Given values other than 0 so that the reset by the stream start can be seen.
        user->StartCnt = 7;
        user->PutSuccess = 9;
        EXPECT_EQ(0u, am.Send(audmsgtest::Plain(MSG_OUT_STREAM_START, kPort, 1)));
        // Loaded atomically because AUDAM's thread writes the flag while this thread reads it.
        EXPECT_EQ(1u, __atomic_load_n(&user->Start, __ATOMIC_ACQUIRE));
        EXPECT_EQ(0u, user->StartCnt);
        EXPECT_EQ(0u, user->PutSuccess);
        // A port without a stream user changes nothing and tells no one.
        EXPECT_EQ(0u, am.Send(audmsgtest::Plain(MSG_OUT_STREAM_START, AUDS_CODEC_ENC_PORT_BASE + 9, 1)));
        // The handle as the audio server sends it, sign-extended, stops and
        // starts the stream; an upper half that is no sign extension is refused.
        const u64 wide = static_cast<u64>(static_cast<i64>(static_cast<i32>(kPort)));
        // As a signed 32-bit number 0xBB000003 is negative, so widening it gives
        // 0xFFFFFFFFBB000003, which still names kPort.
        EXPECT_EQ(0u, am.Send(audmsgtest::Plain(MSG_OUT_STREAM_START, wide, 0)));
        EXPECT_EQ(0u, __atomic_load_n(&user->Start, __ATOMIC_ACQUIRE));
        // 0x1BB000003 has the right low half, but its upper half is neither 0 nor all ones, so the
        // stream must stay stopped.
        EXPECT_EQ(0u, am.Send(audmsgtest::Plain(MSG_OUT_STREAM_START, (u64{1} << 32) | kPort, 1)));
        EXPECT_EQ(0u, __atomic_load_n(&user->Start, __ATOMIC_ACQUIRE));
        EXPECT_EQ(0u, am.Send(audmsgtest::Plain(MSG_OUT_STREAM_START, wide, 1)));
        EXPECT_EQ(1u, __atomic_load_n(&user->Start, __ATOMIC_ACQUIRE));

        std::vector<Got> got = swh.Drain();
        // Three of the five requests took effect: start, stop and start again. The port without a
        // stream and the bad upper half send nothing on, which is why only the middle message
        // carries 0.
        ASSERT_EQ(3u, got.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(MSG_OUT_STREAM_START, got[i].msg.msgId);
            EXPECT_EQ(static_cast<u32>(AUD_TASK_AUDAM), got[i].msg.taskId);
            // AUDSWH is told the site's index, not the port that the request named.
            EXPECT_EQ(kSite, got[i].msg.sdwParam1);
            EXPECT_EQ(i == 1 ? 0u : 1u, got[i].msg.sdwParam2) << i;
            EXPECT_FALSE(got[i].hasData);
        }
    });
}

// ZovEVE's sending status in the statistics line and the encoder report: an
// Opus site sending RED through ZovEVE counts the peer's APP reports that
// reach it as MSG_RTCP_STREAM, shows the loss rate of the last one, the RED
// depth its network control picked and the rate it set; a site without
// ZovEVE shows zeros, and its report the XOR FEC's make mode.
TEST(EncCtrlMsgTest, ZovEveSendingStatusInTheStatisticsLineAndTheReport)
{
    InEngineProcess([] {
        LoadCodecs();
        EngineTask swh("AUDSWH");
        EngineTask mctrl("AUDMCTRL");
        Audam am;
        SitesWithStreams(am);
        constexpr u32 kZov = 6;
        constexpr u32 kZovPort = AUDS_CODEC_ENC_PORT_BASE + kZov;
        constexpr u8 kRedPt = 127;
        // Starts from the PCMU record and overrides what the Opus site needs. The start rate of
        // 64000 bit/s and the bit rate of 64 kbit/s agree, which is why the first statistics line
        // shows 64.
        AudEncInfo info = Pcmu(kZov);
        info.protocol = AUD_E_PROTOCOL_OPUS;
        info.sampleRate = 5;
        info.bitRate = 64;
        info.PTVal = 116;
        info.RedPT = kRedPt;
        info.ZovEVEEnable = 1;
        info.zovEveParams.AutoEnable = 1;
        info.zovEveParams.startRate = 64000;
        info.zovEveParams.minRate = 7000;
        info.zovEveParams.maxRate = 150000;  // the high quality mode for a version-31 peer
        ASSERT_EQ(0u, am.SendData(MSG_ADD_ENCODER, Bytes(info)));
        AudEncSiteInfo *zs = AudEncGetSiteInfo(kZov);
        ASSERT_NE(nullptr, zs->zovEveHandle);
        AddStream(kZovPort, kZov, AUDS_CODEC_DIRECT_ENCODE);
        for (const u32 site : {kSite, kZov}) {
            // Both sites are taken off hold and their streams started before any frame is fed in.
            ASSERT_EQ(0u, am.Send(audmsgtest::Plain(MSG_ENC_HOLD, site, 0)));
            ASSERT_EQ(0u, am.Send(audmsgtest::Plain(MSG_OUT_STREAM_START, AUDS_CODEC_ENC_PORT_BASE + site, 1)));
        }
        // Created after the setup so that the lines counted below come from the encoding phases
        // alone.
        LogRecorder log;
        // 8-ms frames of a 1 kHz tone into both sites until the ZovEVE site
        // has encoded the given count (both take 2.5 frames a packet).
        u32 at = 0;
        // encoded is the total count to reach, not a number of further packets: run(100) after
        // run(50) adds 50. At 48 kHz 384 samples are 8 ms, so 50 packets of 20 ms take 125 frames.
        // The sample index at lives outside the lambda, which keeps the tone continuous from one
        // phase to the next.
        auto run = [&](u32 encoded, double amp) {
            while (zs->InConfCnt < encoded) {
                std::vector<i16> f(384);
                for (u32 i = 0; i < 384; i++) {
                    f[i] = static_cast<i16>(amp * std::sin(2 * M_PI * 1000.0 * (at + i) / 48000.0));
                }
                at += 384;
                for (const u32 site : {kSite, kZov}) {
                    // The record carries the samples as an address, so f has to outlive the call.
                    // The call is made on the test's own thread; as Send waits for its answer, no
                    // control message from here runs at the same time.
                    AudEncDataInfo d = {site, 384, AUD_TASK_AUDAM, 1, 5, reinterpret_cast<uintptr_t>(f.data())};
                    AudEncProEncData(&d);
                }
            }
        };
        // What reached the switch since the last look: the ZovEVE site's RED
        // packets, and the last report of each site.
        std::map<u32, AudEncReportInfo> reports;
        u32 redPackets = 0;
        size_t seen = 0;
        // Clears reports but goes on adding to redPackets and seen. An entry in reports therefore
        // means that a report came since the last drain, while redPackets is the total since the
        // start, as the statistics line counts it.
        auto drain = [&]() {
            reports.clear();
            (void)swh.Drain();  // everything sent so far has arrived
            const std::vector<Got> all = swh.All();
            for (; seen < all.size(); seen++) {
                const Got &g = all[seen];
                if (g.msg.msgId == MSG_REPORT_ENC_INFO && g.data.size() == sizeof(AudEncReportInfo)) {
                    memcpy(&reports[g.msg.uwSubMsgID], g.data.data(), sizeof(AudEncReportInfo));
                } else if (g.msg.msgId == MSG_ENC_STREAM && g.data.size() == AUD_RTP_STREAM_PKT_BYTES) {
                    AudRtpStreamPkt rec;
                    memcpy(&rec, g.data.data(), sizeof(rec));
                    // Only packets of the ZovEVE site with the RED payload type count; the mask
                    // takes off the marker bit.
                    redPackets += rec.channel == kZov && (rec.packet[1] & 0x7F) == kRedPt ? 1u : 0u;
                }
            }
        };
        // The ZovEVE figures of a site's statistics line at count encoded frames.
        struct Figures {
            long rcvRtcp, errRtcp, lostRate, redDepth, sendTotal, encRate;
        };
        // Finds the statistics line by its site and packet count and expects exactly one. If it is
        // missing, every field reads as -1, which differs from all the values expected here.
        auto figures = [&](u32 site, u32 count) {
            const std::string head = "ES[" + std::to_string(site) + ", " + std::to_string(count) + "] ";
            const std::vector<audmsgtest::Line> lines = log.Matching(head);
            EXPECT_EQ(1u, lines.size()) << head;
            const std::string text = lines.empty() ? std::string() : lines[0].text;
            auto field = [&text](const char *name) {
                // The leading space keeps a name from matching the tail of a longer one. The
                // offset strlen(name) + 2 skips that space and the bracket, so " lostRate[120"
                // yields 120.
                const size_t p = text.find(std::string(" ") + name + "[");
                return p == std::string::npos ? -1L : strtol(text.c_str() + p + strlen(name) + 2, nullptr, 10);
            };
            // The bandwidth is checked only for being there, because no exact value is expected of
            // it.
            EXPECT_GE(field("iSendBW"), 0) << text;
            return Figures{field("rcvRtcp"),     field("errRtcp"),       field("lostRate"),
                           field("SxRedDepth"), field("iSendTotalNum"), field("enEncRate")};
        };
        // Compared one by one so that a failure names the figure that is off.
        auto expect = [](const Figures &got, const Figures &want) {
            EXPECT_EQ(want.rcvRtcp, got.rcvRtcp);
            EXPECT_EQ(want.errRtcp, got.errRtcp);
            EXPECT_EQ(want.lostRate, got.lostRate);
            EXPECT_EQ(want.redDepth, got.redDepth);
            EXPECT_EQ(want.sendTotal, got.sendTotal);
            EXPECT_EQ(want.encRate, got.encRate);
        };
        // The peer's short report of a version-31 peer, as the switch hands it on.
        auto rtcp = [&](const std::vector<u8> &report) {
            // The head gives the site and the number of report bytes that follow; the two must
            // agree, as the handler checks the length.
            AudEncRtcpHead head = {kZov, static_cast<u32>(report.size())};
            std::string data = Bytes(head);
            data.append(report.begin(), report.end());
            return am.SendData(MSG_RTCP_STREAM, data);
        };
        // 120 per mille in two single losses and two bursts of 2 (need for
        // two redundant blocks); 240 in four bursts of 3.
        ZovEVELossTable light{};
        // Entry i holds the losses of i + 1 packets in a row, as their number and their share per
        // mille. Over 50 packets two single losses are 40 per mille and two bursts of 2 are 4
        // packets, 80 per mille, 120 together. Below, four bursts of 3 are 12 packets, 240 per
        // mille.
        light.astLoss[0] = {2, 40};
        light.astLoss[1] = {2, 80};
        ZovEVELossTable heavy{};
        heavy.astLoss[2] = {4, 240};
        u16 endSn = 49;
        auto shortReport = [&](const ZovEVELossTable &t) {
            // Each report covers the next 50 packets, so the end number steps from 49 to 99, then
            // 149. The cast lets it wrap as a 16-bit sequence number does.
            endSn = static_cast<u16>(endSn + 50);
            return zovtest::AppReport("S", 31, t, endSn, 20, 0x51525354u);
        };

        // Before any report: the packets sent through ZovEVE, nothing else.
        run(50, 8000);
        drain();
        // The line is written before the packet that completes the count is itself counted, so its
        // total is one less than the RED packets that arrived.
        expect(figures(kZov, 50), {0, 0, 0, 0, static_cast<long>(redPackets) - 1, 64});
        expect(figures(kSite, 50), {0, 0, 0, 0, 0, 0});

        // Two short reports and one that is none: two redundant blocks.
        ASSERT_EQ(0u, rtcp(shortReport(light)));
        // Version 25 doesn't pass as a short report. It still counts as received and the call
        // returns 0, but it is added to errRtcp and has no part in the loss figures.
        ASSERT_EQ(0u, rtcp(zovtest::AppReport("S", 25, light, endSn, 20, 1)));
        ASSERT_EQ(0u, rtcp(shortReport(light)));
        EXPECT_EQ(3u, zs->RecvRtcpCnt);
        run(100, 8000);
        drain();
        // Three received, one of them bad; 120 per mille is the light table's loss, and 2 is the
        // redundancy chosen for it.
        expect(figures(kZov, 100), {3, 1, 120, 2, static_cast<long>(redPackets) - 1, 64});
        run(125, 8000);
        drain();
        // Reports come less often than statistics lines; this test looks for them at 125, 250 and
        // 375 packets.
        ASSERT_EQ(1u, reports.count(kZov));
        ASSERT_EQ(1u, reports.count(kSite));
        EXPECT_EQ(2u, reports[kZov].redundancyDepth);
        EXPECT_EQ(0u, reports[kSite].redundancyDepth);

        // Three heavier ones complete five: the rate steps two down (64 to
        // 44 kbit/s) and the redundancy goes. The plain site's XOR FEC is on.
        for (int i = 0; i < 3; i++) {
            // With the two light reports before them these make five valid ones; the bad one
            // doesn't count towards the five.
            ASSERT_EQ(0u, rtcp(shortReport(heavy)));
        }
        const AudEncFecCtrlInfo fec = {kSite, AUD_ENC_FEC_CTRL_SET, 1, 2};
        ASSERT_EQ(0u, am.SendData(MSG_FEC_ENC_CTRL, Bytes(fec)));
        run(150, 8000);
        drain();
        // Six received are five good and one bad. The loss shown is that of the last report, not a
        // mean.
        expect(figures(kZov, 150), {6, 1, 240, 0, static_cast<long>(redPackets) - 1, 44});
        expect(figures(kSite, 150), {0, 0, 0, 0, 0, 0});
        run(250, 8000);
        // Read after run returns, so it includes the last packet. The report at 250 was made
        // before that packet was counted, hence the one less below.
        const u32 sentBefore = zs->SndRtpSucTimes;
        drain();
        ASSERT_EQ(1u, reports.count(kZov));
        const AudEncReportInfo last = reports[kZov];
        EXPECT_EQ(0u, last.redundancyDepth);
        EXPECT_EQ(44u, last.bitRate);
        EXPECT_EQ(sentBefore - 1, last.packetsSent);
        EXPECT_GT(last.sndMeanSpeechLevel, 0);
        // A site without ZovEVE reports the FEC make mode, 2 as set above, in this field, although
        // its statistics line still shows zeros.
        EXPECT_EQ(2u, reports[kSite].redundancyDepth);

        // A status that cannot be read: zeros in the lines; the report is
        // sent with the packets and the level of the last one although the
        // site now sends a quiet tone.
        void *side = zs->zovEveHandle;
        // Taking the handle away makes the status unreadable without harming the sending side,
        // which is kept in side and given back at the end.
        zs->zovEveHandle = nullptr;
        // Drops the earlier lines so that the failure messages counted below belong to this phase.
        log.Clear();
        // An amplitude of 100 in place of 8000 changes the measured level. A report that still
        // shows the old level must then have repeated the last good one.
        run(375, 100);
        drain();
        expect(figures(kZov, 300), {0, 0, 0, 0, 0, 0});
        ASSERT_EQ(1u, reports.count(kZov));
        EXPECT_EQ(last.packetsSent, reports[kZov].packetsSent);
        EXPECT_EQ(last.sndMeanSpeechLevel, reports[kZov].sndMeanSpeechLevel);
        // Confirms that the site's live level really moved; otherwise the equality above would
        // prove nothing.
        EXPECT_NE(last.sndMeanSpeechLevel, zs->volInfo[0].volLevel);
        EXPECT_EQ(1u, log.Matching("get zoveve status failed, ret[5]").size());
        EXPECT_EQ(1u, log.Matching("get run status failed, ret[5]").size());
        zs->zovEveHandle = side;
    });
}

}  // namespace

// The video channels: their records and configuration, the test counters
// and their debug text. Each test runs in a forked child, since the
// channel maps and the counters are process-wide.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include <sys/stat.h>

#include "aud_test_ssh.h"
#include "mp_server_test_support.h"
#include "om_log_client.h"
#include "rtp_test_pool.h"
#include "mp_server_calls.h"
#include "nuvi_testing.h"
#include "vid_channel.h"

namespace {

using nuvi::testing::ExpectChildPasses;

// Takes channels through create, configure and delete and looks at the two records kept for a
// stream number: the parameters, read as a copy, and the channel info, read under the map lock.
// Creation has to come first, because configuring a stream without a channel fails and makes
// nothing. The counter tests check the index bounds and the layout of the printed table. The log
// tests repeat such calls, and feed in malformed packets, with a log client running; they flush
// its cache until a marker appears and then search the files for the expected lines.
bool HasParam(u32 strmNo)
{
    VidStreamParam p;
    return VidCopyStreamParam(strmNo, &p) == 0;
}

// The result is worked out while the map is locked, and the record pointer is not used after the
// unlock. Comparing the stored number as well catches a record filed under the wrong key.
bool HasChanInfo(u32 strmNo)
{
    VidLockChanInfoMap();
    const VidChanInfo *info = VidGetChanInfoByChanNo(strmNo);
    const bool found = info != nullptr && info->strmNo == strmNo;
    VidUnlockChanInfoMap();
    return found;
}

// The numeric fields mostly have different non-zero values, so a parameter copied into the wrong
// field, or not copied at all, shows up in the checks.
VidCfgParam Cfg(u32 strmNo)
{
    VidCfgParam c;
    memset(&c, 0, sizeof(c));
    c.stmno = strmNo;
    c.proto = VID_PROTO_H265;
    c.payload = 106;
    c.dtmfPayload = 101;
    c.ssrc = 0x12345678;
    c.isFixed = 1;
    c.bitrate = 2048;
    c.lineBitrate = 4096;
    c.jbms = 150;
    c.sample = 90000;
    c.extendId = 3;
    c.arq = 1;
    c.nack = 1;
    c.antiloss = VID_SEC_MODE_SEC3;
    c.streamType = 7;   // the stored media type comes from the stream number
    return c;
}

TEST(VidChannel, InitMakesChannelsForVideoAndAuxSendAndReceiveOnly)
{
    struct Case {
        const char *what;
        u32 strmNo;
        u32 result;
        bool kept;
    };
    // A channel is made when the media type is video or aux and the direction is plain send or
    // receive; the other rows must leave neither record behind. The raw number 0x00030207 has
    // media type 3, direction 2 and slot 7 in its bytes.
    const std::vector<Case> cases = {
        {"video send", MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 1), 0, true},
        {"video receive", MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 2), 0, true},
        {"aux send", MP_STRM_NO(MP_SESSION_AUX, MP_DIR_SEND, 3), 0, true},
        {"aux receive", MP_STRM_NO(MP_SESSION_AUX, MP_DIR_RECV, 4), 0, true},
        {"audio send", MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_SEND, 5), 1, false},
        {"audio receive", MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_RECV, 6), 1, false},
        {"media type 3", 0x00030207u, 1, false},
        {"video sendrecv", MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SENDRECV, 8), 1, false},
        {"video unknown direction", MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_UNKNOWN, 9), 1, false},
    };
    ExpectChildPasses([&] {
        for (const Case &c : cases) {
            EXPECT_EQ(c.result, VidInitProcChannel(c.strmNo)) << c.what;
            EXPECT_EQ(c.kept, HasParam(c.strmNo)) << c.what;
            EXPECT_EQ(c.kept, HasChanInfo(c.strmNo)) << c.what;
        }
        // This second pass begins with all channels still present, so deleting one must not depend
        // on the others being gone.
        for (const Case &c : cases) {
            EXPECT_EQ(0u, VidDeInitProcChannel(c.strmNo)) << c.what;   // also when there is none
            EXPECT_FALSE(HasParam(c.strmNo)) << c.what;
            EXPECT_FALSE(HasChanInfo(c.strmNo)) << c.what;
        }
    });
}

TEST(VidChannel, ConfigureNeedsAChannelAndStoresTheClientsParameters)
{
    ExpectChildPasses([] {
        const u32 strmNo = MP_STRM_NO(MP_SESSION_AUX, MP_DIR_RECV, 12);
        VidCfgParam cfg = Cfg(strmNo);
        EXPECT_EQ(1u, VidConfigureParam(nullptr));
        EXPECT_EQ(1u, VidConfigureParam(&cfg));   // this vidchan is not create
        EXPECT_FALSE(HasParam(strmNo));
        // A missing channel and a channel without recovery give different answers: NO_CHANNEL
        // here, and NONE right after the init below.
        EXPECT_EQ(VID_SEC_MODE_NO_CHANNEL, VidGetSecType(strmNo));

        ASSERT_EQ(0u, VidInitProcChannel(strmNo));
        VidStreamParam p;
        ASSERT_EQ(0u, VidCopyStreamParam(strmNo, &p));
        // Creation alone leaves the record unconfigured. The flag turns 1 when parameters are
        // stored, which lets a reader tell defaults from values a client has sent.
        EXPECT_EQ(0u, p.configured);
        EXPECT_EQ(0, p.antiloss);
        EXPECT_EQ(VID_SEC_MODE_NONE, VidGetSecType(strmNo));

        ASSERT_EQ(0u, VidConfigureParam(&cfg));
        EXPECT_EQ(VID_SEC_MODE_SEC3, VidGetSecType(strmNo));
        ASSERT_EQ(0u, VidCopyStreamParam(strmNo, &p));
        EXPECT_EQ(106u, p.payload);
        EXPECT_EQ(101u, p.dtmfPayload);
        EXPECT_EQ(0x12345678u, p.ssrc);
        EXPECT_EQ(1u, p.isFixed);
        EXPECT_EQ(2048u, p.bitrate);
        EXPECT_EQ(4096u, p.lineBitrate);
        EXPECT_EQ(150u, p.jbms);
        EXPECT_EQ(90000u, p.sample);
        EXPECT_EQ(3u, p.extendId);
        EXPECT_EQ(1u, p.arq);
        EXPECT_EQ(0u, p.reserved);
        EXPECT_EQ(static_cast<i32>(VID_SEC_MODE_SEC3), p.antiloss);
        EXPECT_EQ(1u, p.configured);
        // The client sent 7, but the stored type is the one encoded in the stream number, so a
        // wrong value in the request cannot change what kind of stream this is.
        EXPECT_EQ(MP_SESSION_AUX, p.streamType);
        EXPECT_EQ(VID_PROTO_H265, p.proto);

        // A second create keeps the configured records.
        EXPECT_EQ(0u, VidProcCreateChannel(strmNo));
        ASSERT_EQ(0u, VidCopyStreamParam(strmNo, &p));
        EXPECT_EQ(1u, p.configured);
        EXPECT_EQ(0x12345678u, p.ssrc);

        // Once deleted, configuring fails again and makes nothing.
        EXPECT_EQ(0u, VidDeInitProcChannel(strmNo));
        EXPECT_EQ(1u, VidConfigureParam(&cfg));
        EXPECT_FALSE(HasParam(strmNo));
        EXPECT_EQ(1u, VidCopyStreamParam(strmNo, nullptr));
    });
}

TEST(VidChannel, SetStreamParamRefusesAMissingChannelOrRecord)
{
    ExpectChildPasses([] {
        const u32 strmNo = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 13);
        VidStreamParam in;
        memset(&in, 0, sizeof(in));
        // The flag and the type are given values that must not survive: the setter stores
        // configured as 1 and takes the type from the stream number, while the recovery mode is
        // kept as passed.
        in.antiloss = static_cast<i32>(VID_SEC_MODE_SEC6);
        in.configured = 0;
        in.streamType = 9;
        EXPECT_EQ(1u, VidSetStreamParam(strmNo, &in));
        ASSERT_EQ(0u, VidProcCreateChannel(strmNo));
        EXPECT_EQ(1u, VidSetStreamParam(strmNo, nullptr));
        ASSERT_EQ(0u, VidSetStreamParam(strmNo, &in));
        VidStreamParam out;
        ASSERT_EQ(0u, VidCopyStreamParam(strmNo, &out));
        EXPECT_EQ(static_cast<i32>(VID_SEC_MODE_SEC6), out.antiloss);
        EXPECT_EQ(1u, out.configured);
        EXPECT_EQ(MP_SESSION_VIDEO, out.streamType);
        // Each record goes with its own map: the chan info is created and
        // deleted with the parameters.
        EXPECT_TRUE(HasChanInfo(strmNo));
        EXPECT_EQ(0u, VidProcDeleteChannel(strmNo));
        EXPECT_FALSE(HasChanInfo(strmNo));
        // Deleting again still reports success, so callers may clean up without checking whether
        // the channel exists.
        EXPECT_EQ(0u, VidProcDeleteChannel(strmNo));
    });
}

TEST(VidChannel, TestCountersCountOnlyTheirIndexesAndTestValuesAreZero)
{
    ExpectChildPasses([] {
        // The loop goes one past the last counter on purpose, so the sum also covers the first
        // index that is out of range. Comparing totals shows that a refused add did not land on
        // some other counter.
        auto total = [] {
            u64 sum = 0;
            for (u32 i = 0; i <= VID_TEST_COUNTERS; i++) {
                sum += VidGetTestCounter(i);
            }
            return sum;
        };
        const u64 before = total();
        VidProcTestAdd(VID_TEST_COUNTERS);
        VidProcTestAdd(0xFFFFFFFFu);
        EXPECT_EQ(before, total());
        EXPECT_EQ(0u, VidGetTestCounter(VID_TEST_COUNTERS));
        // Starting values are read first because the counters may already have moved, so the
        // checks are on the difference.
        const u32 c0 = VidGetTestCounter(0);
        const u32 c199 = VidGetTestCounter(199);
        VidProcTestAdd(0);
        VidProcTestAdd(199);
        VidProcTestAdd(199);
        EXPECT_EQ(c0 + 1, VidGetTestCounter(0));
        EXPECT_EQ(c199 + 2, VidGetTestCounter(199));
        for (u32 i : {0u, 1u, 19u, 20u, 25u, 0xFFFFFFFFu}) {
            EXPECT_EQ(0u, VidGetTestValue(i)) << i;
        }
    });
}

TEST(VidChannel, TestInfoIsFortyLinesOfFiveCounters)
{
    ExpectChildPasses([] {
        for (u32 i = 0; i < 7; i++) {
            VidProcTestAdd(7);
        }
        VidProcTestAdd(199);
        // The buffer is filled with x so that the string ends where it should only if the call
        // writes its own terminator.
        std::vector<char> out(32767, 'x');
        ASSERT_EQ(0u, VidShowTestInfo(1, nullptr, out.data(), static_cast<u32>(out.size())));
        const std::string text(out.data());
        // A cell is 15 characters: the bracketed index and equals sign take 7 and the value 8.
        // Five cells, four spaces and the line end make 75 + 4 + 2 = 81 bytes, and 40 lines make
        // 3240.
        ASSERT_EQ(3240u, text.size());   // 40 lines of 81 bytes
        EXPECT_EQ(0u, text.find("t[  0]=       0 t[  1]=       0 t[  2]=       0 t[  3]=       0 t[  4]=       0\r\n"
                                "t[  5]=       0 t[  6]=       0 t[  7]=       7 t[  8]=       0 t[  9]=       0\r\n"));
        const std::string last = "t[195]=       0 t[196]=       0 t[197]=       0 t[198]=       0 t[199]=       1\r\n";
        EXPECT_EQ(text.size() - last.size(), text.rfind(last));

        // Too small a buffer: refused, and no cut line is left in it.
        std::vector<char> small(200, 'x');
        EXPECT_EQ(1u, VidShowTestInfo(1, nullptr, small.data(), static_cast<u32>(small.size())));
        // Two lines take 162 bytes and a third would need 243, more than the 200 available. The
        // call reports failure but leaves the two complete lines, terminated, in the buffer.
        EXPECT_EQ(162u, strlen(small.data()));
        EXPECT_EQ(1u, VidShowTestInfo(1, nullptr, nullptr, 100));
        EXPECT_EQ(1u, VidShowTestInfo(1, nullptr, small.data(), 0));
        // The channel form prints nothing.
        small[0] = '\0';
        EXPECT_EQ(0u, VidShowChannelInfo(0, nullptr, small.data(), static_cast<u32>(small.size())));
        EXPECT_EQ('\0', small[0]);
    });
}

TEST(VidChannel, DebugSendHandsTheTextToTheSessionUnlessEmpty)
{
    ExpectChildPasses([] {
        // Sent texts are recorded outside this test, so the record is cleared before counting.
        aud_test::SshClear();
        VidDebugSendToClient(7, 9, "abc", 3);
        VidDebugSendToClient(7, 9, "", 0);
        VidDebugSendToClient(7, 9, "abc", 0);
        VidDebugSendToClient(7, 9, "abc", -1);
        VidDebugSendToClient(7, 9, nullptr, 3);
        const std::vector<aud_test::SshSent> sent = aud_test::SshTexts();
        // Of the five calls one gets through. A length of 0 or -1 stops the send even though there
        // is text, and so does a null pointer with a positive length.
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(7u, sent[0].session);
        EXPECT_EQ(9u, sent[0].channel);
        EXPECT_EQ("abc", sent[0].text);
    });
}

}  // namespace

namespace {

// Every log file under dir, joined.
std::string AllLogText(const std::string &dir)
{
    // Subdirectories are read recursively. An entry that can no longer be examined, for instance
    // because it went away after the listing, is skipped and does not fail the test.
    std::string text;
    for (const std::string &e : nuvi::testing::DirEntries(dir)) {
        const std::string path = dir + "/" + e;
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) {
            continue;
        }
        text += S_ISDIR(st.st_mode) ? AllLogText(path) : nuvi::testing::ReadFile(path);
    }
    return text;
}

// Waits (bounded), writing the log client's cache out each time, until the
// log files of logs hold marker; then every one of lines is in them. The
// text read last.
std::string ExpectLogLines(const mp_test::LogFixture &logs, const char *marker, const std::vector<const char *> &lines)
{
    // The marker should come from the last line the test logs. The wait ends as soon as it is
    // seen, and the other lines are then looked up once in that same text, so a line written after
    // the marker could be missed.
    std::string text;
    EXPECT_TRUE(nuvi::testing::WaitFor([&] {
        (void)NuviOmLogCacheToFile();
        text = AllLogText(logs.tmp.path());
        return text.find(marker) != std::string::npos;
    })) << marker;
    for (const char *line : lines) {
        EXPECT_NE(std::string::npos, text.find(line)) << line;
    }
    return text;
}

TEST(VidChannelLog, ChannelLinesGoToTheDebugLogUnderTheirFunctionAndLine)
{
    ExpectChildPasses([] {
        mp_test::LogFixture logs;
        ASSERT_NO_FATAL_FAILURE(logs.Start());
        const u32 strmNo = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 30);   // 66078
        VidCfgParam cfg = Cfg(strmNo);
        // The calls are ordered so that each outcome leaves its own line: configuring too early, a
        // refused audio stream, a first and a repeated create, a successful configure, then a
        // first and a repeated delete.
        EXPECT_EQ(1u, VidConfigureParam(&cfg));
        EXPECT_EQ(1u, VidInitProcChannel(MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_RECV, 1)));
        EXPECT_EQ(0u, VidInitProcChannel(strmNo));
        EXPECT_EQ(0u, VidProcCreateChannel(strmNo));
        EXPECT_EQ(0u, VidConfigureParam(&cfg));
        EXPECT_EQ(0u, VidDeInitProcChannel(strmNo));
        EXPECT_EQ(0u, VidProcDeleteChannel(strmNo));
        VidDebugSendToClient(1, 2, "", 0);
        // The marker belongs to the empty send just above, the last call that logs. Stream number
        // 66078 is 0x1021e, that is media type 1, direction 2 and slot 30, and the configuration
        // line prints it in hex.
        const std::string text = ExpectLogLines(logs, "send len <= 0", {
            "[vidproc:", "[VidSetStreamParam][", "]:this vidchan is not create 66078]",
            "]:stmNo[66078], VidConfigureParam, but VidSetStreamParam is failed!]",
            "[warning][Debug][MP]", "]:this rtp channel is not video channel]",
            "]:VidInitProcChannel in [66078]]", "]:rtpStmNo[66078] vidchannelInfo init success]",
            "]:rtpStmNo[66078] ChanMgnt init success]", "]:rtpStmNo[66078] vidchannelInfo has been inited!]",
            "]:rtpStmNo[66078] ChanMgnt has been inited!]", "]:VidConfigureParam success!]",
            "]:vidchannelInfo rtpStmNo[66078] delete success]", "]:ChanMgnt rtpStmNo[66078] delete success]",
            "]:vidchannelInfo rtpStmNo[66078] not exist!]", "]:ChanMgnt rtpStmNo[66078] not exist!]",
            "]:send len <= 0 , send failed!]",
        });
        // The configured values are logged, with the direction from the stream number.
        EXPECT_NE(std::string::npos, text.find("]:vid, stmno[1021e], proto[2] dir[2], pram payload[106]"));
    });
}

// A pool buffer holding bytes.
RTP_BUFFER *Held(const std::vector<u8> &bytes)
{
    // A failed EXPECT does not stop the function, so the later steps check for null themselves.
    // dataLen has to be set by hand, as copying the bytes does not change it. The caller frees the
    // buffer.
    RTP_BUFFER *b = RtpAllocBufferType();
    EXPECT_NE(nullptr, b);
    if (b != nullptr && !bytes.empty()) {
        memcpy(b->pData, bytes.data(), bytes.size());
    }
    if (b != nullptr) {
        b->dataLen = static_cast<u32>(bytes.size());
    }
    return b;
}

TEST(VidChannelLog, RefusedPacketsAreLoggedWithTheirLengths)
{
    ExpectChildPasses([] {
        mp_test::LogFixture logs;
        ASSERT_NO_FATAL_FAILURE(logs.Start());
        rtp_test::Pool pool(16);
        ASSERT_TRUE(pool.ok());
        // A complete 12-byte header with the extension bit set. The variants below are built from
        // it, each made to fail at a different check.
        const std::vector<u8> head = {0x90, 0x60, 0, 1, 0, 0, 0, 0, 1, 2, 3, 4};   // X set
        // One byte short of the header, which gives the logged length of 11.
        std::vector<u8> shortOne(head.begin(), head.end() - 1);
        std::vector<u8> extCut = head;
        // Three of the four bytes of the extension header are present, so the total is 15 where 16
        // are needed.
        extCut.insert(extCut.end(), {0xBE, 0xDE, 0x00});
        std::vector<u8> profile = head;
        // Here the extension header is complete and its length is 0, so the unknown profile 0x1001
        // is what gets it refused.
        profile.insert(profile.end(), {0x10, 0x01, 0x00, 0x00});
        std::vector<u8> extLong = head;
        // Profile 0x1000 is accepted, so the check reaches the length: 3 words announce 12 bytes
        // and just 2 follow.
        extLong.insert(extLong.end(), {0x10, 0x00, 0x00, 0x03, 0xEE, 0xEE});
        for (const std::vector<u8> *bytes : {&shortOne, &extCut, &profile, &extLong}) {
            RTP_BUFFER *b = Held(*bytes);
            EXPECT_EQ(1u, VidRTPCheck(b));
            RtpFreeBuffer(b);
        }
        // A packet of 3 bytes meets a work area of 11, and both numbers appear in the logged line.
        // This call comes last because its text is the marker waited for.
        RTP_BUFFER *b = Held({0x80, 0x60, 0x00});
        u8 ext[4] = {};
        u8 work[11] = {};
        VidGetRtpRsExt(b, ext, sizeof(ext), work, sizeof(work));
        RtpFreeBuffer(b);
        ExpectLogLines(logs, "ulDataLen[3]", {
            "[VidRTPCheck][", "]:RTP fullLen is less than RTPHeader [11]]",
            "]:rtpfullLen[15] < rtpHeaderLen + sizeof(VidRtpExtHeader)=16]",
            "]:RTP profile is unknown! usProfile [1001]]", "]:RTP rtpExtHeaderLen is out of range! ExtHeaderLen [12]]",
            "[VidGetRtpRsExt][", "]:ulDataLen[3] is smaller than pucNaluLen[11]!]",
        });
    });
}

}  // namespace

// RTP parameter JSON, multiplex flags, the streams' crypto record and the
// cast RTP parameters, built from the session records of this process.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "pc_cfg.h"
#include "pc_log.h"
#include "pc_media_rtp.h"
#include "pc_session.h"
#include "media_client.h"
#include "nuvi_testing.h"
#include "pc_media_test_support.h"
#include "pc_test_support.h"

namespace {

// Tests the builders that turn process-wide session records into stream settings: RTP parameter
// JSON, multiplex flags, the crypto record and the cast RTP parameters. A shared fixture writes
// known values into the configuration, TCP, HTTPS and control-block records, a case changes a few
// of them, and the builder under test reads them when it is called. Results are checked by parsing
// the JSON, copying the crypto form out of its byte array, or waiting for a log line for at most
// the bound below. The missing-record cases remove a record and must create it again, because the
// last suite sends its settings through a real stream and needs the full set.
constexpr auto kLogBound = std::chrono::seconds(10);

// The session records the media side reads, made once for the program and
// set to known values before each case.
class MediaRecords : public ::testing::Test {
protected:
    // GoogleTest runs this once for each suite name, and every alias of the fixture below is a
    // suite of its own. The calls here are therefore repeated within one process.
    static void SetUpTestSuite()
    {
        // The process's media-control service carries the stream test module.
        pc_test::SetMediaService(true, {"libnuvi_mcsrv_stream"});
        // A failed assertion returns from this function at once, so the media side is not
        // initialised on top of records that could not be made.
        ASSERT_TRUE(pc_test::InitSessionRecords());
        ProjectionClientInitMedia();
    }

    // The record pointers are fetched again for every case, since a case may have destroyed and
    // recreated a record in between. The values are the baseline behind the expected numbers
    // below: index 5, ports 6000 and 2222, payload type 96, data rate 2560.
    void SetUp() override
    {
        cfg = ProjectionClientGetGlbCfg();
        tcp = ProjectionClientGetTcpClientGlbMngr();
        http = ProjectionClientGetHttpsClientGlbMngr();
        ProjectionClientGetGlbCtlBlock(&block);
        ASSERT_NE(cfg, nullptr);
        ASSERT_NE(tcp, nullptr);
        ASSERT_NE(http, nullptr);
        ASSERT_NE(block, nullptr);
        cfg->currentAudio.zovEVE = 0;
        cfg->commonVideoCaps.fec = 2;
        tcp->multiplexIndex = 5;
        std::strcpy(http->localAddr, "127.0.0.1");
        std::strcpy(http->addrInfo.addr, "127.0.0.9");
        http->localRtpPort = 6000;
        http->remoteRtpPort = 2222;
        // With this word and the multicast port both zero, kind 6 builds unicast addresses. The
        // multicast cases set both.
        http->mediaWord1 = 0;
        http->multicastPort = 0;
        http->multicastAddr[0] = '\0';
        block->isSupportHid = 0;
        block->cryptoMode = 0;
        block->vidChannelParams.uiMaxDataRate = 2560;
        std::memset(&record, 0, sizeof(record));
        record.streamId = 0x4010001u;
        record.payloadType = 96;
    }

    // Builds the JSON for one kind from the current records and the fixture's stream record, then
    // parses it. Records must be changed before the call. It uses EXPECT because ASSERT cannot be
    // used in a function that returns a value, so after a parse failure the case continues with
    // whatever root holds.
    Json::Value Rtp(u32 kind)
    {
        Json::Value root;
        std::string text = BuildMediaStreamRtpParamJson(kind, &record);
        EXPECT_TRUE(pc_test::ParseJson(text, &root)) << text;
        return root;
    }

    ProjectionClientGlbCfg *cfg = nullptr;
    tagProjectionCConnectCGlbMngrT *tcp = nullptr;
    ProjectionClientHttpClientGlbMngrT *http = nullptr;
    ProjectionClientMediaBasic *block = nullptr;
    MediaChanParams record{};
};

// ---- multiplex flags ----

struct FlagCase {
    u32 kind;
    // 0 asks for the flag of the RTP packets, 1 for that of the RTCP packets; it ends up in bit 0
    // of the flag.
    u32 rtcp;
    u16 flag;
};

using MultiplexFlags = MediaRecords;

TEST_F(MultiplexFlags, FlagOfEachKindCarriesTypeIndexAndTheRtcpBits)
{
    // The flag is the index shifted left by three, a type in bits 1 and 2, and the RTCP bit. For
    // index 5 and kind 1 that is 0x28 + 0x02 = 0x2a, or 0x2b with RTCP. Kind 4 carries the extra
    // bit 0x400 in both flags, while kinds 0 and 5 carry it only for RTCP: 0x28 against 0x429.
    const FlagCase cases[] = {
        {1, 0, 0x2a},  {1, 1, 0x2b},  {2, 0, 0x2c},  {2, 1, 0x2d}, {0, 0, 0x28}, {0, 1, 0x429},
        {4, 0, 0x428}, {4, 1, 0x429}, {5, 0, 0x28},  {5, 1, 0x429}, {3, 0, 0x2e}, {3, 1, 0x2f},
        {8, 1, 0x429}, // an unknown kind with low bits 0 is treated like kind 0
    };
    for (const FlagCase &c : cases) {
        EXPECT_EQ(GetMediaStreamMultiplexFlag(c.kind, c.rtcp), c.flag) << "kind " << c.kind << " rtcp " << c.rtcp;
    }
}

TEST_F(MultiplexFlags, OnlyTheLowSevenBitsOfTheIndexAreUsed)
{
    // 0x85 has bit 7 set; masking with 0x7f leaves 5, so the flag is the same 0x2a as for index 5.
    tcp->multiplexIndex = 0x85;
    EXPECT_EQ(GetMediaStreamMultiplexFlag(1, 0), 0x2a);
    tcp->multiplexIndex = 0x7f;
    // The largest index fills bits 3 to 9: 0x7f shifted left by three is 0x3f8, plus type 1 gives
    // 0x3fa. Bit 10, the 0x400 of other kinds, stays untouched.
    EXPECT_EQ(GetMediaStreamMultiplexFlag(1, 0), 0x3fa);
}

TEST_F(MultiplexFlags, RtcpGoesToTheVideoFlagUnlessTheKindHasItsOwn)
{
    struct Case {
        u32 kind;
        // Written to currentAudio.zovEVE, which decides for kind 0 whether RTCP gets a flag of its
        // own.
        u32 ate;
        u16 rtcp;
    };
    // Kinds 3 and 4 keep their own RTCP flag, and so does kind 0 while zovEVE is 1. The others
    // fall back to 0x2b, the RTCP flag of kind 1: kind 2 gives 0x2b here although its direct RTCP
    // flag is 0x2d, and kind 5 does so even with zovEVE set.
    const Case cases[] = {{0, 0, 0x2b}, {0, 1, 0x429}, {5, 1, 0x2b}, {2, 0, 0x2b},
                          {1, 0, 0x2b}, {3, 0, 0x2f},  {4, 0, 0x429}};
    for (const Case &c : cases) {
        cfg->currentAudio.zovEVE = c.ate;
        EXPECT_EQ(GetMediaStreamRtcpMultiplexFlag(c.kind), c.rtcp) << "kind " << c.kind << " ate " << c.ate;
    }
}

TEST_F(MultiplexFlags, MirrorKindWithoutMirrorBlockGivesZero)
{
    // Kind 6 depends on a mirror block that does not exist in this process. The result is then a
    // plain 0, without even the index bits, and the reason goes to the log.
    EXPECT_EQ(GetMediaStreamMultiplexFlag(6, 0), 0);
    EXPECT_EQ(GetMediaStreamMultiplexFlag(6, 1), 0);
    EXPECT_TRUE(pc_test::WaitClientLog("[MIRROR] mirrorCastBasic null", kLogBound));
}

TEST_F(MultiplexFlags, EveryFlagIsLoggedWithItsFields)
{
    (void)GetMediaStreamMultiplexFlag(0, 1);
    // 1065 is 0x429, the RTCP flag of kind 0. The log shows it in decimal, and Resv stays 0
    // although bit 0x400 is set in the flag.
    EXPECT_TRUE(pc_test::WaitClientLog("Set mul: Index=5 Type=0 Resv=0 Flag=1065", kLogBound));
}

// ---- RTP parameter JSON ----

using RtpParamJson = MediaRecords;

TEST_F(RtpParamJson, MembersOfEachKind)
{
    struct Case {
        u32 kind;
        u32 maxDataRate;
        u32 ate;
        // 1 for kinds 0, 1, 2, 4 and 5, and 2 for kind 3. The unknown kind 9 gives all bits set,
        // which reads as 4294967295 when unsigned.
        u32 context;
        // Expected for both the line and the channel bandwidth. The data rate is held between 2048
        // and 20480: 1500 becomes 2048, 30000 becomes 20480 and 4000 passes unchanged. Kind 3
        // ignores the rate and takes 20480 even for 100, and the unknown kind 9 takes 2048 even
        // for 4000.
        u32 bandwidth;
        // 0 for the rows of kinds 0, 4 and 5 with zovEVE set, otherwise 1. The jitter member is
        // written only together with nack 1.
        u32 nack;
        // Matches the RTP flag of the kind at index 5. Kind 9 has the low bits of kind 1 and so
        // shares its 0x2a.
        u32 rtpId;
        u32 rtcpId;
    };
    const Case cases[] = {
        {1, 1500, 0, 1, 2048, 1, 0x2a, 0x2b},       {1, 30000, 0, 1, 20480, 1, 0x2a, 0x2b},
        {1, 4000, 0, 1, 4000, 1, 0x2a, 0x2b},       {2, 4000, 0, 1, 4000, 1, 0x2c, 0x2b},
        {0, 4000, 1, 1, 4000, 0, 0x28, 0x429},      {0, 4000, 0, 1, 4000, 1, 0x28, 0x2b},
        {5, 4000, 1, 1, 4000, 0, 0x28, 0x2b},       {4, 4000, 1, 1, 4000, 0, 0x428, 0x429},
        {3, 100, 0, 2, 20480, 1, 0x2e, 0x2f},       {9, 4000, 0, 4294967295u, 2048, 1, 0x2a, 0x2b},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        block->vidChannelParams.uiMaxDataRate = c.maxDataRate;
        cfg->currentAudio.zovEVE = c.ate;
        Json::Value root = Rtp(c.kind);
        EXPECT_EQ(root["userContextId"].asUInt(), c.context);
        EXPECT_EQ(root["extendRtpHeaderId"].asUInt(), 1u);
        EXPECT_EQ(root["maxLineBandwidth"].asUInt(), c.bandwidth);
        EXPECT_EQ(root["maxChannelBandwidth"].asUInt(), c.bandwidth);
        EXPECT_EQ(root["payload"].asUInt(), 96u);
        EXPECT_EQ(root["iFrameType"].asUInt(), 0u);
        EXPECT_EQ(root["nack"].asUInt(), c.nack);
        if (c.nack == 1) {
            EXPECT_EQ(root["jitter"].asUInt(), 900u);
        } else {
            // isMember looks without changing the value; indexing a non-const Json::Value with a
            // missing name would insert a null member.
            EXPECT_FALSE(root.isMember("jitter"));
        }
        EXPECT_EQ(root["multiplexLen"].asUInt(), 2u);
        EXPECT_EQ(root["rtpMultiplexId"].asUInt(), c.rtpId);
        EXPECT_EQ(root["rtcpMultiplexId"].asUInt(), c.rtcpId);
        // Comes from commonVideoCaps.fec, which SetUp sets to 2.
        EXPECT_EQ(root["antiLossType"].asUInt(), 2u);
        EXPECT_FALSE(root.isMember("transportProtocol"));
        EXPECT_FALSE(root.isMember("castType"));
    }
}

TEST_F(RtpParamJson, AddressesComeFromTheHttpsSession)
{
    Json::Value root = Rtp(1);
    for (const char *name : {"localRtp", "localRtcp"}) {
        // RTP and RTCP share one address and one port on each side; in the unicast case they are
        // told apart by the multiplex ids alone.
        EXPECT_EQ(root[name]["addressStr"].asString(), "127.0.0.1") << name;
        EXPECT_EQ(root[name]["port"].asUInt(), 6000u) << name;
    }
    for (const char *name : {"remoteRtp", "remoteRtcp"}) {
        EXPECT_EQ(root[name]["addressStr"].asString(), "127.0.0.9") << name;
        EXPECT_EQ(root[name]["port"].asUInt(), 2222u) << name;
    }
}

TEST_F(RtpParamJson, ProjectionKeySessionAddsTheTransportProtocol)
{
    block->isSupportHid = 1;
    EXPECT_EQ(Rtp(1)["transportProtocol"].asUInt(), 1u);
}

TEST_F(RtpParamJson, MirrorMulticastUsesTheGroupAndListsTheEndpointAsMember)
{
    // Multicast for kind 6 needs this word and the group port to be non-zero; the next case takes
    // away one at a time.
    http->mediaWord1 = 1;
    http->multicastPort = 5004;
    std::strcpy(http->multicastAddr, "239.1.2.3");
    Json::Value root = Rtp(6);
    EXPECT_EQ(root["castType"].asUInt(), 1u);
    EXPECT_EQ(root["localRtp"]["addressStr"].asString(), "127.0.0.1");
    // The local ports move from 6000 to the group port 5004, while the local address stays that of
    // the session.
    EXPECT_EQ(root["localRtp"]["port"].asUInt(), 5004u);
    EXPECT_EQ(root["localRtcp"]["port"].asUInt(), 5004u);
    EXPECT_EQ(root["remoteRtp"]["addressStr"].asString(), "239.1.2.3");
    EXPECT_EQ(root["remoteRtp"]["port"].asUInt(), 5004u);
    EXPECT_EQ(root["remoteRtcp"]["addressStr"].asString(), "127.0.0.9");
    EXPECT_EQ(root["remoteRtcp"]["port"].asUInt(), 2222u);
    ASSERT_TRUE(root["multiMember"].isArray());
    ASSERT_EQ(root["multiMember"].size(), 1u);
    for (const char *name : {"remoteRtp", "remoteRtcp"}) {
        EXPECT_EQ(root["multiMember"][0][name]["addressStr"].asString(), "127.0.0.9");
        EXPECT_EQ(root["multiMember"][0][name]["port"].asUInt(), 2222u);
    }
    EXPECT_EQ(root["maxLineBandwidth"].asUInt(), 20480u);
    EXPECT_EQ(root["userContextId"].asUInt(), 3u);
    EXPECT_TRUE(pc_test::WaitClientLog("MIRROR_VIDEO addr[239.1.2.3] port[5004]", kLogBound));
}

TEST_F(RtpParamJson, MirrorKindStaysUnicastUntilTheSessionIdOrAGroupPortExists)
{
    // The group address is present in both halves of this case, which shows that an address alone
    // does not switch to multicast.
    std::strcpy(http->multicastAddr, "239.1.2.3");
    http->multicastPort = 5004; // session id not received yet
    EXPECT_FALSE(Rtp(6).isMember("castType"));
    http->mediaWord1 = 1;
    http->multicastPort = 0;
    Json::Value root = Rtp(6);
    EXPECT_FALSE(root.isMember("castType"));
    EXPECT_EQ(root["remoteRtp"]["addressStr"].asString(), "127.0.0.9");
}

// ---- crypto record ----

using CryptoRecord = MediaRecords;

// The crypto parameter carries the form as raw bytes in a larger array. Copying it out avoids
// reading the array through a pointer of another type; the form must stay trivially copyable for
// this to hold.
ProjectionZirCryptoForm FormOf(const NuvzOrizaServerCryptoParam &param)
{
    ProjectionZirCryptoForm form;
    std::memcpy(&form, param.form, sizeof(form));
    return form;
}

// Gives each part its own letter so that a swapped field shows up: fill 'a' makes the IV 'a', key0
// 'b', key1 'c' and the AAD 'd'. The memset also leaves index at 0, which counts as negotiated,
// unlike -1.
void FillKeySet(ProjectionClientKeySet *set, char fill)
{
    std::memset(set, 0, sizeof(*set));
    std::memset(set->iv, fill, 16);
    std::memset(set->key0, fill + 1, 32);
    std::memset(set->key1, fill + 2, 32);
    std::memset(set->aad, fill + 3, 16);
}

TEST_F(CryptoRecord, ZirFormCarriesBothKeysIvAndAadOfTheShareSet)
{
    FillKeySet(&tcp->mediaKey, 'a');
    // The other key set gets letters from 'k' on, so a builder that read the wrong set would not
    // match any expected string.
    FillKeySet(&tcp->updateKey, 'k');
    NuvzOrizaServerCryptoParam param;
    ASSERT_EQ(BuildMediaStreamCryptoParam(1, &record, &param), 0u);
    EXPECT_EQ(param.cipherKind, 3u);
    ProjectionZirCryptoForm form = FormOf(param);
    EXPECT_EQ(form.keyNum, 2u);
    EXPECT_EQ(form.ivLength, 16u);
    EXPECT_EQ(form.aadLength, 16u);
    // Building a string from the field stops at the first zero byte, so this checks both the 16
    // letters and that a zero follows them.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(form.iv)), std::string(16, 'a'));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(form.keys[0].key)), std::string(32, 'b'));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(form.keys[1].key)), std::string(32, 'c'));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(form.aad)), std::string(16, 'd'));
    for (const ProjectionZirCryptoKey &key : form.keys) {
        EXPECT_EQ(key.algorithm, 1u);
        EXPECT_EQ(key.keyLength, 32u);
        EXPECT_EQ(key.payloadType, 96u);
    }
    // Nothing of the form lies past its 548 bytes.
    for (size_t i = sizeof(form); i < sizeof(param.form); ++i) {
        ASSERT_EQ(param.form[i], 0u) << i;
    }
}

TEST_F(CryptoRecord, MirrorKindTakesTheMirrorSet)
{
    FillKeySet(&tcp->mediaKey, 'a');
    FillKeySet(&tcp->updateKey, 'k');
    NuvzOrizaServerCryptoParam param;
    ASSERT_EQ(BuildMediaStreamCryptoParam(6, &record, &param), 0u);
    ProjectionZirCryptoForm form = FormOf(param);
    // The IV 'k' and first key 'l' can only come from updateKey; mediaKey would give 'a' and 'b'.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(form.iv)), std::string(16, 'k'));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(form.keys[0].key)), std::string(32, 'l'));
}

TEST_F(CryptoRecord, PayloadTypeAndAlgorithmByKindAteAndCryptoMode)
{
    struct Case {
        u32 kind;
        u32 ate;
        u8 mode;
        u8 pt;
        u32 algorithm;
    };
    // Kinds 0 and 5 use payload type 127 with zovEVE set and 116 without, and kind 6 uses 127.
    // Kinds 1, 2 and 4 keep the 96 of the stream record. The algorithm follows only cryptoMode: 0
    // gives 1, and 1 gives 11.
    const Case cases[] = {{0, 1, 0, 127, 1}, {0, 0, 0, 116, 1}, {5, 1, 1, 127, 11}, {5, 0, 1, 116, 11},
                          {6, 0, 0, 127, 1}, {1, 1, 1, 96, 11},  {2, 0, 0, 96, 1},   {4, 1, 0, 96, 1}};
    for (const Case &c : cases) {
        cfg->currentAudio.zovEVE = c.ate;
        block->cryptoMode = c.mode;
        NuvzOrizaServerCryptoParam param;
        ASSERT_EQ(BuildMediaStreamCryptoParam(c.kind, &record, &param), 0u);
        ProjectionZirCryptoForm form = FormOf(param);
        EXPECT_EQ(form.keys[0].payloadType, c.pt) << "kind " << c.kind;
        EXPECT_EQ(form.keys[1].payloadType, c.pt) << "kind " << c.kind;
        EXPECT_EQ(form.keys[0].algorithm, c.algorithm) << "kind " << c.kind;
    }
}

// No record is built from a key set the session never filled: the stream
// would be keyed with zeros. Over the projection key no key is negotiated.
TEST_F(CryptoRecord, OnlyANegotiatedKeySetMakesARecord)
{
    struct Case {
        const char *name;
        u32 kind;
        // Index of the key set as the session left it; -1 stands for a set that was never
        // negotiated.
        i32 index;
        char key;  // 0: the key bytes stay zero
        u32 overKey;
        u32 result;
    };
    // Either an index of -1 or an all-zero key0 is enough for a refusal. The wiped row has index 0
    // and still fails, although its IV and second key remain filled. With the projection key in
    // use, the same zero key is accepted.
    const Case cases[] = {
        {"negotiated", 1, 0, 'b', 0, 0},
        {"never negotiated", 1, -1, 0, 0, 1},
        {"wiped at close", 2, 0, 0, 0, 1},
        {"mirror without key update", 6, 0, 0, 0, 1},
        {"over the projection key", 1, 0, 0, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FillKeySet(&tcp->mediaKey, 'a');
        FillKeySet(&tcp->updateKey, 'k');
        // Only the set that the kind reads is spoiled. For kind 6 mediaKey stays valid, so the
        // refusal also shows that there is no fallback to it.
        ProjectionClientKeySet &set = c.kind == 6 ? tcp->updateKey : tcp->mediaKey;
        set.index = c.index;
        std::memset(set.key0, c.key, 32);
        block->isSupportHid = c.overKey;
        NuvzOrizaServerCryptoParam param;
        EXPECT_EQ(BuildMediaStreamCryptoParam(c.kind, &record, &param), c.result);
        if (c.result != 0) {
            // The sending call has to pass the refusal on as its own failure, not send an unkeyed
            // record.
            EXPECT_EQ(SetMediaStreamCrypto(c.kind, &record), 1u);
        }
    }
    block->isSupportHid = 0;
    EXPECT_TRUE(pc_test::WaitClientLog("no negotiated key for streamType 6", kLogBound));
}

TEST_F(CryptoRecord, KeysAreNeverLogged)
{
    // Upper-case letters keep the search below apart from the lower-case fills of other cases: the
    // IV becomes sixteen 'A' and key0 thirty-two 'B'.
    FillKeySet(&tcp->mediaKey, 'A');
    NuvzOrizaServerCryptoParam param;
    ASSERT_EQ(BuildMediaStreamCryptoParam(1, &record, &param), 0u);
    // The log is read only after the line describing a key has arrived. Without this wait the
    // searches could pass simply because nothing had been written yet.
    ASSERT_TRUE(pc_test::WaitClientLog("num [1], cipherAlgorith 1, keylen 32, pt 96", kLogBound));
    std::string log = pc_test::ClientLogText();
    EXPECT_EQ(log.find(std::string(32, 'B')), std::string::npos);
    EXPECT_EQ(log.find(std::string(16, 'A')), std::string::npos);
}

TEST_F(CryptoRecord, ARefusedSendFailsAndIsReported)
{
    FillKeySet(&tcp->mediaKey, 'a');
    record.streamId = PC_MEDIA_INVALID_ID; // the client refuses stream id -1
    EXPECT_EQ(SetMediaStreamCrypto(1, &record), 1u);
    EXPECT_TRUE(pc_test::WaitClientLog("set 1 mediaStream crypto param failed", kLogBound));
}

TEST_F(CryptoRecord, EncryptModeOtherThanZeroOrOneStoresZero)
{
    struct Case {
        u32 mode;
        u8 stored;
    };
    for (const Case &c : {Case{1, 1}, Case{0, 0}, Case{2, 0}, Case{0xFFFFFFFFu, 0}}) {
        // 7 is neither of the values that can be stored, so a 0 found afterwards was written by
        // the call and not left over.
        block->cryptoMode = 7;
        // An unsupported mode still returns 0, so a caller learns of it only through the log; the
        // mode falls back to 0.
        EXPECT_EQ(ProjectionClientSetUINTEncyptMode(c.mode), 0u);
        EXPECT_EQ(block->cryptoMode, c.stored) << c.mode;
    }
    EXPECT_TRUE(pc_test::WaitClientLog("client is not support encryptMode[2]", kLogBound));
}

// ---- cast RTP parameters ----

using CastRtp = MediaRecords;

TEST_F(CastRtp, DefaultsAndAddressesAsJson)
{
    CastRtpParam param;
    std::memset(&param, 0, sizeof(param));
    ASSERT_EQ(CastGetRtpParam(&param), 0u);
    char *text = CastRtpParamToJson(&param);
    ASSERT_NE(text, nullptr);
    Json::Value root;
    ASSERT_TRUE(pc_test::ParseJson(text, &root)) << text;
    // The text belongs to the caller and is released with free, not delete. The parsed root no
    // longer needs it.
    std::free(text);
    struct Member {
        const char *name;
        u32 value;
    };
    // The cast parameters have defaults of their own: payload is 116 here, not the 96 of the
    // stream record, and both multiplex ids are 0 although the session index is 5.
    const Member members[] = {{"userContextId", 1}, {"maxLineBandwidth", 1920}, {"maxChannelBandwidth", 1920},
                              {"payload", 116},     {"ssrc", 32},               {"fixed", 0},
                              {"jitter", 900},      {"udpPacketDelay", 0},      {"networkRTT", 0},
                              {"extendRtpHeaderId", 1}, {"arq", 0},             {"nack", 1},
                              {"antiLossType", 1},  {"multiplexLen", 2},        {"rtpMultiplexId", 0},
                              {"rtcpMultiplexId", 0}, {"svcMaxSsrc", 0},        {"svcMinSsrc", 0}};
    for (const Member &m : members) {
        EXPECT_EQ(root[m.name].asUInt(), m.value) << m.name;
    }
    for (const char *name : {"dtmfPayload", "sample", "cryptoType"}) {
        EXPECT_TRUE(root.isMember(name)) << name;
    }
    EXPECT_EQ(root["remoteRtp"]["addressStr"].asString(), "127.0.0.9");
    EXPECT_EQ(root["remoteRtcp"]["port"].asUInt(), 2222u);
    EXPECT_EQ(root["localRtp"]["addressStr"].asString(), "127.0.0.1");
    // In the cast parameters the local RTCP port is the remote port 2222, not the 6000 of
    // localRtpPort.
    EXPECT_EQ(root["localRtcp"]["port"].asUInt(), 2222u);
}

TEST_F(CastRtp, AnAddressLongerThanTheCastFieldIsRefused)
{
    // This address has 39 characters, while the cast field holds 32 bytes. The call must fail
    // instead of passing on a shortened address.
    std::strcpy(http->addrInfo.addr, "fe80:0000:0000:0000:0202:b3ff:fe1e:8329");
    CastRtpParam param;
    std::memset(&param, 0, sizeof(param));
    EXPECT_EQ(CastGetRtpParam(&param), 1u);
    EXPECT_TRUE(pc_test::WaitClientLog("<DOVI> SetVideoIpAddress failed", kLogBound));
    EXPECT_EQ(CastGetRtpParam(nullptr), 1u);
    EXPECT_EQ(CastRtpParamToJson(nullptr), nullptr);
}

TEST_F(CastRtp, UnterminatedAddressFieldIsReadOnlyToItsEnd)
{
    CastRtpParam param;
    std::memset(&param, 0, sizeof(param));
    // Fills all 32 bytes and leaves no terminating zero. The conversion must stop at the size of
    // the field, which gives exactly 32 letters and nothing from the members behind it.
    std::memset(param.remoteRtp.addressStr, 'x', sizeof(param.remoteRtp.addressStr));
    char *text = CastRtpParamToJson(&param);
    ASSERT_NE(text, nullptr);
    Json::Value root;
    ASSERT_TRUE(pc_test::ParseJson(text, &root));
    std::free(text);
    EXPECT_EQ(root["remoteRtp"]["addressStr"].asString(), std::string(32, 'x'));
}

// ---- missing records (last: they take the records away) ----

using MissingRecords = MediaRecords;

TEST_F(MissingRecords, NoKeySourceSendsNothingAndFails)
{
    ProjectionClientTcpUninit();
    NuvzOrizaServerCryptoParam param;
    // The checks up to the re-initialisation use EXPECT, so a failure does not end the case before
    // the record is restored. The fixture's tcp pointer must not be used after the uninit.
    EXPECT_EQ(BuildMediaStreamCryptoParam(1, &record, &param), 1u);
    EXPECT_EQ(SetMediaStreamCrypto(1, &record), 1u);
    EXPECT_TRUE(pc_test::WaitClientLog("TcpClientGlbMngr is null", kLogBound));
    // Later cases assert in SetUp that this record exists, so it has to be created again here.
    ASSERT_EQ(ProjectionClientTcpInit(), 0u);
}

TEST_F(MissingRecords, NoConfigurationGivesAnEmptyText)
{
    ProjectionClientCfgUninit();
    // The text builder has no status code; an empty string is its sign of failure, while the
    // crypto builder returns 1.
    EXPECT_EQ(BuildMediaStreamRtpParamJson(1, &record), "");
    EXPECT_TRUE(pc_test::WaitClientLog("zirCfg null", kLogBound));
    NuvzOrizaServerCryptoParam param;
    EXPECT_EQ(BuildMediaStreamCryptoParam(1, &record, &param), 1u);
    ASSERT_EQ(ProjectionClientCfgInit(), 0u);
}

} // namespace

// ---- against the media-control server ----

namespace {

// Event callback for the media client that ignores everything; the case polls for results instead.
void NoEvents(NuvzOrizaEvent, void *) {}

using RtpParamAtServer = MediaRecords;

// An audio decoder stream of the stream test module, whose RTP channel
// echoes what it was given.
TEST_F(RtpParamAtServer, TheChannelTakesTheJsonAndTheKeys)
{
    {
        // Initialisation is called repeatedly until it returns 2, and no stream is created before
        // that.
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return NuvzOrizaInitialize(NoEvents) == 2; }, kLogBound));
        ProjectionClientHttpClientGlbMngrT *http = ProjectionClientGetHttpsClientGlbMngr();
        std::strcpy(http->localAddr, "127.0.0.1");
        std::strcpy(http->addrInfo.addr, "127.0.0.9");
        http->localRtpPort = 6000;
        http->remoteRtpPort = 2222;
        ProjectionClientGetTcpClientGlbMngr()->multiplexIndex = 5;
        // Replaces the made-up stream id from SetUp with one the server knows, which the calls
        // below need.
        ASSERT_EQ(NuvzOrizaCreateStream(0x4080000u, &record.streamId), 0u);

        ASSERT_EQ(SetMediaStreamRtpParam(4, &record), 0u);
        std::string got;
        // The parameters may not be readable from the channel right after they were sent, so the
        // read is repeated until the echo contains a member of the JSON. Each try starts with a
        // zeroed buffer, and got keeps the last text for the failure message.
        ASSERT_TRUE(nuvi::testing::WaitFor(
            [&] {
                char buffer[10240] = {0};
                if (NuvzOrizaStreamGetParam(record.streamId, PC_MEDIA_TYPE_RTP_CHANNEL, buffer, sizeof(buffer)) != 0) {
                    return false;
                }
                got = buffer;
                return got.find("rtpMultiplexId") != std::string::npos;
            },
            kLogBound))
            << got;
        Json::Value root;
        ASSERT_TRUE(pc_test::ParseJson(got, &root)) << got;
        // Kind 4 at index 5 gives 0x428 and 0x429, the values of the flag table above, now read
        // back from the stream.
        EXPECT_EQ(root["rtpMultiplexId"].asUInt(), 0x428u) << got;
        EXPECT_EQ(root["rtcpMultiplexId"].asUInt(), 0x429u) << got;
        EXPECT_EQ(root["remoteRtp"]["addressStr"].asString(), "127.0.0.9") << got;

        ProjectionClientKeySet &set = ProjectionClientGetTcpClientGlbMngr()->mediaKey;
        std::memset(set.key0, 'K', 32);
        std::memset(set.iv, 'I', 16);
        EXPECT_EQ(SetMediaStreamCrypto(4, &record), 0u);
        // A null stream record is refused with 1, even though valid keys are in place.
        EXPECT_EQ(SetMediaStreamCrypto(4, nullptr), 1u);
        EXPECT_EQ(NuvzOrizaFreeStream(record.streamId), 0u);
    }
}

} // namespace

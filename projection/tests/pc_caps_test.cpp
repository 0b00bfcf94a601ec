// Tests of the media capability exchange: the client's capability text, the
// reading of the endpoint's answer into its record (valid, missing, mistyped,
// oversized and unterminated input), the handling of the answer with its
// flags, the video and audio selection and the two audio sets.
#include <gtest/gtest.h>

#include <json/reader.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "endpoint_standin.h"
#include "nuvi_testing.h"
#include "pontivar_client.h"
#include "pc_test_support.h"
#include "pc_caps.h"
#include "pc_cfg.h"
#include "pc_session.h"

namespace {

// Parses text with JsonCpp's default reader settings and hands back the root. The check is an
// EXPECT because gtest's ASSERT macros need a function returning void, so after a parse failure
// the caller goes on with whatever root was built and its own checks fail as well.
Json::Value ParseJson(const std::string &text)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << text;
    return root;
}

// A fresh configuration block for every test; none left behind.
class CapsTest : public ::testing::Test {
protected:
    // The first assertion catches a configuration block left over from an earlier test, since the
    // block is global to the process. The record comes from a plain new, which leaves its memory
    // unset, hence the memset. A fatal failure here skips the test body, but gtest still runs
    // TearDown.
    void SetUp() override
    {
        ASSERT_EQ(ProjectionClientGetGlbCfg(), nullptr);
        ASSERT_EQ(ProjectionClientCfgInit(), 0u);
        cfg = ProjectionClientGetGlbCfg();
        ASSERT_NE(cfg, nullptr);
        record.reset(new JsonPontivarMediaCapabilitys);
        std::memset(record.get(), 0, sizeof(*record));
    }
    // Puts the global block back to null, which the next SetUp asserts first and which CapsNoBlock
    // also needs.
    void TearDown() override { ProjectionClientCfgUninit(); }

    // Parses text as the answer handler does, with both flags of the parser set.
    u32 Parse(const std::string &text)
    {
        // The parser clears a flag whose section is absent and reads the audio and video sections
        // only while avNegotiated is set. Both therefore start at 1 here, so that a 0 afterwards
        // is the parser's own doing.
        cfg->avNegotiated = 1;
        cfg->mirrorProjection = 1;
        // Tests call Parse in loops, so the record is zeroed each time and a value from the
        // previous case cannot pass for one read now. The length given to the parser counts the
        // closing NUL.
        std::memset(record.get(), 0, sizeof(*record));
        return ParseMediaCapabilitysJsonString(text.c_str(), static_cast<u32>(text.size() + 1), record.get());
    }
    // Runs the whole answer handler, where Parse runs the parser alone. The results are to be read
    // from cfg, because the fixture's record is not passed in and stays zero.
    void Deliver(const std::string &text)
    {
        ProjectionClientDealMediaCapsResult(reinterpret_cast<const u8 *>(text.c_str()),
                                            static_cast<u32>(text.size() + 1), 0, 0);
    }

    // Borrowed from the global block between SetUp and TearDown; the fixture does not own it.
    ProjectionClientGlbCfg *cfg = nullptr;
    std::unique_ptr<JsonPontivarMediaCapabilitys> record;
};

// Compares raw bytes, so padding inside the structures counts too. That works because the tests
// zero the whole record before parsing. A length of 0 gives true.
bool AllZero(const void *p, size_t n)
{
    const u8 *b = static_cast<const u8 *>(p);
    for (size_t i = 0; i < n; ++i) {
        if (b[i] != 0) {
            return false;
        }
    }
    return true;
}

// Kept as an array and not a pointer, so that sizeof yields the text with its closing NUL, the
// length that the direct parser and handler calls pass. Neighbouring entries carry different
// numbers, so a value read from the wrong entry or section shows up.
const char kFullAnswer[] = R"({
  "rootType": "MediaCapsResult",
  "commonCaps": {"EncryptCTR": 1, "displayMode": 2, "projectPort": 2230, "castAuthValue": 7,
                 "projectionControlType": 1, "mirrorControlType": 3},
  "videoCaps": {"videoEncodeCaps": [
      {"codecType": 1, "profile": 100, "level": 401, "maxResolution": {"width": 1280, "height": 720},
       "frameRate": 30, "bandWidth": 4096, "fecs": 1},
      {"codecType": 2, "profile": 1, "level": 501, "maxResolution": {"width": 1920, "height": 1080},
       "frameRate": 60, "bandWidth": 8192, "fecs": 2}]},
  "audioCaps": {
      "audioEncodeCaps": {"PCMInfo": {"sampleRate": 44100, "channel": 1}},
      "audioDecodeCaps": {"PCMInfo": {"sampleRate": 48000, "channel": 2},
                          "codecInfo": [{"codecType": 4, "sampleRate": 48000, "channel": 2, "zovEVE": 1},
                                        {"codecType": 9, "sampleRate": 16000, "channel": 1, "zovEVE": 0}]}},
  "mirrorProjection": {"videoEncodeCaps": [
      {"codecType": 1, "profile": 66, "level": 301, "maxResolution": {"width": 1280, "height": 720},
       "frameRate": 25, "bandWidth": 2048, "fecs": 0}]}
})";

}  // namespace

// ---- the capability text ----

TEST(CapsText, MembersAndLayoutWithoutHttpsRecord)
{
    // The third value, 2224, has to come back as projectPort in the text.
    ClientMediaCapability cap = {1, 1, 2224};
    char buffer[PC_CAPS_JSON_MAX];
    ASSERT_EQ(ProjectionClientMakeMediaCapabilityJsonString(&cap, buffer, sizeof(buffer)), 0u);
    const std::string text(buffer);
    const Json::Value root = ParseJson(text);
    EXPECT_EQ(root["rootType"].asString(), "MediaCaps");
    const Json::Value &common = root["commonCaps"];
    EXPECT_EQ(common["EncryptCTR"].asUInt(), 1u);
    EXPECT_EQ(common["projectPort"].asUInt(), 2224u);
    EXPECT_EQ(common["supportMirroAuth"].asUInt(), 1u);
    EXPECT_EQ(common["supportCastAuth"].asUInt(), 1u);
    EXPECT_EQ(common["supportRTPPriority"].asUInt(), 1u);
    // isMember tells an absent key from an empty one; reading the member would give an empty
    // string in both cases. No client was started in this process, so there is no session record
    // to take an address from.
    EXPECT_FALSE(common.isMember("projectIp")) << "no HTTPS session, no local address";
    EXPECT_EQ(root["multiSourceCastCaps"]["isSupport"].asUInt(), 1u);
    for (const char *dir : {"audioEncodeCaps", "audioDecodeCaps"}) {
        const Json::Value &a = root["audioCaps"][dir];
        EXPECT_EQ(a["codecType"].asUInt(), 4u) << dir;
        EXPECT_EQ(a["maxChannel"].asUInt(), 1u) << dir;
        EXPECT_EQ(a["sampleRate"].asUInt(), 48000u) << dir;
        EXPECT_EQ(a["zovEVE"].asUInt(), 1u) << dir;
    }
    EXPECT_EQ(root["videoCaps"]["videoEncodeCaps"]["codecType"].asUInt(), 1u);
    EXPECT_EQ(root["videoCaps"]["videoEncodeCaps"]["fec"].asUInt(), 2u);
    EXPECT_EQ(root["videoCaps"]["IframeUseRTCP"].asUInt(), 1u);
    // Styled: one member per line, three spaces per level, keys in order.
    EXPECT_EQ(text.rfind("{\n   \"audioCaps\" : {\n      \"audioDecodeCaps\" : {", 0), 0u) << text;
    // JsonCpp keeps object members sorted by key, which gives this fixed order. A missing key
    // would make find return npos, but the value checks above have already shown that these three
    // exist.
    EXPECT_LT(text.find("\"commonCaps\""), text.find("\"multiSourceCastCaps\""));
    EXPECT_LT(text.find("\"multiSourceCastCaps\""), text.find("\"rootType\""));
}

TEST(CapsText, BufferErrors)
{
    ClientMediaCapability cap = {1, 1, 2222};
    EXPECT_EQ(ProjectionClientMakeMediaCapabilityJsonString(&cap, nullptr, 100), 1u);
    char small[64];
    // The buffer is filled first, so the NUL found at index 0 must have been written by the
    // failing call.
    std::memset(small, 'x', sizeof(small));
    EXPECT_EQ(ProjectionClientMakeMediaCapabilityJsonString(&cap, small, sizeof(small)), 1u);
    EXPECT_EQ(small[0], '\0') << "a text that does not fit leaves an empty text";
}

// The local address of the HTTPS session goes into the text once the
// session record exists (client started, in a child).
TEST(CapsText, LocalAddressOfTheHttpsSession)
{
    // Starting the client creates global state that lasts as long as the process. In the child it
    // disappears with the child, and the parent keeps the null configuration that other tests
    // assert.
    nuvi::testing::ExpectChildPasses([] {
        ASSERT_NE(pc_test::StartClientForTest(), nullptr);
        ProjectionClientHttpClientGlbMngrT *https = ProjectionClientGetHttpsClientGlbMngr();
        ASSERT_NE(https, nullptr);
        // Writes the address straight into the session record, so the text can be checked without
        // a connection.
        std::strcpy(https->localAddr, "10.20.30.40");
        ClientMediaCapability cap = {1, 1, 2226};
        char buffer[PC_CAPS_JSON_MAX];
        ASSERT_EQ(ProjectionClientMakeMediaCapabilityJsonString(&cap, buffer, sizeof(buffer)), 0u);
        const Json::Value root = ParseJson(buffer);
        EXPECT_EQ(root["commonCaps"]["projectIp"].asString(), "10.20.30.40");
        EXPECT_EQ(root["commonCaps"]["projectPort"].asUInt(), 2226u);
    });
}

// Without a control channel the send fails, and the failure reaches the
// caller (the connect completion stops there); the answer flag is cleared
// and the audio sets are in place, as for every 30005.
TEST(CapsNegotiate, SendFailureIsReturned)
{
    // Runs in the parent, where no client was started. The child below covers the other failure,
    // with the records in place but no channel to send on.
    EXPECT_EQ(ProjectionClientNegotiateMediaCapability(), 1u) << "no session records at all";
    nuvi::testing::ExpectChildPasses([] {
        ASSERT_NE(pc_test::StartClientForTest(), nullptr);
        ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
        ASSERT_NE(cfg, nullptr);
        PcWordSet(cfg->mediaCapsAnswered, 0);
        // A nonzero start value, so that the 0 expected below proves the call resets the mode even
        // though the send fails.
        cfg->displayMode = 5;
        EXPECT_NE(ProjectionClientNegotiateMediaCapability(), 0u);
        EXPECT_EQ(PcWordGet(cfg->mediaCapsAnswered), 0u);
        EXPECT_EQ(cfg->displayMode, 0u);
        EXPECT_EQ(cfg->setBInUse, 1u);
        EXPECT_EQ(cfg->currentAudio.format, PC_AUDIO_FORMAT_PCM);
        EXPECT_EQ(cfg->audioSetA.format, PC_AUDIO_FORMAT_OPUS);
    });
}

// ---- reading the answer ----

TEST_F(CapsTest, FullAnswerFillsTheRecord)
{
    ASSERT_EQ(Parse(kFullAnswer), 0u);
    EXPECT_STREQ(record->rootType, "MediaCapsResult");
    // The table copies the values out of the record, so it has to be built after Parse has run.
    // Each value carries its own present flag, which lets a reader tell a 0 that was sent from a
    // member that was missing.
    const struct {
        const char *name;
        JsonPontivarCapsValue v;
        u32 want;
    } common[] = {
        {"EncryptCTR", record->encryptCtr, 1},
        {"displayMode", record->displayMode, 2},
        {"projectPort", record->projectPort, 2230},
        {"castAuthValue", record->castAuthValue, 7},
        {"projectionControlType", record->projectionControlType, 1},
        {"mirrorControlType", record->mirrorControlType, 3},
    };
    for (const auto &c : common) {
        EXPECT_EQ(c.v.present, 1u) << c.name;
        EXPECT_EQ(c.v.value, c.want) << c.name;
    }
    // The second entry is checked because a wrong step from one entry to the next would leave the
    // first one looking right.
    const JsonPontivarVideoCap v1 = record->video[1];
    EXPECT_EQ(v1.codecType, 2u);
    EXPECT_EQ(v1.profile, 1u);
    EXPECT_EQ(v1.level, 501u);
    EXPECT_EQ(v1.width, 1920u);
    EXPECT_EQ(v1.height, 1080u);
    EXPECT_EQ(v1.frameRate, 60u);
    EXPECT_EQ(v1.bandWidth, 8192u);
    EXPECT_EQ(v1.fecs, 2u);
    // PCMInfo lands in slot 0 of block 0 and the codecInfo entries start at slot 1. PCMInfo has no
    // codecType, so slot 0 keeps 0 there while slot 1 holds the 4 of the first codec entry.
    EXPECT_EQ(record->audioEncode[0].slot[0].sampleRate, 44100u);
    EXPECT_EQ(record->audioEncode[0].slot[0].channel, 1u);
    EXPECT_EQ(record->audioDecode[0].slot[0].sampleRate, 48000u);
    EXPECT_EQ(record->audioDecode[0].slot[0].channel, 2u);
    EXPECT_EQ(record->audioDecode[0].slot[0].codecType, 0u);
    EXPECT_EQ(record->audioDecode[0].slot[1].codecType, 4u);
    EXPECT_EQ(record->audioDecode[0].slot[1].zovEVE, 1u);
    EXPECT_EQ(record->mirror[0].width, 1280u);
    EXPECT_EQ(record->mirror[0].bandWidth, 2048u);
    EXPECT_TRUE(AllZero(record->reserved, sizeof(record->reserved)));
    EXPECT_EQ(cfg->avNegotiated, 1u);
    EXPECT_EQ(cfg->mirrorProjection, 1u);
}

// A member of the wrong type, null, negative or real is skipped: field and
// present flag stay 0, the rest of the answer is still read.
TEST_F(CapsTest, MistypedAndMissingMembersAreSkipped)
{
    // Each value is spliced into the text as raw JSON, so the first case is the string "1" and not
    // the number. The last, 4294967296, is one more than a u32 can hold. projectPort follows the
    // bad member to show that reading goes on after it.
    const struct {
        const char *value;
    } cases[] = {{"\"1\""}, {"null"}, {"-1"}, {"1.5"}, {"true"}, {"[1]"}, {"{}"}, {"4294967296"}};
    for (const auto &c : cases) {
        const std::string text = std::string(R"({"commonCaps": {"EncryptCTR": )") + c.value +
                                 R"(, "projectPort": 2222}})";
        ASSERT_EQ(Parse(text), 0u) << c.value;
        EXPECT_EQ(record->encryptCtr.present, 0u) << c.value;
        EXPECT_EQ(record->encryptCtr.value, 0u) << c.value;
        EXPECT_EQ(record->projectPort.present, 1u) << c.value;
        EXPECT_EQ(record->projectPort.value, 2222u) << c.value;
    }
    // An empty commonCaps object is enough for success. ParserResults shows that a null or missing
    // one is a failure.
    ASSERT_EQ(Parse(R"({"commonCaps": {}})"), 0u);
    EXPECT_EQ(record->displayMode.present, 0u);
    EXPECT_EQ(record->castAuthValue.present, 0u);
}

TEST_F(CapsTest, MistypedNestedListsAreSkipped)
{
    // The cases put an array or number where an object belongs, an object where a list belongs,
    // scalars and null among the list entries, and numbers written as strings. In the last one,
    // maxResolution as a list leaves width and height at 0, and the level "301" is skipped as a
    // string.
    const char *cases[] = {
        R"({"commonCaps": {}, "videoCaps": [], "audioCaps": 3})",
        R"({"commonCaps": {}, "videoCaps": {"videoEncodeCaps": {"codecType": 1}}, "audioCaps": {"audioDecodeCaps": []}})",
        R"({"commonCaps": {}, "videoCaps": {"videoEncodeCaps": [7, "x", null]},
            "audioCaps": {"audioDecodeCaps": {"PCMInfo": [48000], "codecInfo": {"codecType": 4}}}})",
        R"({"commonCaps": {}, "videoCaps": {"videoEncodeCaps": [{"maxResolution": [1920, 1080], "level": "301"}]},
            "audioCaps": {"audioDecodeCaps": {"codecInfo": [5, {"codecType": "4"}, {}]}}, "mirrorProjection": 1})",
    };
    for (const char *text : cases) {
        ASSERT_EQ(Parse(text), 0u) << text;
        EXPECT_TRUE(AllZero(record->video, sizeof(record->video))) << text;
        EXPECT_TRUE(AllZero(record->audioDecode, sizeof(record->audioDecode))) << text;
        EXPECT_TRUE(AllZero(record->mirror, sizeof(record->mirror))) << text;
    }
}

TEST_F(CapsTest, RootTypeMustFitItsField)
{
    // 127 characters and the NUL are the most the field takes. One character more leaves the field
    // empty instead of cutting the text short, and the parser still returns 0 because rootType is
    // not required.
    const std::string fits(127, 'r');
    ASSERT_EQ(Parse(R"({"commonCaps": {}, "rootType": ")" + fits + "\"}"), 0u);
    EXPECT_EQ(std::string(record->rootType), fits);
    for (const std::string &bad : {"\"" + fits + "r\"", std::string("7"), std::string("null"), std::string("[\"a\"]")}) {
        ASSERT_EQ(Parse(R"({"commonCaps": {}, "rootType": )" + bad + "}"), 0u) << bad;
        EXPECT_EQ(record->rootType[0], '\0') << bad;
    }
}

TEST_F(CapsTest, OnlyTheFirstEightVideoEntries)
{
    std::ostringstream text;
    text << R"({"commonCaps": {}, "videoCaps": {"videoEncodeCaps": [)";
    // The codec types run from 1 to 10, so each entry can be recognised by its position and none
    // looks like an untouched, zeroed one.
    for (int i = 0; i < 10; ++i) {
        text << (i ? "," : "") << R"({"codecType": )" << (i + 1) << "}";
    }
    text << "]}}";
    ASSERT_EQ(Parse(text.str()), 0u);
    for (u32 i = 0; i < PC_CAPS_VIDEO_ENTRIES; ++i) {
        EXPECT_EQ(record->video[i].codecType, i + 1) << i;
    }
    EXPECT_TRUE(AllZero(record->reserved, sizeof(record->reserved))) << "entries 9 and 10 go nowhere";
}

// Entry e of "codecInfo" lands in block e, slots e + 1 up to the entry
// count or slot 7, whichever is smaller.
TEST_F(CapsTest, CodecInfoLayout)
{
    // Nine entries go past the last usable slot, so the loop covers both limits: the entry count
    // for short lists and slot 7 for long ones.
    for (u32 n = 1; n <= 9; ++n) {
        const struct {
            u32 entries;
        } c = {n};
        std::ostringstream text;
        text << R"({"commonCaps": {}, "audioCaps": {"audioDecodeCaps": {"codecInfo": [)";
        for (u32 e = 0; e < c.entries; ++e) {
            // Entry e carries codec type e + 10, which names the entry that filled a slot and
            // cannot be mistaken for an empty one.
            text << (e ? "," : "") << R"({"codecType": )" << (e + 10) << R"(, "channel": 1, "sampleRate": 8000, "zovEVE": 2})";
        }
        text << "]}}}";
        ASSERT_EQ(Parse(text.str()), 0u);
        for (u32 b = 0; b < PC_CAPS_AUDIO_BLOCKS; ++b) {
            for (u32 s = 0; s < PC_CAPS_AUDIO_SLOTS; ++s) {
                // With 3 entries, block 0 has 10 in slots 1 to 3, block 1 has 11 in slots 2 and 3,
                // and block 2 has 12 in slot 3. With 9 entries, block 6 has 16 in slot 7 alone,
                // and the eighth entry is lost because it would need slot 8. Slot 0 stays empty as
                // no PCMInfo is sent.
                const bool filled = s > b && s <= std::min(c.entries, 7u);
                const JsonPontivarAudioSlot &slot = record->audioDecode[b].slot[s];
                EXPECT_EQ(slot.codecType, filled ? b + 10 : 0u) << c.entries << " entries, block " << b << " slot " << s;
                EXPECT_EQ(slot.zovEVE, 0u) << "zovEVE other than 1 reads as 0";
            }
        }
    }
}

TEST_F(CapsTest, ParserResults)
{
    // Missing "commonCaps" fails; text that strict mode refuses passes with an empty record.
    const struct {
        // Among the refused texts are one with trailing words, one with a duplicate key and one
        // without its last brace. Each contains a valid EncryptCTR, and still nothing of it
        // reaches the record.
        const char *text;
        u32 want;
        u32 encryptPresent;
    } cases[] = {
        {R"({"rootType": "x"})", 1, 0},
        {R"({"commonCaps": null})", 1, 0},
        {"plain words", 0, 0},
        {"[1, 2]", 0, 0},
        {"\"text\"", 0, 0},
        {R"({"commonCaps": {"EncryptCTR": 1}})", 0, 1},
        {R"({"commonCaps": {"EncryptCTR": 1}} trailing)", 0, 0},
        {R"({"commonCaps": {"EncryptCTR": 1}, "commonCaps": {"EncryptCTR": 0}})", 0, 0},
        {R"({"commonCaps": {"EncryptCTR": 1})", 0, 0},
    };
    // A result of 0 does not mean that the record was filled: "plain words" gives 0 and an empty
    // record. Code that uses the record has to look at the present flags, which is why both are
    // compared here.
    for (const auto &c : cases) {
        EXPECT_EQ(Parse(c.text), c.want) << c.text;
        EXPECT_EQ(record->encryptCtr.present, c.encryptPresent) << c.text;
    }
    // A null text and a length of 0 are errors, unlike a text that is merely not JSON.
    EXPECT_EQ(ParseMediaCapabilitysJsonString(nullptr, 10, record.get()), 1u);
    EXPECT_EQ(ParseMediaCapabilitysJsonString("{}", 0, record.get()), 1u);
    // The text ends at its first NUL within the length.
    const char inner[] = "{\"commonCaps\": {\"EncryptCTR\": 1}}\0{\"x\"";
    // The direct call bypasses Parse, so the record is cleared here. sizeof covers the bytes after
    // the inner NUL as well; if the parser read on into them, strict mode would refuse the
    // trailing text and the present flag would stay 0.
    std::memset(record.get(), 0, sizeof(*record));
    EXPECT_EQ(ParseMediaCapabilitysJsonString(inner, sizeof(inner), record.get()), 0u);
    EXPECT_EQ(record->encryptCtr.present, 1u);
}

TEST_F(CapsTest, ParserClearsFlagsOfAbsentSections)
{
    ASSERT_EQ(Parse(R"({"commonCaps": {}})"), 0u);
    EXPECT_EQ(cfg->avNegotiated, 0u);
    EXPECT_EQ(cfg->mirrorProjection, 0u);
    // An empty section still counts as present, and audioCaps without videoCaps is enough to keep
    // avNegotiated set.
    ASSERT_EQ(Parse(R"({"commonCaps": {}, "audioCaps": {}, "mirrorProjection": {}})"), 0u);
    EXPECT_EQ(cfg->avNegotiated, 1u);
    EXPECT_EQ(cfg->mirrorProjection, 1u);
    // While the flag is clear nothing is read into the record.
    cfg->avNegotiated = 0;
    std::memset(record.get(), 0, sizeof(*record));
    // Called directly because Parse would set avNegotiated back to 1. commonCaps does not depend
    // on the flag, so EncryptCTR is read all the same.
    ASSERT_EQ(ParseMediaCapabilitysJsonString(kFullAnswer, sizeof(kFullAnswer), record.get()), 0u);
    EXPECT_TRUE(AllZero(record->video, sizeof(record->video)));
    EXPECT_EQ(record->encryptCtr.present, 1u);
}

TEST(CapsNoBlock, ParserAndHandlerWithoutConfiguration)
{
    // A plain TEST and not the fixture, whose SetUp would create the very block that has to be
    // missing here.
    ASSERT_EQ(ProjectionClientGetGlbCfg(), nullptr);
    JsonPontivarMediaCapabilitys record{};
    EXPECT_EQ(ParseMediaCapabilitysJsonString(kFullAnswer, sizeof(kFullAnswer), &record), 1u);
    // From here on nothing is asserted: the test passes if each of these calls returns although
    // there is no configuration block.
    ProjectionClientDealMediaCapsResult(reinterpret_cast<const u8 *>(kFullAnswer), sizeof(kFullAnswer), 0, 0);
    ProjectionClientResetAudioCapability();
    ProjectionFreshAudioCapability(true);
    ProjectionClientNegotiationCapabilities(&record);
    CheckMediaCapabilityNegotiateCallBackAndSetEncyptMode();
}

// ---- the answer handler ----

// Bodies that are no usable text change nothing, not even the flags.
TEST_F(CapsTest, HandlerRefusesBadBodies)
{
    // The length passed for this body is size(), which stops just before the NUL, so the handler
    // gets a complete answer that lacks only its terminator.
    std::string unterminated(kFullAnswer);
    std::string oversized(kFullAnswer);
    // Padded with spaces, which JSON allows after the text, and then terminated. The body is a
    // valid answer of 9001 bytes, so its length is the one reason to refuse it.
    oversized.resize(9000, ' ');
    oversized.push_back('\0');
    const struct {
        const char *name;
        const u8 *body;
        u32 len;
    } cases[] = {
        {"null", nullptr, 10},
        {"empty", reinterpret_cast<const u8 *>(""), 0},
        {"unterminated", reinterpret_cast<const u8 *>(unterminated.data()), static_cast<u32>(unterminated.size())},
        {"oversized", reinterpret_cast<const u8 *>(oversized.data()), static_cast<u32>(oversized.size())},
    };
    for (const auto &c : cases) {
        // Gives the video formats known contents before the snapshot, so the byte comparison below
        // notices a change to any of their fields.
        ProjectionClientInitVideoCapabilities();
        const ProjectionClientVideoCaps before = cfg->commonVideoCaps;
        ProjectionClientDealMediaCapsResult(c.body, c.len, 0, 0);
        EXPECT_EQ(PcWordGet(cfg->mediaCapsAnswered), 0u) << c.name;
        EXPECT_EQ(cfg->avNegotiated, 0u) << c.name;
        EXPECT_EQ(cfg->mirrorProjection, 0u) << c.name;
        EXPECT_EQ(std::memcmp(&before, &cfg->commonVideoCaps, sizeof(before)), 0) << c.name;
    }
}

TEST_F(CapsTest, HandlerAppliesTheAnswer)
{
    Deliver(kFullAnswer);
    EXPECT_EQ(PcWordGet(cfg->mediaCapsAnswered), 1u);
    EXPECT_EQ(cfg->avNegotiated, 1u);
    EXPECT_EQ(cfg->mirrorProjection, 1u);
    // Entries 1280x720 and 1920x1080: the larger is chosen, the local 1920x1080 stays.
    EXPECT_EQ(cfg->commonVideoCaps.width, 1920u);
    EXPECT_EQ(cfg->commonVideoCaps.height, 1080u);
    // The chosen entry has codecType 2, yet the codec stays 1: an entry no smaller than the local
    // format does not replace the local values.
    EXPECT_EQ(cfg->commonVideoCaps.codec, 1u);
    EXPECT_EQ(cfg->commonVideoCaps.fec, 2u);
    // The Opus entry speaks zovEVE: Opus from that entry.
    EXPECT_EQ(cfg->currentAudio.format, PC_AUDIO_FORMAT_OPUS);
    // Rate and channels come from the codec entry of type 4. The entry after it, type 9 at 16000
    // with one channel, leaves them alone.
    EXPECT_EQ(cfg->currentAudio.channels, 2u);
    EXPECT_EQ(cfg->currentAudio.sampleRate, 48000u);
    EXPECT_EQ(cfg->currentAudio.isPCM, 0u);
    EXPECT_EQ(cfg->currentAudio.zovEVE, 1u);
    EXPECT_EQ(cfg->opusSupported, 1u);
    EXPECT_EQ(cfg->zovEVESupported, 1u);
}

// Each answer starts from the local defaults, so a narrow answer does not
// stick to the next one.
TEST_F(CapsTest, SelectionsDoNotAccumulate)
{
    Deliver(R"({"commonCaps": {}, "videoCaps": {"videoEncodeCaps": [
        {"codecType": 2, "profile": 77, "level": 100, "maxResolution": {"width": 640, "height": 360}, "bandWidth": 512, "fecs": 0}]}})");
    // Smaller than the local 1920x1080, so the entry is taken, and its fecs of 0 turns fec to 0.
    // These are the values that must be gone after the next answer.
    EXPECT_EQ(cfg->commonVideoCaps.width, 640u);
    EXPECT_EQ(cfg->commonVideoCaps.fec, 0u);
    Deliver(R"({"commonCaps": {}, "videoCaps": {"videoEncodeCaps": [
        {"codecType": 1, "level": 401, "maxResolution": {"width": 3840, "height": 2160}, "fecs": 2}]}})");
    // 3840x2160 is larger than the local format, so the local size, profile and bandwidth apply
    // again. Had the selection started from the previous result, the width would still be 640.
    EXPECT_EQ(cfg->commonVideoCaps.width, 1920u);
    EXPECT_EQ(cfg->commonVideoCaps.height, 1080u);
    EXPECT_EQ(cfg->commonVideoCaps.profile, 66u);
    EXPECT_EQ(cfg->commonVideoCaps.bandwidth, 8192u);
    EXPECT_EQ(cfg->commonVideoCaps.fec, 2u);
}

// A plain-text answer counts as an answer with an empty record; the
// selection then keeps every local default.
TEST_F(CapsTest, PlainTextAnswerKeepsTheDefaults)
{
    Deliver("no json here");
    EXPECT_EQ(PcWordGet(cfg->mediaCapsAnswered), 1u);
    // These are the local defaults that the expected values in VideoSelection build on, so a
    // change to one of them has to be made in both tests.
    const ProjectionClientVideoCaps &v = cfg->commonVideoCaps;
    EXPECT_EQ(v.codec, 1u);
    EXPECT_EQ(v.profile, 66u);
    EXPECT_EQ(v.level, 301u);
    EXPECT_EQ(v.width, 1920u);
    EXPECT_EQ(v.height, 1080u);
    EXPECT_EQ(v.bandwidth, 8192u);
    EXPECT_EQ(v.fec, 2u);
    EXPECT_EQ(cfg->currentAudio.format, PC_AUDIO_FORMAT_PCM);
    EXPECT_EQ(cfg->currentAudio.channels, 2u);
    EXPECT_EQ(cfg->currentAudio.sampleRate, 48000u);
    EXPECT_EQ(cfg->currentAudio.isPCM, 1u);
}

TEST_F(CapsTest, AnswerWithoutCommonCapsOnlySetsTheFlags)
{
    ProjectionClientInitVideoCapabilities();
    // 1234 is neither the default width nor the one in the answer, so finding it again shows that
    // the formats were neither reset nor selected.
    cfg->commonVideoCaps.width = 1234;
    Deliver(R"({"videoCaps": {"videoEncodeCaps": [{"level": 1, "maxResolution": {"width": 640, "height": 360}}]}})");
    EXPECT_EQ(PcWordGet(cfg->mediaCapsAnswered), 1u);
    EXPECT_EQ(cfg->avNegotiated, 1u);
    // The answer has no mirrorProjection section, yet the flag stays 1: without commonCaps the
    // parser fails before it gets to clearing flags.
    EXPECT_EQ(cfg->mirrorProjection, 1u);
    EXPECT_EQ(cfg->commonVideoCaps.width, 1234u);
}

// ---- the selection ----

namespace {

// The cases fill this by position. Level comes first here but last among the expected values of
// VideoCase, which is easy to mix up when adding a case.
struct VideoEntry {
    u32 level, width, height, fecs;
};

struct VideoCase {
    const char *name;
    std::vector<VideoEntry> entries;
    u32 width, height, fec, level;
};

}  // namespace

TEST_F(CapsTest, VideoSelection)
{
    // Neighbouring entries are compared in pairs, the larger of a pair is the candidate, and a
    // later counting pair replaces an earlier one. In the four-entry case the pair (2,3) picks
    // 800x600 over 640x360, although 1920x1080 came earlier. That is below the local size, so its
    // level 202 is taken too. A candidate that is not smaller leaves the level at 301.
    const VideoCase cases[] = {
        {"pair (0,1) counts, (1,2) has no area", {{401, 1280, 720, 2}, {402, 1920, 1080, 2}, {403, 0, 0, 2}},
         1920, 1080, 2, 301},
        {"single entry narrows the local format", {{201, 1280, 720, 2}}, 1280, 720, 2, 201},
        {"fecs 1 with local 2 gives 1", {{401, 1920, 1080, 1}}, 1920, 1080, 1, 301},
        {"fecs above 2 gives 3", {{401, 1920, 1080, 5}}, 1920, 1080, 3, 301},
        {"larger entry first: the pair keeps it", {{401, 3840, 2160, 2}, {100, 1280, 720, 2}}, 1920, 1080, 2, 301},
        {"last counting pair decides", {{401, 1280, 720, 2}, {0, 1920, 1080, 2}, {201, 640, 360, 2}, {202, 800, 600, 2}},
         800, 600, 2, 202},
        {"no sized entry keeps the defaults", {{401, 0, 0, 5}}, 1920, 1080, 2, 301},
        {"empty answer keeps the defaults", {}, 1920, 1080, 2, 301},
    };
    for (const auto &c : cases) {
        std::memset(record.get(), 0, sizeof(*record));
        for (size_t i = 0; i < c.entries.size(); ++i) {
            // Fills the record without the parser. Profile 77 and bandwidth 4000 differ from the
            // defaults 66 and 8192, so the result shows which side each value came from.
            record->video[i] = {1, 77, c.entries[i].level, c.entries[i].width, c.entries[i].height, 30, 4000,
                                c.entries[i].fecs};
        }
        // The selection is called without the handler, so the loop itself restores the defaults
        // and no case starts from the result of the one before.
        ProjectionClientInitVideoCapabilities();
        ProjectionClientNegotiationCapabilities(record.get());
        const ProjectionClientVideoCaps &v = cfg->commonVideoCaps;
        EXPECT_EQ(v.width, c.width) << c.name;
        EXPECT_EQ(v.height, c.height) << c.name;
        EXPECT_EQ(v.fec, c.fec) << c.name;
        EXPECT_EQ(v.level, c.level) << c.name;
        // Relies on each narrowing case having a width other than 1920. A case that narrows the
        // height alone would need a different condition here.
        const bool narrowed = c.width != 1920;
        EXPECT_EQ(v.profile, narrowed ? 77u : 66u) << c.name;
        EXPECT_EQ(v.bandwidth, narrowed ? 4000u : 8192u) << c.name;
    }
}

namespace {

struct AudioCase {
    const char *name;
    const char *decode;  // "audioDecodeCaps" member
    // Expected results, in the order the cases list them. The last one, opus, is compared with
    // opusSupported, which follows zovEVE: a listed Opus entry without zovEVE gives 0.
    u32 format, channels, sampleRate, isPCM, zovEVE, opus;
};

}  // namespace

TEST_F(CapsTest, AudioSelection)
{
    // Opus is chosen only if the last type 4 entry that was stored has zovEVE 1. With one entry at
    // 1 and a later one at 0, the result is PCM, with 2 channels at 48000 because PCMInfo is
    // missing. An Opus entry without rate or channels gets 1 channel at 48000. The eighth entry
    // has no slot, so Opus there goes unseen and PCM remains.
    const AudioCase cases[] = {
        {"Opus with zovEVE",
         R"({"PCMInfo": {"sampleRate": 44100, "channel": 2}, "codecInfo": [{"codecType": 4, "channel": 1, "sampleRate": 48000, "zovEVE": 1}, {}]})",
         PC_AUDIO_FORMAT_OPUS, 1, 48000, 0, 1, 1},
        {"Opus without zovEVE falls back to PCM",
         R"({"PCMInfo": {"sampleRate": 44100, "channel": 1}, "codecInfo": [{"codecType": 4, "channel": 1, "sampleRate": 48000, "zovEVE": 0}, {}]})",
         PC_AUDIO_FORMAT_PCM, 1, 44100, 1, 0, 0},
        {"no Opus entry", R"({"PCMInfo": {"sampleRate": 32000, "channel": 2}, "codecInfo": [{"codecType": 9}, {}]})",
         PC_AUDIO_FORMAT_PCM, 2, 32000, 1, 0, 0},
        {"last Opus entry wins",
         R"({"codecInfo": [{"codecType": 4, "channel": 2, "sampleRate": 48000, "zovEVE": 1}, {"codecType": 4, "zovEVE": 0}, {}]})",
         PC_AUDIO_FORMAT_PCM, 2, 48000, 1, 0, 0},
        {"PCM without PCMInfo keeps 2 channels at 48000", R"({"codecInfo": []})", PC_AUDIO_FORMAT_PCM, 2, 48000, 1, 0, 0},
        {"Opus entry without rate or channels",
         R"({"codecInfo": [{"codecType": 4, "zovEVE": 1}, {}]})", PC_AUDIO_FORMAT_OPUS, 1, 48000, 0, 1, 1},
        {"a lone Opus entry", R"({"codecInfo": [{"codecType": 4, "channel": 2, "sampleRate": 48000, "zovEVE": 1}]})",
         PC_AUDIO_FORMAT_OPUS, 2, 48000, 0, 1, 1},
        {"Opus as the seventh of eight entries",
         R"({"codecInfo": [{}, {}, {}, {}, {}, {}, {"codecType": 4, "channel": 1, "sampleRate": 48000, "zovEVE": 1}, {}]})",
         PC_AUDIO_FORMAT_OPUS, 1, 48000, 0, 1, 1},
        {"Opus as the eighth entry is dropped",
         R"({"codecInfo": [{}, {}, {}, {}, {}, {}, {}, {"codecType": 4, "channel": 1, "sampleRate": 48000, "zovEVE": 1}]})",
         PC_AUDIO_FORMAT_PCM, 2, 48000, 1, 0, 0},
    };
    for (const auto &c : cases) {
        // All cases share one configuration block, so a PCM case that follows an Opus case also
        // shows that the earlier choice does not linger.
        Deliver(std::string(R"({"commonCaps": {}, "audioCaps": {"audioDecodeCaps": )") + c.decode + "}}");
        const ProjectionClientAudioFormat &a = cfg->currentAudio;
        EXPECT_EQ(a.format, c.format) << c.name;
        EXPECT_EQ(a.channels, c.channels) << c.name;
        EXPECT_EQ(a.sampleRate, c.sampleRate) << c.name;
        EXPECT_EQ(a.isPCM, c.isPCM) << c.name;
        EXPECT_EQ(a.zovEVE, c.zovEVE) << c.name;
        EXPECT_EQ(cfg->opusSupported, c.opus) << c.name;
    }
}

// ---- the audio sets ----

TEST_F(CapsTest, ResetWritesBothSetsAndMakesPcmCurrent)
{
    cfg->opusSupported = 1;
    cfg->zovEVESupported = 1;
    // 24 differs from the 16 bits in both sets, so it would be overwritten if the reset copied a
    // whole set into the current format.
    cfg->currentAudio.sampleBits = 24;
    ProjectionClientResetAudioCapability();
    EXPECT_EQ(cfg->opusSupported, 0u);
    EXPECT_EQ(cfg->zovEVESupported, 0u);
    EXPECT_EQ(cfg->setBInUse, 1u);
    const ProjectionClientAudioFormat a = cfg->audioSetA;
    const ProjectionClientAudioFormat b = cfg->audioSetB;
    // Comparing the fields as one vector prints the whole set when one of them is wrong. Format 4
    // is Opus and 9 is PCM, so set A is mono Opus and set B is stereo PCM.
    EXPECT_EQ(std::vector<u32>({a.format, a.channels, a.sampleRate, a.sampleBits, a.isPCM, a.zovEVE}),
              std::vector<u32>({4, 1, 48000, 16, 0, 0}));
    EXPECT_EQ(std::vector<u32>({b.format, b.channels, b.sampleRate, b.sampleBits, b.isPCM, b.zovEVE}),
              std::vector<u32>({9, 2, 48000, 16, 1, 0}));
    const ProjectionClientAudioFormat &cur = cfg->currentAudio;
    EXPECT_EQ(std::vector<u32>({cur.format, cur.channels, cur.sampleRate, cur.isPCM, cur.zovEVE}),
              std::vector<u32>({9, 2, 48000, 1, 0}));
    EXPECT_EQ(cur.sampleBits, 24u) << "the bits word is never touched";
}

TEST_F(CapsTest, FreshSwitchesOnlyOnChange)
{
    ProjectionClientResetAudioCapability();
    // After an answer whose Opus entry speaks zovEVE, with set B still in use:
    // set A becomes current whatever channels the endpoint gave.
    Deliver(R"({"commonCaps": {}, "audioCaps": {"audioDecodeCaps": {"codecInfo": [{"codecType": 4, "channel": 2, "sampleRate": 48000, "zovEVE": 1}, {}]}}})");
    // The handler has made Opus the current format but left this flag alone. That mismatch between
    // zovEVE support and the set in use is what makes the next call switch without force.
    ASSERT_EQ(cfg->setBInUse, 1u);
    ProjectionFreshAudioCapability(false);
    // A reference, so the checks further down see each later change to the current format.
    const ProjectionClientAudioFormat &cur = cfg->currentAudio;
    EXPECT_EQ(cfg->setBInUse, 0u);
    EXPECT_EQ(std::vector<u32>({cur.format, cur.channels, cur.sampleRate, cur.isPCM, cur.zovEVE}),
              std::vector<u32>({4, 1, 48000, 0, 1}));

    // zovEVE not supported and set B in use: nothing changes without force.
    ProjectionClientResetAudioCapability();
    // A rate of 8000 occurs in neither set. It survives the call without force and becomes 48000
    // once the forced call writes set B.
    cfg->currentAudio = {4, 1, 8000, 16, 0, 1};
    ProjectionFreshAudioCapability(false);
    EXPECT_EQ(cur.sampleRate, 8000u);
    ProjectionFreshAudioCapability(true);
    EXPECT_EQ(std::vector<u32>({cur.format, cur.channels, cur.sampleRate, cur.isPCM, cur.zovEVE}),
              std::vector<u32>({9, 2, 48000, 1, 0}));
}

// ---- against the endpoint stand-in ----

namespace {

// A loopback address of this test program's own, so parallel programs that
// all need the endpoint's fixed ports never meet.
std::string OwnLoopbackAddress()
{
    // Called inside the forked child, so this is the child's own process id. Id 4660, for example,
    // is 0x1234 and gives 18 for the third part and 52 | 1 = 53 for the last. The | 1 keeps the
    // last part from being 0.
    const unsigned pid = static_cast<unsigned>(getpid());
    return "127.61." + std::to_string((pid >> 8) & 0xFF) + "." + std::to_string((pid & 0xFF) | 1);
}

// In a forked child: the client started and connected to a fresh endpoint
// stand-in that answers the capabilities with answerJson (empty: its default).
void WithConnectedClient(const std::string &answerJson,
                         const std::function<void(endpoint::Endpoint &, pc_test::NotifyCapture &)> &body)
{
    // The child starts with a copy of the parent's memory, so capturing answerJson and body by
    // reference works across the fork.
    nuvi::testing::ExpectChildPasses([&] {
        nuvi::testing::TempDir dir;
        endpoint::Options options;
        options.address = OwnLoopbackAddress();
        options.httpsPort = PC_HTTPS_PORT;
        options.controlPort = PC_CTRL_PORT;
        options.workDir = dir.path();
        options.scenario.mediaCapsJson = answerJson;
        // Declared after dir and therefore destroyed before it, so the work folder outlives the
        // endpoint that uses it. It also has to be started before the client connects, because the
        // ports must be listening and its CA folder goes into the TLS settings.
        endpoint::Endpoint ep(options);
        std::string error;
        ASSERT_TRUE(ep.Start(&error)) << error;
        pc_test::NotifyCapture *cap = pc_test::StartClientForTest();
        ASSERT_NE(cap, nullptr);
        ASSERT_TRUE(cap->WaitNotify(PONTIVAR_ON_INIT_FINISH));
        PontivarTlsInfo tls{};
        // Copies at most one byte less than the field holds; the structure was zeroed, so the path
        // stays terminated.
        std::strncpy(tls.caPath, ep.ca_folder().c_str(), sizeof(tls.caPath) - 1);
        tls.verifyMode = 1;
        ASSERT_EQ(PontivarSetTls(&tls), 0u);
        char addrs[1][PONTIVAR_ADDR_LEN] = {};
        std::strncpy(addrs[0], options.address.c_str(), PONTIVAR_ADDR_LEN - 1);
        char password[] = "246810";
        ASSERT_EQ(PontivarConnect(PC_HTTPS_PORT, 1, addrs, password), 0u);
        // The connect call only starts the attempt, and the outcome arrives as this notification.
        // It does not say that the capability exchange is over, so each body waits for the frame
        // or counter it needs.
        ASSERT_TRUE(cap->WaitNotify(PONTIVAR_ON_CONNECT_RESULT, std::chrono::seconds(20)));
        body(ep, *cap);
    });
}

}  // namespace

TEST(CapsEndpoint, CapabilityTextReachesTheEndpoint)
{
    WithConnectedClient("", [](endpoint::Endpoint &ep, pc_test::NotifyCapture &) {
        endpoint::ControlFrame frame;
        ASSERT_TRUE(ep.WaitFrame(endpoint::kMsgMediaCap, std::chrono::seconds(10), &frame));
        // Fatal on purpose: back() and size() - 1 below need at least one byte.
        ASSERT_FALSE(frame.body.empty());
        EXPECT_EQ(frame.body.back(), 0u) << "sent with its NUL";
        const std::string text(reinterpret_cast<const char *>(frame.body.data()), frame.body.size() - 1);
        const Json::Value root = ParseJson(text);
        EXPECT_EQ(root["rootType"].asString(), "MediaCaps");
        EXPECT_EQ(root["commonCaps"]["EncryptCTR"].asUInt(), 1u);
        EXPECT_EQ(root["commonCaps"]["projectIp"].asString(), std::string(ProjectionClientGetHttpsClientGlbMngr()->localAddr));
        EXPECT_EQ(root["commonCaps"]["projectPort"].asUInt(), ProjectionClientGetHttpsClientGlbMngr()->localRtpPort);
        // One connection sends the capability text exactly once.
        EXPECT_EQ(ep.FrameCount(endpoint::kMsgMediaCap), 1u);
    });
}

TEST(CapsEndpoint, EndpointAnswerSelectsTheFormats)
{
    const std::string answer = R"({"rootType": "MediaCaps", "commonCaps": {"EncryptCTR": 1, "projectPort": 2228},
        "videoCaps": {"videoEncodeCaps": [{"codecType": 1, "profile": 100, "level": 311,
                      "maxResolution": {"width": 1280, "height": 720}, "frameRate": 30, "bandWidth": 3000, "fecs": 1}]},
        "audioCaps": {"audioDecodeCaps": {"PCMInfo": {"sampleRate": 44100, "channel": 1},
                      "codecInfo": [{"codecType": 4, "channel": 1, "sampleRate": 48000, "zovEVE": 1}]}}})";
    WithConnectedClient(answer, [](endpoint::Endpoint &, pc_test::NotifyCapture &) {
        const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
        // Waits for the applied counter and not for the answered flag, because an answer can count
        // as answered without any selection having run. Reading the formats earlier would race
        // with the client's handling of the answer.
        ASSERT_TRUE(nuvi::testing::WaitFor([cfg] { return PcWordGet(cfg->mediaCapsApplied) >= 1; }));
        EXPECT_EQ(PcWordGet(cfg->mediaCapsAnswered), 1u);
        EXPECT_EQ(cfg->commonVideoCaps.width, 1280u);
        EXPECT_EQ(cfg->commonVideoCaps.height, 720u);
        // 1280x720 is smaller than the local format, so the bandwidth comes from the entry, 3000
        // instead of 8192, and its fecs of 1 lowers the local 2 to 1.
        EXPECT_EQ(cfg->commonVideoCaps.bandwidth, 3000u);
        EXPECT_EQ(cfg->commonVideoCaps.fec, 1u);
        EXPECT_EQ(cfg->currentAudio.format, PC_AUDIO_FORMAT_OPUS);
        EXPECT_EQ(cfg->currentAudio.zovEVE, 1u);
    });
}

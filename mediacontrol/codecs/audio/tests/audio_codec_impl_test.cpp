// The audio codec parameter record: its JSON readers and writer, the record
// copy, capability entries and the conversion into the client's record.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_codec_impl.h"
#include "codec_log_lines.h"
#include "media_json.h"

namespace {

using codec_test::Logged;

// Gives the client record for the conversion tests. It is zeroed first because FillCodecParam
// writes redPT for Opus alone; without the memset, the checks that expect a redPT of 0 for the
// other codecs would read an undefined value.
NuviAudioCodecParam Converted(const AudioCodecImpl& record)
{
    NuviAudioCodecParam out;
    memset(&out, 0, sizeof(out));
    EXPECT_EQ(0, record.FillCodecParam(out));
    return out;
}

// Parses a writer's output for the checks. A text that does not parse is reported together with
// the text itself, but the test goes on, so the checks of the caller may fail after it as well.
MediaJson Parsed(const std::string& text)
{
    MediaJson json;
    EXPECT_EQ(0, GetJsonValue(text, json)) << text;
    return json;
}

class AudioCodecImplTest : public ::testing::Test {
protected:
    void SetUp() override { codec_test::LogLines::Start(); }
};

// Each row gives a text, the result of InitMembers and the state of the record afterwards. A
// refusal does not roll back: fields written before the refused value keep it, while the
// CODEC_INFO flag stays off unless the whole codecInfo object was accepted.
TEST_F(AudioCodecImplTest, ReadersRefuseOutOfRangeValuesAndKeepWhatWasReadBefore)
{
    struct Case {
        const char* text;
        int result;
        AudioCodec::CodecType codecType;
        int32_t payload;
        AudioCodec::Sample sample;
        bool codecInfoSet;
    };
    // The rows mark the ends of the ranges: codecType 10 passes while 11 and -1 do not, sample 6
    // passes and 7 does not, channels 7 passes while 0 and 8 do not. They also show the order of
    // the checks: with channels 8 the sample is already S48000, with sample 7 it is still
    // SAMPLE_NONE. A codecType given as a string counts as present and reads as 0, which is G711U.
    const Case cases[] = {
        // the codec type is checked first: nothing changes
        {R"({"codecInfo":{"codecType":11,"payload":96,"bitrate":64}})", -1, AudioCodec::CODEC_NULL, 0,
         AudioCodec::SAMPLE_NONE, false},
        {R"({"codecInfo":{"codecType":-1,"payload":96}})", -1, AudioCodec::CODEC_NULL, 0, AudioCodec::SAMPLE_NONE,
         false},
        // the sample rate is checked after payload, bit rate and flags were written
        {R"({"codecInfo":{"codecType":4,"payload":96,"sample":7}})", -1, AudioCodec::OPUS, 96,
         AudioCodec::SAMPLE_NONE, false},
        {R"({"codecInfo":{"codecType":4,"payload":96,"sample":5,"channels":0}})", -1, AudioCodec::OPUS, 96,
         AudioCodec::S48000, false},
        {R"({"codecInfo":{"codecType":4,"payload":96,"sample":5,"channels":8}})", -1, AudioCodec::OPUS, 96,
         AudioCodec::S48000, false},
        {R"({"codecInfo":{"codecType":10,"payload":8,"sample":6,"channels":7}})", 0, AudioCodec::CODEC_NULL, 8,
         AudioCodec::SAMPLE_NONE, true},
        // absent values: type and sample stay, payload reads as 0
        {R"({"codecInfo":{}})", 0, AudioCodec::CODEC_NULL, 0, AudioCodec::SAMPLE_NONE, true},
        {R"({"codecInfo":{"codecType":"4","payload":"96"}})", 0, AudioCodec::G711U, 0, AudioCodec::SAMPLE_NONE,
         true},
        // a later reader's refusal keeps the codec information read first
        {R"({"codecInfo":{"codecType":2,"payload":9},"aacld":{"packetMode":6}})", -1, AudioCodec::G722, 9,
         AudioCodec::SAMPLE_NONE, true},
        {R"({"codecInfo":{"codecType":2,"payload":9},"g7221c":{"seqence":3}})", -1, AudioCodec::G722, 9,
         AudioCodec::SAMPLE_NONE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new record for each row, so that a field the text did not reach is expected to hold
        // its default: CODEC_NULL, 0 or SAMPLE_NONE.
        AudioCodecImpl record;
        EXPECT_EQ(c.result, record.InitMembers(c.text));
        EXPECT_EQ(c.codecType, record.codecInfo.codecType);
        EXPECT_EQ(c.payload, record.codecInfo.payload);
        EXPECT_EQ(c.sample, record.codecInfo.sample);
        // The flag tells a complete read from a partial one. After channels 8 the record holds
        // OPUS, payload 96 and S48000, much like a good one, and the flag alone shows that the
        // object was refused.
        EXPECT_EQ(c.codecInfoSet, record.IsSet(AudioCodec::CODEC_INFO));
    }
}

// Reads twice into the same record, because the difference shows only on the second read: the bit
// rate and the three flags go back to 0 and false when their keys are missing, whereas channels
// keeps its earlier value. A client text with a partial codecInfo therefore resets the former.
TEST_F(AudioCodecImplTest, CodecInfoFlagsAndBitrateAreAlwaysWritten)
{
    AudioCodecImpl record;
    ASSERT_EQ(0, record.InitMembers(R"({"codecInfo":{"bitrate":48,"volumeEnable":true,"zovEveEnable":true,
        "doaFlag":true,"channels":2}})"));
    EXPECT_EQ(48, record.codecInfo.bitrate);
    EXPECT_TRUE(record.codecInfo.volumeEnable);
    EXPECT_TRUE(record.codecInfo.zovEveEnable);
    EXPECT_TRUE(record.codecInfo.doaFlag);
    EXPECT_EQ(2, static_cast<int>(record.codecInfo.channels));
    // a second object without them writes them back to 0 and false
    ASSERT_EQ(0, record.InitMembers(R"({"codecInfo":{"sample":1}})"));
    EXPECT_EQ(0, record.codecInfo.bitrate);
    EXPECT_FALSE(record.codecInfo.volumeEnable);
    EXPECT_FALSE(record.codecInfo.zovEveEnable);
    EXPECT_FALSE(record.codecInfo.doaFlag);
    // Still the 2 of the first text: channels is written when its key is present, and the second
    // object has only a sample.
    EXPECT_EQ(2, static_cast<int>(record.codecInfo.channels));
}

// A member flag means that the key was present, not that its value is true or filled: delayEnable
// set to false and an empty fec object both raise theirs. The keys aacld, g7221c, maxRedDepth and
// opus are read without raising any flag.
TEST_F(AudioCodecImplTest, EachKeySetsItsMemberOnly)
{
    struct Case {
        const char* text;
        std::vector<int> members;
    };
    const Case cases[] = {
        {R"({"gain":50})", {AudioCodec::GAIN}},
        {R"({"jitNum":20})", {AudioCodec::JIT_NUM}},
        {R"({"delayEnable":false})", {AudioCodec::DELAY_ENABLE}},
        {R"({"waterMark":"192.168.1.2"})", {AudioCodec::WATER_MARK}},
        {R"({"fec":{}})", {AudioCodec::FEC}},
        {R"({"aacld":{"subFrameNum":2},"g7221c":{"seqence":1},"maxRedDepth":3,"opus":{"minRate":24}})", {}},
        {R"({})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AudioCodecImpl record;
        ASSERT_EQ(0, record.InitMembers(c.text));
        // Goes over all member indexes rather than the expected ones, so a flag raised by mistake
        // fails the test just as a missing one does.
        for (int m = 0; m < AudioCodec::MEMBER_COUNT; m++) {
            const bool expected = std::find(c.members.begin(), c.members.end(), m) != c.members.end();
            EXPECT_EQ(expected, record.IsSet(m)) << m;
        }
    }
}

// The first text leaves some keys out of its nested objects to show that their fields keep the
// defaults, such as latmBandMode and brMode with 2. The second text then passes empty objects to
// show which fields are written even without a key.
TEST_F(AudioCodecImplTest, NestedReadersWriteOnlyWhatIsPresent)
{
    AudioCodecImpl record;
    ASSERT_EQ(0, record.InitMembers(R"({"fec":{"enable":true,"payload":100,"version":4},
        "aacld":{"subFrameNum":2,"packetMode":3,"windowType":1},"g7221c":{"seqence":2},"maxRedDepth":-2,
        "opus":{"version":1},"jitNum":40,"delayEnable":true,"gain":70})"));
    EXPECT_TRUE(record.fec.enable);
    EXPECT_EQ(100, record.fec.payload);
    EXPECT_EQ(4, static_cast<int>(record.fec.version));
    EXPECT_EQ(2u, record.aacld.subFrameNum);
    EXPECT_EQ(3, record.aacld.packetMode);
    EXPECT_EQ(2, record.aacld.latmBandMode);  // default kept
    EXPECT_EQ(2, record.aacld.brMode);
    EXPECT_EQ(1, record.aacld.windowType);
    EXPECT_EQ(2, record.g7221c.seqence);
    // The depth is signed and a negative value is taken as it is, with no refusal.
    EXPECT_EQ(-2, record.maxRedDepth);
    EXPECT_EQ(1, record.opus.version);
    EXPECT_EQ(0, record.opus.minRate);
    EXPECT_EQ(40u, record.jitNum);
    EXPECT_TRUE(record.delayEnable);
    EXPECT_EQ(70u, record.gain);

    // a second fec object without payload and version keeps them; enable is always written
    ASSERT_EQ(0, record.InitMembers(R"({"fec":{},"aacld":{}})"));
    EXPECT_FALSE(record.fec.enable);
    EXPECT_EQ(100, record.fec.payload);
    EXPECT_EQ(4, static_cast<int>(record.fec.version));
    // Within one empty aacld object the two fields differ: subFrameNum drops from 2 to 0 because
    // it is written on each read, while packetMode keeps the 3 of the first text.
    EXPECT_EQ(0u, record.aacld.subFrameNum);
    EXPECT_EQ(3, record.aacld.packetMode);
}

// waterMarkLength counts the terminating zero: 128 characters give 129, which just fills the
// buffer. One character more would need 130 bytes and is refused.
TEST_F(AudioCodecImplTest, WaterMarkMustFitWithItsTerminator)
{
    AudioCodecImpl fits;
    const std::string longest(AUDIO_WATER_MARK_MAX, 'w');
    ASSERT_EQ(0, fits.InitMembers("{\"waterMark\":\"" + longest + "\"}"));
    EXPECT_EQ(longest, std::string(fits.waterMark));
    EXPECT_EQ(AUDIO_WATER_MARK_MAX + 1, fits.waterMarkLength);

    AudioCodecImpl tooLong;
    // The refusal must leave no half-copied text: the member flag stays off, the length 0 and the
    // buffer empty.
    EXPECT_EQ(-1, tooLong.InitMembers("{\"waterMark\":\"" + longest + "w\"}"));
    EXPECT_TRUE(Logged("memcpy_s failed"));
    EXPECT_FALSE(tooLong.IsSet(AudioCodec::WATER_MARK));
    EXPECT_EQ(0u, tooLong.waterMarkLength);
    EXPECT_EQ('\0', tooLong.waterMark[0]);

    // The same record is filled twice, with six characters and then two, so the second read has to
    // end the text anew and set the length to 2 + 1 = 3.
    AudioCodecImpl shorter;
    ASSERT_EQ(0, shorter.InitMembers(R"({"waterMark":"abcdef"})"));
    ASSERT_EQ(0, shorter.InitMembers(R"({"waterMark":"ab"})"));
    EXPECT_EQ(std::string("ab"), shorter.waterMark);  // nothing of the longer text is left
    EXPECT_EQ(3u, shorter.waterMarkLength);
}

// The whole text is parsed before the first reader runs. That is why the text with a complete
// codecInfo but without the last closing brace changes nothing: its codecType of 1 never reaches
// the record.
TEST_F(AudioCodecImplTest, MalformedTextIsRefusedAndChangesNothing)
{
    for (const char* text : {"", "{", "{\"gain\":", "[1,2", "{\"codecInfo\":{\"codecType\":1}", "nul"}) {
        SCOPED_TRACE(text);
        // Without clearing, the line logged for the first text would satisfy the check for the
        // texts after it.
        codec_test::LogLines::Clear();
        AudioCodecImpl record;
        EXPECT_EQ(-1, record.InitMembers(text));
        EXPECT_TRUE(Logged("GetJsonValue failed!"));
        EXPECT_FALSE(record.IsSet(AudioCodec::CODEC_INFO));
        EXPECT_EQ(AudioCodec::CODEC_NULL, record.codecInfo.codecType);
    }
    // values of the wrong kind read as absent or 0
    AudioCodecImpl odd;
    // A value of the wrong kind is no refusal, so the result is 0. The codecInfo of 5 still counts
    // as present and sets its member, the gain given as a string becomes 0, and the watermark of 7
    // reads as an empty text whose length of 1 is the terminator.
    EXPECT_EQ(0, odd.InitMembers(R"({"codecInfo":5,"fec":"x","gain":"50","waterMark":7})"));
    EXPECT_TRUE(odd.IsSet(AudioCodec::CODEC_INFO));
    EXPECT_EQ(0u, odd.gain);
    EXPECT_EQ(1u, odd.waterMarkLength);
}

// Takes the three ways through CopyRecord: a source without fec, one with fec but no codecInfo,
// and one with both. The targets are filled beforehand, since the cases differ in what is left of
// the old values.
TEST_F(AudioCodecImplTest, CopyReplacesTheWholeRecordUnlessOnlyFecIsSet)
{
    AudioCodecImpl target;
    ASSERT_EQ(0, target.InitMembers(R"({"codecInfo":{"codecType":4,"payload":96,"sample":5,"channels":1},
        "fec":{"enable":true,"version":2}})"));

    // only gain: every field of the target returns to the defaults
    AudioCodecImpl gainOnly;
    ASSERT_EQ(0, gainOnly.InitMembers(R"({"gain":50})"));
    // Starts with the Opus codec and the enabled fec of target, which the copy from gainOnly must
    // clear together with the CODEC_INFO flag.
    AudioCodecImpl replaced = target;
    gainOnly.CopyTo(replaced);
    EXPECT_EQ(AudioCodec::CODEC_NULL, replaced.codecInfo.codecType);
    EXPECT_EQ(0, replaced.codecInfo.payload);
    EXPECT_FALSE(replaced.fec.enable);
    EXPECT_EQ(50u, replaced.gain);
    EXPECT_FALSE(replaced.IsSet(AudioCodec::CODEC_INFO));
    EXPECT_TRUE(replaced.IsSet(AudioCodec::GAIN));

    // only fec: just the fec block, and the target's member 1
    AudioCodecImpl fecOnly;
    ASSERT_EQ(0, fecOnly.InitMembers(R"({"fec":{"enable":false,"payload":7,"version":4}})"));
    AudioCodecImpl kept;
    ASSERT_EQ(0, kept.InitMembers(R"({"codecInfo":{"codecType":1,"payload":8},"gain":30})"));
    // The source has fec set and codecInfo not, so G711A, payload 8 and gain 30 survive, and kept
    // gains the payload 7, the version 4 and the FEC flag.
    fecOnly.CopyTo(kept);
    EXPECT_EQ(AudioCodec::G711A, kept.codecInfo.codecType);
    EXPECT_EQ(8, kept.codecInfo.payload);
    EXPECT_EQ(30u, kept.gain);
    EXPECT_EQ(7, kept.fec.payload);
    EXPECT_EQ(4, static_cast<int>(kept.fec.version));
    EXPECT_TRUE(kept.IsSet(AudioCodec::FEC));
    EXPECT_TRUE(kept.IsSet(AudioCodec::CODEC_INFO));

    // fec with codecInfo: the whole record again
    AudioCodecImpl both;
    ASSERT_EQ(0, both.InitMembers(R"({"codecInfo":{"codecType":2},"fec":{"version":2}})"));
    // kept still carries gain 30 and its flag from the step before. The source has codecInfo
    // besides fec, so the whole record goes over and both are lost.
    both.CopyTo(kept);
    EXPECT_EQ(AudioCodec::G722, kept.codecInfo.codecType);
    EXPECT_EQ(0u, kept.gain);
    EXPECT_FALSE(kept.IsSet(AudioCodec::GAIN));

    // a copied record keeps the capability's sample rates
    AudioCodecImpl cap;
    cap.SetCodecCapabilty(AUDIO_PROTOCOL_OPUS);
    AudioCodecImpl copy(cap);
    EXPECT_EQ(cap.capability.sampleRates, copy.capability.sampleRates);
    // The two records are equal here and Compare still answers true for each of the members, so
    // its result cannot be used to find out what differs.
    EXPECT_EQ(std::vector<bool>(AudioCodec::MEMBER_COUNT, true), copy.Compare(cap));
}

TEST_F(AudioCodecImplTest, ConversionToTheClientRecord)
{
    // a default record is refused by the client's codec check
    NuviAudioCodecParam none = Converted(AudioCodecImpl());
    // The conversion itself does not fail: Converted expects 0 from it. Values without a
    // counterpart become markers instead, type 10 turning into 19 and sample index 6 into 7, each
    // with a log line.
    EXPECT_EQ(19u, none.codec);
    EXPECT_EQ(7u, none.sample);
    EXPECT_EQ(7u, none.chnl);
    EXPECT_TRUE(Logged("unsupported audio codec type 10!"));
    EXPECT_TRUE(Logged("unsupported audio codec channels:7!"));
    EXPECT_TRUE(Logged("audio codec, sample:6 exceed!"));

    AudioCodecImpl aac;
    ASSERT_EQ(0, aac.InitMembers(R"({"codecInfo":{"codecType":3,"payload":102,"bitrate":64,"sample":5,
        "channels":2,"zovEveEnable":true,"volumeEnable":true,"doaFlag":true},
        "aacld":{"subFrameNum":2,"packetMode":3,"latmBandMode":1,"brMode":1,"windowType":0},
        "g7221c":{"seqence":1},"opus":{"minRate":24}})"));
    NuviAudioCodecParam p = Converted(aac);
    EXPECT_EQ(9u, p.codec);
    EXPECT_EQ(0u, p.redPT);
    EXPECT_EQ(102u, p.pt);
    EXPECT_EQ(48000u, p.sample);
    EXPECT_EQ(2u, p.chnl);
    // The record holds the bit rate in thousands, the client record in units: 64 * 1000 = 64000.
    EXPECT_EQ(64000u, p.rate);
    EXPECT_EQ(1u, p.zoveve);
    EXPECT_EQ(2u, p.aacldFrame);
    EXPECT_EQ(3u, p.aacldPkt);
    EXPECT_EQ(1u, p.aacldLatmBand);
    EXPECT_EQ(1u, p.aacldBR);
    EXPECT_EQ(0u, p.aacldWinType);
    // The blocks of the other codecs are converted whatever the codec type is: this AACLD record
    // also carries the g7221c value 1 and the Opus minRate 24.
    EXPECT_EQ(1u, p.g7221CCode);
    EXPECT_EQ(0u, p.opusTimestamp);
    EXPECT_EQ(24u, p.minRate);
    EXPECT_EQ(1u, p.volumeEnable);
    EXPECT_EQ(1u, p.doaFlag);

    struct TypeCase {
        int codecType;
        uint32_t codec;
        uint32_t redPT;
    };
    // The numbering is not a round trip. The engine ids 2 and 4 both read as G722, which converts
    // back to 2, and id 15 reads as G7221B, which converts to 19. The redundancy payload type 127
    // goes with type 4 alone.
    for (const TypeCase& c : {TypeCase{0, 0, 0}, TypeCase{1, 1, 0}, TypeCase{2, 2, 0}, TypeCase{4, 17, 127},
                              TypeCase{5, 13, 0}, TypeCase{6, 8, 0}, TypeCase{7, 19, 0}, TypeCase{8, 16, 0},
                              TypeCase{9, 18, 0}}) {
        AudioCodecImpl record;
        ASSERT_EQ(0, record.InitMembers("{\"codecInfo\":{\"codecType\":" + std::to_string(c.codecType) + "}}"));
        NuviAudioCodecParam out = Converted(record);
        EXPECT_EQ(c.codec, out.codec) << c.codecType;
        EXPECT_EQ(c.redPT, out.redPT) << c.codecType;
    }

    struct SampleCase {
        int sample;
        uint32_t hz;
    };
    for (const SampleCase& c : {SampleCase{0, 8000}, SampleCase{1, 16000}, SampleCase{2, 22050}, SampleCase{3, 32000},
                                SampleCase{4, 44100}, SampleCase{5, 48000}}) {
        AudioCodecImpl record;
        // The codec type is left out, so the codec becomes 19; the sample rate is converted
        // independently of that.
        ASSERT_EQ(0, record.InitMembers("{\"codecInfo\":{\"sample\":" + std::to_string(c.sample) + "}}"));
        EXPECT_EQ(c.hz, Converted(record).sample) << c.sample;
    }
}

// The fec kind is compared as a whole value and not tested bit by bit: 4 gives flag 3 and 2 gives
// flag 2, but 6, which has both bits, gives 0. A disabled fec gives 0 whatever its kind.
TEST_F(AudioCodecImplTest, FecFlagFollowsTheFecKind)
{
    struct Case {
        const char* fec;
        uint32_t flag;
    };
    const Case cases[] = {
        {R"({"enable":true,"version":4})", 3}, {R"({"enable":true,"version":2})", 2},
        {R"({"enable":true,"version":1})", 0}, {R"({"enable":true,"version":0})", 0},
        {R"({"enable":true,"version":6})", 0}, {R"({"enable":false,"version":4})", 0},
    };
    for (const Case& c : cases) {
        AudioCodecImpl record;
        ASSERT_EQ(0, record.InitMembers(std::string("{\"fec\":") + c.fec + "}"));
        EXPECT_EQ(c.flag, Converted(record).fecFlag) << c.fec;
    }
}

// Several ids can share a codec type, as 2 and 4 do. An entry gets the rate S8000 and 0 channels
// unless the protocol is Opus or PCM, which have their own values.
TEST_F(AudioCodecImplTest, CapabilityEntriesByProtocol)
{
    struct Case {
        uint32_t protocol;
        AudioCodec::CodecType type;
        AudioCodec::Sample sample;
        uint32_t channels;
        const char* name;
    };
    const Case cases[] = {
        {0, AudioCodec::G711U, AudioCodec::S8000, 0, "G711U"},   {1, AudioCodec::G711A, AudioCodec::S8000, 0, "G711A"},
        {2, AudioCodec::G722, AudioCodec::S8000, 0, "G722"},     {4, AudioCodec::G722, AudioCodec::S8000, 0, "G722"},
        {5, AudioCodec::CODEC_NULL, AudioCodec::S8000, 0, "NULL"}, {8, AudioCodec::G729A, AudioCodec::S8000, 0, "G729A"},
        {9, AudioCodec::AACLD, AudioCodec::S8000, 0, "AACLD"},   {13, AudioCodec::G7221C, AudioCodec::S8000, 0, "G7221C"},
        {15, AudioCodec::G7221B, AudioCodec::S8000, 0, "G7221B"}, {16, AudioCodec::G719, AudioCodec::S8000, 0, "G719"},
        {17, AudioCodec::OPUS, AudioCodec::S48000, 1, "OPUS"},   {18, AudioCodec::RAW, AudioCodec::S48000, 2, "RAW"},
        {19, AudioCodec::CODEC_NULL, AudioCodec::S8000, 0, "NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        AudioCodecImpl record;
        record.SetCodecCapabilty(c.protocol);
        // The member is set for ids without a codec type too: 5 and 19 give an entry named NULL
        // with one sample rate, not an empty record.
        EXPECT_TRUE(record.IsSet(AudioCodec::CAPABILITY));
        EXPECT_EQ(c.type, record.capability.codecType);
        ASSERT_EQ(1u, record.capability.sampleRates.size());
        EXPECT_EQ(c.sample, record.capability.sampleRates[0]);
        EXPECT_EQ(c.channels, record.capability.audioChannels);
        EXPECT_EQ(c.name, Parsed(record.ToJson())["codecType"].AsString());
        // The free function and the entry must agree on the type, since both turn the same engine
        // id into a codec type.
        EXPECT_EQ(c.type, AudioProtocolToMedia(c.protocol));
    }
}

TEST_F(AudioCodecImplTest, WriterGivesTheSetMembersOnly)
{
    // A record without set members gives an empty text rather than an empty object. InitMembers
    // refuses such a text, so it cannot be read back.
    EXPECT_EQ("", AudioCodecImpl().ToJson());

    AudioCodecImpl opus;
    opus.SetCodecCapabilty(AUDIO_PROTOCOL_OPUS);
    MediaJson cap = Parsed(opus.ToJson());
    EXPECT_EQ("OPUS", cap["codecType"].AsString());
    EXPECT_EQ(1u, cap["audioChannels"].AsUInt());
    EXPECT_FALSE(cap["zovEveEnable"].AsBool());
    ASSERT_EQ(1u, cap["sampleRates"].Size());
    // The rates are written as indexes of the Sample enumeration and not in Hz: 5 stands for
    // 48000.
    EXPECT_EQ(5, cap["sampleRates"][0].AsInt());
    EXPECT_FALSE(cap.IsMember("codecInfo"));
    EXPECT_FALSE(cap.IsMember("fec"));

    // the codec type is read as "codecType" and written as "protocol"
    AudioCodecImpl info;
    ASSERT_EQ(0, info.InitMembers(R"({"codecInfo":{"codecType":5,"payload":97,"bitrate":24,"sample":3,
        "volumeEnable":true},"fec":{"version":4},"gain":9})"));
    MediaJson json = Parsed(info.ToJson());
    // Because of the two names, the written text does not restore the type when it is read again:
    // the reader finds no codecType and leaves the one it has.
    EXPECT_EQ(5, json["codecInfo"]["protocol"].AsInt());
    EXPECT_FALSE(json["codecInfo"].IsMember("codecType"));
    EXPECT_EQ(97, json["codecInfo"]["payload"].AsInt());
    EXPECT_EQ(24, json["codecInfo"]["bitrate"].AsInt());
    EXPECT_EQ(3, json["codecInfo"]["sample"].AsInt());
    EXPECT_TRUE(json["codecInfo"]["volumeEnable"].AsBool());
    EXPECT_EQ(4, json["fec"]["version"].AsInt());
    // The gain was read and its member is set, yet the writer has no entry for it.
    EXPECT_FALSE(json.IsMember("gain"));
    // A codecType at the top level comes from the capability entry, which this record does not
    // have.
    EXPECT_FALSE(json.IsMember("codecType"));
}

}  // namespace

// Codec capability queries of the media-control client against the recording
// server task: the requests, the checks on the reply text, and how the video
// and audio records and the soft/hard codec information are filled.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media_client_caps.h"
#include "media_client_fixture.h"
#include "media_server_task.h"

namespace {

using mctest::Answer;
using mctest::Bytes;
using mctest::Request;
using mctest::ServerTask;
using mctest::Text;

// The fixture adds no state of its own; it gives these tests their suite name and the inherited
// InChild, which runs the test body passed to it. Server, answers and records are therefore all
// created inside that body.
class MediaClientCapsTest : public mctest::ChildTest {};

// Codec types as the server reports them. The soft/hard test at the end shows how a caller's type
// picks one of them: types 0 and 1 are looked up under kVideoEnc, 7 and 8 under kVideoDec.
const u32 kVideoEnc = 0x2020000;
const u32 kVideoDec = 0x2030000;

// One codec control with the given "capabilityInfo" elements.
std::string Codec(u32 codecType, const std::string &capabilityInfo)
{
    // The capabilityInfo text is pasted in unquoted, so a caller can pass a list, an object such
    // as {} or a quoted string, and so build malformed codecs too. The type goes out in decimal:
    // 0x2020000 becomes 33685504.
    return "{\"codecType\":" + std::to_string(codecType) + ",\"capabilityInfo\":" + capabilityInfo + "}";
}

// ---- requests and reply texts ----

TEST_F(MediaClientCapsTest, EveryQuerySendsAnEmptyTextAndCountsOnlyAWholeArray)
{
    InChild([&] {
        ServerTask server;
        // The last element is an empty object, yet the expected count is 3: the number queries
        // count the array's elements without looking at what is in them.
        const std::string three = "[" + Codec(kVideoEnc, "[]") + "," + Codec(kVideoDec, "[]") + ",{}]";
        const struct {
            const char *what;
            std::string reply;
            u32 count;
        } replies[] = {
            { "three codecs", Text(three), 3 },
            { "empty array", Text("[]"), 0 },
            { "bytes after the NUL are ignored", Text("[1]") + "]]garbage", 1 },
            { "object, not an array", Text("{\"codecType\":1}"), 0 },
            { "empty text: the server's failure", Text(""), 0 },
            { "malformed", Text("[1,"), 0 },
            { "no NUL", "[1,2]", 0 },
            { "no data", "", 0 },
        };
        // The message ids are written as numbers, not as the MEDIA_MSG constants, so a changed
        // constant shows up here as a failure. The lambdas let both number queries run through the
        // same eight replies.
        const struct {
            const char *name;
            u32 msgId;
            std::function<u32()> count;
        } calls[] = {
            { "video", 0x700030, [] { return NuvzOrizaGetVideoCodecCapabilityNumber(); } },
            { "audio", 0x700031, [] { return NuvzOrizaGetAudioCodecCapabilityNumber(); } },
        };
        for (const auto &call : calls) {
            for (const auto &r : replies) {
                // The answer must be in place before the query, because call.count() sends the
                // request and evaluates the reply before it returns. That also makes back() below
                // the request of this very call.
                server.SetAnswer(call.msgId, Answer{ r.reply, 0 });
                EXPECT_EQ(r.count, call.count()) << call.name << ": " << r.what;
                Request last = server.Requests().back();
                EXPECT_EQ(call.msgId, last.msgId) << call.name << ": " << r.what;
                EXPECT_EQ(OS_MSG_KIND_SYN_REQ, last.kind) << call.name << ": " << r.what;
                // An empty text still travels with its terminator, so the payload is one NUL byte.
                // It is built with a length of 1 because a plain "" would compare as zero bytes.
                EXPECT_EQ(std::string(1, '\0'), last.payload) << call.name << ": " << r.what;
            }
        }
        // The record and soft/hard queries send the same request.
        NuvzOrizaVideoCodecCapability video[1] = {};
        std::unique_ptr<NuvzOrizaAudioCodecCapability> audio(new NuvzOrizaAudioCodecCapability());
        NuvzOrizaVideoCodecInfo info = {};
        // The request list keeps growing, so its present size is the index of the first request
        // sent below. The answers still set are the "no data" ones from the loop, which is why the
        // three results are discarded and only the requests are checked.
        size_t before = server.Requests().size();
        (void)NuvzOrizaGetVideoCodecCapabilities(video, 1);
        (void)NuvzOrizaGetAudioCodecCapabilities(audio.get(), 1);
        (void)NuvzOrizaGetVideoSoftHardCodecInfo(0, &info);
        std::vector<Request> requests = server.Requests();
        // A fatal check, since the loop below indexes three entries past the earlier ones and
        // would read outside the vector if a request were missing.
        ASSERT_EQ(before + 3, requests.size());
        // Same order as the three calls above. The third id equals the first: the soft/hard query
        // takes its information out of the video codec reply.
        const u32 ids[] = { 0x700030, 0x700031, 0x700030 };
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(ids[i], requests[before + i].msgId) << i;
            EXPECT_EQ(std::string(1, '\0'), requests[before + i].payload) << i;
        }
    });
}

TEST_F(MediaClientCapsTest, RecordQueriesFillAtMostMaxCountAndStopAtAFailure)
{
    InChild([&] {
        ServerTask server;
        // Five codecs with the types 0x2020000 to 0x2020004, each with one protocol 1 element. The
        // comma goes before every element but the first.
        std::string five = "[";
        for (int i = 0; i < 5; ++i) {
            five += std::string(i ? "," : "") + Codec(kVideoEnc + static_cast<u32>(i), "[{\"protocol\":1}]");
        }
        five += "]";
        // The middle codec has an object where its list of formats belongs. The codec after it is
        // well formed, so an untouched third record proves that reading stopped at the failure.
        const std::string secondBad = "[" + Codec(kVideoEnc, "[{\"protocol\":2}]") + "," + Codec(kVideoDec, "{}") +
                                      "," + Codec(kVideoDec, "[]") + "]";
        // The result and the number of written records are separate columns because they differ on
        // failure. For secondBad, record 0 is filled, record 1 gets its codec type before its
        // formats turn out to be no list, and the query gives up: result 0, two records written,
        // the third as it was.
        const struct {
            const char *what;
            std::string reply;
            u32 maxCount;
            u32 result;
            int written;  // records whose codec type was written
        } cases[] = {
            { "two of five", Text(five), 2, 2, 2 },
            { "all five", Text(five), 8, 5, 5 },
            { "none asked", Text(five), 0, 0, 0 },
            { "second record's formats are no array", Text(secondBad), 3, 0, 2 },
            { "top level is no array", Text(Codec(kVideoEnc, "[]")), 3, 0, 0 },
            { "no NUL", five, 3, 0, 0 },
        };
        for (const auto &c : cases) {
            server.SetAnswer(MEDIA_MSG_VIDEO_CODEC_INFO, Answer{ c.reply, 0 });
            NuvzOrizaVideoCodecCapability caps[8];
            // The 0xEE fill makes an unwritten codecType read as 0xEEEEEEEE, a value that no reply
            // here contains. There are eight records, the largest maxCount in the table, so with
            // five codecs the last three must keep the fill.
            memset(caps, 0xEE, sizeof(caps));
            EXPECT_EQ(c.result, NuvzOrizaGetVideoCodecCapabilities(caps, c.maxCount)) << c.what;
            for (int i = 0; i < 8; ++i) {
                bool written = i < c.written;
                EXPECT_EQ(written, caps[i].codecType != static_cast<i32>(0xEEEEEEEE)) << c.what << " [" << i << "]";
            }
        }
        // The records of a failed reply that were written stay written.
        server.SetAnswer(MEDIA_MSG_VIDEO_CODEC_INFO, Answer{ Text(secondBad), 0 });
        // Zeroed this time, so the untouched third record reads as codec type 0 at the end.
        NuvzOrizaVideoCodecCapability caps[3] = {};
        EXPECT_EQ(0u, NuvzOrizaGetVideoCodecCapabilities(caps, 3));
        EXPECT_EQ(static_cast<i32>(kVideoEnc), caps[0].codecType);
        // The first record is complete, with its protocol 2 entry marked, although the query
        // returned 0. A caller must go by the result and not by what the array holds.
        EXPECT_EQ(1, caps[0].protocols[2].present);
        EXPECT_EQ(static_cast<i32>(kVideoDec), caps[1].codecType);
        EXPECT_EQ(0, caps[2].codecType);

        // Missing records: nothing is sent.
        size_t before = server.Requests().size();
        // The count of 3 is valid, so the null array alone has to stop the call, and it has to do
        // so before a request goes out.
        EXPECT_EQ(0u, NuvzOrizaGetVideoCodecCapabilities(nullptr, 3));
        EXPECT_EQ(0u, NuvzOrizaGetAudioCodecCapabilities(nullptr, 3));
        EXPECT_EQ(before, server.Requests().size());
    });
}

// Uses TEST and not the fixture: the two parsers are called directly on a message block built
// here, with no server involved.
TEST(MediaClientCapsParsers, RepliesWithoutATerminatedTextGiveNoRecords)
{
    NuvzOrizaVideoCodecCapability video[1];
    std::unique_ptr<NuvzOrizaAudioCodecCapability> audio(new NuvzOrizaAudioCodecCapability());
    // Both strings must outlive the table, which holds bare pointers into them. They differ by the
    // single NUL that Text adds.
    std::string unterminated = "[" + Codec(kVideoEnc, "[]") + "]";
    std::string terminated = Text(unterminated);
    // std::string keeps a NUL right behind its last character, so there is one in memory in the
    // unterminated row as well. Both rows that lack the NUL differ from the good one in len alone:
    // a parser must look for the terminator within dataLen and must not run on to find it.
    const struct {
        const char *what;
        const char *data;
        u32 len;
        u32 result;
    } cases[] = {
        { "terminated", terminated.data(), static_cast<u32>(terminated.size()), 1 },
        { "unterminated", unterminated.data(), static_cast<u32>(unterminated.size()), 0 },
        { "length ends before the NUL", terminated.data(), static_cast<u32>(terminated.size() - 1), 0 },
        { "no data", nullptr, 0, 0 },
    };
    for (const auto &c : cases) {
        TagMsgBlock reply;
        memset(&reply, 0, sizeof(reply));
        reply.data = const_cast<char *>(c.data);
        reply.dataLen = c.len;
        // Both parsers read the same block, one after the other. Either accepts a codec whose list
        // of formats is empty and counts it as one record.
        EXPECT_EQ(c.result, MediaCliDeserializeVideoInfoResp(&reply, video, 1)) << c.what;
        EXPECT_EQ(c.result, MediaCliDeserializeAudioInfoResp(&reply, audio.get(), 1)) << c.what;
    }
    TagMsgBlock reply;
    memset(&reply, 0, sizeof(reply));
    // This block is a good reply, which gave 1 in the table above. The zeros below therefore come
    // from the null arguments and not from the text.
    reply.data = &terminated[0];
    reply.dataLen = static_cast<u32>(terminated.size());
    EXPECT_EQ(0u, MediaCliDeserializeVideoInfoResp(nullptr, video, 1));
    EXPECT_EQ(0u, MediaCliDeserializeVideoInfoResp(&reply, nullptr, 1));
    EXPECT_EQ(0u, MediaCliDeserializeAudioInfoResp(&reply, nullptr, 1));
}

// ---- video records ----

// Fills one record from one codec element whose "capabilityInfo" is given.
u32 FillVideo(ServerTask &server, const std::string &capabilityInfo, NuvzOrizaVideoCodecCapability &record)
{
    // Replaces the answer set before and then queries for one record, so a result of 1 means the
    // codec was accepted. The record is not cleared here: callers zero it or fill it with 0xEE,
    // depending on whether they need to see which members were written.
    server.SetAnswer(MEDIA_MSG_VIDEO_CODEC_INFO, Answer{ Text("[" + Codec(kVideoEnc, capabilityInfo) + "]"), 0 });
    return NuvzOrizaGetVideoCodecCapabilities(&record, 1);
}

TEST_F(MediaClientCapsTest, VideoElementsFillTheEntryOfTheirProtocol)
{
    InChild([&] {
        ServerTask server;
        const std::string full =
            R"([{"protocol":1,"videoCodecType":0,"blocksPs":244800,"blockspf":8160,)"
            R"("resolution":{"width":1920,"height":1080},"bandWidth":8000,"codecDeviceType":2,"isTile":true,)"
            R"("profile":100,"maxLevel":51,"fecs":[1]}])";
        NuvzOrizaVideoCodecCapability record = {};
        ASSERT_EQ(1u, FillVideo(server, full, record));
        EXPECT_EQ(static_cast<i32>(kVideoEnc), record.codecType);
        // The protocol number is the index into the table of entries.
        const NuvzOrizaVideoProtocolCapability &e = record.protocols[1];
        EXPECT_EQ(1, e.present);
        EXPECT_EQ(244800u, e.blocksPerSecond);
        EXPECT_EQ(8160u, e.blocksPerFrame);
        EXPECT_EQ(1920u, e.maxWidth);
        EXPECT_EQ(1080u, e.maxHeight);
        EXPECT_EQ(8000u, e.bandwidth);
        EXPECT_EQ(2u, e.codecDeviceType);
        EXPECT_EQ(1, e.isTile);
        EXPECT_EQ(100, e.profile);
        EXPECT_EQ(51, e.maxLevel);
        EXPECT_EQ(1u, e.fecPresent);
        // A kind sets the bit of its own number: the list [1] gives 1 << 1 = 2.
        EXPECT_EQ(2u, e.fecBits);
        for (u32 p : { 0u, 2u, 3u }) {
            EXPECT_EQ(0, record.protocols[p].present) << p;
        }

        // The columns go by offset because protocol 0 uses the same places differently. Its auxFmt
        // lands where the other protocols keep maxLevel, so {"multiGobMode":true,"auxFmt":5} reads
        // back as multiGobMode 1 and maxLevel 5. Defaults also depend on the protocol: 101 and 302
        // for protocol 1, 4 and 157 for protocol 2.
        const struct {
            const char *what;
            std::string element;
            u32 protocol;
            i32 at40;  // profile, or the multi-GOB byte for protocol 0
            i32 at44;
        } cases[] = {
            { "protocol 0 defaults", R"({"protocol":0})", 0, 0, 3 },
            { "protocol 0 members", R"({"protocol":0,"multiGobMode":true,"auxFmt":5})", 0, 1, 5 },
            { "protocol 1 defaults", R"({"protocol":1})", 1, 101, 302 },
            { "protocol 2 defaults", R"({"protocol":2})", 2, 4, 157 },
            { "protocol 2 members", R"({"protocol":2,"profile":8,"maxLevel":9})", 2, 8, 9 },
            // Protocol 3 has an entry but no protocol members: offsets 40 and 44 keep their bytes.
            { "protocol 3", R"({"protocol":3,"profile":8,"maxLevel":9})", 3, static_cast<i32>(0xEEEEEEEE),
              static_cast<i32>(0xEEEEEEEE) },
        };
        for (const auto &c : cases) {
            NuvzOrizaVideoCodecCapability r;
            // With this fill, a default that was written can be told from a member that was left
            // alone, as protocol 3 needs. It also means that present = 0 in the other entries must
            // have been stored by the query.
            memset(&r, 0xEE, sizeof(r));
            ASSERT_EQ(1u, FillVideo(server, "[" + c.element + "]", r)) << c.what;
            const NuvzOrizaVideoProtocolCapability &entry = r.protocols[c.protocol];
            EXPECT_EQ(1, entry.present) << c.what;
            if (c.protocol == 0) {
                EXPECT_EQ(c.at40, entry.multiGobMode) << c.what;
            } else {
                EXPECT_EQ(c.at40, entry.profile) << c.what;
            }
            EXPECT_EQ(c.at44, entry.maxLevel) << c.what;
            for (u32 p = 0; p < NUVZ_VIDEO_PROTOCOL_COUNT; ++p) {
                EXPECT_EQ(p == c.protocol ? 1 : 0, r.protocols[p].present) << c.what << " [" << p << "]";
            }
        }
    });
}

TEST_F(MediaClientCapsTest, VideoFecKindsAndRepeatedProtocols)
{
    InChild([&] {
        ServerTask server;
        // The two members are written under different conditions. fecPresent becomes 1 as soon as
        // a "fecs" member exists, whatever its type; fecBits is written just when that member is a
        // list. For [0,2,7], kind 0 gives 1, kind 2 gives 4 and 7 gives nothing, so the bits are
        // 5.
        const struct {
            const char *what;
            std::string fecs;  // the "fecs" member, or "" for none
            u32 present;
            u32 bits;          // 0xEEEEEEEE: not written
        } cases[] = {
            { "kinds 0, 2 and an unknown 7", R"(,"fecs":[0,2,7])", 1, 5 },
            { "kind 3 has no bit", R"(,"fecs":[3])", 1, 0 },
            { "all kinds", R"(,"fecs":[0,1,2,3])", 1, 7 },
            { "empty list", R"(,"fecs":[])", 1, 0 },
            { "not a list", R"(,"fecs":1)", 1, 0xEEEEEEEE },
            { "no member", "", 0xEEEEEEEE, 0xEEEEEEEE },
        };
        for (const auto &c : cases) {
            NuvzOrizaVideoCodecCapability r;
            memset(&r, 0xEE, sizeof(r));
            // The fecs text brings its own leading comma, so the empty string of the last row
            // still leaves a valid element.
            ASSERT_EQ(1u, FillVideo(server, R"([{"protocol":2)" + c.fecs + "}]", r)) << c.what;
            EXPECT_EQ(c.present, r.protocols[2].fecPresent) << c.what;
            EXPECT_EQ(c.bits, r.protocols[2].fecBits) << c.what;
        }

        // Device-type bits add up; every other member comes from the later element.
        NuvzOrizaVideoCodecCapability r = {};
        ASSERT_EQ(1u, FillVideo(server,
                                R"([{"protocol":1,"codecDeviceType":1,"resolution":{"width":640,"height":360}},)"
                                R"({"protocol":1,"codecDeviceType":2,"resolution":{"width":1280,"height":720}}])",
                                r));
        // Device types 1 and 2 combine to 3, whereas the 640 x 360 of the first element is
        // replaced by 1280 x 720. The order of elements in the reply thus matters for everything
        // but the device type.
        EXPECT_EQ(3u, r.protocols[1].codecDeviceType);
        EXPECT_EQ(1280u, r.protocols[1].maxWidth);
        EXPECT_EQ(720u, r.protocols[1].maxHeight);

        // A protocol without an entry is skipped; nothing outside the record is written.
        std::unique_ptr<NuvzOrizaVideoCodecCapability[]> two(new NuvzOrizaVideoCodecCapability[2]);
        // The second record is a guard behind the one being filled. Used as an index, protocol 4
        // would lie past the table of entries and -1 before it.
        memset(two.get(), 0xEE, 2 * sizeof(NuvzOrizaVideoCodecCapability));
        // The unusable protocols do not fail the reply: the result is still 1, and the protocol 0
        // element after them is read.
        ASSERT_EQ(1u, FillVideo(server, R"([{"protocol":4,"blocksPs":1},{"protocol":-1},{"protocol":0}])", two[0]));
        EXPECT_EQ(1, two[0].protocols[0].present);
        for (u32 p = 1; p < NUVZ_VIDEO_PROTOCOL_COUNT; ++p) {
            EXPECT_EQ(0, two[0].protocols[p].present) << p;
        }
        EXPECT_EQ(std::string(sizeof(NuvzOrizaVideoCodecCapability), '\xEE'),
                  Bytes(&two[1], sizeof(NuvzOrizaVideoCodecCapability)));
    });
}

// ---- audio records ----

// A codec that reports no format comes as "capabilityInfo": "" and costs
// the other codec's records nothing; another non-list still fails.
TEST_F(MediaClientCapsTest, AudioCodecWithoutFormatsGivesAnEmptyRecord)
{
    InChild([&] {
        ServerTask server;
        // The second codec's argument is two quote characters, a JSON empty string. It stands
        // after a normal codec to show that the first record survives.
        server.SetAnswer(MEDIA_MSG_AUDIO_CODEC_INFO,
                         Answer{ Text("[" + Codec(0x2010000, R"([{"codecType":"OPUS","sampleRates":[5]}])") + "," +
                                      Codec(0x2000000, "\"\"") + "]"),
                                 0 });
        std::unique_ptr<NuvzOrizaAudioCodecCapability[]> r(new NuvzOrizaAudioCodecCapability[2]);
        memset(r.get(), 0xEE, 2 * sizeof(NuvzOrizaAudioCodecCapability));
        ASSERT_EQ(2u, NuvzOrizaGetAudioCodecCapabilities(r.get(), 2));
        // OPUS belongs to entry 4 of the format table.
        EXPECT_EQ(1, r[0].formats[4].present);
        EXPECT_EQ(0x2000000, r[1].codecType);
        // The records were filled with 0xEE, so these zeros show that the entries are cleared even
        // when there is no list to read.
        for (const NuvzOrizaAudioFormatCapability &e : r[1].formats) {
            EXPECT_EQ(0, e.present);
            EXPECT_EQ(0u, e.sampleRateCount);
        }
        // A text that is not empty is treated like any other wrong type, and the result drops to
        // 0.
        server.SetAnswer(MEDIA_MSG_AUDIO_CODEC_INFO, Answer{ Text("[" + Codec(0x2000000, "\"none\"") + "]"), 0 });
        EXPECT_EQ(0u, NuvzOrizaGetAudioCodecCapabilities(r.get(), 2));
    });
}

TEST_F(MediaClientCapsTest, AudioElementsFillTheEntryOfTheirFormat)
{
    InChild([&] {
        ServerTask server;
        // The audio counterpart of FillVideo: it sets a reply with a single codec, then asks for
        // one record. The record's earlier bytes are the caller's concern.
        auto fill = [&](const std::string &capabilityInfo, NuvzOrizaAudioCodecCapability &record) {
            server.SetAnswer(MEDIA_MSG_AUDIO_CODEC_INFO,
                             Answer{ Text("[" + Codec(0x2000000, capabilityInfo) + "]"), 0 });
            return NuvzOrizaGetAudioCodecCapabilities(&record, 1);
        };
        // A rate in the reply is an index: 0 to 5 stand for 8000, 16000, 22500, 32000, 44100 and
        // 48000. Order and repeats are kept and unknown indexes leave no gap, so [6,3,-1,4] gives
        // 32000, 44100 with a count of 2. Of the twenty indexes in the G719 row, the first sixteen
        // are stored and the rest dropped.
        const struct {
            const char *what;
            std::string element;
            int entry;                 // -1: no entry filled
            std::vector<u32> rates;    // expected rates; the count is their number
        } cases[] = {
            { "OPUS", R"({"codecType":"OPUS","audioChannels":2,"sampleRates":[5,0],"zoveveEnable":true,)"
                      R"("fec":{"version":3}})",
              4, { 48000, 8000 } },
            { "G711U is entry 0", R"({"codecType":"G711U","sampleRates":[1]})", 0, { 16000 } },
            { "RAW is entry 9", R"({"codecType":"RAW","sampleRates":[2]})", 9, { 22500 } },
            { "NULL has no entry", R"({"codecType":"NULL","sampleRates":[1]})", -1, {} },
            { "names match exactly", R"({"codecType":"opus","sampleRates":[1]})", -1, {} },
            { "name is not text", R"({"codecType":4,"sampleRates":[1]})", -1, {} },
            { "unknown rate indexes are skipped", R"({"codecType":"G722","sampleRates":[6,3,-1,4]})", 2,
              { 32000, 44100 } },
            { "at most 16 rates",
              R"({"codecType":"G719","sampleRates":[0,1,2,3,4,5,0,1,2,3,4,5,0,1,2,3,4,5,0,1]})", 8,
              { 8000, 16000, 22500, 32000, 44100, 48000, 8000, 16000, 22500, 32000, 44100, 48000, 8000, 16000,
                22500, 32000 } },
            { "rates not a list", R"({"codecType":"G729A","sampleRates":5})", 6, {} },
        };
        for (const auto &c : cases) {
            std::unique_ptr<NuvzOrizaAudioCodecCapability> r(new NuvzOrizaAudioCodecCapability);
            memset(r.get(), 0xEE, sizeof(*r));
            // The result is 1 in every row, also where the name matches no entry: an unknown
            // format is passed over and does not fail the codec.
            ASSERT_EQ(1u, fill("[" + c.element + "]", *r)) << c.what;
            EXPECT_EQ(0x2000000, r->codecType) << c.what;
            for (int f = 0; f < static_cast<int>(NUVZ_AUDIO_FORMAT_ENTRY_COUNT); ++f) {
                const NuvzOrizaAudioFormatCapability &e = r->formats[f];
                // With entry -1 no index matches, so the loop then demands that all entries are
                // cleared.
                if (f != c.entry) {
                    EXPECT_EQ(0, e.present) << c.what << " [" << f << "]";
                    EXPECT_EQ(0u, e.sampleRateCount) << c.what << " [" << f << "]";
                    continue;
                }
                EXPECT_EQ(1, e.present) << c.what;
                EXPECT_EQ(0u, e.reservedZero) << c.what;
                // Fatal on a mismatch, because the loop below indexes sampleRates by the expected
                // count.
                ASSERT_EQ(c.rates.size(), e.sampleRateCount) << c.what;
                for (size_t j = 0; j < c.rates.size(); ++j) {
                    EXPECT_EQ(c.rates[j], e.sampleRates[j]) << c.what << " [" << j << "]";
                }
                if (c.rates.empty()) {
                    // With no rates, the count is 0 but the array keeps its old bytes. Readers of
                    // an entry must stop at sampleRateCount and not look for a zero rate.
                    EXPECT_EQ(0xEEEEEEEEu, e.sampleRates[0]) << c.what;
                }
            }
        }
        // Covers the members the table leaves out. This element has no "sampleRates" at all and is
        // accepted all the same.
        std::unique_ptr<NuvzOrizaAudioCodecCapability> r(new NuvzOrizaAudioCodecCapability());
        ASSERT_EQ(1u, fill(R"([{"codecType":"OPUS","audioChannels":2,"zoveveEnable":true,"fec":{"version":3}}])", *r));
        EXPECT_EQ(2u, r->formats[4].channels);
        EXPECT_EQ(1, r->formats[4].networkAdaptation);
        EXPECT_EQ(3u, r->formats[4].fecVersion);
        // An object in place of the list of formats fails, as it does for video.
        EXPECT_EQ(0u, fill("{}", *r));
    });
}

// ---- soft/hard codec information ----

TEST_F(MediaClientCapsTest, SoftHardInfoComesFromTheFirstMatchingEntry)
{
    InChild([&] {
        ServerTask server;
        // The first argument is the videoCodecType that the query is matched against; the protocol
        // is 1 throughout.
        auto entry = [](u32 type, u32 width, u32 height, u32 blocksPs) {
            return "{\"protocol\":1,\"videoCodecType\":" + std::to_string(type) + ",\"blocksPs\":" +
                   std::to_string(blocksPs) + ",\"resolution\":{\"width\":" + std::to_string(width) +
                   ",\"height\":" + std::to_string(height) + "}}";
        };
        // The order is what is being tested. The encoder holds types 2, 0 and 0, so a query for 0
        // must pass over the 640 x 480 entry and stop at 1920 x 1080. The decoder type occurs
        // twice, with type 7 in the first element and type 8 in the last.
        const std::string both = "[" + Codec(kVideoDec, "[" + entry(7, 3840, 2160, 1944000) + "]") + "," +
                                 Codec(kVideoEnc, "[" + entry(2, 640, 480, 1) + "," + entry(0, 1920, 1080, 244800) +
                                                   "," + entry(0, 1280, 720, 1) + "]") +
                                 "," + Codec(kVideoDec, "[" + entry(8, 1280, 720, 108000) + "]") + "]";
        const u32 untouched = 0xEEEEEEEE;
        // The expected frame rates agree with blocks of 256 pixels, rounded down: 244800 * 256 /
        // (1920 * 1080) is 30.2, giving 30, and 1944000 * 256 / (3840 * 2160) is exactly 60. A
        // pixel count of 0 gives rate 0 and still counts as success.
        const struct {
            const char *what;
            u32 type;
            std::string reply;
            u32 result;
            u32 width, height, frameRate;  // untouched: info as it was
        } cases[] = {
            { "encoder 0: first matching entry", 0, Text(both), 0, 1920, 1080, 30 },
            { "decoder 7", 7, Text(both), 0, 3840, 2160, 60 },
            // Only the first element of the decoder type is searched.
            { "decoder 8 is in a later element", 8, Text(both), NUVI_MEDIA_ERR_PARAM, untouched, untouched,
              untouched },
            { "type 14 is not a codec type", 14, Text(both), NUVI_MEDIA_ERR_PARAM, untouched, untouched, untouched },
            { "no element of the codec type", 0, Text("[" + Codec(kVideoDec, "[]") + "]"), NUVI_MEDIA_ERR_PARAM,
              untouched, untouched, untouched },
            { "formats not a list", 0, Text("[" + Codec(kVideoEnc, "{}") + "]"), NUVI_MEDIA_ERR_PARAM, untouched,
              untouched, untouched },
            { "no entry of the type", 1, Text(both), NUVI_MEDIA_ERR_PARAM, untouched, untouched, untouched },
            { "zero width", 0, Text("[" + Codec(kVideoEnc, "[" + entry(0, 0, 1080, 244800) + "]") + "]"), 0, 0,
              1080, 0 },
            // 65536 x 65536 is 0 in 32 bits: no division by zero.
            { "pixel count wraps", 0, Text("[" + Codec(kVideoEnc, "[" + entry(0, 65536, 65536, 9) + "]") + "]"), 0,
              65536, 65536, 0 },
            { "not an array", 0, Text("{}"), NUVI_MEDIA_ERR_PARAM, untouched, untouched, untouched },
            { "no NUL", 0, both, NUVI_MEDIA_ERR_PARAM, untouched, untouched, untouched },
        };
        for (const auto &c : cases) {
            server.SetAnswer(MEDIA_MSG_VIDEO_CODEC_INFO, Answer{ c.reply, 0 });
            size_t before = server.Requests().size();
            NuvzOrizaVideoCodecInfo info;
            memset(&info, 0xEE, sizeof(info));
            EXPECT_EQ(c.result, NuvzOrizaGetVideoSoftHardCodecInfo(c.type, &info)) << c.what;
            // One request goes out in each row, even for type 14: the type is not rejected before
            // the server has been asked.
            EXPECT_EQ(before + 1, server.Requests().size()) << c.what;
            // An untouched width marks the failing rows, where present must keep its 0xEE byte.
            // The zero-width row expects 1 here, since its entry was found.
            EXPECT_EQ(c.width == untouched ? 0xEE : 1, info.present) << c.what;
            EXPECT_EQ(c.width, info.maxWidth) << c.what;
            EXPECT_EQ(c.height, info.maxHeight) << c.what;
            EXPECT_EQ(c.frameRate, info.maxFrameRate) << c.what;
        }
        // No record: 0 and nothing sent.
        size_t before = server.Requests().size();
        // This 0 is the same value as success, so the result alone does not tell a caller that
        // information was delivered.
        EXPECT_EQ(0u, NuvzOrizaGetVideoSoftHardCodecInfo(0, nullptr));
        EXPECT_EQ(before, server.Requests().size());
    });
}

TEST_F(MediaClientCapsTest, FailedRequestsLeaveTheRecordsUntouched)
{
    InChild([&] {
        // No server task: every send fails at once.
        NuvzOrizaVideoCodecInfo info;
        memset(&info, 0xEE, sizeof(info));
        // A failed send also returns 0, unlike an unusable reply, which returns
        // NUVI_MEDIA_ERR_PARAM. A caller can tell this case from success by clearing info first
        // and checking present afterwards.
        EXPECT_EQ(0u, NuvzOrizaGetVideoSoftHardCodecInfo(0, &info));
        EXPECT_EQ(std::string(sizeof(info), '\xEE'), Bytes(&info, sizeof(info)));
        NuvzOrizaVideoCodecCapability video[1];
        memset(video, 0xEE, sizeof(video));
        EXPECT_EQ(0u, NuvzOrizaGetVideoCodecCapabilities(video, 1));
        // The whole array is compared byte by byte: without a reply, not even the present marks
        // are cleared.
        EXPECT_EQ(std::string(sizeof(video), '\xEE'), Bytes(video, sizeof(video)));
        // The number queries report a failed send as 0, the same as an empty list of codecs.
        EXPECT_EQ(0u, NuvzOrizaGetVideoCodecCapabilityNumber());
        EXPECT_EQ(0u, NuvzOrizaGetAudioCodecCapabilityNumber());
    });
}

}  // namespace

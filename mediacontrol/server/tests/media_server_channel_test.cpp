// RTP channel functions of the server against the stream test module: the
// RTP parameters and keys of a stream's channel, the transmission record,
// line switches, log thresholds, dispatched messages, T.120 and HID events.
#include <stdio.h>
#include <string.h>

#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "media.h"
#include "media_json.h"
#include "media_server_test_support.h"
#include "media_stream.h"

namespace {

using srvtest::Collect;
using srvtest::LogClear;
using srvtest::LogDump;
using srvtest::LogHas;
using srvtest::OnTask;
using srvtest::Reply;
using srvtest::SendAsync;
using srvtest::SendSync;
using srvtest::ServerTest;
using srvtest::StartWatcher;
using srvtest::StreamServerTest;
using srvtest::WaitLog;

// Doubles as the failure status the checks below expect from the channel functions and handlers
// and, in the dispatch test, as an oversized length word.
const uint32_t kAllOnes = 0xFFFFFFFFu;
const uint32_t kEnc = 0x4010000;      // screen -> encoder -> RTP
const uint32_t kDec = 0x4020000;      // decoder -> screen -> RTP
const uint32_t kMouseDec = 0x40d0000; // decoder -> screen, no RTP
const uint32_t kCamera = 0x1010000;
// Signed, because it is passed both as the channel type and as the id to Media::GetRegisterMedia;
// the server's log shows it as 0x3000000.
const int kRtp = 0x3000000;

std::string Hex(uint32_t value)
{
    char text[16];
    // The # flag adds the 0x prefix and the digits are lower case, which is how the expected log
    // lines spell ids. The longest result, 0xffffffff, takes 11 bytes with its terminator, so 16
    // are enough.
    snprintf(text, sizeof(text), "%#x", value);
    return text;
}

// The explicit size keeps zero bytes inside the data; building the string from a bare pointer
// would stop at the first one.
std::string Bytes(const void* data, size_t size) { return std::string(static_cast<const char*>(data), size); }

// Lays the words end to end in host byte order, four bytes each, so Words({2, 10, 20, 30}) is a
// 16-byte payload. Tests cut or extend the result to get wrong lengths.
std::string Words(std::initializer_list<uint32_t> words)
{
    std::string bytes;
    for (uint32_t w : words) {
        bytes += Bytes(&w, sizeof(w));
    }
    return bytes;
}

// True for a size of 0, so callers pass the full size of the record or field they check.
bool AllZero(const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; i++) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

// The logged lines that contain text.
std::vector<std::string> LinesWith(const std::string& text)
{
    // Returns whole lines without their line ends. Tests use it where the number of matches or the
    // exact line matters, which LogHas cannot tell them.
    std::vector<std::string> found;
    std::istringstream all(LogDump());
    std::string line;
    while (std::getline(all, line)) {
        if (line.find(text) != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

// A stream made on the server task (first from source when source != 0).
uint32_t MakeStream(uint32_t type, uint32_t source = 0)
{
    unsigned id = 0;
    // Starts as a failure, so the check below cannot pass unless the task ran and stored a status.
    uint32_t ret = kAllOnes;
    OnTask([&] {
        ret = source == 0 ? MediaCreateStream(static_cast<int>(type), id)
                          : MediaCreateStreamFromSource(source, static_cast<int>(type), id);
    });
    // Not fatal: after a failed creation the id is still returned, and later checks with it fail
    // as well.
    EXPECT_EQ(0u, ret) << LogDump();
    return id;
}

// Runs fn with the stream of id on the server task.
uint32_t WithStream(uint32_t id, const std::function<uint32_t(ZOrizaStream&)>& fn)
{
    // A marker that is neither 0 nor all ones. If the lookup below fails, ASSERT_NE leaves just
    // the lambda, fn is not called, and the marker comes back, matching neither a success nor a
    // refusal.
    uint32_t ret = 0xDEADBEEFu;
    OnTask([&] {
        // Lookup and use happen within one task, so the stream pointer never leaves the server
        // task.
        ZOrizaStream* stream = ZOrizaStream::QueryStreamById(id);
        ASSERT_NE(nullptr, stream);
        ret = fn(*stream);
    });
    return ret;
}

// Returns the status of the call unchanged, so tests can check refusals too. The JSON text also
// carries the switches of the stream test module, such as rejectUpdate and rejectCrypto.
uint32_t SetRtp(uint32_t id, const std::string& text)
{
    return WithStream(id, [&](ZOrizaStream& s) { return MediaChannelSetRtpParam(s, kRtp, text.c_str()); });
}

// Fills text whatever the status is, so a caller can see what a failed call left in the buffer.
// The length is what the server is told it may write.
uint32_t GetRtp(uint32_t id, std::string& text, int length = 4096)
{
    // Filled with 'x' instead of zeros: a getter that wrote no terminator, or nothing at all, then
    // shows up as trailing x characters instead of passing for an empty text.
    std::vector<char> buffer(static_cast<size_t>(length), 'x');
    uint32_t ret =
        WithStream(id, [&](ZOrizaStream& s) { return MediaChannelGetRtpParam(s, kRtp, buffer.data(), length); });
    // Bounded by the buffer size, because nothing guarantees a terminator after a failed call.
    text.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    return ret;
}

// Waits until the server task has handled everything sent before.
void Barrier()
{
    // The empty task does no work; waiting for it is the point. This relies on the server task
    // handling requests in the order they were sent.
    OnTask([] {});
}

// An asynchronous request, handled by the time this returns.
void Post(uint32_t id, const std::string& payload)
{
    // An empty payload goes out as a null pointer with length 0, which is how the "no payload"
    // cases reach the handlers. No reply comes back, so tests judge the outcome by the log.
    ASSERT_EQ(0u, SendAsync(id, payload.empty() ? nullptr : payload.data(), static_cast<uint32_t>(payload.size())));
    Barrier();
}

// ---- RTP parameters ----

TEST_F(StreamServerTest, RtpParametersReachTheChannelAndOnlyADecoderFollowsThePayload)
{
    InChild([] {
        const uint32_t enc = MakeStream(kEnc);
        const uint32_t dec = MakeStream(kDec);
        // Starting from the camera leaves the decoder out of the chain, so a payload change has an
        // RTP channel to reach but no codec to switch.
        const uint32_t decNoDecoder = MakeStream(kDec, kCamera); // camera -> screen -> RTP
        const struct {
            const char* name;
            uint32_t stream;
            std::string text;
            uint32_t status;
            std::string log;  // expected
            bool switched;    // "codec payload" reached the decoder
        } cases[] = {
            {"payload on a decoding stream", dec, "{\"payload\":106,\"userContextId\":5}", 0,
             "stream_test rtp update " + Hex(dec), true},
            {"payload on an encoding stream", enc, "{\"payload\":106}", 0, "stream_test rtp update " + Hex(enc), false},
            {"decoding stream without payload", dec, "{\"maxChannelBandwidth\":900}", 0,
             "stream_test rtp update " + Hex(dec), false},
            {"decoding stream without decoder", decNoDecoder, "{\"payload\":98}", 0,
             "stream_test rtp update " + Hex(decNoDecoder), false},
            {"unparsable text", dec, "{\"payload\":", kAllOnes,
             "InitMembers fail, channelType 0x3000000, streamId " + Hex(dec) + ".", false},
            {"empty text", dec, "", kAllOnes, "InitMembers fail, channelType 0x3000000", false},
            {"channel refuses", dec, "{\"payload\":99,\"rejectUpdate\":1}", kAllOnes,
             "Set rtp param failed, channelType 0x3000000, streamId " + Hex(dec) + ".", false},
        };
        // The cases run in order on shared streams, and what one applies is still there for the
        // next. The getter checks after the loop depend on this.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // Without clearing, a line logged by an earlier case could satisfy this one.
            LogClear();
            EXPECT_EQ(c.status, SetRtp(c.stream, c.text));
            EXPECT_TRUE(LogHas(c.log)) << LogDump();
            // The space after the id ends the match there, so a longer id that merely starts with
            // the same digits does not count.
            EXPECT_EQ(c.switched, LogHas("stream_test codec payload " + Hex(c.stream) + " ")) << LogDump();
            if (c.switched) {
                EXPECT_TRUE(LogHas("stream_test codec payload " + Hex(c.stream) + " 106")) << LogDump();
            }
            // A refused text must not show up as an update, whether it failed in parsing or was
            // turned down by the channel.
            if (c.status != 0) {
                EXPECT_FALSE(LogHas("stream_test rtp update")) << LogDump();
            }
        }

        // The getter reads the live values: what was applied, and the statistics.
        std::string text;
        // The values come from different cases: 106 from the first text and 900 from the later one
        // without a payload, which shows that a text changes just the members it names. The
        // refused 99 must not have replaced 106. The bit rate was never set here; it comes from
        // the channel's statistics.
        ASSERT_EQ(0u, GetRtp(dec, text)) << LogDump();
        MediaJson json;
        ASSERT_EQ(0, GetJsonValue(text, json)) << text;
        EXPECT_EQ(106u, json["payload"].AsUInt());
        EXPECT_EQ(900u, json["maxChannelBandwidth"].AsUInt());
        EXPECT_FALSE(json.IsMember("rejectUpdate")) << "a refused text was applied";
        EXPECT_EQ(2000u, json["realTimeStatis"]["bitRate"].AsUInt());
    });
}

// Finds the exact limit by first reading the text into a large buffer, then asking again with room
// for the text and terminator, and once more with one byte less.
TEST_F(StreamServerTest, RtpGetterBoundsItsCopyAndNeedsAChannel)
{
    InChild([] {
        const uint32_t dec = MakeStream(kDec);
        ASSERT_EQ(0u, SetRtp(dec, "{\"payload\":106}"));
        std::string full;
        ASSERT_EQ(0u, GetRtp(dec, full));
        // One more than the text for its terminator; fits - 1 therefore holds all characters but
        // not the zero after them, the smallest shortage possible.
        const int fits = static_cast<int>(full.size() + 1);

        std::string text;
        EXPECT_EQ(0u, GetRtp(dec, text, fits));
        EXPECT_EQ(full, text);
        LogClear();
        EXPECT_EQ(kAllOnes, GetRtp(dec, text, fits - 1));
        EXPECT_TRUE(LogHas("copy json failed")) << LogDump();
        // The buffer was full of 'x' before the call, so an empty text means the failing call
        // itself put a terminator at the start.
        EXPECT_EQ("", text) << "a cut text was left in the buffer";

        // No RTP control in the stream.
        const uint32_t mouse = MakeStream(kMouseDec);
        LogClear();
        EXPECT_EQ(kAllOnes, SetRtp(mouse, "{\"payload\":1}"));
        EXPECT_EQ(kAllOnes, GetRtp(mouse, text));
        // Two lines, one from the setter and one from the getter: both look up the RTP control
        // before doing anything with the text.
        EXPECT_EQ(2u, LinesWith("Get rtp from stream failed, channelType 0x3000000, streamId " + Hex(mouse) + ".")
                          .size())
            << LogDump();
    });
}

// ---- keys ----

const size_t kFormSize = sizeof(NuvzOrizaServerCryptoParam::form);

// Offsets count from the start of form, not of the whole record. The copy goes through memcpy, so
// form needs no particular alignment.
void PutWord(NuvzOrizaServerCryptoParam& r, size_t offset, uint32_t value)
{
    // On a bad offset this returns from the helper before writing, so the record keeps its old
    // bytes there and the test is marked as failed.
    ASSERT_LE(offset + 4, kFormSize);
    memcpy(r.form + offset, &value, 4);
}

// count bytes start, start + 1, ... at offset.
void PutRun(NuvzOrizaServerCryptoParam& r, size_t offset, size_t count, uint8_t start)
{
    ASSERT_LE(offset + count, kFormSize);
    for (size_t i = 0; i < count; i++) {
        // The value wraps at 256: a run from 0xd0 reaches 0xff at index 47 and goes on with 0x00
        // at index 48. Different starts let the log show which field a key was read from.
        r.form[offset + i] = static_cast<uint8_t>(start + i);
    }
}

// Builds a record with two keys, a vector and additional data. Each key takes 140 bytes: a word,
// 128 key bytes, the length word and a payload type byte with three zero bytes after it, so key 2
// starts at 140 and the key count sits at 280. The 128-byte fields are always filled whole; the
// parameters change just the length words, so 129 claims one byte more than the field has.
NuvzOrizaServerCryptoParam Zir(uint32_t ivLength, uint32_t key2Length, uint32_t aadLength)
{
    NuvzOrizaServerCryptoParam r;
    // Clears the gaps between the fields as well, so that records can be compared and sent byte by
    // byte with known contents.
    memset(&r, 0, sizeof(r));
    r.cipherKind = 3;
    PutWord(r, 0, 7);          // key 1: algorithm
    PutRun(r, 4, 128, 0xb0);   // key field
    PutWord(r, 132, 16);       // key length
    r.form[136] = 96;          // payload type
    PutWord(r, 140, 8);        // key 2
    PutRun(r, 144, 128, 0xc0);
    PutWord(r, 272, key2Length);
    r.form[276] = 97;
    PutWord(r, 280, 2);        // key count
    PutRun(r, 284, 128, 0xa0); // vector
    PutWord(r, 412, ivLength);
    PutRun(r, 416, 128, 0x10); // additional data
    PutWord(r, 544, aadLength);
    return r;
}

// Builds the encryption part in bytes 0 to 143 and the authentication part with its salt from 144
// on. With lengths 16, 20 and 14 the channel logs "seckey 16/d0d1d2d3/20/14/9": the three lengths,
// the first bytes of the encryption key, and the last word, 9, from offset 416.
NuvzOrizaServerCryptoParam H235(uint32_t encLength, uint32_t authLength, uint32_t saltLength)
{
    NuvzOrizaServerCryptoParam r;
    memset(&r, 0, sizeof(r));
    r.cipherKind = 1;
    r.form[0] = 1;
    PutWord(r, 4, 2);
    PutRun(r, 8, 128, 0xd0);
    PutWord(r, 136, encLength);
    r.form[140] = 3;
    PutWord(r, 144, 4);
    PutRun(r, 148, 128, 0x30);
    PutWord(r, 276, authLength);
    PutRun(r, 280, 128, 0x40);
    PutWord(r, 408, saltLength);
    PutWord(r, 412, 8);
    PutWord(r, 416, 9);
    return r;
}

// Slot i: master key 0x20i+1.., salt 0x20i+0x11.., MKI length 4 + i, word 21 + i.
NuvzOrizaServerCryptoParam Srtp(uint32_t keyCount, uint32_t masterLength = 16, uint32_t lastMkiLength = 0)
{
    NuvzOrizaServerCryptoParam r;
    memset(&r, 0, sizeof(r));
    r.cipherKind = 2;
    // All four slots are filled whatever keyCount says. With a count of 2, keys from slots 2 and 3
    // in the log would mean that the count was ignored.
    for (uint32_t i = 0; i < 4; i++) {
        PutWord(r, 4 * i, 11 + i);                // words 1 to 4
        r.form[16 + i] = static_cast<uint8_t>(1 + i);
        PutWord(r, 2132 + 4 * i, 96 + i);         // words 6 to 9
        // Slots are 524 bytes apart and start at 24, 548, 1072 and 1596. The last one ends at
        // 2120, where the master key length follows. The fields written here use 392 bytes of a
        // slot; the other 132 stay zero.
        const size_t slot = 24 + 524 * i;
        PutRun(r, slot, 128, static_cast<uint8_t>(0x20 * i + 0x01));
        PutRun(r, slot + 128, 128, static_cast<uint8_t>(0x20 * i + 0x11));
        PutRun(r, slot + 256, 128, 0x55);
        PutWord(r, slot + 384, 4 + i);
        PutWord(r, slot + 388, 21 + i);
    }
    PutWord(r, 20, keyCount);
    PutWord(r, 2120, masterLength);
    PutWord(r, 2124, 15);
    PutWord(r, 2128, 14);
    // Zero means that the slots keep their lengths of 4 + i. The range check keeps the offset
    // inside the four slots: a count of 0 would wrap in keyCount - 1, and 5 would point past the
    // last slot. For three keys the word lands at 1072 + 384 = 1456.
    if (lastMkiLength != 0 && keyCount >= 1 && keyCount <= 4) {
        PutWord(r, 24 + 524 * (keyCount - 1) + 384, lastMkiLength);
    }
    return r;
}

// The record is taken by reference and not const because the call wipes it once an RTP channel is
// found. Tests that need the keys again must keep a copy.
uint32_t SetCrypto(uint32_t id, NuvzOrizaServerCryptoParam& record)
{
    return WithStream(id, [&](ZOrizaStream& s) { return MediaChannelSetCryptoParam(s, kRtp, record); });
}

// Runs each form through the length limits of its fields and compares the channel's log line in
// full. Lengths of 128 are accepted and 129 refused; the vector must also not be empty, while
// additional data may be.
TEST_F(StreamServerTest, EachCipherFormReachesTheChannelWholeOrNotAtAll)
{
    InChild([] {
        const uint32_t enc = MakeStream(kEnc);
        // The part of the channel's line that shows no vector, no additional data and no srtp
        // values, shared by the forms that carry none of them.
        const std::string none = "iv 0/00000000 aad 0 srtp 0/0/0";
        NuvzOrizaServerCryptoParam other = Zir(16, 32, 12);
        // The form still holds keys, but this kind selects none of the three layouts. The call
        // succeeds and the channel is told type 0 without any key.
        other.cipherKind = 7;
        const struct {
            const char* name;
            NuvzOrizaServerCryptoParam record;
            std::string handed; // what the channel logs after the id; empty: nothing handed
            std::string error;
        } cases[] = {
            {"zir", Zir(16, 32, 12),
             "type 3 iv 16/a0a1a2a3 aad 12 srtp 0/0/0 zirkey 7/96/16/b0b1b2b3 zirkey 8/97/32/c0c1c2c3", ""},
            {"zir vector of 128", Zir(128, 32, 0),
             "type 3 iv 128/a0a1a2a3 aad 0 srtp 0/0/0 zirkey 7/96/16/b0b1b2b3 zirkey 8/97/32/c0c1c2c3", ""},
            {"zir vector of 0", Zir(0, 32, 12), "", "error iv len"},
            {"zir vector of 129", Zir(129, 32, 12), "", "error iv len"},
            {"zir key of 129", Zir(16, 129, 12), "", "memcpy_s failed"},
            {"zir additional data of 129", Zir(16, 32, 129), "", "memcpy_s aad failed"},
            {"h235", H235(16, 20, 14), "type 1 " + none + " seckey 16/d0d1d2d3/20/14/9", ""},
            {"h235 encryption key of 129", H235(129, 20, 14), "", "memcpy_s encryptKey failed"},
            {"h235 authentication key of 129", H235(16, 129, 14), "", "memcpy_s authKey failed"},
            {"h235 salt of 129", H235(16, 20, 129), "", "memcpy_s saltKey failed"},
            {"srtp two keys", Srtp(2), "type 2 iv 0/00000000 aad 0 srtp 11/16/99 srtpkey 01020304/11121314/4/21 "
                                       "srtpkey 21222324/31323334/5/22", ""},
            {"srtp four keys", Srtp(4), "type 2 iv 0/00000000 aad 0 srtp 11/16/99 srtpkey 01020304/11121314/4/21 "
                                        "srtpkey 21222324/31323334/5/22 srtpkey 41424344/51525354/6/23 "
                                        "srtpkey 61626364/71727374/7/24", ""},
            {"srtp five keys", Srtp(5), "", "Input srtp.keyNum:5 is error!"},
            {"srtp no key", Srtp(0), "", "Input srtp.keyNum:0 is error!"},
            {"srtp master key of 129", Srtp(1, 129), "", "memcpy_s masterKey failed"},
            {"srtp last MKI of 129", Srtp(3, 16, 129), "", "memcpy_s mki failed"},
            {"no cipher", other, "type 0 " + none, ""},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // The call clears what it is given, and the table is const, so each case works on its
            // own copy.
            NuvzOrizaServerCryptoParam record = c.record;
            LogClear();
            const uint32_t status = SetCrypto(enc, record);
            // Checked before the status, since the wipe is required after a refusal just as after
            // a success.
            EXPECT_TRUE(AllZero(&record, sizeof(record))) << "the caller's keys outlived the call";
            std::vector<std::string> handed = LinesWith("stream_test rtp crypto");
            // An empty handed text marks a case that must fail. In "srtp last MKI of 129" the
            // first two keys are valid and the third is not, so a line here would mean that keys
            // were passed on before all had been checked.
            if (c.handed.empty()) {
                EXPECT_EQ(kAllOnes, status);
                EXPECT_TRUE(LogHas(c.error)) << LogDump();
                EXPECT_TRUE(handed.empty()) << "a part of the keys reached the channel\n" << LogDump();
            } else {
                EXPECT_EQ(0u, status) << LogDump();
                ASSERT_EQ(1u, handed.size()) << LogDump();
                // Compares the entire line, so an extra key at the end fails the check as well as
                // a wrong one.
                EXPECT_EQ("UpdateCryptoInfoToRtpChannel: stream_test rtp crypto " + Hex(enc) + " " + c.handed,
                          handed[0]);
            }
        }
    });
}

// Draws the line for who clears the keys: once the channel has been found, the record is wiped
// even if the channel refuses it; if the stream or its RTP control is not found, the record stays
// as the caller made it.
TEST_F(StreamServerTest, KeysRefusedByTheChannelFailAndAnEarlyFailureKeepsTheRecord)
{
    InChild([] {
        const uint32_t enc = MakeStream(kEnc);
        // Makes the channel turn down later keys; the RTP update itself still succeeds.
        ASSERT_EQ(0u, SetRtp(enc, "{\"rejectCrypto\":1}"));
        NuvzOrizaServerCryptoParam record = Zir(16, 32, 12);
        LogClear();
        EXPECT_EQ(kAllOnes, SetCrypto(enc, record));
        EXPECT_TRUE(LogHas("Set crypto param failed, channelType 0x3000000, streamId " + Hex(enc) + ".")) << LogDump();
        EXPECT_TRUE(AllZero(&record, sizeof(record)));

        // No RTP control: the keys never left the caller, who still holds them.
        const uint32_t mouse = MakeStream(kMouseDec);
        // An untouched copy to compare against. It also refills record, which the refused call
        // above has cleared.
        const NuvzOrizaServerCryptoParam sent = Zir(16, 32, 12);
        record = sent;
        LogClear();
        EXPECT_EQ(kAllOnes, SetCrypto(mouse, record));
        EXPECT_TRUE(LogHas("Get rtp from stream failed, channelType 0x3000000, streamId " + Hex(mouse))) << LogDump();
        EXPECT_EQ(0, memcmp(&sent, &record, sizeof(record)));

        // No stream at all.
        record = sent;
        uint32_t status = 0;
        // Goes by id, not through WithStream, because no stream has this id and WithStream would
        // fail the test at its own lookup.
        OnTask([&] { status = MediaStreamSetCryptoParam(kEnc + 3, record); });
        EXPECT_EQ(kAllOnes, status);
        EXPECT_EQ(0, memcmp(&sent, &record, sizeof(record)));
    });
}

// Sends the keys as a message: the stream id word followed by the bytes of the record. The request
// has no answer, so acceptance and refusal are read from the log.
TEST_F(StreamServerTest, CryptoRequestsHandTheKeysToTheStreamsChannel)
{
    InChild([] {
        const uint32_t enc = MakeStream(kEnc);
        const struct {
            const char* name;
            NuvzOrizaServerCryptoParam record;
            std::string log;
            bool handed;
        } cases[] = {
            {"zir", Zir(16, 32, 12), "stream_test rtp crypto " + Hex(enc) + " type 3 iv 16/a0a1a2a3", true},
            {"srtp with five keys", Srtp(5), "Input srtp.keyNum:5 is error!", false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            LogClear();
            Post(MEDIA_MSG_CRYPTO_SET_PARAM, Words({enc}) + Bytes(&c.record, sizeof(c.record)));
            EXPECT_TRUE(LogHas(c.log)) << LogDump();
            EXPECT_EQ(c.handed, LinesWith("stream_test rtp crypto").size() == 1) << LogDump();
        }
    });
}

// ---- transmission record ----

const size_t kRecord = sizeof(NuvzOrizaTransmissionParam);

// Offsets here count from the start of the record. It reads the address flags at 24 and 76 as
// words.
uint32_t WordAt(const NuvzOrizaTransmissionParam& r, size_t offset)
{
    uint32_t value = 0;
    memcpy(&value, reinterpret_cast<const uint8_t*>(&r) + offset, 4);
    return value;
}

// GET_TRANS_PARAM with a record of 0x5a bytes; the status and the record answered.
struct TransAnswer {
    // Becomes true once an answer of the right size has been copied. Until then record has no
    // defined contents, so tests assert this first.
    bool complete = false;
    uint32_t status = 0xDEADBEEFu;
    NuvzOrizaTransmissionParam record;
};

TransAnswer AskTrans(const std::string& payload)
{
    TransAnswer answer;
    Reply reply = SendSync(MEDIA_MSG_GET_TRANS_PARAM, payload.empty() ? nullptr : payload.data(),
                           static_cast<uint32_t>(payload.size()));
    EXPECT_TRUE(reply.answered);
    EXPECT_EQ(4u + kRecord, reply.payload.size());
    // The size is checked before copying, so a short answer fails the test instead of being read
    // past its end. The request has the same shape, a word and the record: 4 + 1664 = 1668 bytes.
    if (reply.payload.size() == 4 + kRecord) {
        answer.complete = true;
        memcpy(&answer.status, reply.payload.data(), 4);
        memcpy(&answer.record, reply.payload.data() + 4, kRecord);
    }
    return answer;
}

// The 0x5a filler makes the bytes written by the server stand out from those it merely sends back.
std::string TransRequest(uint32_t streamId) { return Words({streamId}) + std::string(kRecord, '\x5a'); }

// RTP and RTCP of a side share the address and differ in the port, so swapped ports or sides show
// up in the answer.
std::string RtpText(const std::string& local, const std::string& remote)
{
    return "{\"userContextId\":7,\"maxChannelBandwidth\":4096,\"payload\":106,"
           "\"localRtp\":{\"addressStr\":\"" + local + "\",\"port\":5000},"
           "\"localRtcp\":{\"addressStr\":\"" + local + "\",\"port\":5001},"
           "\"remoteRtp\":{\"addressStr\":\"" + remote + "\",\"port\":6000},"
           "\"remoteRtcp\":{\"addressStr\":\"" + remote + "\",\"port\":6001}}";
}

TEST_F(StreamServerTest, TransmissionRecordCarriesTheChannelsAddressesAndKeepsTheRest)
{
    InChild([] {
        const uint32_t enc = MakeStream(kEnc);
        const std::string v4 = "192.168.1.10";
        const std::string v6 = "fe80::1:2:3";
        const std::string fits = "2001:0db8:85a3:0000:0000:8a2e:0370:7334";  // 39
        const std::string tooLong = "fe80:0000:0000:0000:0204:61ff:fe9d:f1%10"; // 40
        // The two texts are limit cases: with the terminator they need 40 and 41 bytes. A slip in
        // either literal would quietly test something else.
        ASSERT_EQ(39u, fits.size());
        ASSERT_EQ(40u, tooLong.size());
        const struct {
            const char* name;
            std::string local, remote;
            uint32_t localFlag, remoteFlag;
            bool localCut;
        } cases[] = {
            {"IPv4 local, IPv6 remote", v4, v6, 0, 1, false},
            {"IPv6 local, IPv4 remote", v6, v4, 1, 0, false},
            {"39 characters fit", fits, v4, 1, 0, false},
            {"40 characters do not", tooLong, v6, 1, 1, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_EQ(0u, SetRtp(enc, RtpText(c.local, c.remote))) << LogDump();
            // Cleared after the parameters are set, so a copy error found below comes from the
            // request itself.
            LogClear();
            TransAnswer a = AskTrans(TransRequest(enc));
            ASSERT_TRUE(a.complete);
            // Holds for the address that is too long too: the request still succeeds, with the
            // flag set and the ports filled in, and just the address left empty.
            EXPECT_EQ(0u, a.status) << LogDump();
            const NuvzOrizaTransmissionParam& r = a.record;
            EXPECT_EQ(7u, r.userContextId);
            EXPECT_EQ(4096u, r.maxChannelBandwidth);
            EXPECT_EQ(106u, r.payload);
            EXPECT_EQ(c.localFlag, WordAt(r, 24));
            EXPECT_EQ(c.remoteFlag, WordAt(r, 76));
            EXPECT_EQ(5000u, r.localRtpPort);
            EXPECT_EQ(5001u, r.localRtcpPort);
            EXPECT_EQ(6000u, r.remoteRtpPort);
            EXPECT_EQ(6001u, r.remoteRtcpPort);
            if (c.localCut) {
                // The entire field is checked, not just its first byte, so no leading part of the
                // address may remain.
                EXPECT_TRUE(AllZero(r.localAddress, sizeof(r.localAddress))) << "a cut address was left";
                EXPECT_TRUE(LogHas("strcpy_s err:")) << LogDump();
            } else {
                // Makes sure a terminator lies within the field before the string is built, which
                // would otherwise read on into the next fields.
                ASSERT_NE(nullptr, memchr(r.localAddress, '\0', sizeof(r.localAddress)));
                EXPECT_EQ(c.local, std::string(r.localAddress));
            }
            ASSERT_NE(nullptr, memchr(r.remoteAddress, '\0', sizeof(r.remoteAddress)));
            EXPECT_EQ(c.remote, std::string(r.remoteAddress));
            // Bytes the server does not fill travel back as they came.
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&r);
            for (size_t i = 0; i < kRecord; i++) {
                // Bytes 0 to 8 are two words and the payload byte, 4 + 4 + 1 = 9. The blocks from
                // 24 and 76 hold the flag, address and ports of the local and the remote side.
                // Bytes 9 to 23, 72 to 75 and from 124 on must still be 0x5a.
                const bool filled = i < 9 || (i >= 24 && i < 72) || (i >= 76 && i < 124);
                if (!filled) {
                    ASSERT_EQ(0x5a, bytes[i]) << "byte " << i;
                }
            }
        }
    });
}

// Unlike a successful answer, a failed one returns none of the caller's bytes: the 0x5a filler
// must come back as zeros. The answer keeps its full size even for a request that was too short or
// empty.
TEST_F(StreamServerTest, TransmissionRequestFailuresAnswerAllOnesAndAZeroRecord)
{
    InChild([] {
        const uint32_t enc = MakeStream(kEnc);
        const uint32_t mouse = MakeStream(kMouseDec);
        const std::string good = TransRequest(enc);
        const struct {
            const char* name;
            std::string payload;
            std::string log;
        } cases[] = {
            {"1667 bytes", good.substr(0, good.size() - 1), "msg data is nullptr or dataLen[1667] error"},
            {"1669 bytes", good + "x", "msg data is nullptr or dataLen[1669] error"},
            {"stream id only", good.substr(0, 4), "msg data is nullptr or dataLen[4] error"},
            {"no payload", "", "msg data is nullptr or dataLen[0] error"},
            {"unknown stream", TransRequest(kEnc + 3), "Get stream is null! streamId:0x4010003."},
            {"stream without RTP", TransRequest(mouse), "Get rtp from stream failed, streamId " + Hex(mouse) + "."},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            LogClear();
            TransAnswer a = AskTrans(c.payload);
            ASSERT_TRUE(a.complete);
            EXPECT_EQ(kAllOnes, a.status);
            EXPECT_TRUE(AllZero(&a.record, kRecord));
            // No Barrier follows the request here, so the line is waited for instead of being
            // looked up once.
            EXPECT_TRUE(WaitLog(c.log)) << LogDump();
        }
    });
}

// ---- line parameters, log thresholds, dispatched messages ----

std::string LineRequest(uint32_t userId, uint8_t detection, uint8_t autoBandwidth)
{
    std::string payload = Words({userId, 0xabcdu});
    payload += static_cast<char>(detection);
    payload += static_cast<char>(autoBandwidth);
    // Two filler bytes bring the request to 12, 4 + 4 + 1 + 1 + 2. The tests with 11 and 13 bytes
    // show that just this exact size is taken.
    payload += std::string(2, '\0');
    return payload;
}

TEST_F(StreamServerTest, LineParametersSwitchTheFirstChannelOfTheUser)
{
    InChild([] {
        // Sent before any stream exists, to reach the path with no channel to search.
        Post(MEDIA_MSG_SET_LINE_PARAM, LineRequest(5, 1, 0));
        EXPECT_TRUE(LogHas("controllers is empty")) << LogDump();

        const uint32_t first = MakeStream(kEnc);
        const uint32_t second = MakeStream(kEnc);
        const uint32_t other = MakeStream(kDec);
        // The user is tied to a channel by the userContextId of its RTP parameters. Two channels
        // share user 5, so the first case can show that the search stops at the first match.
        ASSERT_EQ(0u, SetRtp(first, "{\"userContextId\":5}"));
        ASSERT_EQ(0u, SetRtp(second, "{\"userContextId\":5}"));
        ASSERT_EQ(0u, SetRtp(other, "{\"userContextId\":9}"));
        const struct {
            const char* name;
            std::string payload;
            std::vector<std::string> logs;
        } cases[] = {
            {"first of two channels", LineRequest(5, 1, 0),
             {"stream_test rtp user " + Hex(first) + " 5 detection 1 auto 0"}},
            {"non-zero bytes are true", LineRequest(9, 0, 7),
             {"stream_test rtp user " + Hex(other) + " 9 detection 0 auto 1"}},
            {"unknown user", LineRequest(77, 1, 1), {"no found user:77", "call func failed, ret:0xffffffff!"}},
            {"11 bytes", LineRequest(5, 1, 0).substr(0, 11), {"msg data is nullptr or dataLen[11] error"}},
            {"13 bytes", LineRequest(5, 1, 0) + "x", {"msg data is nullptr or dataLen[13] error"}},
            {"no payload", "", {"msg data is nullptr or dataLen[0] error"}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            LogClear();
            Post(MEDIA_MSG_SET_LINE_PARAM, c.payload);
            for (const std::string& log : c.logs) {
                EXPECT_TRUE(LogHas(log)) << LogDump();
            }
            // An expected line that starts with "stream_test" marks a case that reaches a channel.
            // Exactly one such line means the second channel of user 5 was left alone; the refused
            // cases must give none.
            EXPECT_EQ(c.logs[0].find("stream_test") == 0 ? 1u : 0u, LinesWith("stream_test rtp user").size())
                << LogDump();
        }
    });
}

TEST_F(StreamServerTest, LogThresholdsReachTheManagerWhichRefusesUnknownLines)
{
    InChild([] {
        const struct {
            const char* name;
            std::string payload;
            std::string log;
            bool refused;
        } cases[] = {
            {"line 2", Words({2, 10, 20, 30}), "stream_test rtp log threshold 2 10/20/30", false},
            {"line beyond the manager's", Words({4, 1, 2, 3}), "stream_test rtp log threshold 4 1/2/3", true},
            {"15 bytes", Words({2, 10, 20, 30}).substr(0, 15), "msg data is nullptr or dataLen[15] error", false},
            {"20 bytes", Words({2, 10, 20, 30, 40}), "msg data is nullptr or dataLen[20] error", false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            LogClear();
            Post(MEDIA_MSG_SET_LOG_PRINT_TH, c.payload);
            EXPECT_TRUE(LogHas(c.log)) << LogDump();
            EXPECT_EQ(c.refused, LogHas("call func failed, ret:0xffffffff!")) << LogDump();
        }
    });
}

// The payload is a length word and then the bytes, and the word may claim at most what follows it.
// Five bytes follow in a payload of 9: a word of 5 or 3 passes, with 3 handing on just 010203, and
// 6 is refused. With a word of all ones, a 32-bit sum of 4 and the length would wrap to 3 and seem
// to fit in 9, so this case must be refused too.
TEST_F(StreamServerTest, DispatchPassesOnlyTheBytesThePayloadCarries)
{
    InChild([] {
        const std::string five = "\x01\x02\x03\x04\x05";
        const struct {
            const char* name;
            std::string payload;
            std::string log; // the manager's line, or the refusal
            bool passed;
        } cases[] = {
            {"five bytes", Words({5}) + five, "stream_test rtp dispatch 5 0102030405", true},
            {"no bytes", Words({0}), "stream_test rtp dispatch 0 ", true},
            {"fewer than carried", Words({3}) + five, "stream_test rtp dispatch 3 010203", true},
            {"one more than carried", Words({6}) + five, "msg data is nullptr or dataLen[9] error", false},
            {"length word of all ones", Words({kAllOnes}) + five, "msg data is nullptr or dataLen[9] error", false},
            {"shorter than the word", std::string("\x01\x00\x00", 3), "msg data is nullptr or dataLen[3] error", false},
            {"no payload", "", "MediaDispatchMsgHandler: msg data is nullptr", false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            LogClear();
            Post(MEDIA_MSG_DISPATCH_MSG, c.payload);
            EXPECT_TRUE(LogHas(c.log)) << LogDump();
            EXPECT_EQ(c.passed, LogHas("stream_test rtp dispatch")) << LogDump();
        }
    });
}

// Calls the handlers directly, without a server task, to test the check they make before reading
// the payload.
TEST(ChannelHandlers, RefuseAMessageOfAnotherIdOrNone)
{
    const struct {
        const char* name;
        uint32_t (*handler)(TagMsgBlock*);
        uint32_t id;
    } cases[] = {
        {"MediaSrvSetLineParamHandler", MediaSrvSetLineParamHandler, MEDIA_MSG_SET_LINE_PARAM},
        {"MediaSrvSetLogPrintThHandler", MediaSrvSetLogPrintThHandler, MEDIA_MSG_SET_LOG_PRINT_TH},
        {"MediaDispatchMsgHandler", MediaDispatchMsgHandler, MEDIA_MSG_DISPATCH_MSG},
        {"MediaSrvGetTransimissionParamHandler", MediaSrvGetTransimissionParamHandler, MEDIA_MSG_GET_TRANS_PARAM},
    };
    nuvi::testing::ExpectChildPasses([&] {
        srvtest::LogStart();
        // Real data of 16 bytes, so the refusal below is due to the id and not to a missing
        // payload.
        const std::string payload = Words({0, 0, 0, 0});
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            LogClear();
            EXPECT_EQ(kAllOnes, c.handler(nullptr));
            TagMsgBlock block =
                srvtest::ServerBlock(c.id + 1, payload.data(), static_cast<uint32_t>(payload.size()));
            EXPECT_EQ(kAllOnes, c.handler(&block));
            EXPECT_TRUE(LogHas(std::string(c.name) + ": msg data check failed!")) << LogDump();
        }
    });
}

// ---- without the modules ----

TEST_F(ServerTest, WithoutChannelModulesEveryManagerCallFailsAndListeningLogsNothing)
{
    InChild(
        [] {
            OnTask([] {
                // Has no status to check; the test asks that it log no "rtp media listen" line
                // when there is no manager.
                MediaStreamListenChannel();
                EXPECT_EQ(kAllOnes, MediaChannelSetLineParam(1, 0, true, true));
                EXPECT_EQ(kAllOnes, MediaChannelSetLogPrintThreshold(1, MediaLogPrintTh{1, 2, 3}));
                EXPECT_EQ(kAllOnes, MediaDispatchMsg("x", 1));
            });
            EXPECT_TRUE(LinesWith("rtp media listen").empty()) << LogDump();
            EXPECT_TRUE(LogHas("Get controller failed!")) << LogDump();
            // Three calls fail, yet this line appears twice; the remaining failure is covered by
            // "Get controller failed!" above.
            EXPECT_EQ(2u, LinesWith("Get rtpInterface failed!").size()) << LogDump();
        },
        true);
}

TEST_F(StreamServerTest, T120ParametersNeedAT120Module)
{
    InChild([] {
        const uint32_t enc = MakeStream(kEnc);
        // Filled beforehand so that the last check can tell a buffer left alone from one that was
        // emptied.
        char buffer[64] = "untouched";
        EXPECT_EQ(kAllOnes, WithStream(enc, [&](ZOrizaStream& s) {
                      return MediaChannelGetT120Param(s, buffer, sizeof(buffer));
                  }));
        EXPECT_TRUE(LogHas("get t120 interface failed!")) << LogDump();
        EXPECT_STREQ("untouched", buffer);
    });
}

// ---- HID events ----

TEST_F(StreamServerTest, HidEventsOfTheRtpManagerReachSubscribersAsEvent31)
{
    InChild([] {
        StartWatcher();
        // Bring-up registered the server's observer on the manager.
        std::vector<RtpManagerNotify*> observers;
        OnTask([&] {
            Media* manager = Media::GetRegisterMedia(kRtp);
            ASSERT_NE(nullptr, manager);
            // Held while the list is walked, so that no observer is added or removed meanwhile.
            std::lock_guard<std::recursive_mutex> lock(manager->Subject<ZOriza>::GetLock());
            for (Observer<ZOriza>* observer : manager->GetObservers()) {
                // The list holds observers of the general type; the type number must be checked
                // before the cast, which does not verify the object itself.
                if (observer->GetObserverType() == 4) {
                    observers.push_back(static_cast<RtpManagerNotify*>(observer));
                }
            }
        });
        ASSERT_EQ(1u, observers.size());
        // Both sides are brought to the same base type, so the comparison is between the same part
        // of the object.
        EXPECT_EQ(static_cast<RtpManagerNotify*>(MediaSrvRtpObserver()), observers[0]);

        // As the manager does on a media-process HID event: 1024 bytes, from its own thread.
        std::string report(1024, '\0');
        for (size_t i = 0; i < report.size(); i++) {
            // The values wrap at 256, for example 37 * 7 = 259 becomes 3, and zeros occur at 0,
            // 256, 512 and 768. A report handled as text would be cut short, and one shifted by a
            // few bytes would not match.
            report[i] = static_cast<char>(i * 7);
        }
        // The thread is joined inside the collected call, so report and observers outlive their
        // use on it.
        const std::vector<std::string> got =
            Collect([&] { std::thread([&] { observers[0]->OnHidNotify(report.data(), 1024); }).join(); });
        // The event number, the length and then the report: 8 + 1024 = 1032 bytes.
        const std::string expected = Words({31, 1024}) + report;
        ASSERT_FALSE(got.empty()) << "HID report not received";
        EXPECT_EQ(expected, got.back());
    });
}

} // namespace

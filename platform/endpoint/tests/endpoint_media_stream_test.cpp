// What the media sink makes of each SSRC's opened packets: the H.264
// payload structures into Annex B (what is written, what is dropped and
// counted), frames by marker and timestamp, the file written one access
// unit at a time, sequence gaps, duplicates and late packets across the
// wrap, and which SSRC gets which file.
#include "endpoint_media_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "nuvi_testing.h"

namespace {

using endpoint::MediaCounts;
using endpoint::MediaSink;
using endpoint::MediaSinkOptions;
using endpoint::StreamCounts;
using Bytes = std::vector<uint8_t>;

// Packets carry this SSRC unless a test sets another, and Of() looks it up by default.
constexpr uint32_t kSsrc = 0xA1;
constexpr uint8_t kPt = 96;

// The tests fill the first four fields by position, as in {3, 9, true, slice}, so new fields
// belong at the end with a default value, or those lists change meaning.
struct Pkt {
    uint16_t seq;
    uint32_t ts;
    bool marker;
    Bytes payload;
    uint8_t pt = kPt;
    uint32_t ssrc = kSsrc;
    uint8_t padding = 0;
    uint8_t extensionWords = 0;  // a header extension of that many words
};

// Lays out the fixed 12-byte RTP header in network byte order, then the optional extension, the
// payload and the optional padding. There are no CSRCs, so the payload starts at byte 12 when
// extensionWords is 0.
Bytes Rtp(const Pkt &k)
{
    // 0x80 is RTP version 2, 0x20 the padding bit and 0x10 the extension bit. A packet with
    // padding 5 starts with 0xA0, one with two extension words with 0x90.
    Bytes p = {static_cast<uint8_t>(0x80 | (k.padding != 0 ? 0x20 : 0) | (k.extensionWords != 0 ? 0x10 : 0)),
               static_cast<uint8_t>((k.marker ? 0x80 : 0) | k.pt),
               static_cast<uint8_t>(k.seq >> 8),
               static_cast<uint8_t>(k.seq),
               static_cast<uint8_t>(k.ts >> 24),
               static_cast<uint8_t>(k.ts >> 16),
               static_cast<uint8_t>(k.ts >> 8),
               static_cast<uint8_t>(k.ts),
               static_cast<uint8_t>(k.ssrc >> 24),
               static_cast<uint8_t>(k.ssrc >> 16),
               static_cast<uint8_t>(k.ssrc >> 8),
               static_cast<uint8_t>(k.ssrc)};
    // The length field counts only the 32-bit words after the 4-byte extension header, so
    // extensionWords 2 adds 4 + 8 = 12 bytes ahead of the payload.
    if (k.extensionWords != 0) {
        p.insert(p.end(), {0xBE, 0xDE, 0, k.extensionWords});
        p.insert(p.end(), 4u * k.extensionWords, 0x11);
    }
    p.insert(p.end(), k.payload.begin(), k.payload.end());
    // The last padding byte holds the padding's length, itself included: padding 5 appends 0, 0,
    // 0, 0, 5.
    for (uint8_t i = 1; i <= k.padding; ++i) {
        p.push_back(i == k.padding ? k.padding : 0);
    }
    return p;
}

// A NAL unit of n bytes whose header byte is head.
Bytes Nal(size_t n, uint8_t head)
{
    // n must be at least 1, since the header byte is written unconditionally.
    Bytes b(n);
    b[0] = head;
    for (size_t i = 1; i < n; ++i) {
        // Neighbouring bytes differ by 7, so two zero bytes are never adjacent and the body can't
        // hold an Annex B start code. The pattern also depends on the position, so fragments
        // joined in the wrong order show up as a mismatch.
        b[i] = static_cast<uint8_t>(i * 7 + head);
    }
    return b;
}

// Puts a 16-bit big-endian size before each unit, behind one STAP-A header byte. An empty list
// gives that header alone, so a unit must be shorter than 65536 bytes to be described correctly.
Bytes Stap(const std::vector<Bytes> &units)
{
    Bytes p = {0x78};  // NRI 3, type 24
    for (const Bytes &u : units) {
        p.push_back(static_cast<uint8_t>(u.size() >> 8));
        p.push_back(static_cast<uint8_t>(u.size()));
        p.insert(p.end(), u.begin(), u.end());
    }
    return p;
}

// The FU-A fragments of nal, each carrying at most size bytes of it.
std::vector<Bytes> Fu(const Bytes &nal, size_t size)
{
    std::vector<Bytes> out;
    // Starts at 1 because the NAL header byte isn't sent as such: a receiver rebuilds it from the
    // top three bits of the first FU byte and the low five of the second.
    for (size_t at = 1; at < nal.size(); at += size) {
        const size_t n = std::min(size, nal.size() - at);
        // For a NAL header of 0x65 the first byte is 0x7C (type 28), and the second is 0x85 on the
        // first fragment, 0x05 in the middle and 0x45 on the last. A NAL that fits one fragment
        // would get both the start and the end bit.
        Bytes p = {static_cast<uint8_t>((nal[0] & 0xE0) | 28),
                   static_cast<uint8_t>((at == 1 ? 0x80 : 0) | (at + n == nal.size() ? 0x40 : 0) | (nal[0] & 0x1F))};
        p.insert(p.end(), nal.begin() + static_cast<long>(at), nal.begin() + static_cast<long>(at + n));
        out.push_back(p);
    }
    return out;
}

// The expected file contents: a four-byte start code before each NAL unit, so every unit adds its
// own size plus 4.
Bytes AnnexB(const std::vector<Bytes> &nals)
{
    Bytes out;
    for (const Bytes &n : nals) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), n.begin(), n.end());
    }
    return out;
}

Bytes FileBytes(const std::string &path)
{
    const std::string s = nuvi::testing::ReadFile(path);
    return Bytes(s.begin(), s.end());
}

// Feeds packets straight into Take, without Start or a socket, so a test can check counts and file
// right after each call without waiting.
class StreamTest : public ::testing::Test {
protected:
    void SetUp() override { Open(); }
    // Called again by the table tests for each case, so that counts and sequence state begin anew.
    // The directory stays the same, so those tests rely on a new sink starting share.264 afresh
    // and not appending to it.
    void Open()
    {
        MediaSinkOptions o;
        o.directory = dir_.path();
        o.h264Files = {{kPt, "share.264"}};
        sink_ = std::make_unique<MediaSink>(o);
    }
    void Take(const Pkt &k)
    {
        const Bytes p = Rtp(k);
        sink_->Take(p.data(), p.size());
    }
    // An SSRC the sink has not seen gives default counts and no failure, so an expected zero alone
    // doesn't show that its packets arrived.
    StreamCounts Of(uint32_t ssrc = kSsrc) const
    {
        const MediaCounts c = sink_->Counts();
        auto it = c.bySsrc.find(ssrc);
        return it != c.bySsrc.end() ? it->second : StreamCounts();
    }
    Bytes File() const { return FileBytes(dir_.file("share.264")); }

    // Declared before sink_, so that the sink is destroyed first, while the directory object still
    // exists.
    nuvi::testing::TempDir dir_;
    std::unique_ptr<MediaSink> sink_;
};

// Each case is one frame at timestamp 9, closed by the marker on its last packet. A sound NAL unit
// stands beside each faulty payload, to show that a fault costs only its own unit and not the
// frame.
TEST_F(StreamTest, EachPayloadStructureIsWrittenWholeOrCountedAndLeftOut)
{
    // The low five bits of the header give types 7, 8, 6 and 5. The second byte of sei is 0x06 + 7
    // = 13, an SEI type the sink writes as video; another head or pattern could turn it into an
    // FEC check type.
    const Bytes sps = Nal(12, 0x67), pps = Nal(5, 0x68), sei = Nal(20, 0x06), idr = Nal(3000, 0x65);
    const Bytes slice = Nal(40, 0x41);
    // The 2999 bytes after the header split into 1100, 1100 and 799, which gives a start, a middle
    // and an end fragment.
    const std::vector<Bytes> fu = Fu(idr, 1100);
    ASSERT_EQ(fu.size(), 3u);
    // Turns the start fragment's 0x85 into 0xC5. H.264 over RTP forbids both bits in one fragment,
    // so the sink must count it as malformed.
    Bytes fuStartEnd = fu[0];
    fuStartEnd[1] |= 0x40;
    struct Case {
        const char *name;
        std::vector<Pkt> packets;
        std::vector<Bytes> written;
        // dropped counts NAL units, not fragments: the case with two fragments left of a NAL that
        // lost its start expects 1. The other two count payloads.
        uint64_t dropped, malformed, unsupported;
    };
    // A skipped sequence number stands for a lost packet. The STAP-A row 0x78, 0, 9, 1, 2
    // announces nine bytes where two follow, and 0x98 in an FU header is the start bit with inner
    // type 24. The last row's seven first bytes have types 25, 26, 27, 29, 0, 30 and 31.
    const Case cases[] = {
        {"single NAL units", {{1, 9, false, sps}, {2, 9, false, pps}, {3, 9, true, slice}}, {sps, pps, slice}, 0, 0, 0},
        {"STAP-A", {{1, 9, false, Stap({sps, pps, sei})}, {2, 9, true, slice}}, {sps, pps, sei, slice}, 0, 0, 0},
        {"FU-A", {{1, 9, false, fu[0]}, {2, 9, false, fu[1]}, {3, 9, true, fu[2]}}, {idr}, 0, 0, 0},
        {"FU-A that lost a middle fragment",
         {{1, 9, false, fu[0]}, {3, 9, false, fu[2]}, {4, 9, true, slice}}, {slice}, 1, 0, 0},
        {"FU-A that lost its start", {{2, 9, false, fu[1]}, {3, 9, false, fu[2]}, {4, 9, true, slice}}, {slice}, 1, 0, 0},
        {"FU-A that lost its end", {{1, 9, false, fu[0]}, {2, 9, false, fu[1]}, {4, 9, true, slice}}, {slice}, 1, 0, 0},
        {"FU-A left open by its sender", {{1, 9, false, fu[0]}, {2, 9, false, slice}, {3, 9, true, pps}}, {slice, pps},
         1, 0, 0},
        {"FU-A open at the frame's end", {{1, 9, false, slice}, {2, 9, true, fu[0]}}, {slice}, 1, 0, 0},
        {"STAP-A unit past the end", {{1, 9, false, Bytes{0x78, 0, 9, 1, 2}}, {2, 9, true, slice}}, {slice}, 0, 1, 0},
        {"STAP-A unit of no bytes", {{1, 9, false, Bytes{0x78, 0, 0}}, {2, 9, true, slice}}, {slice}, 0, 1, 0},
        {"STAP-A of one length byte", {{1, 9, false, Bytes{0x78, 0}}, {2, 9, true, slice}}, {slice}, 0, 1, 0},
        {"STAP-A without units", {{1, 9, false, Bytes{0x78}}, {2, 9, true, slice}}, {slice}, 0, 1, 0},
        {"FU-A with start and end set", {{1, 9, false, fuStartEnd}, {2, 9, true, slice}}, {slice}, 0, 1, 0},
        {"FU-A of one byte", {{1, 9, false, Bytes{0x7C}}, {2, 9, true, slice}}, {slice}, 0, 1, 0},
        {"FU-A of a STAP-A", {{1, 9, false, Bytes{0x7C, 0x98, 1}}, {2, 9, true, slice}}, {slice}, 0, 1, 0},
        {"empty payload", {{1, 9, false, Bytes{}}, {2, 9, true, slice}}, {slice}, 0, 1, 0},
        {"STAP-B, MTAP16, MTAP24, FU-B and types 0, 30, 31",
         {{1, 9, false, Bytes{0x79, 0, 1}}, {2, 9, false, Bytes{0x7A, 0}}, {3, 9, false, Bytes{0x7B, 0}},
          {4, 9, false, Bytes{0x7D, 0x85, 1}}, {5, 9, false, Bytes{0x60, 1}}, {6, 9, false, Bytes{0x7E, 1}},
          {7, 9, false, Bytes{0x7F, 1}}, {8, 9, true, slice}},
         {slice}, 0, 0, 7},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Open();
        for (const Pkt &p : k.packets) {
            Take(p);
        }
        EXPECT_EQ(File(), AnnexB(k.written));
        const StreamCounts c = Of();
        EXPECT_EQ(c.frames, 1u);
        EXPECT_EQ(c.accessUnits, 1u);
        EXPECT_EQ(c.nalUnits, k.written.size());
        // Start codes count too: the STAP-A case has units of 12, 5, 20 and 40 bytes plus four
        // start codes, 93 bytes in all.
        EXPECT_EQ(c.fileBytes, AnnexB(k.written).size());
        EXPECT_EQ(c.nalDropped, k.dropped);
        EXPECT_EQ(c.malformed, k.malformed);
        EXPECT_EQ(c.unsupported, k.unsupported);
        EXPECT_EQ(c.file, "share.264");
    }
}

// The client's FEC check packets (SEI NAL units of the check types) among a
// frame's packets and after its marker are counted, belong to no frame and
// never reach the file; an SEI of another type is video and is written.
TEST_F(StreamTest, FecCheckPacketsAreInNoFrameAndNeverWritten)
{
    const Bytes slice = Nal(40, 0x41);
    struct Case {
        uint8_t seiType;
        bool check;
    };
    // 175 and 176 sit on either side of the upper edge of the check types, and 5 is an ordinary
    // SEI type.
    const Case cases[] = {{169, true}, {170, true}, {172, true}, {175, true}, {5, false}, {176, false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(static_cast<int>(k.seiType));
        Open();
        Bytes sei = Nal(30, 0x06);
        // The byte after the NAL header is the SEI payload type, the only thing that sets the
        // cases apart.
        sei[1] = k.seiType;
        Take({1, 9, false, slice});
        Take({2, 9, false, sei});
        Take({3, 9, true, slice});
        Take({4, 9, false, sei});  // after the marker, of the frame's time
        Take({5, 18, true, slice});
        const StreamCounts c = Of();
        EXPECT_EQ(c.fecChecks, k.check ? 2u : 0u);
        // An SEI that isn't a check opens another frame at timestamp 9 after the marker closed the
        // first, and the packet at 18 closes it: three frames in place of two.
        EXPECT_EQ(c.frames, k.check ? 2u : 3u);
        EXPECT_EQ(File(), k.check ? AnnexB({slice, slice, slice}) : AnnexB({slice, sei, slice, sei, slice}));
        // Check packets still use up sequence numbers 2 and 4, so leaving them out of frames must
        // not make them look lost.
        EXPECT_EQ(c.gaps, 0u);
    }
}

// An access unit reaches the file whole when its frame closes (marker bit,
// or the first packet of another timestamp), and not before; Stop writes
// the one still open.
TEST_F(StreamTest, TheFileGrowsOneAccessUnitAtATime)
{
    const Bytes a = Nal(30, 0x65), b = Nal(40, 0x41), c = Nal(50, 0x41), d = Nal(60, 0x41);
    Take({1, 100, false, a});
    EXPECT_TRUE(File().empty());
    EXPECT_EQ(Of().frames, 0u);
    Take({2, 100, false, b});
    Take({3, 200, false, c});  // a new timestamp closes the first frame
    EXPECT_EQ(File(), AnnexB({a, b}));
    EXPECT_EQ(Of().frames, 1u);
    Take({4, 200, true, d});
    EXPECT_EQ(File(), AnnexB({a, b, c, d}));
    EXPECT_EQ(Of().frames, 2u);
    // Neither a marker nor a new timestamp follows, so this unit stays open and accessUnits
    // remains 2 until Stop.
    Take({5, 300, false, a});
    EXPECT_EQ(Of().accessUnits, 2u);
    sink_->Stop();
    EXPECT_EQ(File(), AnnexB({a, b, c, d, a}));
    const StreamCounts s = Of();
    EXPECT_EQ(s.frames, 3u);
    EXPECT_EQ(s.accessUnits, 3u);
    EXPECT_EQ(s.nalUnits, 5u);
    EXPECT_LE(s.firstFrameAt, s.lastFrameAt);
}

// Neither the header extension (the client's send-time extension) nor RTP
// padding is payload.
TEST_F(StreamTest, HeaderExtensionAndPaddingAreLeftOutOfTheNalUnit)
{
    const Bytes a = Nal(30, 0x65), b = Nal(40, 0x41);
    // On the wire this is 12 + 30 + 5 = 47 bytes, of which 30 may reach the file. The extended
    // packet is 12 + 12 + 40 = 64 bytes, of which 40 may.
    Pkt padded{1, 100, true, a};
    padded.padding = 5;
    Take(padded);
    Pkt extended{2, 200, true, b};
    extended.extensionWords = 2;
    Take(extended);
    EXPECT_EQ(File(), AnnexB({a, b}));
    EXPECT_EQ(Of().opened, 2u);
}

// gaps is what is still missing at the end: a late packet takes its own number off again. After
// 65534 and 1, both 65535 and 0 are missing; when 65535 turns up, one gap and one late packet
// remain.
TEST_F(StreamTest, SequenceGapsDuplicatesAndLatePacketsAcrossTheWrap)
{
    struct Case {
        const char *name;
        std::vector<uint16_t> seqs;
        uint64_t gaps, duplicates, late;
    };
    // In the last case 5000 after 0 leaves 4999 numbers missing and the late 4999 brings that to
    // 4998. With 100 then 98, the one gap is 99.
    const Case cases[] = {
        {"in order over the wrap", {65534, 65535, 0, 1}, 0, 0, 0},
        {"two lost over the wrap", {65534, 1}, 2, 0, 0},
        {"one of them late", {65534, 1, 65535}, 1, 0, 1},
        {"a repeat", {5, 5}, 0, 1, 0},
        {"late, then repeated", {10, 12, 11, 11}, 0, 1, 1},
        {"older than the first", {100, 98}, 1, 0, 1},
        {"a jump past the window", {0, 5000, 4999}, 4998, 0, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Open();
        uint32_t ts = 0;
        for (uint16_t seq : k.seqs) {
            // Each packet has its own timestamp and a marker, so every one taken in order is a
            // frame of one NAL unit. A repeat has a new timestamp as well, so only its sequence
            // number marks it as a duplicate.
            Take({seq, ts += 10, true, Nal(20, 0x41)});
        }
        const StreamCounts c = Of();
        EXPECT_EQ(c.gaps, k.gaps);
        EXPECT_EQ(c.duplicates, k.duplicates);
        EXPECT_EQ(c.late, k.late);
        // Only packets in order make frames and reach the file.
        EXPECT_EQ(c.frames, k.seqs.size() - k.duplicates - k.late);
        EXPECT_EQ(c.nalUnits, c.frames);
    }
}

// Each SSRC of a named payload type gets a file of its own; others are
// counted (frames included) but not written; a packet of another payload
// type on an H.264 SSRC is counted apart.
TEST_F(StreamTest, FilesFollowThePayloadTypeOfEachSsrc)
{
    const Bytes a = Nal(30, 0x65);
    Take({1, 100, true, a});
    Pkt second{7, 100, true, a};
    second.ssrc = 0xB2;
    Take(second);
    Pkt other{1, 100, true, a};
    other.ssrc = 0xC3;
    other.pt = 100;
    Take(other);
    // Takes sequence number 2 between the video packets 1 and 3. The sink must follow the number
    // although it leaves the payload out, or the expected zero gaps would become one.
    Pkt fec{2, 100, false, Bytes(30, 1)};
    fec.pt = 127;
    Take(fec);
    Take({3, 200, true, a});

    EXPECT_EQ(sink_->FilePath(kSsrc), dir_.file("share.264"));
    // The first SSRC of a payload type gets the plain name; a further one gets its SSRC added as
    // eight hex digits.
    EXPECT_EQ(sink_->FilePath(0xB2), dir_.file("share-000000b2.264"));
    EXPECT_EQ(sink_->FilePath(0xC3), "");
    EXPECT_EQ(File(), AnnexB({a, a}));
    EXPECT_EQ(FileBytes(dir_.file("share-000000b2.264")), AnnexB({a}));
    EXPECT_EQ(nuvi::testing::DirEntries(dir_.path()).size(), 2u);
    const StreamCounts s = Of();
    EXPECT_EQ(s.otherPayload, 1u);
    EXPECT_EQ(s.gaps, 0u);
    EXPECT_EQ(s.frames, 2u);
    EXPECT_EQ(Of(0xC3).frames, 1u);
    EXPECT_EQ(Of(0xC3).file, "");
    EXPECT_EQ(Of(0xB2).file, "share-000000b2.264");
}

TEST(MediaSinkFiles, StartRefusesFileNamesThatAreNotPlain)
{
    // Shared by all the cases, so the listing at the end shows that only the accepted name left a
    // file in it.
    nuvi::testing::TempDir dir;
    struct Case {
        const char *name;
        std::string directory;
        std::string file;
        bool starts;
    };
    const Case cases[] = {
        {"plain", dir.path(), "share.264", true},   {"no folder", "", "share.264", false},
        {"folder missing", dir.file("none"), "share.264", false},
        {"empty name", dir.path(), "", false},      {"a folder in it", dir.path(), "a/share.264", false},
        {"up", dir.path(), "../share.264", false},  {"dot", dir.path(), ".", false},
        {"dot dot", dir.path(), "..", false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        MediaSinkOptions o;
        o.directory = k.directory;
        o.h264Files = {{kPt, k.file}};
        MediaSink sink(o);
        std::string error;
        EXPECT_EQ(sink.Start(&error), k.starts) << error;
        // A sink whose names were refused writes nothing, even when fed.
        const Bytes p = Rtp({1, 9, true, Nal(20, 0x65)});
        // StreamTest gets files from Take without calling Start, so here it is the refusal itself
        // that must keep the file from being opened.
        sink.Take(p.data(), p.size());
        EXPECT_EQ(sink.FilePath(kSsrc).empty(), !k.starts);
    }
    EXPECT_EQ(nuvi::testing::DirEntries(dir.path()), std::set<std::string>{"share.264"});
}

}  // namespace

/*
 * The encoder's picture path and output records in a booted engine: the
 * H.264 output callback's records (PACSI, SEI, NRI, the parameter-set cache
 * and the pad byte), the picture give-backs and discards, the auxiliary
 * delay, and 150 pictures through the real encoder plug-in into a stream
 * that ffmpeg decodes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "codec_enc_booted.h"
#include "nuvi_testing_services.h"
#include "osv_graphic_buffer.h"
#include "sw_plugin_harness.h"

using enctest::Booted;
using enctest::Create;
using enctest::g_now;
using enctest::kFixtureXml;
using enctest::Link;
using enctest::Peek;
using enctest::Poke;
using enctest::Rec;
using enctest::TestClock;
using enctest::Bytes;
using enctest::Of;
using enctest::WaitCount;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::RunProgram;

namespace {


// Views the start of a record's payload as its head without copying, so the reference lives no
// longer than rec, and the payload must be at least as long as the head. Callers check the size
// first or know that the callback accepted the frame.
const EncRawStm &Head(const Bytes &rec) { return *reinterpret_cast<const EncRawStm *>(rec.data()); }

// Wrapping the list in a call keeps its commas inside parentheses, so a byte list can be an
// argument of a macro such as EXPECT_EQ.
Bytes B(std::initializer_list<u8> l) { return Bytes(l); }
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

/* One frame into the H.264 output callback as the plug-in hands it over. */
void Out(u32 idx, const Bytes &data, u32 frameType, u32 layer = 0, bool h265 = false)
{
    NuviVideoCodecEncStreamInfo s{};
    // The stream info takes a writable pointer and the shared constants must not change, so the
    // callback gets a copy. The copy dies when this function returns, so what the test later finds
    // in a record must have been copied out during the call.
    Bytes copy = data;
    s.pStmBuffer = copy.data();
    s.stmBuffSize = copy.size();
    s.eFrameType = frameType;
    s.svcLayerType = layer;
    (void)(h265 ? JVQV_CodecH265EncOutPutStream : JVQV_CodecEncOutPutStream)(idx, &s, 0);
}

const Bytes kSps = B({ 0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1f, 0xe9, 0x01, 0x40, 0x7b, 0x20 });
const Bytes kPps = B({ 0, 0, 0, 1, 0x68, 0xce, 0x06, 0xe2 });
// The same slice as kIdr4 behind a three-byte start code, so it is one byte shorter. This is the
// input that makes the callback insert a pad byte.
const Bytes kIdr3 = B({ 0, 0, 1, 0x65, 0x88, 0x84, 0x00, 0x33 });
const Bytes kIdr4 = B({ 0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00, 0x33 });
const Bytes kP = B({ 0, 0, 0, 1, 0x41, 0x9a, 0x02, 0x04 });

// Feeds one frame after another to the callback and compares the records that VSPS has received.
// Encoder 0 is SVC, so its records carry a prefix between head and frame; encoder 1 is not, so its
// record carries none.
TEST(CodecEncOutput, RecordsCarryPacsiSeiAndTheParameterSets)
{
    ExpectChildPasses([] {
        Booted b(kFixtureXml);
        tagJVQV_STMPROC_ENC_CONFIG_S svc = enctest::Config(0, 118, 7);
        svc.bIsSvc = 1;
        Create(b, svc);  // ready, not linked: output needs no plug-in
        Create(b, enctest::Config(1, 119, 8));
        ASSERT_TRUE(b.SyncCodec());
        // 3000 is the stamp step for one picture at 30 frames a second on a 90 kHz clock: 90000 /
        // 30.
        const u32 step = 3000;
        // Read after the sync, when VCODEC has handled the create, and before any output: the
        // first record must carry exactly this stamp.
        const u32 stamp0 = Peek(Rec(0)->udwTimeStamp);

        struct Case {
            const char *what;
            u32 idx;
            Bytes frame;
            u32 frameType, layer;
            bool sent;
            Bytes data;  // expected bytes behind the head (prefix excluded), when sent
            u32 prefix;
            u8 pacsi0, pacsi1, pacsi3;
        } cases[] = {
            { "an SVC I frame: PACSI NRI 3 with SEI", 0, Cat({ kSps, kPps, kIdr4 }), 2, 0, true,
              Cat({ kSps, kPps, kIdr4 }), 58, 0x7e, 0xc0, 0x07 },
            { "a layer-2 P frame: NRI 0, discardable", 0, kP, 0, 2, true, kP, 11, 0x1e, 0x80, 0x4f },
            { "a layer-1 P frame: NRI 2, discardable", 0, kP, 0, 1, true, kP, 11, 0x5e, 0x80, 0x2f },
            { "a layer-0 P frame: NRI 2", 0, kP, 0, 0, true, kP, 11, 0x5e, 0x80, 0x07 },
            { "an IDR slice after 00 00 01 gets one pad byte", 1, Cat({ kSps, kPps, kIdr3 }), 2, 0, true,
              Cat({ kSps, kPps, B({ 0 }), kIdr3 }), 0, 0, 0, 0 },
            { "a 33-byte PPS is not stored", 1, Cat({ kSps, B({ 0, 0, 0, 1, 0x68 }), Bytes(28, 0xaa) }), 3, 0,
              false, {}, 0, 0, 0, 0 },
            { "an I frame shorter than the cached sets is dropped", 1, Cat({ kSps, kPps }), 3, 0, false, {}, 0, 0,
              0, 0 },
            { "...", 1, B({ 0, 0, 0, 1, 0x65, 1 }), 2, 0, false, {}, 0, 0, 0, 0 },
            { "index 12 is refused", 12, kP, 0, 0, false, {}, 0, 0, 0, 0 },
            { "frame type 1 is refused", 1, kP, 1, 0, false, {}, 0, 0, 0, 0 },
        };
        // Records expected so far over both encoders. The fake keeps all it received, so the count
        // is a running total, and a record that a refused frame produced late would still upset a
        // later row.
        size_t sent = 0;
        for (const Case &c : cases) {
            Out(c.idx, c.frame, c.frameType, c.layer);
            if (c.sent) {
                sent++;
            }
            // A refused frame gives no event to wait for. VCODEC is drained first, and then the
            // total must be unchanged.
            ASSERT_TRUE(b.SyncCodec());
            if (c.sent) {
                ASSERT_TRUE(WaitCount("VSPS", JVQV_MSG_ENC_RAW_STM, sent)) << c.what;
            }
            const std::vector<enctest::Got> recs = Of("VSPS", JVQV_MSG_ENC_RAW_STM);
            ASSERT_EQ(sent, recs.size()) << c.what;
            if (!c.sent) {
                continue;
            }
            const Bytes &r = recs.back().payload;
            // This has to hold before the head is read and before the iterator below moves past
            // head and prefix; with a shorter payload that iterator would run beyond the end.
            ASSERT_GE(r.size(), JVQV_CODEC_ENC_RAW_HEAD_LEN + c.prefix) << c.what;
            const EncRawStm &h = Head(r);
            // The size field covers prefix and frame but not the head. For the first row that is
            // 58 + 13 + 8 + 9 = 88 bytes.
            EXPECT_EQ(r.size() - JVQV_CODEC_ENC_RAW_HEAD_LEN, h.udwStmDataSize) << c.what;
            EXPECT_EQ(c.idx, h.udwEncNo) << c.what;
            EXPECT_EQ(c.prefix, h.udwPrefixLen) << c.what;
            EXPECT_EQ(c.data, Bytes(r.begin() + JVQV_CODEC_ENC_RAW_HEAD_LEN + c.prefix, r.end())) << c.what;
            if (c.frameType == 2) {
                EXPECT_EQ(kSps.size(), h.udwSpsLen) << c.what;
                EXPECT_EQ(kPps.size(), h.udwPpsLen) << c.what;
            } else {
                EXPECT_EQ(0u, h.udwSpsLen + h.udwPpsLen) << c.what;
            }
            // The prefix starts with a start code and 7 PACSI bytes, 11 in all. p[4] holds the NRI
            // in bits 5 and 6 above type 30: NRI 3 gives 0x7e, 2 gives 0x5e and 0 gives 0x1e. p[7]
            // is the layer shifted left by 5, plus 0x08 when discardable, plus 0x07, so layer 2
            // gives 0x40 + 0x08 + 0x07 = 0x4f. The slice's own header byte 0x41 passes through
            // unchanged.
            if (c.prefix != 0) {
                const u8 *p = r.data() + JVQV_CODEC_ENC_RAW_HEAD_LEN;
                EXPECT_EQ(B({ 0, 0, 0, 1 }), Bytes(p, p + 4)) << c.what;
                EXPECT_EQ(c.pacsi0, p[4]) << c.what;
                EXPECT_EQ(c.pacsi1, p[5]) << c.what;
                EXPECT_EQ(0x80, p[6]) << c.what;
                EXPECT_EQ(c.pacsi3, p[7]) << c.what;
                EXPECT_EQ(0x22, p[8]) << c.what;
            }
            if (c.prefix == 58) {
                const u8 *sei = r.data() + JVQV_CODEC_ENC_RAW_HEAD_LEN + 11;
                EXPECT_EQ(B({ 0x00, 0x2d, 0x06, 0x05, 0x2a, 0x13, 0x9f }), Bytes(sei, sei + 7)) << c.what;
                EXPECT_EQ(0x01, sei[21]) << c.what;
                // The layer entry is big-endian: 0x0500 x 0x02d0 is 1280 x 720, given twice, and
                // 0x001e8480 is the 2000000 bit/s of the configuration.
                const u8 *layer = sei + 31;
                EXPECT_EQ(B({ 0x05, 0x00, 0x02, 0xd0, 0x05, 0x00, 0x02, 0xd0, 0x00, 0x1e, 0x84, 0x80, 4 << 3 }),
                          Bytes(layer, layer + 13))
                    << c.what;
            }
        }
        /* The PACSI counter runs over the SVC encoder's records; stamps step. */
        const std::vector<enctest::Got> recs = Of("VSPS", JVQV_MSG_ENC_RAW_STM);
        // The first four records are encoder 0's; the fifth belongs to encoder 1 and has no PACSI.
        // The counter is the big-endian pair p[9], p[10] and runs 0, 1, 2, 3.
        for (u32 i = 0; i < 4; i++) {
            const u8 *p = recs[i].payload.data() + JVQV_CODEC_ENC_RAW_HEAD_LEN;
            EXPECT_EQ(i, static_cast<u32>(p[9] << 8 | p[10])) << i;
            EXPECT_EQ(stamp0 + i * step, Head(recs[i].payload).udwTimeStamp) << i;
        }
        // Refused and dropped frames count here too: one that took a stream buffer and did not
        // return it would make this fail.
        EXPECT_TRUE(enctest::AllBuffersBack(JVQV_CODEC_BUF_ENC_STM));
    });
}

/* The raw-stream dump stays off by default; when on, it appends to files
 * of a private folder of the data root and follows no link planted there. */
TEST(CodecEncOutput, RawStreamDumpGoesToAPrivateFolderOfTheDataRoot)
{
    ExpectChildPasses([] {
        Booted b(kFixtureXml);
        nuvi::testing::TempDir data;
        ASSERT_EQ(0, setenv("NUVI_DATA_ROOT", data.path().c_str(), 1));
        Create(b, enctest::Config(1, 119, 8));
        ASSERT_TRUE(b.SyncCodec());
        const std::string folder = data.path() + "/jvqv_stm_" + std::to_string(geteuid());
        // The folder is checked right after the call without a wait, so the test relies on the
        // dump being written before the callback returns.
        Out(1, kP, 0);
        struct stat st;
        EXPECT_NE(0, stat(folder.c_str(), &st)) << "off by default";
        g_udwJVQVSAVEEncSTM = 1;
        Out(1, kP, 0);
        Out(1, kP, 0);
        // lstat looks at the entry itself, so a link in the folder's place would not pass with the
        // mode of its target.
        ASSERT_EQ(0, lstat(folder.c_str(), &st));
        EXPECT_EQ(0700u, st.st_mode & 0777u);
        const std::string file = folder + "/jvqv_encstm_chn_1.264";
        ASSERT_EQ(0, lstat(file.c_str(), &st));
        EXPECT_EQ(0600u, st.st_mode & 0777u);
        const std::string dumped = nuvi::testing::ReadFile(file);
        // Two frames of 8 bytes give 16, which shows that the second call appended and did not
        // start the file again.
        EXPECT_EQ(Cat({ kP, kP }), Bytes(dumped.begin(), dumped.end()));
        /* A link in the dump's place is not followed. */
        const std::string victim = data.file("victim");
        nuvi::testing::WriteFile(victim, "keep");
        // Encoder 2 has put out nothing yet, so its dump name is still free for the link. An
        // append or a truncation through the link would change "keep".
        ASSERT_EQ(0, symlink(victim.c_str(), (folder + "/jvqv_encstm_chn_2.264").c_str()));
        Create(b, enctest::Config(2, 120, 9));
        ASSERT_TRUE(b.SyncCodec());
        Out(2, kP, 0);
        EXPECT_EQ("keep", nuvi::testing::ReadFile(victim));
        /* A folder others can enter is not used. */
        ASSERT_EQ(0, chmod(folder.c_str(), 0755));
        Out(1, kP, 0);
        // The file already exists and could be appended to, so a size still at 16 bytes shows that
        // the folder's mode alone stopped the write.
        EXPECT_EQ(2 * kP.size(), nuvi::testing::ReadFile(file).size());
        g_udwJVQVSAVEEncSTM = 0;
        // Five calls were made: one with the dump off, two dumped, one at the link and one with
        // the open folder. All of them must have produced a record.
        EXPECT_TRUE(WaitCount("VSPS", JVQV_MSG_ENC_RAW_STM, 5)) << "the dump never stops a record";
    });
}

/* Stored H.265 frames (x265) through the H.265 output callback: the joined
 * records decode, parameter sets lead every I record. */
TEST(CodecEncOutput, StoredH265FramesBecomeADecodableStream)
{
    NUVI_ASSERT_PEER("ffmpeg");
    ExpectChildPasses([] {
        Booted b(kFixtureXml);
        tagJVQV_STMPROC_ENC_CONFIG_S c = enctest::Config(2, 120, 9, 320, 240);
        c.codecType = 4;  // plug-in type 3, H.265
        Create(b, c);
        ASSERT_TRUE(b.SyncCodec());
        // Ready is enough here. The encoder is never linked, since frames go straight into the
        // output callback.
        ASSERT_EQ(1u, Peek(Rec(2)->bIsReady));
        nuvi::testing::TempDir dir;
        const std::string src = dir.file("src.hevc");
        // keyint=6 over 12 frames gives IDR frames at 0 and 6. Closed groups keep those key frames
        // IDR, repeat-headers puts parameter sets in front of both, and without B frames the
        // stored order is the display order.
        ASSERT_TRUE(RunProgram({ "ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30",
                                 "-frames:v", "12", "-c:v", "libx265", "-x265-params",
                                 "keyint=6:min-keyint=6:open-gop=0:bframes=0:info=0:repeat-headers=1:log-level=error", "-f", "hevc",
                                 "-y", src }));
        const std::vector<std::string> units = swtest::AccessUnits(nuvi::testing::ReadFile(src), true);
        ASSERT_EQ(12u, units.size());
        for (const std::string &u : units) {
            bool idr = false;
            for (const swtest::Nal &n : swtest::SplitAnnexB(u)) {
                // The H.265 unit type is the six bits above the lowest bit of the first header
                // byte, for example 0x26 >> 1 = 19. Types 19 and 20 are the two IDR slice types.
                const u32 type = (n.data[0] >> 1) & 0x3Fu;
                idr = idr || type == 19 || type == 20;
            }
            Out(2, Bytes(u.begin(), u.end()), idr ? 2 : 0, 0, true);
        }
        ASSERT_TRUE(WaitCount("VSPS", JVQV_MSG_ENC_RAW_STM, units.size()));
        std::string joined;
        u32 iRecords = 0;
        for (const enctest::Got &g : Of("VSPS", JVQV_MSG_ENC_RAW_STM)) {
            const EncRawStm &h = Head(g.payload);
            EXPECT_EQ(g.payload.size() - JVQV_CODEC_ENC_RAW_HEAD_LEN, h.udwStmDataSize);
            // Without a prefix the stream data starts directly behind the head, which the append
            // below depends on.
            EXPECT_EQ(0u, h.udwPrefixLen);
            if (h.udwVpsLen != 0) {
                iRecords++;
                EXPECT_NE(0u, h.udwSpsLen * h.udwPpsLen);
            }
            joined.append(reinterpret_cast<const char *>(g.payload.data()) + JVQV_CODEC_ENC_RAW_HEAD_LEN,
                          h.udwStmDataSize);
        }
        EXPECT_EQ(2u, iRecords);
        const std::string out = dir.file("out.hevc");
        nuvi::testing::WriteFile(out, joined);
        std::string errors;
        // -xerror makes ffmpeg stop with a failure on an error instead of concealing it, so the
        // exit status tells whether the joined stream decodes.
        EXPECT_TRUE(RunProgram({ "ffmpeg", "-v", "error", "-xerror", "-nostdin", "-i", out, "-f", "null", "-" }, &errors))
            << errors;
        std::string frames;
        ASSERT_TRUE(RunProgram({ "ffprobe", "-v", "error", "-count_frames", "-select_streams", "v", "-show_entries",
                                 "stream=nb_read_frames", "-of", "csv=p=0", out },
                               &frames));
        EXPECT_EQ("12", frames.substr(0, frames.find_first_of("\r\n")));
        /* An I frame without an IDR slice is dropped. */
        Out(2, Bytes(units[0].begin(), units[0].begin() + 40), 2, 0, true);
        // The cut frame must leave the total at 12, so VCODEC is drained before the records are
        // counted again.
        ASSERT_TRUE(b.SyncCodec());
        EXPECT_EQ(units.size(), Of("VSPS", JVQV_MSG_ENC_RAW_STM).size());
    });
}

/* The H.263 block becomes the H.263 record; MJPEG frames go to the switch. */
TEST(CodecEncOutput, H263RecordsAndMjpegFrames)
{
    ExpectChildPasses([] {
        Booted b(kFixtureXml);
        Create(b, enctest::Config(1, 119, 8));
        ASSERT_TRUE(b.SyncCodec());
        // The input block is a 16-byte head, one u16 bit count per segment and then the data: 16 +
        // 4100 + 100 = 4216 bytes. 2050 segments are two more than the record's table holds.
        const u32 segments = 2050, dataLen = 100;
        Bytes block(16 + 2 * segments + dataLen, 0);
        const u32 head[3] = { dataLen, 0, segments };
        std::memcpy(block.data(), head, sizeof(head));
        block[12] = 0x11;
        block[13] = 0x22;
        for (u32 i = 0; i < segments; i++) {
            // The bit counts alternate between 9 and 10, so a pair adds 19 bits and the expected
            // running sums are easy to derive.
            const u16 bits = static_cast<u16>(9 + i % 2);
            std::memcpy(block.data() + 16 + 2 * i, &bits, sizeof(bits));
        }
        for (u32 i = 0; i < dataLen; i++) {
            block[16 + 2 * segments + i] = static_cast<u8>(i);
        }
        NuviVideoCodecEncStreamInfo s{};
        s.pStmBuffer = block.data();
        s.stmBuffSize = block.size();
        (void)JVQV_CodecH263EncOutPutStream(1, &s, 0);
        s.stmBuffSize = block.size() - 1;  // one byte short of its data: refused
        (void)JVQV_CodecH263EncOutPutStream(1, &s, 0);
        // The full size is restored so that the call after it can fail for its index alone.
        s.stmBuffSize = block.size();
        (void)JVQV_CodecH263EncOutPutStream(12, &s, 0);
        ASSERT_TRUE(WaitCount("VSPS", JVQV_MSG_ENC_RAW_STM, 1));
        ASSERT_TRUE(b.SyncCodec());
        const std::vector<enctest::Got> recs = Of("VSPS", JVQV_MSG_ENC_RAW_STM);
        ASSERT_EQ(1u, recs.size());
        const Bytes &r = recs[0].payload;
        // The data sits at a fixed offset behind the whole group table, however many segments
        // there are.
        ASSERT_EQ(JVQV_STMPROC_H263_DATA_AT + dataLen, r.size());
        const auto *h = reinterpret_cast<const JVQV_STMPROC_H263_RAW_STM_S *>(r.data());
        EXPECT_EQ(1u, h->udwEncNo);
        EXPECT_EQ(dataLen, h->udwDataLen);
        EXPECT_EQ(segments, h->GroupNumber);
        EXPECT_EQ(0x11u, h->audwRsv1[0]);
        EXPECT_EQ(0x22u, h->audwRsv1[1]);
        EXPECT_EQ(1u, h->udwFrameStart);
        EXPECT_EQ(1u, h->udwFrameEnd);
        // udwEndBit is a running sum: 9 after the first segment and 9 + 10 = 19 after the second.
        // udwLen is in bytes, rounded up, so 9 bits take 2.
        EXPECT_EQ(9u, h->astGroup[0].udwEndBit);
        EXPECT_EQ(2u, h->astGroup[0].udwLen);
        EXPECT_EQ(19u, h->astGroup[1].udwEndBit);
        // 2048 entries are 1024 pairs of 19 bits, 19456 in all. GroupNumber still reports the full
        // 2050, so it can exceed the number of table entries filled.
        EXPECT_EQ(1024u * 19u, h->astGroup[2047].udwEndBit) << "2048 entries, no more";
        EXPECT_EQ(Bytes(block.end() - dataLen, block.end()), Bytes(r.begin() + JVQV_STMPROC_H263_DATA_AT, r.end()));

        const Bytes jpeg = B({ 0xff, 0xd8, 1, 2, 3, 0xff, 0xd9 });
        NuviVideoCodecEncStreamInfo j{};
        Bytes copy = jpeg;
        j.pStmBuffer = copy.data();
        j.stmBuffSize = copy.size();
        (void)JVQV_CodecMjpegEncOutPutStream(1, &j, 0);
        ASSERT_TRUE(WaitCount("SWHV", SWITCH_MSG_MJPEG_STREAM, 1));
        // An MJPEG frame travels in a buffer type of its own and without a record head: the
        // payload is the picture alone, and its length is in ulParam2.
        const enctest::Got g = Of("SWHV", SWITCH_MSG_MJPEG_STREAM)[0];
        EXPECT_EQ(1u, g.head.usSubMsgID);
        EXPECT_EQ(JVQV_CODEC_BUF_MJPEG, g.bufType);
        EXPECT_EQ(jpeg.size(), g.head.ulParam2);
        EXPECT_EQ(jpeg, g.payload);
    });
}

// The last argument of the start check selects what counts as a start. In these cases 0 accepts a
// PPS or a first slice, 1 a first slice only, and 2 neither. A slice is the first of its picture
// when the top bit of the byte behind the two header bytes is set: 0xaf has it, 0x2f does not.
// That byte is at index 6, so six bytes are too few. The case with 00 00 01 is filled up to 8
// bytes, so its length cannot be the reason for the refusal.
TEST(CodecEncOutput, H265FrameBoundaries)
{
    struct Case {
        const char *what;
        Bytes nal;
        u32 start0, start1, end;
    } cases[] = {
        { "a PPS", B({ 0, 0, 0, 1, 34 << 1, 1, 0xc1, 0 }), 1, 0, 1 },
        { "a VPS", B({ 0, 0, 0, 1, 32 << 1, 1, 0x0c, 0 }), 0, 0, 1 },
        { "a prefix SEI", B({ 0, 0, 0, 1, 39 << 1, 1, 0x05, 0 }), 0, 0, 1 },
        { "a first IDR slice", B({ 0, 0, 0, 1, 19 << 1, 1, 0xaf, 0 }), 1, 1, 1 },
        { "a later slice", B({ 0, 0, 0, 1, 1 << 1, 1, 0x2f, 0 }), 0, 0, 0 },
        { "no start code", B({ 0, 0, 1, 19 << 1, 1, 0xaf, 0, 0 }), 0, 0, 0 },
        { "too short for the slice byte", B({ 0, 0, 0, 1, 19 << 1, 1 }), 0, 0, 0 },
    };
    for (const Case &c : cases) {
        const u32 n = static_cast<u32>(c.nal.size());
        EXPECT_EQ(c.start0, JVQV_CodecFindH265EncStmFrameStart(c.nal.data(), 0, n, 0)) << c.what;
        EXPECT_EQ(c.start1, JVQV_CodecFindH265EncStmFrameStart(c.nal.data(), 0, n, 1)) << c.what;
        EXPECT_EQ(0u, JVQV_CodecFindH265EncStmFrameStart(c.nal.data(), 0, n, 2)) << c.what;
        EXPECT_EQ(c.end, JVQV_CodecFindH265EncStmFrameEnd(c.nal.data(), 0, n)) << c.what;
    }
}

TEST(CodecEncPictures, EveryPictureGoesBackAndDropsAreCounted)
{
    ExpectChildPasses([] {
        JvqvCodecEncSetClock(TestClock);
        Booted b(kFixtureXml);
        // Pictures are told apart by address alone, so zeroed entries are enough. An entry that is
        // reused, as pics[10] is below, shows up once per give-back.
        NuviVideoCodecImgInfo pics[130] = {};
        /* No active encoder for the image type: back with its OS picture. */
        ASSERT_EQ(0u, b.SendPicture(140, 1, &pics[0], g_now));
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return enctest::ReleasedPictures().size() == 1; }));
        /* An encoder whose plug-in drops the picture (0x11000002): a discard. */
        Link(b, 118, 7);
        Create(b, enctest::Config(0, 118, 7));
        ASSERT_TRUE(b.SyncCodec());
        JVQV_CODEC_ENC_INFO_S *e = Rec(0);
        // The fixture plug-in answers an encode according to this word: the drop code counts as a
        // discard, 1 as an encode error, and 0 accepts the picture. The store is atomic because
        // the engine's threads can read the field meanwhile.
        __atomic_store_n(&e->encParams.encParam.publicParam.reserved2, JVQV_CODEC_ENC_DROPPED_2, __ATOMIC_RELAXED);
        ASSERT_EQ(0u, b.SendPicture(118, 7, &pics[1], g_now));
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return enctest::ReleasedPictures().size() == 2; }));
        // The discard count gets a wait of its own, since the give-back may be seen before the
        // counter moves.
        EXPECT_TRUE(nuvi::testing::WaitFor([e] { return Peek(e->stStat.ulDiscardNum) == 1; }));
        __atomic_store_n(&e->encParams.encParam.publicParam.reserved2, 1u, __ATOMIC_RELAXED);
        ASSERT_EQ(0u, b.SendPicture(118, 7, &pics[2], g_now));
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return enctest::ReleasedPictures().size() == 3; }));
        EXPECT_EQ(1u, Peek(e->stStat.ulEncErrCount));
        /* A picture of another link id is refused before the plug-in. */
        __atomic_store_n(&e->encParams.encParam.publicParam.reserved2, 0u, __ATOMIC_RELAXED);
        ASSERT_EQ(0u, b.SendPicture(118, 99, &pics[3], g_now));
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return enctest::ReleasedPictures().size() == 4; }));
        /* Accepted: the plug-in keeps the OS picture. */
        ASSERT_EQ(0u, b.SendPicture(118, 7, &pics[4], g_now));
        // The four are pics[1] to pics[4]. The picture with the wrong link id is counted as well,
        // although it never reaches the plug-in; pics[0] found no encoder to count it.
        EXPECT_TRUE(nuvi::testing::WaitFor([e] { return Peek(e->stStat.ulImgNum) == 4; }));
        EXPECT_EQ(4u, enctest::ReleasedPictures().size());
        const std::vector<const void *> back = enctest::ReleasedPictures();
        EXPECT_EQ((std::vector<const void *>{ &pics[0], &pics[1], &pics[2], &pics[3] }), back);

        /* The auxiliary delay: pictures 1..119 within 2000 ms of the create
         * are dropped, the 120th is encoded. */
        ASSERT_EQ(0u, b.SendValue(MSG_APP_STMPROC_SET_IS_AUX_DELAY, 1, 0, 0));
        tagJVQV_STMPROC_ENC_CONFIG_S aux = enctest::Config(1, 119, 8);
        aux.udwStmType = 1;
        Link(b, 119, 8);
        Create(b, aux);
        ASSERT_TRUE(b.SyncCodec());
        JVQV_CODEC_ENC_INFO_S *a = Rec(1);
        ASSERT_EQ(1u, Peek(a->bIsActive));
        // The clock then stands still at 1999 ms after the create, inside the 2000 ms. Only the
        // number of pictures can therefore end the dropping, at the 120th.
        g_now = g_now + 1999;
        for (u32 i = 0; i < 120; i++) {
            ASSERT_EQ(0u, b.SendPicture(119, 8, &pics[10], g_now));
        }
        ASSERT_TRUE(nuvi::testing::WaitFor([a] { return Peek(a->stStat.ulImgNum) == 120; }));
        EXPECT_EQ(119u, Peek(a->stStat.ulDiscardNum));
        // Four earlier give-backs and 119 dropped pictures make 123. The 120th stays with the
        // plug-in, as pics[4] did.
        EXPECT_TRUE(nuvi::testing::WaitFor([] { return enctest::ReleasedPictures().size() == 4 + 119; }));
        EXPECT_TRUE(enctest::AllBuffersBack(JVQV_CODEC_BUF_IMG_HEADER));
        JvqvCodecEncSetClock(nullptr);
    });
}

/* Raw I420 frames of testsrc2. */
std::string MakeFrames(const nuvi::testing::TempDir &dir, u32 w, u32 h, u32 count)
{
    const std::string path = dir.file("src.yuv");
    // EXPECT is used because gtest's fatal ASSERT macros need a function that returns void. If
    // ffmpeg fails, the caller's check of the opened file stops the test. One frame is w * h * 3 /
    // 2 bytes, 1382400 at 1280 x 720.
    EXPECT_TRUE(RunProgram({ "ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                             "testsrc2=size=" + std::to_string(w) + "x" + std::to_string(h) + ":rate=30", "-frames:v",
                             std::to_string(count), "-pix_fmt", "yuv420p", "-f", "rawvideo", "-y", path }));
    return path;
}

TEST(CodecEncStream, RealPluginStreamDecodesWithTheRequestedKeyFrame)
{
    NUVI_ASSERT_PEER("ffmpeg");
    NUVI_ASSERT_PEER("ffprobe");
    ExpectChildPasses([] {
        Booted b(enctest::RealPluginXml());
        const u32 w = 1280, h = 720, count = 150, request = 75;
        nuvi::testing::TempDir dir;
        std::ifstream in(MakeFrames(dir, w, h, count), std::ios::binary);
        ASSERT_TRUE(in.good());
        Link(b, 118, 7);
        Create(b, enctest::Config(0, 118, 7));
        ASSERT_TRUE(b.SyncCodec());
        ASSERT_EQ(1u, Peek(Rec(0)->bIsActive));
        /* The plug-in encodes once its start flag is set. */
        ASSERT_EQ(0u, b.SendValue(MSG_APP_STMPROC_SET_ENC_START_FLAG, 0, 1, 0));
        ASSERT_TRUE(b.SyncCodec());
        // The pictures point to these buffers with raw pointers, and the encoder may hold a
        // picture after its send returns. Both lists therefore keep their entries to the end of
        // the test, and unique_ptr keeps the addresses fixed while the vectors grow.
        std::vector<std::unique_ptr<OsvGraphicBuffer>> frames;
        /* One OS picture per hand-over: one refused while the plug-in's loop
         * starts comes back and the frame goes again in a new one. */
        std::vector<std::unique_ptr<NuviVideoCodecImgInfo>> pics;
        JVQV_CODEC_ENC_INFO_S *e = Rec(0);
        /* The plug-in drops pictures that come faster than its frame rate
         * by its own estimate (count over span, which runs high): 70 ms
         * between hand-overs keeps below 30 a second by that estimate. */
        auto lastSend = std::chrono::steady_clock::now();
        for (u32 i = 0; i < count; i++) {
            frames.emplace_back(new OsvGraphicBuffer(w, h, h, NUVI_VIDEO_VLINK_FORMAT_I420));
            u8 *p[3];
            ASSERT_EQ(0, frames.back()->GetImageAddr(p));
            // yuv420p stores the planes one after another: 921600 bytes of Y, then 230400 each of
            // U and V. Reading a plane in one piece relies on rows exactly w bytes apart.
            in.read(reinterpret_cast<char *>(p[0]), w * h);
            in.read(reinterpret_cast<char *>(p[1]), w * h / 4);
            in.read(reinterpret_cast<char *>(p[2]), w * h / 4);
            bool out = false;
            for (u32 attempt = 0; attempt < 100 && !out; attempt++) {
                pics.emplace_back(new NuviVideoCodecImgInfo{});
                pics.back()->videoFrame = frames.back().get();
                std::this_thread::sleep_until(lastSend + std::chrono::milliseconds(70));  // the source's pace
                lastSend = std::chrono::steady_clock::now();
                // Taken before the send, so that an error counted at once is still seen as a rise.
                // The wait then ends on record i + 1 or on a refusal. No picture is sent before
                // the previous one is settled, so record i belongs to frame i.
                const u32 errors = Peek(e->stStat.ulEncErrCount);
                ASSERT_EQ(0u, b.SendPicture(118, 7, pics.back().get(), JVQV_CLK_getltime()));
                ASSERT_TRUE(nuvi::testing::WaitFor([&] {
                    return enctest::Count("VSPS", JVQV_MSG_ENC_RAW_STM) == i + 1 || Peek(e->stStat.ulEncErrCount) > errors;
                }, std::chrono::seconds(30))) << "picture " << i;
                out = enctest::Count("VSPS", JVQV_MSG_ENC_RAW_STM) == i + 1;
            }
            ASSERT_TRUE(out) << "picture " << i;
            // Sent after frame 74 is out, so frame 75 is the first that can carry the key frame.
            // The zeroed parameters address encoder 0.
            if (i + 1 == request) {
                JVQV_ENC_ACK_PARAMS_S ack{};
                ASSERT_EQ(0u, b.SendToCodec(MSG_APP_STMPROC_M3_IFRAME_REQ, &ack, sizeof(ack)));
                ASSERT_TRUE(b.SyncCodec());
            }
        }
        // Compared with pics.size() and not with 150, because a refused hand-over adds a picture
        // that must come back too.
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return enctest::ReleasedPictures().size() == pics.size(); }));
        const std::vector<enctest::Got> recs = Of("VSPS", JVQV_MSG_ENC_RAW_STM);
        ASSERT_EQ(count, recs.size());
        std::string file;
        for (u32 i = 0; i < count; i++) {
            const Bytes &r = recs[i].payload;
            ASSERT_GT(r.size(), JVQV_CODEC_ENC_RAW_HEAD_LEN);
            EXPECT_EQ(r.size() - JVQV_CODEC_ENC_RAW_HEAD_LEN, Head(r).udwStmDataSize) << i;
            EXPECT_EQ(JVQV_CODEC_BUF_ENC_STM, recs[i].bufType);
            if (i > 0) {
                // Refused hand-overs must not use up a stamp: neighbouring records differ by
                // exactly one step, also if the u32 wraps.
                EXPECT_EQ(Head(recs[i - 1].payload).udwTimeStamp + 3000, Head(r).udwTimeStamp) << i;
            }
            file.append(reinterpret_cast<const char *>(r.data()) + JVQV_CODEC_ENC_RAW_HEAD_LEN,
                        r.size() - JVQV_CODEC_ENC_RAW_HEAD_LEN);
        }
        // The total already equals the number of pictures. As many distinct addresses, each seen
        // once, rule out that one give-back was doubled while another was missed.
        std::map<const void *, int> back;
        for (const void *p : enctest::ReleasedPictures()) {
            back[p]++;
        }
        EXPECT_EQ(pics.size(), back.size());
        for (const auto &kv : back) {
            EXPECT_EQ(1, kv.second);
        }
        EXPECT_TRUE(enctest::AllBuffersBack(JVQV_CODEC_BUF_IMG_HEADER));
        const std::string out = dir.file("out.264");
        nuvi::testing::WriteFile(out, file);
        std::string errors;
        EXPECT_TRUE(RunProgram({ "ffmpeg", "-v", "error", "-xerror", "-nostdin", "-i", out, "-f", "null", "-" }, &errors))
            << errors;
        std::string frameList;
        ASSERT_TRUE(RunProgram({ "ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "frame=key_frame",
                                 "-of", "csv=p=0", out },
                               &frameList));
        std::vector<int> keys;
        size_t pos = 0;
        // Splits ffprobe's output into lines and takes only the first character of each, so
        // anything behind the flag is ignored. Empty lines are skipped, and a last line without a
        // newline still counts.
        while (pos < frameList.size()) {
            const size_t end = frameList.find('\n', pos);
            const std::string line = frameList.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            if (!line.empty()) {
                keys.push_back(line[0] == '1' ? 1 : 0);
            }
            pos = end == std::string::npos ? frameList.size() : end + 1;
        }
        // Fatal, because the checks below index up to keys[77].
        ASSERT_EQ(count, keys.size());
        EXPECT_EQ(1, keys[0]);
        // Frames 75 to 77 may carry the requested key frame, but just one of them. With the first
        // frame that makes the total of 2, so a key frame inserted anywhere else fails the test.
        EXPECT_EQ(1, keys[request] + keys[request + 1] + keys[request + 2]) << "one key frame after the request";
        int total = 0;
        for (int k : keys) {
            total += k;
        }
        EXPECT_EQ(2, total);
        JVQV_ENC_ACK_PARAMS_S del{};
        ASSERT_EQ(0u, b.SendToCodec(MSG_APP_STMPROC_M3_DELETE_ENC, &del, sizeof(del)));
        // The notice to VIO is the sign that the delete went through, so the test ends with the
        // encoder already disconnected.
        ASSERT_TRUE(WaitCount("VIO", VIO_E_MSG_DISCONNECT_ENC_ENGING, 1));
    });
}

}  // namespace

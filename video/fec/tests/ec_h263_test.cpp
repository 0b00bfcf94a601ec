// H.263 HD parity and TND: the encoder's wire format, recovery under loss
// (worked cases and the loss simulator over an ffmpeg RFC 2190 capture), the
// packets the encoder leaves unprotected and malformed input at the decoder.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "ec_h263_tnd.h"
#include "fec_test_support.h"

using namespace fectest;

namespace {

constexpr u32 kEncChn = 3;
constexpr u32 kDecChn = 15;

// The capture is made on the first call and kept for the rest of the process, and callers share
// one const reference. A test that needs altered packets has to work on copies, as Frame() does by
// building new packets.
const std::vector<Bytes> &Capture()
{
    // SSRC 0, as the system's own packer sends (check packets carry 0).
    static const std::vector<Bytes> cap = [] {
        std::vector<Bytes> c = CaptureH263Rtp(2.0);
        for (Bytes &p : c) {
            std::fill(p.begin() + 8, p.begin() + 12, 0);
        }
        return c;
    }();
    return cap;
}

// The capture's frames (split at the marker).
std::vector<std::vector<Bytes>> Frames()
{
    // The list starts with one empty frame, and a marker closes the current frame by opening the
    // next. The last entry is therefore either empty or a frame whose marker was not captured.
    std::vector<std::vector<Bytes>> f(1);
    for (const Bytes &p : Capture()) {
        f.back().push_back(p);
        if (Marker(p)) {
            f.emplace_back();
        }
    }
    // Drops that last entry, so the frames handed out are the ones that end in a marker. An empty
    // capture gives an empty list.
    f.pop_back();
    return f;
}

// n packets of a captured frame as a frame of their own (marker on the last,
// timestamp ts, sequence numbers from seq).
std::vector<Bytes> Frame(size_t n, u32 ts, u16 seq)
{
    std::vector<Bytes> out;
    for (const auto &f : Frames()) {
        // The first captured frame with at least n packets is used and cut to n. Two calls can
        // therefore carry the same payloads and differ only in length, timestamp and numbering.
        if (f.size() >= n) {
            for (size_t i = 0; i < n; ++i) {
                out.push_back(Rtp(static_cast<u16>(seq + i), ts, i + 1 == n, Payload(f[i]), 34));
            }
            return out;
        }
    }
    ADD_FAILURE() << "no captured frame of " << n << " packets";
    return out;
}

// With skip 0 the tests expect the first frame to be protected. With skip 1 they expect the first
// frame to leave as received and the second to be protected.
tagEcEncInitParams H263Enc(u32 skip = 0)
{
    tagEcEncInitParams p = EncParams(kEncChn, VID_EC_PTL_H263, VID_EC_MODE_TND);
    p.udwTndSkipGroup = skip;
    return p;
}

// Mode 0 hands on data packets with trailer and R field removed and the checks taken out of the
// numbering. Mode 1 forwards the wire packets, checks and trailers included.
tagEcDecInitParams H263Dec(u32 mode)
{
    tagEcDecInitParams p = DecParams(kDecChn, VID_EC_PTL_H263);
    p.udwEcOutMode = mode;
    return p;
}

// Runs the input through a fresh channel and returns what it sent, in wire order. The pool is
// declared before the channel, so it outlives the channel that uses it. Nothing follows the last
// packet to push out a group still open, so callers end their input with a marker.
std::vector<Bytes> Encode(const std::vector<Bytes> &in, u32 skip = 0)
{
    Pool pool(64);
    EncChan enc(pool, H263Enc(skip));
    EXPECT_EQ(0u, enc.initRc);
    for (const Bytes &p : in) {
        enc.Feed(p);
    }
    return enc.sent;
}

struct Trailer {
    bool ok = false;
    u8 mat = 0, group = 0, pos = 0;
    bool check = false;
    u16 counter = 0;
};

// Reads the 8 bytes at the packet's end: descriptor, position, a big-endian counter and the mark.
// The descriptor holds the matrix in bits 0 to 3, the group in bits 4 to 6 and the check flag in
// bit 7, so 0x85 is a check of matrix 5, group 0. Shorter packets or another mark leave ok false
// and the other fields zero.
Trailer TrailerOf(const Bytes &p)
{
    Trailer t;
    size_t n = p.size();
    // 24 bytes are the 12-byte RTP header, a 4-byte payload header and the 8-byte trailer. The
    // length is tested first because the mark is indexed from the end.
    if (n < 24 || p[n - 4] != 'T' || p[n - 3] != 'N' || p[n - 2] != 'D' || p[n - 1] != 'O') {
        return t;
    }
    t.ok = true;
    t.mat = p[n - 8] & 0x0F;
    t.group = (p[n - 8] >> 4) & 7;
    t.check = (p[n - 8] & 0x80) != 0;
    t.pos = p[n - 7];
    t.counter = static_cast<u16>(p[n - 6] << 8 | p[n - 5]);
    return t;
}

// Reads the payload header right after the fixed 12-byte RTP header, so it suits only packets
// without a CSRC list.
u8 EcType(const Bytes &p) { return ech263::EcTypeOf(p.data() + 12); }

// The decoder's output of the kept wire packets, then a reset.
struct Decoded {
    std::vector<Sent> out;
    // Buffers the decoder gave back instead of sending on.
    u32 returned = 0;
    size_t poolFree = 0, poolSize = 0;
    tagEcDecStatus st{};
};

// Packets are fed in wire order, skipping the indexes in lost. The output is copied after the
// reset, so a group still held at the end of the wire is counted too. The inner scope closes the
// channel before the pool is read, which makes poolFree equal to poolSize only if no buffer was
// kept.
Decoded Decode(const std::vector<Bytes> &wire, const std::set<size_t> &lost, u32 mode = 0)
{
    Decoded d;
    Pool pool(256);
    {
        DecChan dec(pool, H263Dec(mode));
        EXPECT_EQ(0u, dec.initRc);
        for (size_t i = 0; i < wire.size(); ++i) {
            if (lost.count(i) == 0) {
                EXPECT_EQ(0u, dec.Feed(wire[i])) << "wire packet " << i;
            }
        }
        u32 reset = 0;
        EXPECT_EQ(0u, g_ecDecIntfcFxns.EcDecControl(dec.h, ECDEC_SET_RESET, &reset));
        d.st = dec.Status();
        d.out = dec.sent;
        d.returned = dec.returned;
    }
    d.poolFree = pool.Free();
    d.poolSize = pool.Size();
    return d;
}

// Works on a copy, so the caller's packet keeps its R field.
Bytes WithoutR(Bytes p)
{
    ech263::ClearR(p.data() + 12);
    return p;
}

} // namespace

// A row is a string with one character per data position, so its length has to equal d for a
// lookup of any position below d to stay inside it. The check count is asserted first because it
// bounds the loop over the rows.
TEST(EcH263Matrices, RowsSpanTheirDataPositions)
{
    for (u32 i = 0; i < ech263::kMatNum; ++i) {
        const ech263::TndMatrix &mt = ech263::kTndMat[i];
        ASSERT_LE(mt.c, ech263::kMaxChecks) << i;
        for (u32 r = 0; r < mt.c; ++r) {
            EXPECT_EQ(mt.d, strlen(mt.rows[r])) << "matrix " << i << " row " << r;
        }
    }
}

// Six packets are expected to select matrix 5, which has 10 data positions and 4 checks. The wire
// then holds data at 100 to 105 and checks at 106 to 109. The data packets are compared with the
// input first, then the check fields are recomputed from them.
TEST(EcH263Enc, ProtectedFrameCarriesTrailersAndCheckPackets)
{
    std::vector<Bytes> in = Frame(6, 9000, 100);
    std::vector<Bytes> wire = Encode(in);
    const ech263::TndMatrix &mt = ech263::kTndMat[5];
    ASSERT_EQ(in.size() + mt.c, wire.size());
    for (size_t i = 0; i < wire.size(); ++i) {
        EXPECT_EQ(static_cast<u16>(100 + i), Seq(wire[i]));
        EXPECT_EQ(i + 1 == wire.size(), Marker(wire[i])) << "marker on the last check packet only";
        Trailer t = TrailerOf(wire[i]);
        ASSERT_TRUE(t.ok) << i;
        EXPECT_EQ(5, t.mat);
        EXPECT_EQ(i >= in.size(), t.check);
        EXPECT_EQ(EcType(wire[i]), 3) << "R field 0b0011";
    }
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(i, TrailerOf(wire[i]).pos);
        EXPECT_EQ(i + 1, TrailerOf(wire[i]).counter);
        // Undoes the encoder's changes: the trailer comes off, the marker that moved to the last
        // check goes back and the R field is cleared. The rest must equal the input byte for byte.
        Bytes body(wire[i].begin(), wire[i].end() - 8);
        ech263::SetMarker(body.data(), Marker(in[i]));
        EXPECT_EQ(in[i], WithoutR(body)) << "data " << i;
    }
    for (u32 r = 0; r < mt.c; ++r) {
        const Bytes &ck = wire[in.size() + r];
        // XOR, longest length and sum over the covered data, from offset 12.
        size_t l = 0, sum = 0;
        Bytes x(1600, 0);
        for (size_t q = 0; q < in.size(); ++q) {
            if (ech263::Covers(mt, r, static_cast<u32>(q))) {
                const Bytes &d = wire[q];
                // Takes off the 12-byte RTP header and the 8-byte trailer. The length and XOR thus
                // cover the payload as sent, with its R field already set. Shorter packets count
                // as padded with zeros, since x starts at zero.
                size_t dl = d.size() - 20;
                l = std::max(l, dl);
                sum += dl;
                for (size_t b = 0; b < dl; ++b) {
                    x[b] ^= d[12 + b];
                }
            }
        }
        // The 27 bytes around the XOR field are 12 of RTP header, 4 of payload header, 2 for the
        // length sum, 1 for the data count and 8 of trailer. A receiver finds a lost packet's
        // length by subtracting the held lengths from the sum.
        ASSERT_EQ(l + 27, ck.size()) << "row " << r;
        EXPECT_EQ(0x80, ck[0]);
        EXPECT_EQ(34, ck[1] & 0x7F);
        EXPECT_EQ(9000u, Ts(ck));
        // Four zero SSRC bytes, then the payload header. The R field spans the low bit of its
        // second byte and the top three bits of its third, so 0x00, 0x60 gives 0b0011.
        EXPECT_EQ((Bytes{ 0, 0, 0, 0, 0x00, 0x00, 0x60, 0x00 }), Bytes(ck.begin() + 8, ck.begin() + 16));
        EXPECT_EQ(Bytes(x.begin(), x.begin() + l), Bytes(ck.begin() + 16, ck.begin() + 16 + l));
        EXPECT_EQ(sum, static_cast<size_t>(ck[16 + l] << 8 | ck[17 + l]));
        EXPECT_EQ(in.size(), ck[18 + l]);
        // Check positions follow the matrix's data positions, not the frame's packet count. Here
        // they are 10 to 13 although the frame has only 6 packets.
        EXPECT_EQ(mt.d + r, TrailerOf(ck).pos);
        EXPECT_EQ(in.size(), TrailerOf(ck).counter) << "checks repeat the last data counter";
    }
}

// Two frames, the first under the case's losses: what comes out in order.
TEST(EcH263Tnd, WorkedCasesRecoverInOrderWithContinuousNumbers)
{
    struct Case {
        const char *name;
        size_t n;                 // packets of the first frame
        std::set<size_t> lost;    // wire indexes of the first frame
        std::set<size_t> holes;   // data packets that stay lost
        u32 mode;
    };
    // For a frame of 6, wire indexes 0 to 5 are data and 6 to 9 are checks. Five losses exceed
    // what four check rows can solve, so that case expects only the sixth packet of the frame to
    // come out.
    const Case cases[] = {
        { "matrix 5 losing positions 0 and 1", 6, { 0, 1 }, {}, 0 },
        { "3-packet frame, positions 3..9 virtual", 3, { 1 }, {}, 0 },
        { "no loss", 6, {}, {}, 0 },
        { "lost check packets leave no hole", 6, { 8, 9 }, {}, 0 },
        { "five lost of six keep their holes", 6, { 0, 1, 2, 3, 4 }, { 0, 1, 2, 3, 4 }, 0 },
        { "forwarding: a lost data packet is rebuilt", 6, { 2 }, {}, 1 },
        { "forwarding: a lost check before a received one is rebuilt", 6, { 7 }, {}, 1 },
    };
    for (const Case &c : cases) {
        std::vector<Bytes> a = Frame(c.n, 3000, 500);
        // The second frame numbers on directly from the first, as a source without checks would.
        // It shows whether the decoder closes the gap made by the checks: after 6 packets its
        // first one travels as 510 and must come out as 506.
        std::vector<Bytes> b = Frame(4, 6000, static_cast<u16>(500 + c.n));
        std::vector<Bytes> in = a;
        in.insert(in.end(), b.begin(), b.end());
        std::vector<Bytes> wire = Encode(in);
        size_t firstWire = a.size() + 4;
        ASSERT_EQ(firstWire + b.size() + 4, wire.size()) << c.name;
        Decoded d = Decode(wire, c.lost, c.mode);
        EXPECT_EQ(d.poolSize, d.poolFree) << c.name << ": the pool ends full";
        if (c.mode == 0) {
            size_t k = 0;
            for (size_t i = 0; i < in.size(); ++i) {
                if (c.holes.count(i) != 0) {
                    continue;
                }
                ASSERT_LT(k, d.out.size()) << c.name;
                const Bytes &o = d.out[k++].bytes;
                EXPECT_EQ(static_cast<u16>(500 + i), Seq(o)) << c.name << ": packet " << i;
                Bytes want = in[i];
                if (!c.holes.empty() && i + 1 == a.size()) {
                    ech263::SetMarker(want.data(), true);
                }
                EXPECT_EQ(want, o) << c.name << ": packet " << i;
            }
            EXPECT_EQ(k, d.out.size()) << c.name;
        } else {
            // Forwarding hands on the wire packets; rebuilt ones carry
            // counter 0 (checks) or their position (data).
            ASSERT_EQ(wire.size(), d.out.size()) << c.name;
            for (size_t i = 0; i < wire.size(); ++i) {
                Bytes want = wire[i], got = d.out[i].bytes;
                ASSERT_EQ(want.size(), got.size()) << c.name << ": packet " << i;
                if (c.lost.count(i) != 0) {
                    // The counter of a rebuilt packet differs from the one sent, so both copies
                    // are blanked there. All other bytes, the sequence number included, still have
                    // to match.
                    want[want.size() - 6] = want[want.size() - 5] = 0;
                    got[got.size() - 6] = got[got.size() - 5] = 0;
                }
                EXPECT_EQ(want, got) << c.name << ": packet " << i;
            }
        }
    }
}

// The loss simulator over the whole capture: a group whose losses its rows
// cover comes out as sent, other groups keep a hole per unrecovered packet.
TEST(EcH263Tnd, SeededLossRecoversWhatTheRowsCover)
{
    const std::vector<Bytes> &src = Capture();
    ASSERT_GT(src.size(), 100u);
    std::vector<Bytes> wire = Encode(src);
    // Groups on the wire: data wire indexes by position, checks by row.
    struct Group {
        u8 mat = 0;
        std::vector<size_t> data;
        std::map<u32, size_t> checks;
        // Index in the capture of the group's first data packet. Adding a position to it gives the
        // source index.
        size_t firstSrc = 0;
    };
    std::vector<Group> groups;
    size_t srcIdx = 0;
    // Starts true so that the first data packet opens a group. Later groups open at the first data
    // packet after a check, which works because the assertion on the trailer rules out unprotected
    // packets between them.
    bool lastWasCheck = true;
    for (size_t i = 0; i < wire.size(); ++i) {
        Trailer t = TrailerOf(wire[i]);
        ASSERT_TRUE(t.ok) << i;
        if (!t.check && lastWasCheck) {
            groups.emplace_back();
            groups.back().mat = t.mat;
            groups.back().firstSrc = srcIdx;
        }
        if (t.check) {
            // Keyed by row: position 12 in matrix 5 is row 2, since its checks start at 10.
            groups.back().checks[t.pos - ech263::kTndMat[t.mat].d] = i;
        } else {
            groups.back().data.push_back(i);
            srcIdx++;
        }
        lastWasCheck = t.check;
    }
    ASSERT_EQ(src.size(), srcIdx);
    for (double rate : { 0.02, 0.05 }) {
        for (unsigned seed : { 1u, 7u, 42u }) {
            std::mt19937 rng(seed);
            std::uniform_real_distribution<double> u(0, 1);
            std::set<size_t> lost;
            // Starts at 1, so the first packet is kept. The expected numbers below count from the
            // first source packet, and the decoder needs to have seen it to number the same way.
            for (size_t i = 1; i < wire.size(); ++i) {
                if (u(rng) < rate) {
                    lost.insert(i);
                }
            }
            // Which data packets the rows give back: single unknowns, repeated.
            std::set<size_t> back;   // source indexes present after recovery
            std::set<size_t> whole;  // groups fully present
            for (size_t g = 0; g < groups.size(); ++g) {
                const Group &gr = groups[g];
                const ech263::TndMatrix &mt = ech263::kTndMat[gr.mat];
                // Positions past the group's data count as present from the start. They are
                // virtual, and leaving them unknown would make rows look unsolvable that in fact
                // have one real loss.
                std::vector<bool> have(mt.d, true);
                for (size_t p = 0; p < gr.data.size(); ++p) {
                    have[p] = lost.count(gr.data[p]) == 0;
                }
                // Repeats until a pass gives nothing new. A received check that covers exactly one
                // missing position restores it, which may leave another row with a single unknown:
                // a row missing positions 0 and 1 becomes usable once a different row has returned
                // 0. It ends because a pass that continues has filled at least one position.
                for (bool more = true; more;) {
                    more = false;
                    for (const auto &[row, w] : gr.checks) {
                        int miss = 0, at = 0;
                        for (u32 q = 0; q < mt.d; ++q) {
                            if (ech263::Covers(mt, row, q) && !have[q]) {
                                miss++;
                                at = static_cast<int>(q);
                            }
                        }
                        if (lost.count(w) == 0 && miss == 1) {
                            have[at] = true;
                            more = true;
                        }
                    }
                }
                bool all = true;
                for (size_t p = 0; p < gr.data.size(); ++p) {
                    if (have[p]) {
                        back.insert(gr.firstSrc + p);
                    } else {
                        all = false;
                    }
                }
                if (all) {
                    whole.insert(g);
                }
            }
            std::string name = "rate " + std::to_string(rate) + " seed " + std::to_string(seed);
            if (seed == 42) {
                std::vector<Bytes> kept;
                for (size_t i = 0; i < wire.size() && kept.size() < 36; ++i) {
                    if (lost.count(i) == 0) {
                        kept.push_back(wire[i]);
                    }
                }
                std::string tag = rate < 0.03 ? "tnd-2pct" : "tnd-5pct";
                WriteFuzzSeed("ec_dec_h263_fuzz", tag, 0, kept);
                WriteFuzzSeed("ec_dec_h263_fuzz", tag + "-forwarding", 1, kept);
            }
            Decoded d = Decode(wire, lost);
            EXPECT_EQ(d.poolSize, d.poolFree) << name << ": the pool ends full";
            // The counts must be equal both ways: fewer packets means a missed recovery, and more
            // means one was sent that the rows cannot give.
            ASSERT_EQ(back.size(), d.out.size()) << name;
            size_t k = 0;
            size_t g = 0;
            for (size_t i : back) {
                // The set is in ascending order, so the group index only moves forward to the last
                // group starting at or before packet i.
                while (g + 1 < groups.size() && groups[g + 1].firstSrc <= i) {
                    ++g;
                }
                const Bytes &o = d.out[k++].bytes;
                EXPECT_EQ(static_cast<u16>(Seq(src[0]) + i), Seq(o)) << name << ": packet " << i;
                Bytes want = src[i], got = o;
                if (whole.count(g) == 0) {
                    // A group with holes may move the frame's marker.
                    ech263::SetMarker(want.data(), false);
                    ech263::SetMarker(got.data(), false);
                }
                EXPECT_EQ(want, got) << name << ": packet " << i;
            }
            EXPECT_FALSE(lost.empty()) << name;
        }
    }
}

// The wire is 5 packets without trailer, then 5 data and 4 checks. The loss at wire index 6 is the
// second packet of the protected frame, so the test also shows that the unprotected packets before
// it do not disturb recovery or numbering.
TEST(EcH263Enc, SkipGroupsLeaveAsReceived)
{
    std::vector<Bytes> a = Frame(5, 3000, 10);
    std::vector<Bytes> b = Frame(5, 6000, 15);
    std::vector<Bytes> in = a;
    in.insert(in.end(), b.begin(), b.end());
    std::vector<Bytes> wire = Encode(in, 1);
    ASSERT_EQ(a.size() + b.size() + 4, wire.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i], wire[i]) << "unprotected packet " << i << ": no trailer, marker kept, R field 0";
    }
    EXPECT_TRUE(TrailerOf(wire[a.size()]).ok) << "the next group is protected";
    Decoded d = Decode(wire, { 6 });
    ASSERT_EQ(in.size(), d.out.size());
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(in[i], d.out[i].bytes) << i;
    }
}

// The two frames number on without a gap and the first has no marker, so the new timestamp is what
// tells the encoder that the first has ended. Its packets must then be sent, not given back, and
// before the second frame's.
TEST(EcH263Enc, FrameWithoutMarkerIsFlushedUnprotected)
{
    std::vector<Bytes> a = Frame(5, 3000, 10);
    ech263::SetMarker(a.back().data(), false);
    std::vector<Bytes> b = Frame(3, 6000, 15);
    std::vector<Bytes> in = a;
    in.insert(in.end(), b.begin(), b.end());
    Pool pool(64);
    std::vector<Bytes> wire;
    {
        EncChan enc(pool, H263Enc());
        for (const Bytes &p : in) {
            enc.Feed(p);
        }
        wire = enc.sent;
        EXPECT_EQ(0u, enc.returned);
    }
    EXPECT_EQ(pool.Size(), pool.Free());
    ASSERT_EQ(a.size() + b.size() + 4, wire.size()) << "no check packet for the flushed group";
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i], wire[i]) << i;
    }
    for (size_t i = a.size(); i < wire.size(); ++i) {
        EXPECT_TRUE(TrailerOf(wire[i]).ok) << i;
    }
}

// Packets the encoder cannot mark leave unprotected, after the group before them.
TEST(EcH263Enc, UnmarkablePacketsPassUnprotected)
{
    struct Case {
        const char *name;
        std::function<Bytes(const Bytes &)> make;
    };
    const Case cases[] = {
        { "CSRC list",
          [](const Bytes &p) {
              Bytes q(p.begin(), p.begin() + 12);
              // A CSRC count of 1 with 4 more bytes moves the payload from offset 12 to 16.
              q[0] |= 1;
              q.insert(q.end(), { 1, 2, 3, 4 });
              q.insert(q.end(), p.begin() + 12, p.end());
              return q;
          } },
        { "mode C payload header",
          [](const Bytes &p) {
              Bytes q = p;
              // Both top bits of the first payload byte set, F and P, mean mode C in RFC 2190.
              q[12] |= 0xC0;
              return q;
          } },
        { "no room for the trailer",
          [](const Bytes &p) {
              Bytes q = p;
              // Leaves 4 free bytes in the buffer where the trailer takes 8.
              q.resize(VID_EC_RTP_BUF_LEN - 4, 0x5A);
              return q;
          } },
    };
    for (const Case &c : cases) {
        std::vector<Bytes> in = Frame(6, 3000, 10);
        // The changed packet splits the frame into two groups. On the wire, 10 to 12 are data, 13
        // to 16 checks, 17 the packet itself, 18 and 19 data and 20 to 23 checks.
        in[3] = c.make(in[3]);
        std::vector<Bytes> wire = Encode(in);
        // 3 data + 4 checks, the packet as received, 2 data + 4 checks.
        ASSERT_EQ(6u + 8u, wire.size()) << c.name;
        EXPECT_FALSE(Marker(wire[6])) << c.name << ": the first group did not end the frame";
        Bytes passed = in[3];
        passed[3] = static_cast<u8>(10 + 7);  // renumbered after the first group's checks
        EXPECT_EQ(passed, wire[7]) << c.name;
        EXPECT_TRUE(Marker(wire.back())) << c.name;
        // Loses one data packet from each group: index 1 is the second input packet and index 9
        // the last. The output has to return to the input's numbering, so the packet that
        // travelled as 17 comes out as 13.
        Decoded d = Decode(wire, { 1, 9 });
        ASSERT_EQ(in.size(), d.out.size()) << c.name;
        for (size_t i = 0; i < in.size(); ++i) {
            Bytes want = in[i];
            if (i == 2) {
                ech263::SetMarker(want.data(), false);
            }
            EXPECT_EQ(want, d.out[i].bytes) << c.name << ": " << i;
        }
        EXPECT_EQ(d.poolSize, d.poolFree) << c.name;
    }
}

namespace {

// An HD data packet (mode A, R = 0b0010) with n payload bytes.
Bytes HdData(u16 seq, u32 ts, size_t n, u8 fill)
{
    Bytes pl = { 0x00, 0x60, 0x40, 0x00 };
    for (size_t i = 0; i < n; ++i) {
        pl.push_back(static_cast<u8>(fill + i * 7));
    }
    return Rtp(seq, ts, false, pl, 34);
}

// Builds the check as a 4-byte payload header, the total payload length and the packet count as
// 32-bit big-endian numbers, then the XOR padded to the longest payload. A lost packet's length is
// the total less the held lengths, and its bytes are the XOR of the check and the held payloads.
// The marker is set because this packet ends the frame.
Bytes HdCheck(u16 seq, u32 ts, const std::vector<Bytes> &frame, u32 count)
{
    size_t l = 0, total = 0;
    for (const Bytes &p : frame) {
        l = std::max(l, p.size() - 12);
        total += p.size() - 12;
    }
    Bytes x(l, 0);
    for (const Bytes &p : frame) {
        for (size_t i = 12; i < p.size(); ++i) {
            x[i - 12] ^= p[i];
        }
    }
    Bytes pl = { 0x00, 0x60, 0x40, 0x00 };
    for (u32 v : { static_cast<u32>(total), count }) {
        pl.insert(pl.end(), { static_cast<u8>(v >> 24), static_cast<u8>(v >> 16), static_cast<u8>(v >> 8),
                              static_cast<u8>(v) });
    }
    pl.insert(pl.end(), x.begin(), x.end());
    return Rtp(seq, ts, true, pl, 34);
}

} // namespace

TEST(EcH263Hd, CheckPacketRecoversOneLostPacketOfTheFrame)
{
    struct Case {
        const char *name;
        size_t lostIdx;       // data packet lost (5 = none)
        i32 countDelta;       // added to the right count
        size_t shortXor;      // XOR field cut to this length (0 = whole)
        u32 rc;               // of the check packet
        bool recovered;
    };
    const Case cases[] = {
        { "third lost", 2, 0, 0, 0, true },
        { "first lost", 0, 0, 0, 0, true },
        { "last lost", 4, 0, 0, 0, true },
        { "count names two lost: flushed with the holes", 2, 1, 0, VID_ECDEC_ERR_CHECK_DATA, false },
        { "XOR field shorter than a held payload", 2, 0, 20, VID_ECDEC_ERR_CHECK_DATA, false },
        { "check payload under 12 bytes", 2, 0, 11, VID_ECDEC_ERR_CHECK_DATA, false },
    };
    for (const Case &c : cases) {
        std::vector<Bytes> frame;
        for (u16 i = 0; i < 5; ++i) {
            // Payloads of 34, 45, 56, 67 and 78 bytes add up to 280. With the third lost, the held
            // ones make 224 and the missing length is 56. Unequal lengths make sure that it is
            // really derived from the total.
            frame.push_back(HdData(static_cast<u16>(40 + i), 7000, 30 + 11 * i, static_cast<u8>(i * 31)));
        }
        Bytes ck = HdCheck(45, 7000, frame, static_cast<u32>(5 + c.countDelta));
        if (c.shortXor != 0) {
            // The cut applies to the whole payload after the RTP header. A value of 20 leaves 8
            // XOR bytes behind the 12 bytes of fields, while 11 ends inside the count.
            ck.resize(12 + c.shortXor);
        }
        Pool pool(16);
        {
            DecChan dec(pool, H263Dec(0));
            for (size_t i = 0; i < frame.size(); ++i) {
                if (i != c.lostIdx) {
                    EXPECT_EQ(0u, dec.Feed(frame[i])) << c.name;
                }
            }
            EXPECT_EQ(c.rc, dec.Feed(ck)) << c.name;
            if (c.lostIdx == 2 && c.rc == 0) {
                std::vector<Bytes> seed = { frame[0], frame[1], frame[3], frame[4], ck };
                WriteFuzzSeed("ec_dec_h263_fuzz", "hd-third-lost", 0, seed);
            }
            EXPECT_EQ(c.recovered ? 0u : 1u, dec.returned) << c.name << ": the check packet goes back";
            ASSERT_EQ(c.recovered ? 5u : 4u, dec.sent.size()) << c.name;
            size_t k = 0;
            for (size_t i = 0; i < frame.size(); ++i) {
                if (!c.recovered && i == c.lostIdx) {
                    continue;
                }
                const Bytes &o = dec.sent[k].bytes;
                Bytes want = WithoutR(frame[i]);
                // The check carried the frame's marker and does not go out, so the last packet
                // sent has to carry it, whether or not recovery worked.
                ech263::SetMarker(want.data(), k + 1 == dec.sent.size());
                if (c.recovered && i == c.lostIdx) {
                    // The XOR starts at offset 12 and tells nothing of the RTP header, so a
                    // rebuilt packet is expected to begin with a plain version 2 byte.
                    want[0] = 0x80;
                }
                // Recovered frames number on from the first packet received.
                u16 first = c.lostIdx == 0 ? 41 : 40;
                // With the first packet lost, the frame comes out as 41 to 45, the original 41
                // moving to 42. Without recovery the received numbers stay, which leaves a hole at
                // 42.
                u16 seq = c.recovered ? static_cast<u16>(first + k) : static_cast<u16>(40 + i);
                want[2] = static_cast<u8>(seq >> 8);
                want[3] = static_cast<u8>(seq);
                EXPECT_EQ(want, o) << c.name << ": packet " << i;
                ++k;
            }
        }
        EXPECT_EQ(pool.Size(), pool.Free()) << c.name;
    }
}

// The R field says HD while the trailer is a well-formed TND one. The call reports the mismatch,
// yet the packet is still sent, with R cleared and the trailer left in place.
TEST(EcH263Hd, PacketWithTndTrailerIsHandedOnWithModeError)
{
    Pool pool(4);
    DecChan dec(pool, H263Dec(0));
    Bytes p = HdData(1, 100, 40, 3);
    p.insert(p.end(), { 0x05, 0x00, 0x00, 0x01, 'T', 'N', 'D', 'O' });
    EXPECT_EQ(VID_ECDEC_ERR_MODE_MISMATCH, dec.Feed(p));
    ASSERT_EQ(1u, dec.sent.size());
    EXPECT_EQ(WithoutR(p), dec.sent[0].bytes);
}

// Malformed TND packets: handed on unrepaired or, for check packets, given
// back; nothing is read outside the packet and every buffer comes home.
TEST(EcH263Tnd, MalformedPacketsStayInsideAndLoseNothing)
{
    // The length n includes the 4-byte payload header, so n of 4 gives a packet with no bytes
    // between that header and the trailer.
    auto tnd = [](size_t n, std::initializer_list<u8> trailer) {
        Bytes pl = { 0x00, 0x60, 0x60, 0x00 };
        pl.resize(n, 0x33);
        pl.insert(pl.end(), trailer);
        return Rtp(9, 500, false, pl, 34);
    };
    auto tr = [](u8 low, u8 high) { return Bytes{ low, high, 0, 1, 'T', 'N', 'D', 'O' }; };
    auto pkt = [&](size_t n, Bytes trailer) {
        Bytes p = tnd(n, {});
        p.insert(p.end(), trailer.begin(), trailer.end());
        return p;
    };
    struct Case {
        const char *name;
        std::vector<Bytes> in;
        size_t sent, returned;
    };
    // Faulty data packets are expected in sent and faulty checks in returned. The first case is 21
    // bytes long, below the 24 a trailer needs. In the last, the count is the byte before the
    // trailer, a filler 0x33, which claims 51 packets where matrix 5 has 10 positions.
    const Case cases[] = {
        { "too short for a trailer", { tnd(5, { 'T', 'N', 'D', 'O' }) }, 1, 0 },
        { "wrong mark", { pkt(20, { 0x05, 0x00, 0, 1, 'T', 'N', 'D', 'X' }) }, 1, 0 },
        { "descriptor high bits set", { pkt(20, tr(0x05, 0x41)) }, 1, 0 },
        { "matrix 12", { pkt(20, tr(0x0C, 0x00)) }, 1, 0 },
        { "position 44", { pkt(20, tr(0x05, 44)) }, 1, 0 },
        { "position beyond matrix 0", { pkt(20, tr(0x00, 5)) }, 1, 0 },
        { "check shorter than its fields", { pkt(4, tr(0x85, 10)) }, 0, 1 },
        { "check at a data position", { pkt(20, tr(0x85, 2)) }, 0, 1 },
        { "data at a check position", { pkt(20, tr(0x05, 11)) }, 1, 0 },
        { "duplicate position", { pkt(20, tr(0x05, 0)), pkt(20, tr(0x05, 0)) }, 2, 0 },
        { "check counting more data than the matrix", { pkt(20, tr(0x05, 0)), pkt(40, tr(0x85, 10)) }, 1, 1 },
    };
    for (const Case &c : cases) {
        Pool pool(8);
        {
            DecChan dec(pool, H263Dec(0));
            u16 seq = 9;
            for (Bytes p : c.in) {
                // Packets get consecutive numbers from 9. The duplicate case therefore repeats
                // only the position in the trailer, not the sequence number.
                p[2] = static_cast<u8>(seq >> 8);
                p[3] = static_cast<u8>(seq++);
                EXPECT_EQ(0u, dec.Feed(p)) << c.name << ": TND errors are not reported";
            }
            // The reset comes before the counts are checked, so packets the decoder still holds
            // are included in them.
            u32 reset = 0;
            EXPECT_EQ(0u, g_ecDecIntfcFxns.EcDecControl(dec.h, ECDEC_SET_RESET, &reset));
            EXPECT_EQ(c.sent, dec.sent.size()) << c.name;
            EXPECT_EQ(c.returned, dec.returned) << c.name;
            for (const Sent &s : dec.sent) {
                EXPECT_EQ(0, EcType(s.bytes)) << c.name << ": R cleared in mode 0";
            }
        }
        EXPECT_EQ(pool.Size(), pool.Free()) << c.name;
    }
}

// x264 streams whose P slices are given ref_pic_list_modification commands
// after the fact: some slices of a picture swap the first two entries of
// their list, some name the latest picture twice. The slice data is kept, so
// a reference index now means another picture than x264 meant, or two
// indices one picture; the stream stays valid and ffmpeg's decode of it is
// the reference. The loop filter must compare the pictures referenced, not
// the indices (clause 8.7.2.1), at the slice edges and inside macroblocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream_support.h"
#include "syntax_bitwriter.h"

namespace {

using qz264d_test::BitWriter;
using qz264d_test::ByteVec;

// Bits of an RBSP, most significant first.
class BitReader {
 public:
  explicit BitReader(const ByteVec &rbsp, size_t pos = 0) : b_(rbsp), pos_(pos) {}
  uint32_t U(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; i++) {
      v = (v << 1) | Bit(pos_++);
    }
    return v;
  }
  uint32_t Ue() {
    int zeros = 0;
    while (Bit(pos_++) == 0 && zeros < 32) {
      zeros++;
    }
    return (zeros == 0 ? 0u : ((1u << zeros) - 1u)) + U(zeros);
  }
  int32_t Se() {
    const uint32_t k = Ue();
    return (k & 1) ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
  }
  size_t Pos() const { return pos_; }
  bool Overrun() const { return pos_ > 8 * b_.size(); }
  uint32_t Bit(size_t p) const { return p < 8 * b_.size() ? (b_[p / 8] >> (7 - p % 8)) & 1u : 0u; }

 private:
  const ByteVec &b_;
  size_t pos_;
};

// The RBSP of a NAL unit (after its start code and header byte).
ByteVec Rbsp(const ByteVec &nal, size_t from) {
  ByteVec out;
  int zeros = 0;
  for (size_t i = from; i < nal.size(); i++) {
    if (zeros == 2 && nal[i] == 3) {
      zeros = 0;
      continue;
    }
    out.push_back(nal[i]);
    zeros = nal[i] == 0 ? zeros + 1 : 0;
  }
  return out;
}

size_t HeaderByte(const ByteVec &nal) { return nal[2] == 0 ? 4 : 3; }

// What the slice headers need of the SPS and PPS.
struct Params {
  uint32_t log2MaxFrameNum = 4;
  uint32_t pocType = 0;
  uint32_t log2MaxPocLsb = 4;
  bool deltaPocAlwaysZero = false;
  bool cabac = false;
  bool bottomFieldPicOrder = false;
  uint32_t numRefIdxDefault = 1;
  bool deblockingControl = false;
  bool redundantPicCnt = false;
};

void ReadSps(const ByteVec &rbsp, Params *p) {
  BitReader r(rbsp);
  const uint32_t profile = r.U(8);
  r.U(16);  // constraint flags, level_idc
  r.Ue();   // seq_parameter_set_id
  if (profile == 100 || profile == 110 || profile == 122 || profile == 244) {
    if (r.Ue() == 3) {
      r.U(1);
    }
    r.Ue();
    r.Ue();
    r.U(1);
    r.U(1);  // seq_scaling_matrix_present_flag: x264 sends none
  }
  p->log2MaxFrameNum = r.Ue() + 4;
  p->pocType = r.Ue();
  if (p->pocType == 0) {
    p->log2MaxPocLsb = r.Ue() + 4;
  } else if (p->pocType == 1) {
    p->deltaPocAlwaysZero = r.U(1) != 0;
    r.Se();
    r.Se();
    for (uint32_t n = r.Ue(); n > 0; n--) {
      r.Se();
    }
  }
}

void ReadPps(const ByteVec &rbsp, Params *p) {
  BitReader r(rbsp);
  r.Ue();
  r.Ue();
  p->cabac = r.U(1) != 0;
  p->bottomFieldPicOrder = r.U(1) != 0;
  r.Ue();  // num_slice_groups_minus1: 0
  p->numRefIdxDefault = r.Ue() + 1;
  r.Ue();
  r.U(3);  // weighted prediction flags
  r.Se();
  r.Se();
  r.Se();
  p->deblockingControl = r.U(1) != 0;
  r.U(1);
  p->redundantPicCnt = r.U(1) != 0;
}

// A P slice's header: where ref_pic_list_modification_flag_l0 lies, the
// active reference count, and (CABAC) where the header ends.
struct SliceHeader {
  uint32_t sliceType = 0;
  uint32_t frameNum = 0;
  uint32_t numRefIdxActive = 0;
  size_t flagPos = 0;
  bool flag = false;
  size_t end = 0;
};

bool ReadSliceHeader(const ByteVec &rbsp, uint8_t nalHeader, const Params &p, SliceHeader *h) {
  BitReader r(rbsp);
  const bool idr = (nalHeader & 0x1F) == 5;
  r.Ue();
  h->sliceType = r.Ue() % 5;
  r.Ue();
  h->frameNum = r.U(static_cast<int>(p.log2MaxFrameNum));
  if (idr) {
    r.Ue();
  }
  if (p.pocType == 0) {
    r.U(static_cast<int>(p.log2MaxPocLsb));
    if (p.bottomFieldPicOrder) {
      r.Se();
    }
  } else if (p.pocType == 1 && !p.deltaPocAlwaysZero) {
    r.Se();
    if (p.bottomFieldPicOrder) {
      r.Se();
    }
  }
  if (p.redundantPicCnt) {
    r.Ue();
  }
  if (h->sliceType != 0) {
    return false;  // only P slices are rewritten
  }
  h->numRefIdxActive = r.U(1) ? r.Ue() + 1 : p.numRefIdxDefault;
  h->flagPos = r.Pos();
  h->flag = r.U(1) != 0;
  if (h->flag) {
    return true;  // x264 wrote commands itself: left as it is
  }
  if ((nalHeader >> 5) & 3) {
    if (idr) {
      r.U(2);
    } else if (r.U(1)) {
      for (uint32_t op = r.Ue(); op != 0; op = r.Ue()) {
        if (op == 1 || op == 3) r.Ue();
        if (op == 2) r.Ue();
        if (op == 3 || op == 6) r.Ue();
        if (op == 4) r.Ue();
      }
    }
  }
  if (p.cabac) {
    r.Ue();  // cabac_init_idc
  }
  r.Se();  // slice_qp_delta
  if (p.deblockingControl && r.Ue() != 1) {
    r.Se();
    r.Se();
  }
  h->end = r.Pos();
  return !r.Overrun();
}

// The list commands of one slice.
enum class ListEdit { kNone, kSwapFirstTwo, kLatestTwice };

// The slice with ref_pic_list_modification() written for the edit; its other
// header bits and its slice data as they were.
ByteVec RewriteSlice(const ByteVec &nal, const Params &p, const SliceHeader &h, ListEdit edit) {
  const size_t hb = HeaderByte(nal);
  const ByteVec rbsp = Rbsp(nal, hb + 1);
  BitReader r(rbsp);
  BitWriter w;
  for (size_t i = 0; i < h.flagPos; i++) {
    w.U(1, r.Bit(i));
  }
  w.Flag(true);
  if (edit == ListEdit::kSwapFirstTwo) {
    w.Ue(0);  // subtract: CurrPicNum - 2
    w.Ue(1);
    w.Ue(1);  // add: CurrPicNum - 1
    w.Ue(0);
  } else {
    w.Ue(0);  // CurrPicNum - 1
    w.Ue(0);
    w.Ue(1);  // the same picture again: a whole turn of MaxPicNum
    w.Ue((1u << p.log2MaxFrameNum) - 1);
  }
  w.Ue(3);
  if (p.cabac) {
    for (size_t i = h.flagPos + 1; i < h.end; i++) {
      w.U(1, r.Bit(i));
    }
    while (w.BitCount() % 8) {
      w.U(1, 1);  // cabac_alignment_one_bit
    }
    for (size_t byte = (h.end + 7) / 8; byte < rbsp.size(); byte++) {
      w.U(8, rbsp[byte]);
    }
  } else {
    size_t stop = 8 * rbsp.size();
    while (stop > 0 && r.Bit(stop - 1) == 0) {
      stop--;
    }
    for (size_t i = h.flagPos + 1; i + 1 < stop; i++) {
      w.U(1, r.Bit(i));
    }
    w.Trailing();
  }
  ByteVec out(nal.begin(), nal.begin() + static_cast<std::ptrdiff_t>(hb + 1));
  const ByteVec body = w.Bytes();
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Slice s of every P picture with at least two active references gets
// edits[s % edits.size()]. *edited counts the slices changed.
std::vector<ByteVec> RewriteStream(const std::vector<ByteVec> &nals, const std::vector<ListEdit> &edits,
                                   int *edited) {
  Params p;
  std::vector<ByteVec> out;
  int slice = 0;
  *edited = 0;
  for (const ByteVec &nal : nals) {
    const int type = qz264d_test::NalType(nal);
    const size_t hb = HeaderByte(nal);
    if (type == 7) {
      ReadSps(Rbsp(nal, hb + 1), &p);
    } else if (type == 8) {
      ReadPps(Rbsp(nal, hb + 1), &p);
    }
    if (type != 1 && type != 5) {
      out.push_back(nal);
      continue;
    }
    const ByteVec rbsp = Rbsp(nal, hb + 1);
    SliceHeader h;
    const bool pSlice = ReadSliceHeader(rbsp, nal[hb], p, &h);
    BitReader first(rbsp);
    if (first.Ue() == 0) {
      slice = 0;
    }
    const ListEdit edit = edits[static_cast<size_t>(slice++) % edits.size()];
    // CurrPicNum - 2 must be a reference: x264 numbers its P pictures 1, 2, ...
    if (pSlice && !h.flag && h.numRefIdxActive >= 2 && h.frameNum >= 2 && edit != ListEdit::kNone) {
      out.push_back(RewriteSlice(nal, p, h, edit));
      (*edited)++;
    } else {
      out.push_back(nal);
    }
  }
  return out;
}

struct Case {
  const char *name;
  std::vector<std::string> opts;
  std::vector<ListEdit> edits;
};

TEST(ListModificationStreams, LoopFilterComparesPicturesNotIndices) {
  ASSERT_TRUE(qz264d_test::HavePeers()) << "x264 or ffmpeg missing";
  using E = ListEdit;
  const Case cases[] = {
      {"main, slices with swapped lists", {"--profile", "main"}, {E::kNone, E::kSwapFirstTwo}},
      {"main, a list naming the latest picture twice", {"--profile", "main"}, {E::kLatestTwice}},
      {"main, every edit", {"--profile", "main"}, {E::kNone, E::kSwapFirstTwo, E::kLatestTwice, E::kSwapFirstTwo}},
      {"baseline, every edit", {"--profile", "baseline"}, {E::kNone, E::kLatestTwice, E::kSwapFirstTwo}},
      {"high 8x8, every edit", {"--profile", "high", "--8x8dct"}, {E::kSwapFirstTwo, E::kNone, E::kLatestTwice}},
  };
  nuvi::testing::TempDir tmp;
  const std::string src = tmp.file("src.y4m");
  ASSERT_TRUE(qz264d_test::MakeSource(src, 352, 288, 12));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string orig = tmp.file("orig.264");
    std::vector<std::string> opts = {"--bframes", "0", "--weightp", "0", "--slices", "4", "--ref", "3"};
    opts.insert(opts.end(), c.opts.begin(), c.opts.end());
    ASSERT_TRUE(qz264d_test::Encode(src, orig, opts));
    int edited = 0;
    const std::vector<ByteVec> nals = RewriteStream(qz264d_test::SplitNals(qz264d_test::ReadBytes(orig)), c.edits, &edited);
    ASSERT_GT(edited, 10);
    const std::string rewritten = tmp.file("rewritten.264");
    std::string bytes;
    for (const ByteVec &n : nals) {
      bytes.append(n.begin(), n.end());
    }
    nuvi::testing::WriteFile(rewritten, bytes);
    std::vector<std::string> md5;
    ASSERT_TRUE(qz264d_test::FfmpegFrameMd5(rewritten, &md5));
    ASSERT_EQ(md5.size(), 12u);

    qz264d_test::TestDecoder dec;
    for (size_t k = 0; k < nals.size(); k++) {
      ASSERT_EQ(dec.Decode(nals[k]), QZ264D_OK) << "NAL unit " << k;
    }
    ASSERT_EQ(dec.pictures.size(), md5.size());
    for (size_t f = 0; f < md5.size(); f++) {
      const qz264d_test::Picture &pic = dec.pictures[f];
      EXPECT_EQ(qz264d_test::Md5Hex(pic.yuv.data(), pic.yuv.size()), md5[f]) << "picture " << f;
    }
  }
}

}  // namespace

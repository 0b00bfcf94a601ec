// x264 streams with parts lost: slices dropped from every picture, and
// reference pictures dropped from CABAC streams. Every picture must come out
// (the last one at the end-of-stream call), concealed from what was decoded,
// and no output may depend on memory the decoder never wrote.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "qz264d_internal.h"
#include "stream_support.h"

namespace {

using qz264d_test::ByteVec;
using qz264d_test::Picture;
using qz264d_test::TestDecoder;

bool IsSlice(const ByteVec &nal) {
  const int t = qz264d_test::NalType(nal);
  return t == 1 || t == 5;
}

// first_mb_in_slice of a slice NAL unit.
uint32_t FirstMb(const ByteVec &nal) {
  size_t pos = (nal[2] == 0 ? 5 : 4) * 8;
  auto bit = [&](size_t p) { return p / 8 < nal.size() ? (nal[p / 8] >> (7 - p % 8)) & 1 : 0; };
  int zeros = 0;
  while (bit(pos) == 0 && zeros < 32) {
    zeros++;
    pos++;
  }
  pos++;
  uint32_t v = 1;
  for (int i = 0; i < zeros; i++) {
    v = (v << 1) | bit(pos++);
  }
  return v - 1;
}

// The stream without the slices for which drop(picture, slice) holds.
template <typename Drop>
std::vector<ByteVec> Without(const std::vector<ByteVec> &nals, Drop drop) {
  std::vector<ByteVec> out;
  int picture = -1;
  int slice = 0;
  for (const ByteVec &n : nals) {
    if (IsSlice(n)) {
      if (FirstMb(n) == 0) {
        picture++;
        slice = 0;
      } else {
        slice++;
      }
      if (drop(picture, slice)) {
        continue;
      }
    }
    out.push_back(n);
  }
  return out;
}

void Write(const std::string &path, const std::vector<ByteVec> &nals) {
  std::string bytes;
  for (const ByteVec &n : nals) {
    bytes.append(n.begin(), n.end());
  }
  nuvi::testing::WriteFile(path, bytes);
}

// ffmpeg's I420 frames of a stream, each of frameSize bytes.
std::vector<ByteVec> FfmpegFrames(const std::string &stream, const std::string &raw, size_t frameSize) {
  std::vector<ByteVec> frames;
  if (!qz264d_test::FfmpegRaw(stream, raw)) {
    return frames;
  }
  const ByteVec all = qz264d_test::ReadBytes(raw);
  for (size_t off = 0; off + frameSize <= all.size(); off += frameSize) {
    frames.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(off),
                        all.begin() + static_cast<std::ptrdiff_t>(off + frameSize));
  }
  return frames;
}

// PSNR over all planes of one I420 picture against another.
double Psnr(const ByteVec &a, const ByteVec &b) {
  double sse = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); i++) {
    const double d = static_cast<double>(a[i]) - b[i];
    sse += d * d;
  }
  if (sse == 0) {
    return 99.0;
  }
  return 10.0 * log10(255.0 * 255.0 * static_cast<double>(a.size()) / sse);
}

double MeanPsnr(const std::vector<ByteVec> &pics, const std::vector<ByteVec> &ref, double *lowest) {
  double sum = 0;
  *lowest = 99.0;
  for (size_t i = 0; i < pics.size() && i < ref.size(); i++) {
    const double p = Psnr(pics[i], ref[i]);
    sum += p;
    *lowest = p < *lowest ? p : *lowest;
  }
  return pics.empty() ? 0 : sum / static_cast<double>(pics.size());
}

// One slice of each picture lost, a different one from picture to picture
// (picture i loses slice i mod 4): a lost first slice, a lost last slice
// before a P picture, before an IDR picture (pictures 19 and 39) and at the
// end of the stream (picture 59), lost slices in between.
TEST(SliceLossStreams, EveryPictureIsReturnedConcealed) {
  ASSERT_TRUE(qz264d_test::HavePeers()) << "x264 or ffmpeg missing";
  struct Case {
    const char *name;
    std::vector<std::string> opts;
  } cases[] = {
      {"baseline", {"--profile", "baseline"}},
      {"main", {"--profile", "main"}},
  };
  const int kFrames = 60;
  const int kW = 320, kH = 240;
  const size_t frameSize = kW * kH * 3 / 2;
  nuvi::testing::TempDir tmp;
  const std::string src = tmp.file("src.y4m");
  ASSERT_TRUE(qz264d_test::MakeSource(src, kW, kH, kFrames));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string full = tmp.file("full.264");
    std::vector<std::string> opts = {"--bframes", "0", "--weightp", "0", "--slices", "4",
                                     "--keyint", "20", "--min-keyint", "20", "--no-scenecut"};
    opts.insert(opts.end(), c.opts.begin(), c.opts.end());
    ASSERT_TRUE(qz264d_test::Encode(src, full, opts));
    const std::vector<ByteVec> nals = qz264d_test::SplitNals(qz264d_test::ReadBytes(full));
    const std::vector<ByteVec> lossy = Without(nals, [](int picture, int slice) { return slice == picture % 4; });
    const std::string lossyPath = tmp.file("lossy.264");
    Write(lossyPath, lossy);
    const std::vector<ByteVec> ref = FfmpegFrames(full, tmp.file("full.yuv"), frameSize);
    ASSERT_EQ(ref.size(), static_cast<size_t>(kFrames));
    const std::vector<ByteVec> peer = FfmpegFrames(lossyPath, tmp.file("lossy.yuv"), frameSize);

    TestDecoder dec;
    std::vector<size_t> returnedBy;  // the NAL unit whose call returned each picture
    for (size_t k = 0; k < lossy.size(); k++) {
      const uint32_t ret = dec.Decode(lossy[k]);
      EXPECT_TRUE(ret == QZ264D_OK || ret == QZ264D_WARN_CONCEALED) << "NAL unit " << k << std::hex << " 0x" << ret;
      if (dec.Out().bFrameOut) {
        returnedBy.push_back(k);
      }
    }
    // The last picture lost its last slice: only the end of the stream
    // returns it.
    EXPECT_EQ(dec.pictures.size(), static_cast<size_t>(kFrames - 1));
    EXPECT_EQ(dec.Flush(), QZ264D_OK);
    EXPECT_EQ(dec.Out().bFrameOut, 1u);
    ASSERT_EQ(dec.pictures.size(), static_cast<size_t>(kFrames));
    EXPECT_EQ(dec.Flush(), QZ264D_OK);
    EXPECT_EQ(dec.Out().bFrameOut, 0u);

    std::vector<ByteVec> ours;
    for (size_t i = 0; i < dec.pictures.size(); i++) {
      const Picture &p = dec.pictures[i];
      EXPECT_EQ(p.type, i % 20 == 0 ? IQZ264D_FRAME_TYPE_IDR : IQZ264D_FRAME_TYPE_P) << "picture " << i;
      EXPECT_EQ(p.poc, static_cast<int32_t>(2 * (i % 20))) << "picture " << i;
      ours.push_back(p.yuv);
    }
    // Pictures 19 and 39 come out in the call of the IDR slice after them.
    for (size_t i : {19u, 39u}) {
      ASSERT_LT(i, returnedBy.size());
      EXPECT_EQ(qz264d_test::NalType(lossy[returnedBy[i]]), 5) << "picture " << i;
    }
    double oursLowest = 0;
    double peerLowest = 0;
    const double oursMean = MeanPsnr(ours, ref, &oursLowest);
    const double peerMean = MeanPsnr(peer, ref, &peerLowest);
    printf("[ PSNR     ] %s, one slice of four lost per picture, against ffmpeg's decode of the full stream: "
           "ours %zu pictures, %.2f dB mean, %.2f dB lowest; ffmpeg %zu pictures, %.2f dB mean, %.2f dB lowest\n",
           c.name, ours.size(), oursMean, oursLowest, peer.size(), peerMean, peerLowest);
    // The lost macroblocks are copied from the co-located ones of the
    // reference (and spatially in an IDR picture), where ffmpeg estimates
    // vectors; on testsrc2's motion that costs a few dB.
    EXPECT_GT(oursMean, peerMean - 4.0);
  }
}

// Streams of four slices per picture with slices lost in the ways a lossy
// link loses them. Every picture comes back once, in order (its type and
// order count), the last one at the end-of-stream call; the pictures that
// lost nothing, and predict from nothing that did, are ffmpeg's decode of
// the intact stream.
TEST(SliceLossStreams, EveryPictureComesBackOnceInOrder) {
  ASSERT_TRUE(qz264d_test::HavePeers()) << "x264 or ffmpeg missing";
  const int kFrames = 30;
  const int kKeyint = 10;
  const int kSlices = 4;
  using Drop = std::function<bool(int, int)>;
  // One slice of each picture, or of about a third of them, chosen by a
  // seeded generator; the choices are made once, before the decode.
  auto seeded = [](uint32_t seed, int oneIn) {
    std::mt19937 rng(seed);
    std::vector<int> lost(kFrames, -1);
    for (int &l : lost) {
      const bool hit = rng() % static_cast<uint32_t>(oneIn) == 0;
      const int slice = static_cast<int>(rng() % kSlices);
      l = hit ? slice : -1;
    }
    return Drop([lost](int picture, int slice) { return lost[static_cast<size_t>(picture)] == slice; });
  };
  // The last slice of pictures 3, 9 (before an IDR picture) and 15, and the
  // first slice of the picture after each.
  auto lastAndFirst = [](int picture, int slice) {
    for (int p : {3, 9, 15}) {
      if ((picture == p && slice == kSlices - 1) || (picture == p + 1 && slice == 0)) {
        return true;
      }
    }
    return false;
  };
  auto streamEnd = [](int picture, int slice) { return picture == kFrames - 1 && slice == kSlices - 1; };
  struct Case {
    const char *name;
    Drop drop;
    bool someIntact;  // pictures are left whose chain lost nothing
  } cases[] = {
      {"one random slice of every picture", seeded(140, 1), false},
      {"one random slice of a random third of the pictures", seeded(1400, 3), true},
      {"a picture's last slice and the next one's first", lastAndFirst, true},
      {"the last slice of the stream", streamEnd, true},
  };
  struct Profile {
    const char *name;
    std::vector<std::string> opts;
  } profiles[] = {
      {"baseline", {"--profile", "baseline"}},
      {"main", {"--profile", "main"}},
  };
  nuvi::testing::TempDir tmp;
  const std::string src = tmp.file("src.y4m");
  ASSERT_TRUE(qz264d_test::MakeSource(src, 320, 240, kFrames));
  for (const Profile &prof : profiles) {
    SCOPED_TRACE(prof.name);
    const std::string full = tmp.file(std::string("full_") + prof.name + ".264");
    std::vector<std::string> opts = {"--bframes", "0", "--weightp", "0", "--slices", std::to_string(kSlices),
                                     "--keyint", std::to_string(kKeyint), "--min-keyint", std::to_string(kKeyint),
                                     "--no-scenecut"};
    opts.insert(opts.end(), prof.opts.begin(), prof.opts.end());
    ASSERT_TRUE(qz264d_test::Encode(src, full, opts));
    std::vector<std::string> reference;
    ASSERT_TRUE(qz264d_test::FfmpegFrameMd5(full, &reference));
    ASSERT_EQ(reference.size(), static_cast<size_t>(kFrames));
    const std::vector<ByteVec> nals = qz264d_test::SplitNals(qz264d_test::ReadBytes(full));
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      std::vector<bool> damaged(kFrames, false);
      const std::vector<ByteVec> lossy = Without(nals, [&](int picture, int slice) {
        const bool lost = picture >= 0 && picture < kFrames && c.drop(picture, slice);
        if (lost) {
          damaged[static_cast<size_t>(picture)] = true;
        }
        return lost;
      });
      TestDecoder dec;
      for (size_t k = 0; k < lossy.size(); k++) {
        const uint32_t ret = dec.Decode(lossy[k]);
        EXPECT_TRUE(ret == QZ264D_OK || ret == QZ264D_WARN_CONCEALED) << "NAL unit " << k << std::hex << " 0x" << ret;
      }
      for (int i = 0; i < 3 && dec.Flush() == QZ264D_OK && dec.Out().bFrameOut; i++) {
      }
      EXPECT_EQ(dec.Out().bFrameOut, 0u) << "the end of the stream keeps returning pictures";
      ASSERT_EQ(dec.pictures.size(), static_cast<size_t>(kFrames));
      size_t compared = 0;
      bool chainIntact = false;
      for (int i = 0; i < kFrames; i++) {
        const Picture &p = dec.pictures[static_cast<size_t>(i)];
        const bool idr = i % kKeyint == 0;
        EXPECT_EQ(p.type, idr ? IQZ264D_FRAME_TYPE_IDR : IQZ264D_FRAME_TYPE_P) << "picture " << i;
        EXPECT_EQ(p.poc, 2 * (i % kKeyint)) << "picture " << i;
        chainIntact = (idr || chainIntact) && !damaged[static_cast<size_t>(i)];
        if (chainIntact) {
          EXPECT_EQ(qz264d_test::Md5Hex(p.yuv.data(), p.yuv.size()), reference[static_cast<size_t>(i)])
              << "picture " << i;
          compared++;
        }
      }
      EXPECT_EQ(compared > 0, c.someIntact) << compared << " pictures compared";
    }
  }
}

// The records that earlier pictures leave behind, made as unlike the
// concealed macroblocks as a record can be: intra, coefficients in every
// block, long vectors.
void PoisonRecords(IQZ264D_HANDLE handle) {
  QZ264D_DECODER *dec = static_cast<QZ264D_DECODER *>(handle);
  for (int32_t n = 0; dec->pMbStates != nullptr && n < dec->iPicSizeInMbs; n++) {
    QZ264D_MB_STATE &s = dec->pMbStates[n];
    s.mode = QZ264D_MB_I_NXN;
    s.uiQp = 51;
    s.iQpCb = 39;
    s.iQpCr = 39;
    memset(s.nnzLuma, 9, sizeof(s.nnzLuma));
    for (int b = 0; b < 16; b++) {
      s.mv[b][0] = 64;
      s.mv[b][1] = -64;
    }
    s.uiCodedMask = 0xFFFFFFu;
    s.iDisableDeblock = 0;
  }
}

// The loop filter of a picture with concealed macroblocks reads the records
// the concealment wrote, so what earlier pictures left in the record array
// does not change the output: a decode whose stale records are poisoned
// before every picture gives the same pictures.
TEST(SliceLossStreams, ConcealedMacroblocksAreFilteredByTheirOwnRecords) {
  ASSERT_TRUE(qz264d_test::HavePeers()) << "x264 or ffmpeg missing";
  struct Case {
    const char *name;
    std::vector<std::string> opts;
  } cases[] = {
      {"baseline", {"--profile", "baseline"}},
      {"main", {"--profile", "main"}},
  };
  nuvi::testing::TempDir tmp;
  const std::string src = tmp.file("src.y4m");
  ASSERT_TRUE(qz264d_test::MakeSource(src, 320, 240, 8));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tmp.file("s.264");
    std::vector<std::string> opts = {"--bframes", "0", "--weightp", "0", "--slices", "4", "--keyint", "4",
                                     "--min-keyint", "4", "--no-scenecut"};
    opts.insert(opts.end(), c.opts.begin(), c.opts.end());
    ASSERT_TRUE(qz264d_test::Encode(src, path, opts));
    // A middle slice, a last slice (concealed when the next picture
    // begins), a first slice, and the IDR picture's second slice lost.
    const std::vector<ByteVec> lossy =
        Without(qz264d_test::SplitNals(qz264d_test::ReadBytes(path)), [](int picture, int slice) {
          return (picture == 1 && slice == 1) || (picture == 2 && slice == 3) || (picture == 3 && slice == 0) ||
                 (picture == 4 && slice == 1);
        });
    TestDecoder plain;
    TestDecoder poisoned;
    for (const ByteVec &n : lossy) {
      plain.Decode(n);
      if (IsSlice(n) && !PictureInProgress(static_cast<QZ264D_DECODER *>(poisoned.Handle()))) {
        PoisonRecords(poisoned.Handle());
      }
      poisoned.Decode(n);
    }
    plain.Flush();
    poisoned.Flush();
    ASSERT_EQ(plain.pictures.size(), 8u);
    ASSERT_EQ(poisoned.pictures.size(), plain.pictures.size());
    for (size_t i = 0; i < plain.pictures.size(); i++) {
      EXPECT_TRUE(plain.pictures[i].yuv == poisoned.pictures[i].yuv) << "picture " << i;
    }
  }
}

// The decoder's allocations filled with a fixed byte, so that whatever the
// decoder reads without having written it shows in its output.
template <uint8_t kFill>
void *FilledMalloc(uint32_t, uint32_t size) {
  void *p = malloc(size);
  if (p != nullptr) {
    memset(p, kFill, size);
  }
  return p;
}

// A decode with the allocations filled with fill; every returned picture.
template <uint8_t kFill>
std::vector<Picture> DecodeFilled(const std::vector<ByteVec> &nals, std::vector<uint32_t> *statuses,
                                  std::vector<std::pair<int, std::string>> *log) {
  TestDecoder dec(21, 0, FilledMalloc<kFill>);
  for (const ByteVec &n : nals) {
    statuses->push_back(dec.Decode(n));
  }
  dec.Flush();
  *log = dec.Log();
  return dec.pictures;
}

// CABAC streams with three references whose second picture after each IDR
// picture is lost: the next picture's list holds one picture fewer than its
// reference indices reach. Such macroblocks are errors, concealed; the
// output is the same whatever the allocator's memory held.
TEST(ReferenceLossStreams, OutputDoesNotDependOnUnwrittenMemory) {
  ASSERT_TRUE(qz264d_test::HavePeers()) << "x264 or ffmpeg missing";
  struct Case {
    const char *name;
    std::vector<std::string> opts;
  } cases[] = {
      {"main", {"--profile", "main"}},
      {"high 8x8", {"--profile", "high", "--8x8dct"}},
  };
  nuvi::testing::TempDir tmp;
  const std::string src = tmp.file("src.y4m");
  ASSERT_TRUE(qz264d_test::MakeSource(src, 320, 240, 24));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tmp.file("s.264");
    std::vector<std::string> opts = {"--bframes", "0", "--weightp", "0", "--ref",       "3",
                                     "--keyint",  "6", "--min-keyint", "6", "--no-scenecut"};
    opts.insert(opts.end(), c.opts.begin(), c.opts.end());
    ASSERT_TRUE(qz264d_test::Encode(src, path, opts));
    const std::vector<ByteVec> lossy = Without(qz264d_test::SplitNals(qz264d_test::ReadBytes(path)),
                                               [](int picture, int) { return picture % 6 == 1; });
    std::vector<uint32_t> statusA, statusB;
    std::vector<std::pair<int, std::string>> logA, logB;
    const std::vector<Picture> a = DecodeFilled<0x00>(lossy, &statusA, &logA);
    const std::vector<Picture> b = DecodeFilled<0xFF>(lossy, &statusB, &logB);
    EXPECT_EQ(statusA, statusB);
    ASSERT_EQ(a.size(), 20u);
    ASSERT_EQ(b.size(), a.size());
    for (size_t i = 0; i < a.size(); i++) {
      EXPECT_TRUE(a[i].yuv == b[i].yuv) << "picture " << i << " depends on unwritten memory";
    }
    // The streams reach past the shortened lists, and that is reported.
    size_t refused = 0;
    for (const auto &l : logA) {
      refused += l.first == 1 && l.second.find("ref_idx error!") != std::string::npos ? 1 : 0;
      refused += l.first == 1 && l.second.find("refIdx error!") != std::string::npos ? 1 : 0;
    }
    EXPECT_GT(refused, 0u);
    size_t concealed = 0;
    for (uint32_t s : statusA) {
      concealed += s == QZ264D_WARN_CONCEALED ? 1 : 0;
    }
    EXPECT_GT(concealed, 0u);
  }
}

// Damaged streams: bits flipped in the slices, slices cut short, NAL units
// dropped. Whatever the damage, no output depends on memory never written.
TEST(HostileStreams, OutputDoesNotDependOnUnwrittenMemory) {
  ASSERT_TRUE(qz264d_test::HavePeers()) << "x264 or ffmpeg missing";
  struct Case {
    const char *name;
    std::vector<std::string> opts;
  } cases[] = {
      {"baseline", {"--profile", "baseline"}},
      {"main", {"--profile", "main"}},
      {"high 8x8", {"--profile", "high", "--8x8dct"}},
  };
  nuvi::testing::TempDir tmp;
  const std::string src = tmp.file("src.y4m");
  ASSERT_TRUE(qz264d_test::MakeSource(src, 96, 64, 8));
  uint32_t seed = 1;
  auto rnd = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tmp.file("s.264");
    std::vector<std::string> opts = {"--bframes", "0", "--weightp", "0", "--ref", "3", "--slices", "2"};
    opts.insert(opts.end(), c.opts.begin(), c.opts.end());
    ASSERT_TRUE(qz264d_test::Encode(src, path, opts));
    const std::vector<ByteVec> nals = qz264d_test::SplitNals(qz264d_test::ReadBytes(path));
    size_t differing = 0;
    for (int m = 0; m < 200; m++) {
      std::vector<ByteVec> mutant;
      for (const ByteVec &n : nals) {
        ByteVec copy = n;
        if (IsSlice(copy)) {
          const uint32_t what = rnd(10);
          if (what == 0) {
            continue;  // lost
          }
          if (what == 1 && copy.size() > 8) {
            copy.resize(6 + rnd(static_cast<uint32_t>(copy.size() - 6)));  // cut short
          } else if (what < 5) {
            const size_t at = 5 + rnd(static_cast<uint32_t>(copy.size() - 5));
            copy[at] ^= static_cast<uint8_t>(1u << rnd(8));
          }
        }
        mutant.push_back(std::move(copy));
      }
      std::vector<uint32_t> statusA, statusB;
      std::vector<std::pair<int, std::string>> logA, logB;
      const std::vector<Picture> a = DecodeFilled<0x00>(mutant, &statusA, &logA);
      const std::vector<Picture> b = DecodeFilled<0xFF>(mutant, &statusB, &logB);
      bool same = a.size() == b.size() && statusA == statusB;
      for (size_t i = 0; same && i < a.size(); i++) {
        same = a[i].yuv == b[i].yuv;
      }
      if (!same) {
        differing++;
        ADD_FAILURE() << "mutant " << m << ": " << a.size() << " / " << b.size() << " pictures";
      }
    }
    EXPECT_EQ(differing, 0u);
  }
}

}  // namespace

// Bit-exactness against ffmpeg's decoder on x264 streams: every frame's MD5
// equals the one of `ffmpeg -f framemd5`. A mismatch names the first frame,
// the first differing macroblock and plane, so a fault can be traced to the
// macroblock that shows it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "stream_support.h"

namespace {

using qz264d_test::ByteVec;

struct Case {
  const char *name;
  int width;
  int height;
  int frames;
  std::vector<std::string> opts;
};

// Googletest finds this overload by argument lookup and prints the case name for a failing
// parameter instead of the raw bytes of the struct.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// Crosses every size with every profile and variant: 2 x 3 x 4 = 24 cases, named like
// baseline_slices4_720p.
std::vector<Case> Cases() {
  struct Profile {
    const char *name;
    std::vector<std::string> opts;
  } profiles[] = {
      {"baseline", {"--profile", "baseline"}},
      {"main", {"--profile", "main"}},
      {"high8x8", {"--profile", "high", "--8x8dct"}},
  };
  struct Variant {
    const char *name;
    std::vector<std::string> opts;
    int extraFrames;  // beyond the base count, to reach a second IDR picture
  } variants[] = {
      {"slices4", {"--slices", "4"}, 0},
      {"ref4", {"--ref", "4"}, 0},
      {"keyint30", {"--keyint", "30"}, 1},
      {"intrarefresh", {"--intra-refresh"}, 0},
  };
  struct Size {
    int w, h, frames;
  } sizes[] = {{1280, 720, 12}, {1920, 1080, 8}};
  // Case::name is a bare pointer into these strings, so they are static to outlive the call and
  // the copies of each Case.
  static std::vector<std::string> names;
  std::vector<Case> cases;
  // Growing the vector would move the strings and could leave the pointers already taken by
  // c_str() dangling. The 24 names of one call stay under the 64 reserved; raise this number when
  // adding profiles, variants or sizes beyond it.
  names.reserve(64);
  for (const Size &s : sizes) {
    for (const Profile &p : profiles) {
      for (const Variant &v : variants) {
        names.push_back(std::string(p.name) + "_" + v.name + "_" + std::to_string(s.h) + "p");
        Case c;
        c.name = names.back().c_str();
        c.width = s.w;
        c.height = s.h;
        // With --keyint 30 the second IDR picture comes at frame 30 at the latest, so 32 frames
        // include it at either size.
        c.frames = v.extraFrames ? 32 : s.frames;
        // Without B-frames decoding order equals display order, so the test can pair decoded
        // pictures with reference frames by index.
        c.opts = {"--bframes", "0", "--weightp", "0"};
        c.opts.insert(c.opts.end(), p.opts.begin(), p.opts.end());
        c.opts.insert(c.opts.end(), v.opts.begin(), v.opts.end());
        cases.push_back(c);
      }
    }
  }
  return cases;
}

// Sources are made once per size and frame count for the whole program.
const std::string &Source(int w, int h, int n) {
  static nuvi::testing::TempDir dir;
  // Map nodes keep their place when others are inserted, so a reference returned earlier stays
  // valid.
  static std::map<std::string, std::string> made;
  std::string key = std::to_string(w) + "x" + std::to_string(h) + "_" + std::to_string(n);
  auto it = made.find(key);
  if (it == made.end()) {
    std::string path = dir.file(key + ".y4m");
    if (!qz264d_test::MakeSource(path, w, h, n)) {
      // A failure is stored as an empty path, so later cases of the same size and count fail at
      // once without running the generator again.
      path.clear();
    }
    it = made.emplace(key, path).first;
  }
  return it->second;
}

// Where two cropped I420 pictures first differ, by macroblock in raster
// order; empty when they are equal.
std::string FirstDifference(const ByteVec &ours, const ByteVec &ref, uint32_t w, uint32_t h) {
  // Chroma dimensions round up, as 4:2:0 planes of an odd-sized picture do. Both buffers must hold
  // w * h + 2 * cw * ch bytes, since the indexing below is unchecked.
  uint32_t cw = (w + 1) / 2;
  uint32_t ch = (h + 1) / 2;
  // Offset is where the plane starts in the packed I420 buffer and mb is the side of a macroblock
  // in that plane's samples. For 1920x1080, U starts at 2073600 and V at 2073600 + 960 * 540 =
  // 2592000.
  struct Plane {
    const char *name;
    size_t offset;
    uint32_t w, h, mb;
  } planes[] = {{"Y", 0, w, h, 16}, {"U", size_t(w) * h, cw, ch, 8}, {"V", size_t(w) * h + size_t(cw) * ch, cw, ch, 8}};
  // Rounded up to cover partial macroblocks: 1080 rows give 68 macroblock rows, the last with only
  // 8 visible rows. The p.w and p.h limits in the sample loops keep those inside the plane.
  uint32_t mbw = (w + 15) / 16;
  uint32_t mbh = (h + 15) / 16;
  std::string first;
  uint32_t differing = 0;
  for (uint32_t my = 0; my < mbh; my++) {
    for (uint32_t mx = 0; mx < mbw; mx++) {
      std::string here;
      for (const Plane &p : planes) {
        // The break below leaves only the x loop; testing here.empty() ends the row loop too, so
        // the first difference is not overwritten.
        for (uint32_t y = my * p.mb; y < (my + 1) * p.mb && y < p.h && here.empty(); y++) {
          for (uint32_t x = mx * p.mb; x < (mx + 1) * p.mb && x < p.w; x++) {
            size_t i = p.offset + size_t(y) * p.w + x;
            if (ours[i] != ref[i]) {
              here = "macroblock (" + std::to_string(mx) + ", " + std::to_string(my) + ") address " +
                     std::to_string(my * mbw + mx) + ", plane " + p.name + " sample (" + std::to_string(x - mx * p.mb) +
                     ", " + std::to_string(y - my * p.mb) + ") in the macroblock: ours " + std::to_string(ours[i]) +
                     ", ffmpeg " + std::to_string(ref[i]);
              break;
            }
          }
        }
        // Stopping at the first differing plane makes a macroblock count once in the total even
        // when several of its planes differ.
        if (!here.empty()) {
          break;
        }
      }
      if (!here.empty()) {
        differing++;
        if (first.empty()) {
          first = here;
        }
      }
    }
  }
  if (first.empty()) {
    return first;
  }
  return "first differing " + first + "; " + std::to_string(differing) + " of " + std::to_string(mbw * mbh) +
         " macroblocks differ";
}

class ConformanceTest : public ::testing::TestWithParam<Case> {};

TEST_P(ConformanceTest, EveryFrameMatchesFfmpeg) {
  const Case &c = GetParam();
  QZ264D_ASSERT_PEERS();
  const std::string &src = Source(c.width, c.height, c.frames);
  ASSERT_FALSE(src.empty()) << "ffmpeg could not make the source";
  nuvi::testing::TempDir tmp;
  std::string stream = tmp.file("s.264");
  ASSERT_TRUE(qz264d_test::Encode(src, stream, c.opts));
  std::vector<std::string> refMd5;
  ASSERT_TRUE(qz264d_test::FfmpegFrameMd5(stream, &refMd5));
  ASSERT_FALSE(refMd5.empty());

  std::vector<ByteVec> nals = qz264d_test::SplitNals(qz264d_test::ReadBytes(stream));
  qz264d_test::TestDecoder dec;
  ASSERT_EQ(dec.CreateStatus(), QZ264D_OK);
  // Failures are gathered rather than asserted one by one, so the whole stream is decoded and the
  // message can tell how many units failed.
  std::vector<std::string> statusLines;
  for (size_t k = 0; k < nals.size(); k++) {
    uint32_t ret = dec.Decode(nals[k]);
    int type = qz264d_test::NalType(nals[k]);
    // Types 1 and 5 are the coded slices of non-IDR and IDR pictures. A skipped status is accepted
    // for other units, but for a slice it means lost picture data and counts as a failure.
    bool vcl = type == 1 || type == 5;
    if (ret != QZ264D_OK && !(ret == QZ264D_ERR_NAL_SKIPPED && !vcl)) {
      char line[128];
      snprintf(line, sizeof line, "NAL unit %zu (type %d): status 0x%08X after %zu pictures", k, type, ret,
               dec.pictures.size());
      statusLines.push_back(line);
    }
  }
  // The first few statuses and log lines say where decoding went wrong.
  if (!statusLines.empty()) {
    std::string text;
    for (size_t i = 0; i < statusLines.size() && i < 3; i++) {
      text += "\n  " + statusLines[i];
    }
    ADD_FAILURE() << c.name << ": " << statusLines.size() << " NAL units failed" << text;
  }
  std::string logged;
  size_t logCount = 0;
  for (const auto &l : dec.Log()) {
    // The counter advances for each line of level 0 or 1, while only the first three are added to
    // the text.
    if (l.first <= 1 && logCount++ < 3) {
      logged += "\n  level " + std::to_string(l.first) + ": " + l.second;
    }
  }
  if (logCount > 0) {
    ADD_FAILURE() << c.name << ": " << logCount << " error or warning lines logged" << logged;
  }

  // This has to stop the test, because refMd5 is indexed by picture number below.
  ASSERT_EQ(dec.pictures.size(), refMd5.size()) << c.name << ": picture count";
  // One size serves all frames, as the loop asserts the same dimensions for each picture before
  // using it.
  size_t frameSize = dec.pictures.empty() ? 0 : dec.pictures[0].yuv.size();
  for (size_t f = 0; f < dec.pictures.size(); f++) {
    const qz264d_test::Picture &p = dec.pictures[f];
    ASSERT_EQ(p.width, static_cast<uint32_t>(c.width));
    ASSERT_EQ(p.height, static_cast<uint32_t>(c.height));
    if (qz264d_test::Md5Hex(p.yuv.data(), p.yuv.size()) == refMd5[f]) {
      continue;
    }
    // The raw reference is decoded only after a mismatch, and at most once, because FAIL below
    // ends the test at the first differing frame.
    std::string raw = tmp.file("ref.yuv");
    ASSERT_TRUE(qz264d_test::FfmpegRaw(stream, raw));
    ByteVec ref = qz264d_test::ReadBytes(raw);
    // Raw frames lie back to back, so frame f occupies bytes f * frameSize up to (f + 1) *
    // frameSize and must be there in full before it is cut out.
    ASSERT_GE(ref.size(), (f + 1) * frameSize);
    ByteVec refFrame(ref.begin() + static_cast<std::ptrdiff_t>(f * frameSize),
                     ref.begin() + static_cast<std::ptrdiff_t>((f + 1) * frameSize));
    FAIL() << c.name << ": frame " << f << " (poc " << p.poc << (p.type == IQZ264D_FRAME_TYPE_IDR ? ", IDR" : ", P")
           << ") differs: " << FirstDifference(p.yuv, refFrame, p.width, p.height);
  }
}

// The case name becomes the test name suffix. It must be unique and hold only letters, digits and
// underscores, which is why Cases() joins its parts with underscores.
INSTANTIATE_TEST_SUITE_P(X264, ConformanceTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

}  // namespace

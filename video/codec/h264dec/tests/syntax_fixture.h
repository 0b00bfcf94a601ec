// Support of the syntax tests: a decoder instance with the parts the
// parameter-set and header parsers use, the log lines it produced, writers
// of SPS/PPS NAL units from a record of fields, and x264 streams made in a
// temporary folder with the elements ffmpeg's header trace shows for them.
#ifndef QZ264D_TESTS_SYNTAX_FIXTURE_H
#define QZ264D_TESTS_SYNTAX_FIXTURE_H

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <string>
#include <vector>

#include "nuvi_testing.h"
#include "qz264d_internal.h"
#include "syntax_bitwriter.h"

namespace qz264d_syntax_test {

// Formatted log lines of the library, with their channel and level.
struct LogLine {
  uint32_t channel;
  int32_t level;
  std::string text;
};

inline std::vector<LogLine> &Logs() {
  static std::vector<LogLine> logs;
  return logs;
}

inline void CaptureLog(uint32_t channel, int32_t level, const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  Logs().push_back({channel, level, buf});
}

inline std::string AllLogs() {
  std::string s;
  for (const LogLine &l : Logs()) {
    s += l.text;
  }
  return s;
}

inline void *TestMalloc(uint32_t, uint32_t size) { return malloc(size); }
inline void TestFree(uint32_t, void *p) { free(p); }

constexpr uint32_t kChannel = 58;

// The instance parts the syntax parsers use: bit reader, common state, the
// set tables, the memory manager and the log callback.
class SyntaxDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Logs().clear();
    dec_ = new QZ264D_DECODER();
    dec_->uiChannelID = kChannel;
    dec_->uiTag = QZ264D_TAG;
    dec_->logFxn = CaptureLog;
    InitMm(&dec_->mm, kChannel, TestMalloc, TestFree);
    dec_->pBs = static_cast<QZ264D_BITSTREAM *>(MmMalloc(&dec_->mm, sizeof(QZ264D_BITSTREAM), QZ264D_ALIGN));
    dec_->pCommon = static_cast<QZ264D_COMMON *>(MmMalloc(&dec_->mm, sizeof(QZ264D_COMMON), QZ264D_ALIGN));
    ASSERT_NE(dec_->pBs, nullptr);
    ASSERT_NE(dec_->pCommon, nullptr);
  }
  void TearDown() override {
    MmDestroy(&dec_->mm);
    delete dec_;
  }
  QZ264D_DECODER *dec_ = nullptr;
};

// Per list its present flag and, when present, the deltas written.
inline void WriteScalingLists(qz264d_test::BitWriter &w, int lists, const bool *present,
                              const std::vector<int64_t> *deltas) {
  for (int i = 0; i < lists; ++i) {
    w.Flag(present[i]);
    if (present[i]) {
      for (int64_t d : deltas[i]) {
        w.Se(d);
      }
    }
  }
}

// Fields of a test SPS; the defaults make a valid 176x144 Baseline SPS.
struct SpsFields {
  uint32_t profile_idc = 66;
  uint32_t constraint_flags = 0;  // 8 bits: set0..set2 and the reserved bits
  uint32_t level_idc = 30;
  uint32_t sps_id = 0;
  uint32_t chroma_format_idc = 1;  // profile 100 only
  uint32_t bit_depth_luma_minus8 = 0;
  uint32_t bit_depth_chroma_minus8 = 0;
  uint32_t qpprime_bypass = 0;
  bool scaling_matrix = false;
  // per list: -1 absent, else the deltas written (in scan order)
  std::vector<int64_t> scaling_deltas[8];
  bool scaling_present[8] = {};
  uint32_t log2_max_frame_num_minus4 = 0;
  uint32_t poc_type = 0;
  uint32_t log2_max_poc_lsb_minus4 = 2;
  uint32_t delta_pic_order_always_zero = 0;
  int64_t offset_for_non_ref_pic = 0;
  int64_t offset_for_top_to_bottom_field = 0;
  std::vector<int64_t> offset_for_ref_frame;
  int64_t cycle_override = -1;  // num_ref_frames_in_pic_order_cnt_cycle if >= 0
  uint32_t num_ref_frames = 1;
  uint32_t gaps = 0;
  uint32_t width_mbs = 11;
  uint32_t height_mbs = 9;
  uint32_t frame_mbs_only = 1;
  uint32_t direct_8x8 = 1;
  bool cropping = false;
  uint32_t crop[4] = {};  // left, right, top, bottom
  bool vui = false;
  // the VUI body, written when vui is set (empty: all flags 0)
  qz264d_test::BitWriter vui_body;
};

inline std::vector<uint8_t> WriteSps(const SpsFields &f, uint8_t header = 0x67) {
  qz264d_test::BitWriter w;
  w.U(8, header);
  w.U(8, f.profile_idc);
  w.U(8, f.constraint_flags);
  w.U(8, f.level_idc);
  w.Ue(f.sps_id);
  if (f.profile_idc == 100) {
    w.Ue(f.chroma_format_idc);
    w.Ue(f.bit_depth_luma_minus8);
    w.Ue(f.bit_depth_chroma_minus8);
    w.Flag(f.qpprime_bypass);
    w.Flag(f.scaling_matrix);
    if (f.scaling_matrix) {
      WriteScalingLists(w, 8, f.scaling_present, f.scaling_deltas);
    }
  }
  w.Ue(f.log2_max_frame_num_minus4);
  w.Ue(f.poc_type);
  if (f.poc_type == 0) {
    w.Ue(f.log2_max_poc_lsb_minus4);
  } else if (f.poc_type == 1) {
    w.Flag(f.delta_pic_order_always_zero);
    w.Se(f.offset_for_non_ref_pic);
    w.Se(f.offset_for_top_to_bottom_field);
    w.Ue(f.cycle_override >= 0 ? static_cast<uint64_t>(f.cycle_override) : f.offset_for_ref_frame.size());
    for (int64_t o : f.offset_for_ref_frame) {
      w.Se(o);
    }
  }
  w.Ue(f.num_ref_frames);
  w.Flag(f.gaps);
  w.Ue(f.width_mbs - 1);
  w.Ue(f.height_mbs - 1);
  w.Flag(f.frame_mbs_only);
  if (!f.frame_mbs_only) {
    w.Flag(false);
  }
  w.Flag(f.direct_8x8);
  w.Flag(f.cropping);
  if (f.cropping) {
    for (uint32_t c : f.crop) {
      w.Ue(c);
    }
  }
  w.Flag(f.vui);
  if (f.vui) {
    if (f.vui_body.BitCount() == 0) {
      w.U(9, 0);  // all nine presence flags 0
    } else {
      for (size_t i = 0; i < f.vui_body.BitCount(); ++i) {
        w.U(1, f.vui_body.Peek(i, 1));
      }
    }
  }
  w.Trailing();
  return w.Bytes();
}

// Fields of a test PPS; the defaults make a valid CAVLC PPS of SPS 0.
struct PpsFields {
  uint32_t pps_id = 0;
  uint32_t sps_id = 0;
  uint32_t entropy = 0;
  uint32_t pic_order_present = 0;
  uint32_t num_slice_groups_minus1 = 0;
  uint32_t l0_minus1 = 0;
  uint32_t l1_minus1 = 0;
  uint32_t weighted_pred = 0;
  uint32_t weighted_bipred = 0;
  int64_t qp_minus26 = 0;
  int64_t qs_minus26 = 0;
  int64_t chroma_qp_offset = 0;
  uint32_t deblock_control = 1;
  uint32_t constrained_intra = 0;
  uint32_t redundant_pic_cnt = 0;
  bool extension = false;  // transform_8x8_mode_flag and the rest follow
  uint32_t transform_8x8 = 0;
  bool scaling_matrix = false;
  bool scaling_present[8] = {};
  std::vector<int64_t> scaling_deltas[8];
  int64_t second_chroma_qp_offset = 0;
};

inline std::vector<uint8_t> WritePps(const PpsFields &f, uint8_t header = 0x68) {
  qz264d_test::BitWriter w;
  w.U(8, header);
  w.Ue(f.pps_id);
  w.Ue(f.sps_id);
  w.Flag(f.entropy);
  w.Flag(f.pic_order_present);
  w.Ue(f.num_slice_groups_minus1);
  w.Ue(f.l0_minus1);
  w.Ue(f.l1_minus1);
  w.Flag(f.weighted_pred);
  w.U(2, f.weighted_bipred);
  w.Se(f.qp_minus26);
  w.Se(f.qs_minus26);
  w.Se(f.chroma_qp_offset);
  w.Flag(f.deblock_control);
  w.Flag(f.constrained_intra);
  w.Flag(f.redundant_pic_cnt);
  if (f.extension) {
    w.Flag(f.transform_8x8);
    w.Flag(f.scaling_matrix);
    if (f.scaling_matrix) {
      WriteScalingLists(w, 6 + 2 * static_cast<int>(f.transform_8x8), f.scaling_present, f.scaling_deltas);
    }
    w.Se(f.second_chroma_qp_offset);
  }
  w.Trailing();
  return w.Bytes();
}

// A NAL unit of an Annex B stream, without its start code.
struct Nal {
  std::vector<uint8_t> bytes;
  uint32_t type() const { return bytes.empty() ? 0xFFu : (bytes[0] & 0x1Fu); }
};

inline std::vector<Nal> SplitAnnexB(const std::string &data) {
  std::vector<Nal> nals;
  const uint8_t *p = reinterpret_cast<const uint8_t *>(data.data());
  size_t n = data.size();
  size_t i = 0;
  size_t start = SIZE_MAX;
  while (i + 3 <= n) {
    if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
      if (start != SIZE_MAX) {
        size_t end = i;
        while (end > start && p[end - 1] == 0) {
          --end;
        }
        nals.push_back({std::vector<uint8_t>(p + start, p + end)});
      }
      i += 3;
      start = i;
    } else {
      ++i;
    }
  }
  if (start != SIZE_MAX && start < n) {
    nals.push_back({std::vector<uint8_t>(p + start, p + n)});
  }
  return nals;
}

// The elements of one header as ffmpeg's trace shows them: name -> value,
// for each SPS / PPS / slice header in stream order.
using TraceHeader = std::map<std::string, long long>;
struct Trace {
  std::vector<TraceHeader> sps, pps, slices;
};

// A stream made by x264 from testsrc2 with the given options, and its trace.
struct X264Stream {
  std::string data;
  Trace trace;
  bool ok = false;
};

inline Trace ParseTrace(const std::string &log) {
  Trace t;
  TraceHeader *cur = nullptr;
  size_t pos = 0;
  while (pos < log.size()) {
    size_t eol = log.find('\n', pos);
    if (eol == std::string::npos) eol = log.size();
    std::string line = log.substr(pos, eol - pos);
    pos = eol + 1;
    size_t tag = line.find("[trace_headers");
    if (tag == std::string::npos) continue;
    size_t close = line.find("] ", tag);
    if (close == std::string::npos) continue;
    std::string body = line.substr(close + 2);
    if (body.find("Sequence Parameter Set") == 0) {
      t.sps.emplace_back();
      cur = &t.sps.back();
      continue;
    }
    if (body.find("Picture Parameter Set") == 0) {
      t.pps.emplace_back();
      cur = &t.pps.back();
      continue;
    }
    if (body.find("Slice Header") == 0) {
      t.slices.emplace_back();
      cur = &t.slices.back();
      continue;
    }
    if (body.empty() || body[0] < '0' || body[0] > '9') {
      if (body.find("Packet") == 0 || body.find("Access Unit") == 0 || body.find("Supplemental") == 0) {
        cur = nullptr;
      }
      continue;
    }
    size_t eq = body.rfind(" = ");
    if (cur == nullptr || eq == std::string::npos) continue;
    // "<bit> <name> <bits> = <value>"
    size_t nameStart = body.find_first_not_of(' ', body.find(' '));
    size_t nameEnd = body.find(' ', nameStart);
    if (nameStart == std::string::npos || nameEnd == std::string::npos) continue;
    std::string name = body.substr(nameStart, nameEnd - nameStart);
    (*cur)[name] = atoll(body.c_str() + eq + 3);
  }
  return t;
}

inline X264Stream MakeX264Stream(const nuvi::testing::TempDir &tmp, const std::string &size, int frames,
                                 const std::vector<std::string> &x264Options) {
  X264Stream s;
  std::string y4m = tmp.file("src.y4m");
  std::string out = tmp.file("s.264");
  if (!nuvi::testing::RunProgram({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc2=size=" + size + ":rate=25", "-frames:v", std::to_string(frames),
                                  "-pix_fmt", "yuv420p", "-f", "yuv4mpegpipe", y4m})) {
    return s;
  }
  std::vector<std::string> argv = {"x264", "--quiet", "--no-progress", "--threads", "1"};
  argv.insert(argv.end(), x264Options.begin(), x264Options.end());
  argv.push_back("-o");
  argv.push_back(out);
  argv.push_back(y4m);
  if (!nuvi::testing::RunProgram(argv)) {
    return s;
  }
  s.data = nuvi::testing::ReadFile(out);
  std::string report = tmp.file("trace.log");
  setenv("FFREPORT", ("file=" + report + ":level=48").c_str(), 1);
  bool traced = nuvi::testing::RunProgram(
      {"ffmpeg", "-loglevel", "quiet", "-i", out, "-c", "copy", "-bsf:v", "trace_headers", "-f", "null", "-"});
  unsetenv("FFREPORT");
  if (!traced) {
    return s;
  }
  s.trace = ParseTrace(nuvi::testing::ReadFile(report));
  s.ok = !s.data.empty() && !s.trace.sps.empty();
  return s;
}

}  // namespace qz264d_syntax_test

#endif

// qz264e: raw I420 frames to an Annex B H.264 stream through the encoder
// library, optionally with the reconstruction of every picture (I420,
// cropped to the picture size).
//
//   qz264e --width W --height H [--fps F] [--qp Q | --bitrate KBPS]
//          [--rc 0|1|2] [--profile 66|77|100] [--threads N] [--slices N]
//          [--keyint N] [--frame-control] [--frame-rate-control]
//          [--recon REC.yuv] IN.yuv OUT.264
//
// --keyint N makes every N-th picture an IDR picture and codes P pictures
// between them (0, the default: only the first picture is an IDR picture;
// 1: every picture is one).
//
// --frame-control asks IQZ264E_FrameControl before every picture whether
// to drop it, with the summary of the last picture, as the encoder plug-in
// does in its page-detection mode: a dropped picture is not coded (the
// stream has fewer pictures), reports 1 byte to the next decision and, with
// --recon, repeats the last reconstruction (what a receiver shows). The
// summary line then counts the dropped pictures too.
//
// --frame-rate-control switches on the encoder's own frame-rate control
// (bFrameCtrl): its rate control then keeps the rate where the QP range
// alone cannot (a QP cap from the last second's budget, a frame size
// checked against the second's budget) and, below 250 kbit/s, codes or
// skips pictures itself.
//
// --threads N codes each picture on N slice threads (1..4, more than one
// from 1280x720 on); each thread codes its share of the macroblock rows as
// a slice of its own, so --slices N asks for the same and both must agree
// when both are given; the rows are shared by the work each took in the
// last picture. A regular input file is mapped and coded in place.
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <sys/mman.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "qz264e_api.h"

namespace {

struct Options {
  int width = 0;
  int height = 0;
  double fps = 30.0;
  int qp = -1;
  int bitrate = -1;
  int rcType = 0;
  int profile = 100;
  int threads = 0;  // 0: not given
  int slices = 0;
  int keyint = 0;
  bool frameControl = false;
  bool frameRateControl = false;
  std::string recon;
  std::string in;
  std::string out;
};

void Usage() {
  fprintf(stderr,
          "usage: qz264e --width W --height H [--fps F] [--qp Q | --bitrate KBPS] [--rc 0|1|2] [--profile 66|77|100] "
          "[--threads N] [--slices N] [--keyint N] [--frame-control] [--frame-rate-control] [--recon REC.yuv] IN.yuv OUT.264\n");
}

bool ParseInt(const char *s, int lo, int hi, int *v) {
  char *end = nullptr;
  long n = strtol(s, &end, 10);
  if (end == s || *end != '\0' || n < lo || n > hi) {
    return false;
  }
  *v = static_cast<int>(n);
  return true;
}

bool ParseArgs(int argc, char **argv, Options *o) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    bool ok = true;
    if (a == "--width" && hasValue) {
      ok = ParseInt(argv[++i], 1, 1 << 16, &o->width);
    } else if (a == "--height" && hasValue) {
      ok = ParseInt(argv[++i], 1, 1 << 16, &o->height);
    } else if (a == "--fps" && hasValue) {
      char *end = nullptr;
      const char *s = argv[++i];
      o->fps = strtod(s, &end);
      ok = end != s && *end == '\0';
    } else if (a == "--qp" && hasValue) {
      // QP range 0..0 means the default range of the rate-control type,
      // so a fixed QP starts at 1.
      ok = ParseInt(argv[++i], 1, 51, &o->qp);
    } else if (a == "--bitrate" && hasValue) {
      ok = ParseInt(argv[++i], 1, 1 << 30, &o->bitrate);
    } else if (a == "--rc" && hasValue) {
      ok = ParseInt(argv[++i], 0, 2, &o->rcType);
    } else if (a == "--profile" && hasValue) {
      ok = ParseInt(argv[++i], 0, 255, &o->profile);
    } else if (a == "--threads" && hasValue) {
      ok = ParseInt(argv[++i], 1, 4, &o->threads);
    } else if (a == "--slices" && hasValue) {
      ok = ParseInt(argv[++i], 1, 4, &o->slices);
    } else if (a == "--keyint" && hasValue) {
      ok = ParseInt(argv[++i], 0, 1 << 30, &o->keyint);
    } else if (a == "--frame-control") {
      o->frameControl = true;
    } else if (a == "--frame-rate-control") {
      o->frameRateControl = true;
    } else if (a == "--recon" && hasValue) {
      o->recon = argv[++i];
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      fprintf(stderr, "qz264e: unknown or incomplete option %s\n", a.c_str());
      return false;
    } else {
      files.push_back(a);
    }
    if (!ok) {
      fprintf(stderr, "qz264e: bad value for %s\n", a.c_str());
      return false;
    }
  }
  if (files.size() != 2 || o->width == 0 || o->height == 0) {
    return false;
  }
  if (o->qp >= 0 && o->bitrate >= 0) {
    fprintf(stderr, "qz264e: --qp and --bitrate exclude each other\n");
    return false;
  }
  if (o->threads != 0 && o->slices != 0 && o->threads != o->slices) {
    fprintf(stderr, "qz264e: --slices and --threads must agree (one slice per slice thread)\n");
    return false;
  }
  o->in = files[0];
  o->out = files[1];
  return true;
}

void *Alloc(uint32_t, uint32_t size) { return malloc(size); }
void Free(uint32_t, void *p) { free(p); }

// Errors and warnings of the library go to the standard error stream.
void Log(uint32_t, int32_t level, const char *fmt, ...) {
  if (level > 1) {
    return;
  }
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
}

FILE *g_out = nullptr;
bool g_writeFailed = false;
uint64_t g_bytes = 0;

void Stream(uint32_t, uint32_t, IQZ264E_NAL *nal) {
  if (fwrite(nal->pucNalData, 1, nal->NalSize, g_out) != nal->NalSize) {
    g_writeFailed = true;
  }
  g_bytes += nal->NalSize;
}

bool WriteRecon(FILE *f, const IQZ264E_OUTARGS &o, int w, int h) {
  for (int y = 0; y < h; y++) {
    if (fwrite(o.pucRecY + static_cast<ptrdiff_t>(y) * o.iRecStrideY, 1, static_cast<size_t>(w), f) !=
        static_cast<size_t>(w)) {
      return false;
    }
  }
  std::vector<uint8_t> row(static_cast<size_t>(w / 2));
  for (int c = 0; c < 2; c++) {
    for (int y = 0; y < h / 2; y++) {
      const uint8_t *uv = o.pucRecUV + static_cast<ptrdiff_t>(y) * o.iRecStrideUV;
      for (int x = 0; x < w / 2; x++) {
        row[static_cast<size_t>(x)] = uv[2 * x + c];
      }
      if (fwrite(row.data(), 1, row.size(), f) != row.size()) {
        return false;
      }
    }
  }
  return true;
}

double Seconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Frames of the input file in order. A regular file is mapped, so a frame
// is read in place by the threads that code it (no copy, nothing read on
// a thread of its own beside the slice threads); anything else is read
// with fread into a buffer of the reader's. A frame handed out stays
// untouched until the next call.
class FrameReader {
 public:
  FrameReader(FILE *in, size_t frameSize) : in_(in), size_(frameSize) {
    struct stat st;
    const int fd = fileno(in);
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      // Private and writable: the encoder may not write to its input, and
      // if it did the file would not change.
      void *map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
      if (map != MAP_FAILED) {
        map_ = static_cast<uint8_t *>(map);
        mapSize_ = static_cast<size_t>(st.st_size);
        madvise(map_, mapSize_, MADV_SEQUENTIAL);
      }
    }
    if (map_ == nullptr) {
      buffer_.resize(size_);
    }
  }
  ~FrameReader() {
    if (map_ != nullptr) {
      munmap(map_, mapSize_);
    }
  }
  FrameReader(const FrameReader &) = delete;
  FrameReader &operator=(const FrameReader &) = delete;

  // The next frame into *frame; the bytes it has, as fread gives them
  // (fewer than a frame at the end).
  size_t Next(uint8_t **frame) {
    if (map_ == nullptr) {
      *frame = buffer_.data();
      return fread(buffer_.data(), 1, size_, in_);
    }
    const size_t left = mapSize_ - offset_;
    const size_t got = left < size_ ? left : size_;
    *frame = map_ + offset_;
    offset_ += got;
    return got;
  }

 private:
  FILE *in_;
  const size_t size_;
  uint8_t *map_ = nullptr;
  size_t mapSize_ = 0;
  size_t offset_ = 0;
  std::vector<uint8_t> buffer_;  // the unmapped input's frame
};

int Run(const Options &o) {
  if (o.width % 2 != 0 || o.height % 2 != 0) {
    fprintf(stderr, "qz264e: width and height must be even\n");
    return 2;
  }
  FILE *in = fopen(o.in.c_str(), "rb");
  if (in == nullptr) {
    fprintf(stderr, "qz264e: cannot open %s\n", o.in.c_str());
    return 1;
  }
  g_out = fopen(o.out.c_str(), "wb");
  if (g_out == nullptr) {
    fprintf(stderr, "qz264e: cannot create %s\n", o.out.c_str());
    fclose(in);
    return 1;
  }
  FILE *rec = nullptr;
  if (!o.recon.empty()) {
    rec = fopen(o.recon.c_str(), "wb");
    if (rec == nullptr) {
      fprintf(stderr, "qz264e: cannot create %s\n", o.recon.c_str());
      fclose(in);
      fclose(g_out);
      return 1;
    }
  }
  int32_t cpus[1] = {0};
  IQZ264E_INIT_PARAM init;
  memset(&init, 0, sizeof(init));
  init.uiChannelID = 1;
  init.iMaxWidth = o.width;
  init.iMaxHeight = o.height;
  init.iRefNum = 1;
  init.iSliceThreads = o.threads != 0 ? o.threads : (o.slices != 0 ? o.slices : 1);
  init.mallocFxn = Alloc;
  init.freeFxn = Free;
  init.logFxn = Log;
  init.streamFxn = Stream;
  init.pCpuList = cpus;
  init.uiCpuNum = 1;
  init.iShortTermRefFrmCnt = 1;
  IQZ264E_HANDLE h = nullptr;
  int rc = 0;
  uint32_t ret = IQZ264E_Create(&h, &init);
  if (ret != QZ264E_OK) {
    fprintf(stderr, "qz264e: create failed: 0x%08X\n", ret);
    rc = 1;
  }
  if (rc == 0) {
    IQZ264E_CTRL_PARAM ctrl;
    memset(&ctrl, 0, sizeof(ctrl));
    ctrl.iQuality = 1;
    ctrl.iImgWidth = o.width;
    ctrl.iImgHeight = o.height;
    ctrl.iImgStride = o.width;
    ctrl.iBitRate = o.bitrate >= 0 ? o.bitrate : 4000;
    ctrl.iMaxBitRate = ctrl.iBitRate;
    ctrl.fFrameRate = static_cast<float>(o.fps);
    ctrl.iKeyInterval = o.keyint;
    ctrl.eProfile = o.profile;
    ctrl.eRcType = static_cast<IQZ264E_RC_TYPE>(o.rcType);
    // The encoder plug-in's fixed settings, so that the tool codes as the
    // product does.
    ctrl.fPeakRatio = 2.0f;
    ctrl.fSkipThresh = 0.0f;
    ctrl.iFMEThresh = 20;
    ctrl.bSkipFmeSmallP = 1;
    ctrl.bBlackBorderFast = 1;
    ctrl.bFrameCtrl = o.frameRateControl ? 1 : 0;
    // High profile codes with CABAC and the 8x8 transform, the others with
    // CAVLC and 4x4 only.
    ctrl.bCabac = o.profile == 100 ? 1 : 0;
    ctrl.bDct8x8 = o.profile == 100 ? 1 : 0;
    // Slice threads share the rows by the work each row took in the last
    // picture.
    ctrl.bSliceBalance = init.iSliceThreads > 1 ? 1 : 0;
    if (o.qp >= 0) {
      ctrl.iMinQP = o.qp;
      ctrl.iMaxQP = o.qp;
    }
    ret = IQZ264E_Control(h, IQZVIDEO_ALG_CMD_SET, &ctrl);
    if (ret != QZ264E_OK) {
      fprintf(stderr, "qz264e: control failed: 0x%08X\n", ret);
      rc = 1;
    }
  }
  const size_t lumaSize = static_cast<size_t>(o.width) * o.height;
  const size_t frameSize = lumaSize * 3 / 2;
  // Unmapped before the file is closed.
  auto reader = std::make_unique<FrameReader>(in, frameSize);
  uint8_t *frame = nullptr;
  uint64_t frames = 0;
  uint64_t dropped = 0;
  double coding = 0;
  // The summary of the last coded picture (a dropped one reports 1 byte)
  // and the frame control's record, cleared at the start.
  IQZ264E_OUTARGS last;
  memset(&last, 0, sizeof(last));
  IQZ264E_FC_INFO fc;
  memset(&fc, 0, sizeof(fc));
  while (rc == 0) {
    size_t got = reader->Next(&frame);
    if (got == 0) {
      break;
    }
    if (got != frameSize) {
      fprintf(stderr, "qz264e: %s ends inside a frame\n", o.in.c_str());
      rc = 1;
      break;
    }
    if (o.frameControl && IQZ264E_FrameControl(h, &last, &fc) == 1) {
      last.uiFrameBytes = 1;
      dropped++;
      frames++;
      if (rec != nullptr && frames > 1 && !WriteRecon(rec, last, o.width, o.height)) {
        fprintf(stderr, "qz264e: cannot write %s\n", o.recon.c_str());
        rc = 1;
        break;
      }
      continue;
    }
    IQZ264E_INARGS args;
    memset(&args, 0, sizeof(args));
    args.pucY = frame;
    args.pucU = frame + lumaSize;
    args.pucV = frame + lumaSize + lumaSize / 4;
    IQZ264E_OUTARGS out;
    memset(&out, 0, sizeof(out));
    double t0 = Seconds();
    ret = IQZ264E_Encode(h, &args, &out);
    coding += Seconds() - t0;
    if (ret != QZ264E_OK) {
      fprintf(stderr, "qz264e: frame %llu: encode failed: 0x%08X\n", static_cast<unsigned long long>(frames), ret);
      rc = 1;
      break;
    }
    if (g_writeFailed) {
      fprintf(stderr, "qz264e: cannot write %s\n", o.out.c_str());
      rc = 1;
      break;
    }
    if (rec != nullptr && !WriteRecon(rec, out, o.width, o.height)) {
      fprintf(stderr, "qz264e: cannot write %s\n", o.recon.c_str());
      rc = 1;
      break;
    }
    last = out;
    frames++;
  }
  reader.reset();
  if (h != nullptr) {
    IQZ264E_Delete(h);
  }
  fclose(in);
  if (fclose(g_out) != 0 && rc == 0) {
    fprintf(stderr, "qz264e: cannot write %s\n", o.out.c_str());
    rc = 1;
  }
  if (rec != nullptr && fclose(rec) != 0 && rc == 0) {
    fprintf(stderr, "qz264e: cannot write %s\n", o.recon.c_str());
    rc = 1;
  }
  if (rc == 0) {
    printf("%llu frames, %llu bytes, %.1f fps", static_cast<unsigned long long>(frames),
           static_cast<unsigned long long>(g_bytes), coding > 0 ? (frames - dropped) / coding : 0.0);
    if (o.frameControl) {
      printf(", %llu dropped", static_cast<unsigned long long>(dropped));
    }
    printf("\n");
  }
  return rc;
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  if (!ParseArgs(argc, argv, &o)) {
    Usage();
    return 2;
  }
  return Run(o);
}

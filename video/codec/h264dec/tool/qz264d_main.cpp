// qz264d IN.264 OUT.yuv: decodes an Annex B stream one NAL unit per call,
// ends it with the end-of-stream call (which returns the last picture when
// slices of it were lost) and writes every returned picture as I420 at its
// cropped size.
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qz264d_annexb.h"
#include "qz264d_api.h"

namespace {

// Alloc and Release must stay a malloc and free pair, because the decoder gets its memory through
// one and returns it through the other. The channel number is ignored.
void *Alloc(uint32_t, uint32_t size) { return malloc(size); }
void Release(uint32_t, void *p) { free(p); }
void Log(uint32_t, int32_t level, const char *fmt, ...) {
  // Messages with a level above 0 are dropped. The rest go to stderr, which keeps stdout for the
  // summary.
  if (level > 0) {
    return;
  }
  va_list ap;
  va_start(ap, fmt);
  fputs("qz264d: ", stderr);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
}

// Appends the whole file to data. fread returns 0 both at the end and on an error, so ferror,
// asked before the file is closed, tells them apart. On failure data may hold a partial file.
bool ReadFile(const char *path, std::vector<uint8_t> *data) {
  FILE *f = fopen(path, "rb");
  if (f == nullptr) {
    return false;
  }
  uint8_t chunk[1 << 16];
  size_t n;
  while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) {
    data->insert(data->end(), chunk, chunk + n);
  }
  bool ok = ferror(f) == 0;
  fclose(f);
  return ok;
}

// Writes row by row because the stride may exceed the width, and the padding must not reach the
// file. Widening y before the multiplication avoids 32-bit overflow.
bool WritePlane(FILE *f, const uint8_t *p, uint32_t stride, uint32_t w, uint32_t h) {
  for (uint32_t y = 0; y < h; y++) {
    if (fwrite(p + static_cast<size_t>(y) * stride, 1, w, f) != w) {
      return false;
    }
  }
  return true;
}

bool WritePicture(FILE *f, const IQZ264D_OUTARGS &o) {
  // Chroma sizes round up, so a width of 199 gives 100 samples. A 200x120 picture takes 24000 + 2
  // * 6000 = 36000 bytes.
  const uint32_t cw = (o.uiWidth + 1) / 2;
  const uint32_t ch = (o.uiHeight + 1) / 2;
  return WritePlane(f, o.pY, o.uiStride, o.uiWidth, o.uiHeight) && WritePlane(f, o.pU, o.uiStride / 2, cw, ch) &&
         WritePlane(f, o.pV, o.uiStride / 2, cw, ch);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: qz264d IN.264 OUT.yuv\n");
    return 2;
  }
  std::vector<uint8_t> stream;
  if (!ReadFile(argv[1], &stream)) {
    fprintf(stderr, "qz264d: cannot read %s\n", argv[1]);
    return 1;
  }
  FILE *out = fopen(argv[2], "wb");
  if (out == nullptr) {
    fprintf(stderr, "qz264d: cannot create %s\n", argv[2]);
    return 1;
  }

  IQZ264D_INIT_PARAM init = {0, 30, 0, Alloc, Release, Log};
  IQZ264D_HANDLE dec = nullptr;
  uint32_t ret = IQZ264D_Create(&dec, &init);
  if (ret != QZ264D_OK) {
    fprintf(stderr, "qz264d: decoder creation failed (0x%08X)\n", ret);
    fclose(out);
    return 1;
  }

  std::vector<size_t> at = qz264d_annexb::StartCodes(stream.data(), stream.size());
  uint32_t frames = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  int status = 0;
  std::chrono::steady_clock::duration spent{};
  std::vector<uint8_t> nal;
  for (size_t k = 0; k < at.size() && status == 0; k++) {
    // A unit runs from its start code to the next one, or to the end of the stream. Offsets 0 and
    // 30 in 50 bytes give units of 30 and 20 bytes.
    size_t end = k + 1 < at.size() ? at[k + 1] : stream.size();
    nal.assign(stream.begin() + static_cast<std::ptrdiff_t>(at[k]), stream.begin() + static_cast<std::ptrdiff_t>(end));
    if (nal.size() < 6) {
      continue;  // too short to hold a NAL unit the decoder takes
    }
    IQZ264D_INARGS in = {nal.data(), static_cast<int32_t>(nal.size()), 1};
    IQZ264D_OUTARGS o;
    // Zeroed so that the flag and the NAL type read as 0 if the call returns without filling them.
    memset(&o, 0, sizeof(o));
    auto t0 = std::chrono::steady_clock::now();
    ret = IQZ264D_Decode(dec, &in, &o);
    spent += std::chrono::steady_clock::now() - t0;
    // a picture comes with any status: one finished before the unit
    if (o.bFrameOut) {
      width = o.uiWidth;
      height = o.uiHeight;
      // Written before the status is examined, so a picture completed ahead of a broken unit still
      // reaches the file.
      if (!WritePicture(out, o)) {
        fprintf(stderr, "qz264d: cannot write %s\n", argv[2]);
        status = 1;
        break;
      }
      frames++;
    }
    uint32_t type = o.uiNalType;
    bool vcl = type == 1 || type == 5;
    // A skipped unit is tolerated only when it is not a slice: a skipped type 6 goes on, a skipped
    // type 5 ends the run.
    if (ret != QZ264D_OK && ret != QZ264D_WARN_CONCEALED && !(ret == QZ264D_ERR_NAL_SKIPPED && !vcl)) {
      fprintf(stderr, "qz264d: decode error 0x%08X at NAL unit %zu (type %u, offset %zu)\n", ret, k, type, at[k]);
      status = 1;
      break;
    }
  }
  if (status == 0) {
    IQZ264D_INARGS in = {nullptr, 0, 1};
    IQZ264D_OUTARGS o;
    memset(&o, 0, sizeof(o));
    auto t0 = std::chrono::steady_clock::now();
    ret = IQZ264D_Decode(dec, &in, &o);
    spent += std::chrono::steady_clock::now() - t0;
    if (ret == QZ264D_OK && o.bFrameOut) {
      width = o.uiWidth;
      height = o.uiHeight;
      if (WritePicture(out, o)) {
        frames++;
      } else {
        fprintf(stderr, "qz264d: cannot write %s\n", argv[2]);
        status = 1;
      }
    }
  }
  // Reached on every path after creation, since the errors above set status and break instead of
  // returning.
  IQZ264D_Delete(dec);
  // fclose flushes buffered data, so a full disk may show only here. It runs whatever the status,
  // but an earlier error keeps its own message.
  if (fclose(out) != 0 && status == 0) {
    fprintf(stderr, "qz264d: cannot write %s\n", argv[2]);
    status = 1;
  }
  double seconds = std::chrono::duration<double>(spent).count();
  // The size is that of the last picture returned, or 0x0 if there was none. The tool test
  // compares this first line exactly.
  printf("%ux%u, %u frames\n", width, height, frames);
  printf("decode %.3f s, %.1f fps\n", seconds, seconds > 0 ? frames / seconds : 0.0);
  return status;
}

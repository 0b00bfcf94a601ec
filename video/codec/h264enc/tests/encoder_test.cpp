// The encoder interface: create and control checks with their statuses and
// messages, the instance block, the state word, the input checks of encode,
// the picture summary and its NAL units, the one-second window, parameter
// sets without an instance, padding, and the reference pool.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "enc_flow_support.h"
#include "qz264e_internal.h"

namespace qz264e_flow_test {
namespace {

struct InitCase {
  const char *name;
  std::function<void(IQZ264E_INIT_PARAM &)> change;
  uint32_t status;
  const char *line;  // level-0 message, "" for none
};

TEST(EncoderCreate, RefusesBadInitParameters) {
  const std::vector<InitCase> cases = {
      {"null cpu list", [](IQZ264E_INIT_PARAM &p) { p.pCpuList = nullptr; }, QZ264E_ERR_NULL_CPU_LIST, ""},
      {"257 cpus", [](IQZ264E_INIT_PARAM &p) { p.uiCpuNum = 257; }, QZ264E_ERR_CPU_NUM, ""},
      {"preproc flag 2", [](IQZ264E_INIT_PARAM &p) { p.bPreprocFlag = 2; }, QZ264E_ERR_ARG, ""},
      {"null malloc", [](IQZ264E_INIT_PARAM &p) { p.mallocFxn = nullptr; }, QZ264E_ERR_NULL_MALLOC,
       "CheckInitParam : mallocFxn is null!"},
      {"null free", [](IQZ264E_INIT_PARAM &p) { p.freeFxn = nullptr; }, QZ264E_ERR_NULL_FREE,
       "CheckInitParam : freeFxn is null!"},
      {"null stream", [](IQZ264E_INIT_PARAM &p) { p.streamFxn = nullptr; }, QZ264E_ERR_NULL_STREAM,
       "CheckInitParam : streamFxn is null!"},
      {"width 62", [](IQZ264E_INIT_PARAM &p) { p.iMaxWidth = 62; }, QZ264E_ERR_MAX_WIDTH,
       "CheckInitParam : Invalid iMaxWidth : 62, it must be divided by 2!"},
      {"width 4098", [](IQZ264E_INIT_PARAM &p) { p.iMaxWidth = 4098; }, QZ264E_ERR_MAX_WIDTH,
       "CheckInitParam : Invalid iMaxWidth : 4098, it must be divided by 2!"},
      {"odd height", [](IQZ264E_INIT_PARAM &p) { p.iMaxHeight = 101; }, QZ264E_ERR_MAX_HEIGHT,
       "CheckInitParam : Invalid iMaxHeight : 101, it must be divided by 2!"},
      {"3 references", [](IQZ264E_INIT_PARAM &p) { p.iRefNum = 3; }, QZ264E_ERR_REF_NUM,
       "CheckInitParam : Invalid iRefNum : 3!"},
      {"5 threads", [](IQZ264E_INIT_PARAM &p) { p.iSliceThreads = 5; }, QZ264E_ERR_SLICE_THREADS,
       "CheckInitParam : Invalid SliceThreads : 5!"},
      {"2 threads below 720p",
       [](IQZ264E_INIT_PARAM &p) {
         p.iSliceThreads = 2;
         p.iMaxWidth = 1280;
         p.iMaxHeight = 704;
       },
       QZ264E_ERR_MAX_HEIGHT, "CheckInitParam : multi threads resolution must more than 720p 1280 x 704!"},
      {"2 threads, slice bytes 699",
       [](IQZ264E_INIT_PARAM &p) {
         p.iSliceThreads = 2;
         p.iMaxWidth = 1280;
         p.iMaxHeight = 720;
         p.iSliceBytes = 699;
       },
       QZ264E_ERR_SLICE_BYTES, "CheckInitParam:Invalid iSliceBytes : 699!"},
      {"2 threads, slice bytes 5001",
       [](IQZ264E_INIT_PARAM &p) {
         p.iSliceThreads = 2;
         p.iMaxWidth = 1280;
         p.iMaxHeight = 720;
         p.iSliceBytes = 5001;
       },
       QZ264E_ERR_SLICE_BYTES, "CheckInitParam:Invalid iSliceBytes : 5001!"},
      {"1 thread, slice bytes 99", [](IQZ264E_INIT_PARAM &p) { p.iSliceBytes = 99; }, QZ264E_ERR_SLICE_BYTES,
       "CheckInitParam:Invalid iSliceBytes : 99!"},
      {"negative slice bytes", [](IQZ264E_INIT_PARAM &p) { p.iSliceBytes = -1; }, QZ264E_ERR_SLICE_BYTES,
       "CheckInitParam:Invalid iSliceBytes : -1!"},
  };
  for (const InitCase &c : cases) {
    SCOPED_TRACE(c.name);
    IQZ264E_INIT_PARAM p = DefaultInit(10, 176, 144);
    c.change(p);
    Channels()[10] = Channel();
    IQZ264E_HANDLE h = nullptr;
    EXPECT_EQ(IQZ264E_Create(&h, &p), c.status);
    EXPECT_EQ(h, nullptr);
    if (c.line[0] != '\0') {
      EXPECT_TRUE(Logged(10, QZ264E_LOG_ERROR, c.line));
    }
    EXPECT_TRUE(Channels()[10].live.empty());
  }
  IQZ264E_INIT_PARAM p = DefaultInit(10, 176, 144);
  IQZ264E_HANDLE h = nullptr;
  EXPECT_EQ(IQZ264E_Create(nullptr, &p), QZ264E_ERR_ARG);
  EXPECT_EQ(IQZ264E_Create(&h, nullptr), QZ264E_ERR_ARG);
  p.logFxn = nullptr;
  EXPECT_EQ(IQZ264E_Create(&h, &p), QZ264E_ERR_NULL_LOG);
}

TEST(EncoderCreate, AcceptsTheLimitsAndPrintsTheSetup) {
  struct Ok {
    const char *name;
    std::function<void(IQZ264E_INIT_PARAM &)> change;
  };
  const std::vector<Ok> cases = {
      {"64x64", [](IQZ264E_INIT_PARAM &p) { p.iMaxWidth = p.iMaxHeight = 64; }},
      {"slice bytes 100", [](IQZ264E_INIT_PARAM &p) { p.iSliceBytes = 100; }},
      {"2 threads at 720p, slice bytes 700",
       [](IQZ264E_INIT_PARAM &p) {
         p.iSliceThreads = 2;
         p.iMaxWidth = 1280;
         p.iMaxHeight = 720;
         p.iSliceBytes = 700;
       }},
      {"4 threads at 720p, slice bytes 0",
       [](IQZ264E_INIT_PARAM &p) {
         p.iSliceThreads = 4;
         p.iMaxWidth = 1280;
         p.iMaxHeight = 720;
       }},
      {"pre-processing instance", [](IQZ264E_INIT_PARAM &p) { p.bPreprocFlag = 1; }},
  };
  for (const Ok &c : cases) {
    SCOPED_TRACE(c.name);
    IQZ264E_INIT_PARAM p = DefaultInit(11, 176, 144);
    c.change(p);
    Encoder e(11, p);
    ASSERT_EQ(e.Status(), QZ264E_OK);
    auto *enc = static_cast<QZ264E_ENCODER *>(e.Handle());
    EXPECT_EQ(enc->uiState, QZ264E_STATE_CREATED);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(enc) % 16, 0u);
    EXPECT_TRUE(Logged(11, QZ264E_LOG_INFO, "CPU             : 0x0"));
    EXPECT_TRUE(Logged(11, QZ264E_LOG_INFO, "Alignment       : 16"));
    EXPECT_TRUE(Logged(11, QZ264E_LOG_INFO, "MaxWid(aligned) : " + std::to_string(p.iMaxWidth)));
    EXPECT_TRUE(Logged(11, QZ264E_LOG_INFO, "SliceThreads    : " + std::to_string(p.iSliceThreads)));
    for (int i = 0; i < p.iSliceThreads; i++) {
      ASSERT_NE(enc->apContexts[i], nullptr);
      EXPECT_EQ(enc->apContexts[i]->iContextIdx, i);
      // Every context carries the same table.
      EXPECT_EQ(memcmp(enc->apContexts[i]->apContexts, enc->apContexts, sizeof(enc->apContexts)), 0);
      if (i > 0) {
        EXPECT_NE(enc->apContexts[i]->mb.pLevels, enc->mb.pLevels) << "contexts share their macroblock buffers";
      }
    }
  }
}

// Every allocation in turn fails: create reports the memory status and
// leaves no block behind.
TEST(EncoderCreate, AllocationFailureReleasesEverything) {
  IQZ264E_INIT_PARAM p = DefaultInit(12, 1280, 720);
  p.iSliceThreads = 2;
  int64_t total = 0;
  {
    Encoder e(12, p);
    ASSERT_EQ(e.Status(), QZ264E_OK);
    total = e.Rec().allocs;
  }
  ASSERT_GT(total, 3);
  for (int64_t n : {int64_t{0}, int64_t{1}, total / 3, total / 2, total - 2, total - 1}) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total));
    Channels()[12] = Channel();
    Channels()[12].failAfter = n;
    IQZ264E_HANDLE h = nullptr;
    EXPECT_EQ(IQZ264E_Create(&h, &p), QZ264E_ERR_MEMORY);
    EXPECT_EQ(h, nullptr);
    EXPECT_TRUE(Channels()[12].live.empty()) << Channels()[12].live.size() << " blocks left";
  }
}

// The instance block: rounded up to the next multiple of 16, a full 16 when
// already aligned, the distance in the byte before; release hands back the
// address the allocation returned.
TEST(EncoderCreate, InstanceBlockAlignment) {
  alignas(64) static uint8_t arena[256];
  static uint8_t *handedOut = nullptr;
  static void *released = nullptr;
  for (int offset = 0; offset < 16; offset++) {
    SCOPED_TRACE("offset " + std::to_string(offset));
    handedOut = arena + offset;
    released = nullptr;
    auto m = [](uint32_t, uint32_t size) -> void * { return size <= 200 ? handedOut : nullptr; };
    auto f = [](uint32_t, void *b) { released = b; };
    auto *a = static_cast<uint8_t *>(QZ264E_AllocAligned(m, 0, 64));
    ASSERT_NE(a, nullptr);
    int moved = offset == 0 ? 16 : 16 - offset;
    EXPECT_EQ(a - handedOut, moved);
    EXPECT_EQ(a[-1], moved);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    QZ264E_FreeAligned(f, 0, a);
    EXPECT_EQ(released, handedOut);
  }
}

struct CtrlCase {
  const char *name;
  std::function<void(IQZ264E_CTRL_PARAM &)> change;
  uint32_t status;
  const char *line;
};

class EncoderControl : public ::testing::Test {
 protected:
  static const uint32_t kCh = 20;
  void Expect(const std::vector<CtrlCase> &cases, int maxW, int maxH, int w, int h, int threads = 1) {
    IQZ264E_INIT_PARAM init = DefaultInit(kCh, maxW, maxH);
    init.iSliceThreads = threads;
    Encoder e(kCh, init);
    ASSERT_EQ(e.Status(), QZ264E_OK);
    for (const CtrlCase &c : cases) {
      SCOPED_TRACE(c.name);
      e.Rec().log.clear();
      IQZ264E_CTRL_PARAM p = DefaultCtrl(w, h);
      c.change(p);
      EXPECT_EQ(e.Set(p), c.status);
      if (c.line[0] != '\0') {
        EXPECT_TRUE(Logged(kCh, c.status == QZ264E_OK ? QZ264E_LOG_WARNING : QZ264E_LOG_ERROR, c.line));
      }
    }
  }
};

TEST_F(EncoderControl, ParameterCheck) {
  const std::vector<CtrlCase> cases = {
      {"quality 3", [](IQZ264E_CTRL_PARAM &p) { p.iQuality = 3; }, QZ264E_ERR_QUALITY,
       "Invalid quality level : 3, it must be in [0,2]!"},
      {"width 62", [](IQZ264E_CTRL_PARAM &p) { p.iImgWidth = 62; }, QZ264E_ERR_WIDTH,
       "Invalid iImgWidth : 62, it must be divided by 2!"},
      {"odd height", [](IQZ264E_CTRL_PARAM &p) { p.iImgHeight = 143; }, QZ264E_ERR_HEIGHT,
       "Invalid iImgHeight : 143, it must be divided by 2!"},
      {"odd stride", [](IQZ264E_CTRL_PARAM &p) { p.iImgStride = 353; }, QZ264E_ERR_STRIDE,
       "Invalid iImgStride : 353, it must be larger than 352, and can be divided by 2!"},
      {"stride below width", [](IQZ264E_CTRL_PARAM &p) { p.iImgStride = 350; }, QZ264E_ERR_STRIDE, ""},
      {"bit rate 9", [](IQZ264E_CTRL_PARAM &p) { p.iBitRate = 9; }, QZ264E_ERR_BIT_RATE,
       "Invalid iBitRate(the compression scale is invalid) : 9, it must be in the range[10,10000]kbps!"},
      {"bit rate 10001",
       [](IQZ264E_CTRL_PARAM &p) {
         p.iBitRate = 10001;
         p.iMaxBitRate = 10001;
       },
       QZ264E_ERR_BIT_RATE, ""},
      {"bit rate 20000",
       [](IQZ264E_CTRL_PARAM &p) {
         p.iBitRate = 20000;
         p.iMaxBitRate = 20000;
       },
       QZ264E_ERR_BIT_RATE, ""},
      {"bit rate 10", [](IQZ264E_CTRL_PARAM &p) { p.iBitRate = 10; }, QZ264E_OK,
       "improper iBitRate(the compression scale is invalid) : 10, it's better in the range[37,3649]kbps!"},
      {"bit rate 10000",
       [](IQZ264E_CTRL_PARAM &p) {
         p.iBitRate = 10000;
         p.iMaxBitRate = 10000;
       },
       QZ264E_OK, ""},
      {"peak below target", [](IQZ264E_CTRL_PARAM &p) { p.iMaxBitRate = 1999; }, QZ264E_ERR_MAX_BIT_RATE,
       "Invalid iMaxBitRate : 1999, it must be larger than 2000!"},
      {"frame rate 61", [](IQZ264E_CTRL_PARAM &p) { p.fFrameRate = 61.0f; }, QZ264E_ERR_FRAME_RATE,
       "Invalid fFrameRate : 61.000000 !"},
      {"frame rate 0.5", [](IQZ264E_CTRL_PARAM &p) { p.fFrameRate = 0.5f; }, QZ264E_ERR_FRAME_RATE, ""},
      {"negative key interval", [](IQZ264E_CTRL_PARAM &p) { p.iKeyInterval = -1; }, QZ264E_ERR_KEY_INTERVAL, ""},
      {"slice bytes unlike create", [](IQZ264E_CTRL_PARAM &p) { p.iSliceBytes = 500; }, QZ264E_ERR_SLICE_BYTES,
       "Invalid iSliceBytes : ctrl=500,init=0"},
      {"profile 88", [](IQZ264E_CTRL_PARAM &p) { p.eProfile = 88; }, QZ264E_ERR_PROFILE, "Invalid eProfile : 88!"},
      {"cabac with 66",
       [](IQZ264E_CTRL_PARAM &p) {
         p.eProfile = 66;
         p.bCabac = 1;
       },
       QZ264E_ERR_CABAC, "Invalid cabac!"},
      {"cabac with 77",
       [](IQZ264E_CTRL_PARAM &p) {
         p.eProfile = 77;
         p.bCabac = 1;
       },
       QZ264E_OK, ""},
      {"cabac with 100", [](IQZ264E_CTRL_PARAM &p) { p.bCabac = 1; }, QZ264E_OK, ""},
      {"cabac 2", [](IQZ264E_CTRL_PARAM &p) { p.bCabac = 2; }, QZ264E_ERR_CABAC, "Invalid cabac!"},
      {"8x8 with 77",
       [](IQZ264E_CTRL_PARAM &p) {
         p.eProfile = 77;
         p.bDct8x8 = 1;
       },
       QZ264E_ERR_DCT8X8, "Invalid DCT8x8, only high profile supports dct8x8!"},
      {"8x8 with 100", [](IQZ264E_CTRL_PARAM &p) { p.bDct8x8 = 1; }, QZ264E_OK, ""},
      {"peak ratio 0.9", [](IQZ264E_CTRL_PARAM &p) { p.fPeakRatio = 0.9f; }, QZ264E_ERR_PEAK_RATIO, ""},
      {"rc type 3", [](IQZ264E_CTRL_PARAM &p) { p.eRcType = static_cast<IQZ264E_RC_TYPE>(3); },
       QZ264E_ERR_RC_TYPE, "Invalid RC type : 3!"},
      {"negative MIR", [](IQZ264E_CTRL_PARAM &p) { p.iMIR = -1; }, QZ264E_ERR_MIR, ""},
      {"chroma offset 5", [](IQZ264E_CTRL_PARAM &p) { p.iChromaQpOffset = 5; }, QZ264E_ERR_CHROMA_QP_OFFSET,
       "Invalid iChromaQpOffset : 5, it must  be [0, 4]!"},
      {"min QP 52", [](IQZ264E_CTRL_PARAM &p) { p.iMinQP = 52; }, QZ264E_ERR_QP_RANGE,
       "Invalid iMinQP : 52, it should be in [0,51]!"},
      {"min above max",
       [](IQZ264E_CTRL_PARAM &p) {
         p.iMinQP = 30;
         p.iMaxQP = 20;
       },
       QZ264E_ERR_QP_RANGE, "iMaxQP 20 must be larger than or equal to iMinQP 30!"},
      {"FME threshold 51", [](IQZ264E_CTRL_PARAM &p) { p.iFMEThresh = 51; }, QZ264E_ERR_FME_THRESH, ""},
      {"slice balance with one thread", [](IQZ264E_CTRL_PARAM &p) { p.bSliceBalance = 1; },
       QZ264E_ERR_SLICE_BALANCE, "Invalid bSliceBalance : 1, it should be 0!"},
      {"share board 2", [](IQZ264E_CTRL_PARAM &p) { p.bIsShareBoard = 2; }, QZ264E_ERR_SHARE_BOARD, ""},
      {"svc flag 2", [](IQZ264E_CTRL_PARAM &p) { p.svcExtensionFlag = 2; }, QZ264E_ERR_SVC, ""},
      {"5 layers",
       [](IQZ264E_CTRL_PARAM &p) {
         p.iHierarchicalFlag = 1;
         p.temporalLayerNum = 5;
       },
       QZ264E_ERR_LAYER_NUM, "Invalid Layernum : 5, it should be in range[1, 4]!"},
      {"3 layers, 1 short-term reference",
       [](IQZ264E_CTRL_PARAM &p) {
         p.svcExtensionFlag = 1;
         p.temporalLayerNum = 3;
       },
       QZ264E_ERR_REF_NUM, "Invalid iShortTermRefFrmCnt : 1, it should be 2 when temporalLayerNum is 3!"},
      {"hierarchy 3", [](IQZ264E_CTRL_PARAM &p) { p.iHierarchicalFlag = 3; }, QZ264E_ERR_HIERARCHY, ""},
      {"desktop share 2", [](IQZ264E_CTRL_PARAM &p) { p.iDesktopShare = 2; }, QZ264E_ERR_DESKTOP_SHARE, ""},
      {"complete rec 2", [](IQZ264E_CTRL_PARAM &p) { p.bCompleteRec = 2; }, QZ264E_ERR_ARG,
       "Invalid CompleteRec : 2, it should be 0 or 1!"},
  };
  Expect(cases, 352, 288, 352, 288);
}

// A picture may have another shape than the maximum when it needs no more
// macroblocks and fits the buffers made at create.
TEST_F(EncoderControl, PictureSizeAgainstTheMaximum) {
  const std::vector<CtrlCase> cases = {
      {"rotated 1088x1920",
       [](IQZ264E_CTRL_PARAM &p) {
         p.iImgWidth = p.iImgStride = 1088;
         p.iImgHeight = 1920;
       },
       QZ264E_OK, ""},
      {"1920x1104", [](IQZ264E_CTRL_PARAM &p) { p.iImgHeight = 1104; }, QZ264E_ERR_HEIGHT,
       "CheckCtrlParam : Invalid resolution 1920 x 1104!"},
      {"1366x768 (not a multiple of 16)",
       [](IQZ264E_CTRL_PARAM &p) {
         p.iImgWidth = p.iImgStride = 1366;
         p.iImgHeight = 768;
       },
       QZ264E_OK, ""},
      // As many macroblocks, but rows longer than the instance's buffers.
      {"3840x544",
       [](IQZ264E_CTRL_PARAM &p) {
         p.iImgWidth = p.iImgStride = 3840;
         p.iImgHeight = 544;
       },
       QZ264E_ERR_HEIGHT, "CheckCtrlParam : Invalid resolution 3840 x 544!"},
      {"64x4080",
       [](IQZ264E_CTRL_PARAM &p) {
         p.iImgWidth = p.iImgStride = 64;
         p.iImgHeight = 4080;
       },
       QZ264E_ERR_HEIGHT, "CheckCtrlParam : Invalid resolution 64 x 4080!"},
  };
  Expect(cases, 1920, 1088, 1920, 1088);
}

TEST_F(EncoderControl, ThreadRules) {
  const std::vector<CtrlCase> cases = {
      {"720p with 2 threads", [](IQZ264E_CTRL_PARAM &) {}, QZ264E_OK, ""},
      {"balance 1 with 2 threads", [](IQZ264E_CTRL_PARAM &p) { p.bSliceBalance = 1; }, QZ264E_OK, ""},
      {"balance 2", [](IQZ264E_CTRL_PARAM &p) { p.bSliceBalance = 2; }, QZ264E_ERR_SLICE_BALANCE,
       "Invalid bSliceBalance : 2, it should be 0 or 1!"},
      {"below 720p with 2 threads",
       [](IQZ264E_CTRL_PARAM &p) {
         p.iImgWidth = p.iImgStride = 640;
         p.iImgHeight = 480;
       },
       QZ264E_ERR_SLICE_THREADS, "Invalid SliceThreads : 2, it should be 1 when resolution < 720P!"},
  };
  Expect(cases, 1280, 720, 1280, 720, 2);
}

// Bit rates keep their unit: 9000 kbit/s stays 9000 in the caller's record
// and in what a get returns; RC types 1 and 2 derate the stored targets.
TEST_F(EncoderControl, BitRateKeepsItsUnit) {
  struct Rate {
    int rate, peak;
    IQZ264E_RC_TYPE type;
    int gotRate, gotPeak;
  };
  const std::vector<Rate> cases = {
      {9000, 9500, IQZ264E_RC_TYPE_0, 9000, 9500},
      {8000, 8000, IQZ264E_RC_TYPE_0, 8000, 8000},
      {1000, 1000, IQZ264E_RC_TYPE_1, 1000, 1000},
      {1000, 50000, IQZ264E_RC_TYPE_0, 1000, 10000},  // peak capped at ten times the target
      {100, 2000000, IQZ264E_RC_TYPE_2, 100, 1000},
  };
  Encoder e(kCh, 1280, 720);
  ASSERT_EQ(e.Status(), QZ264E_OK);
  for (const Rate &c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.peak));
    IQZ264E_CTRL_PARAM p = DefaultCtrl(1280, 720);
    p.iBitRate = c.rate;
    p.iMaxBitRate = c.peak;
    p.eRcType = c.type;
    ASSERT_EQ(IQZ264E_Control(e.Handle(), IQZVIDEO_ALG_CMD_SET, &p), QZ264E_OK);
    EXPECT_EQ(p.iBitRate, c.rate) << "the caller's record was written";
    EXPECT_EQ(p.iMaxBitRate, c.peak);
    EXPECT_TRUE(Logged(kCh, QZ264E_LOG_INFO, "BitRate(kbps)   : " + std::to_string(c.rate)));
    IQZ264E_CTRL_PARAM got;
    memset(&got, 0, sizeof(got));
    ASSERT_EQ(IQZ264E_Control(e.Handle(), IQZVIDEO_ALG_CMD_GET, &got), QZ264E_OK);
    EXPECT_EQ(got.iBitRate, c.gotRate);
    EXPECT_EQ(got.iMaxBitRate, c.gotPeak);
    EXPECT_EQ(got.iImgWidth, 1280);
    EXPECT_EQ(got.fSkipThresh, 3.0f);
    EXPECT_EQ(got.iFmo, 0);
  }
}

TEST_F(EncoderControl, CommandsAndStates) {
  IQZ264E_CTRL_PARAM p = DefaultCtrl(176, 144);
  EXPECT_EQ(IQZ264E_Control(nullptr, IQZVIDEO_ALG_CMD_SET, &p), QZ264E_ERR_NULL_HANDLE);
  Encoder e(kCh, 176, 144);
  ASSERT_EQ(e.Status(), QZ264E_OK);
  auto *enc = static_cast<QZ264E_ENCODER *>(e.Handle());
  EXPECT_EQ(IQZ264E_Control(e.Handle(), 2, &p), QZ264E_ERR_ARG);
  EXPECT_TRUE(Logged(kCh, QZ264E_LOG_ERROR, "IQZ264E_Control : control command error!"));
  EXPECT_EQ(IQZ264E_Control(e.Handle(), IQZVIDEO_ALG_CMD_SET, nullptr), QZ264E_ERR_ARG);
  EXPECT_TRUE(Logged(kCh, QZ264E_LOG_ERROR, "IQZ264E_Control : pstCtrlParam is NULL!"));

  // Encode before the first set command.
  Frame f = GradientFrame(176, 144, 176, 0);
  IQZ264E_INARGS in = f.Args();
  IQZ264E_OUTARGS out;
  EXPECT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_ERR_NOT_CONFIGURED);
  EXPECT_EQ(IQZ264E_Encode(nullptr, &in, &out), QZ264E_ERR_NULL_HANDLE);

  // A failed set keeps the state and the configuration.
  p.iQuality = 7;
  EXPECT_EQ(e.Set(p), QZ264E_ERR_QUALITY);
  EXPECT_EQ(enc->uiState, QZ264E_STATE_CREATED);
  p.iQuality = 1;
  ASSERT_EQ(e.Set(p), QZ264E_OK);
  EXPECT_EQ(enc->uiState, QZ264E_STATE_CONFIGURED);
  ASSERT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_OK);
  EXPECT_EQ(enc->uiState, QZ264E_STATE_ENCODING);
  p.iBitRate = p.iMaxBitRate = 300;
  ASSERT_EQ(e.Set(p), QZ264E_OK);
  EXPECT_EQ(enc->uiState, QZ264E_STATE_CONFIGURED);

  // A word of no state is refused everywhere.
  enc->uiState = 0x12345678u;
  EXPECT_EQ(IQZ264E_Control(e.Handle(), IQZVIDEO_ALG_CMD_SET, &p), QZ264E_ERR_BAD_HANDLE);
  EXPECT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_ERR_NOT_CONFIGURED);
  EXPECT_EQ(IQZ264E_Delete(e.Handle()), QZ264E_ERR_BAD_HANDLE);
  enc->uiState = QZ264E_STATE_CONFIGURED;
  EXPECT_EQ(IQZ264E_Delete(nullptr), QZ264E_ERR_NULL_HANDLE);
}

// Each further context gets its share of macroblock rows, the last the rest.
TEST_F(EncoderControl, RowRangesCoverEveryRow) {
  for (int threads : {2, 3, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    IQZ264E_INIT_PARAM init = DefaultInit(kCh, 1920, 1088);
    init.iSliceThreads = threads;
    Encoder e(kCh, init);
    ASSERT_EQ(e.Status(), QZ264E_OK);
    ASSERT_EQ(e.Set(DefaultCtrl(1920, 1080)), QZ264E_OK);
    auto *enc = static_cast<QZ264E_ENCODER *>(e.Handle());
    int next = 0;
    for (int i = 0; i < threads; i++) {
      const QZ264E_CONFIG &cfg = enc->apContexts[i]->cfg;
      EXPECT_EQ(cfg.aiRowRangeRef[0], next);
      EXPECT_EQ(cfg.aiRowRangeNonRef[0], next);
      EXPECT_EQ(cfg.aiRowRangeRef[1], i == threads - 1 ? 68 : (i + 1) * (68 / threads));
      next = cfg.aiRowRangeRef[1];
      EXPECT_EQ(enc->apContexts[i]->uiState, QZ264E_STATE_CONFIGURED);
      EXPECT_EQ(cfg.iMbWidth, 120);
    }
    EXPECT_EQ(next, 68);
  }
}

struct InputCase {
  const char *name;
  std::function<void(IQZ264E_INARGS &)> change;
  uint32_t status;
  const char *line;
};

TEST(EncoderEncode, InputChecks) {
  const uint32_t ch = 30;
  Encoder e(ch, 176, 144);
  ASSERT_EQ(e.Status(), QZ264E_OK);
  ASSERT_EQ(e.Set(DefaultCtrl(176, 144)), QZ264E_OK);
  auto *enc = static_cast<QZ264E_ENCODER *>(e.Handle());
  Frame f = GradientFrame(176, 144, 176, 1);
  const QZ264E_RECT ok = {16, 32, 160, 112};
  const std::vector<InputCase> cases = {
      {"null luma", [](IQZ264E_INARGS &a) { a.pucY = nullptr; }, QZ264E_ERR_NULL_PLANE,
       "IQZ264E_Encode : input YUV Addresses is NULL!"},
      {"null Cr", [](IQZ264E_INARGS &a) { a.pucV = nullptr; }, QZ264E_ERR_NULL_PLANE, ""},
      {"force IDR 2", [](IQZ264E_INARGS &a) { a.bForceIdr = 2; }, QZ264E_ERR_ARG,
       "IQZ264E_Encode : Invalid ForceIdr!"},
      {"use preproc 2", [](IQZ264E_INARGS &a) { a.bUsePreproc = 2; }, QZ264E_ERR_ARG,
       "IQZ264E_Encode : Invalid UsePreproc!"},
      {"11 ROIs", [](IQZ264E_INARGS &a) { a.uiROINum = 11; }, QZ264E_ERR_ROI_NUM,
       "IQZ264E_Encode : uiROINum is invalidate: 11 !"},
      {"5 background ROIs", [](IQZ264E_INARGS &a) { a.uiPureBgdROINum = 5; }, QZ264E_ERR_ROI_NUM,
       "IQZ264E_Encode : uiPureBgdROINum is invalidate: 5 !"},
      {"ROI at x 8",
       [](IQZ264E_INARGS &a) {
         a.uiROINum = 1;
         a.stROI[0] = {8, 0, 16, 16};
       },
       QZ264E_ERR_ROI, "IQZ264E_Encode : ROI is invalid"},
      {"ROI past the right edge",
       [](IQZ264E_INARGS &a) {
         a.uiROINum = 1;
         a.stROI[0] = {160, 0, 32, 16};
       },
       QZ264E_ERR_ROI, ""},
      {"ROI left of the picture",
       [](IQZ264E_INARGS &a) {
         a.uiROINum = 1;
         a.stROI[0] = {-16, 0, 32, 16};
       },
       QZ264E_ERR_ROI, ""},
      {"background ROI below the picture",
       [](IQZ264E_INARGS &a) {
         a.uiPureBgdROINum = 1;
         a.stPureBgdROI[0] = {0, 128, 16, 32};
       },
       QZ264E_ERR_ROI, "IQZ264E_Encode : uiPureBgdROI is invalid"},
      {"preproc without its records",
       [](IQZ264E_INARGS &a) {
         a.bUsePreproc = 1;
         a.uiSeqNum = 1;
       },
       QZ264E_ERR_PREPROC, "IQZ264E_Encode : pstPreProcMBInfo is NULL!"},
  };
  for (const InputCase &c : cases) {
    SCOPED_TRACE(c.name);
    e.Rec().log.clear();
    e.Rec().nals.clear();
    IQZ264E_INARGS in = f.Args();
    c.change(in);
    IQZ264E_OUTARGS out;
    EXPECT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), c.status);
    if (c.line[0] != '\0') {
      EXPECT_TRUE(Logged(ch, QZ264E_LOG_ERROR, c.line));
    }
    // A refused picture leaves the window and the counters as they were.
    EXPECT_EQ(enc->fs.uiPictureCount, 0u);
    EXPECT_EQ(enc->fs.ullEncodedFrames, 0u);
    EXPECT_TRUE(e.Rec().nals.empty());
  }
  IQZ264E_OUTARGS out;
  IQZ264E_INARGS in = f.Args();
  EXPECT_EQ(IQZ264E_Encode(e.Handle(), nullptr, &out), QZ264E_ERR_ARG);
  EXPECT_TRUE(Logged(ch, QZ264E_LOG_ERROR, "IQZ264E_Encode : input/output args is NULL!"));
  EXPECT_EQ(IQZ264E_Encode(e.Handle(), &in, nullptr), QZ264E_ERR_ARG);

  // Ten valid regions and four background regions are accepted and printed.
  in.uiROINum = 10;
  for (QZ264E_RECT &r : in.stROI) {
    r = ok;
  }
  in.uiPureBgdROINum = 4;
  for (QZ264E_RECT &r : in.stPureBgdROI) {
    r = {0, 0, 176, 144};
  }
  EXPECT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_OK);
  EXPECT_TRUE(Logged(ch, QZ264E_LOG_INFO, "IQZ264E_Encode InputArgs Value: uiROINum [10]"));
  EXPECT_TRUE(Logged(ch, QZ264E_LOG_INFO, "           stROI[9]  {16 32 160 112}"));
  // A sequence number that does not follow the last pre-processed picture
  // turns the pre-processing results off with a warning.
  in.bUsePreproc = 1;
  in.uiSeqNum = 5;
  EXPECT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_OK);
  EXPECT_EQ(in.bUsePreproc, 0u);
  EXPECT_TRUE(Logged(ch, QZ264E_LOG_WARNING,
                     "IQZ264E_Encode : uiSeqNum 5  pre frame seqnum 0!, disable bUsePreproc"));
}

TEST(EncoderEncode, PreprocessingInstanceDoesNotEncode) {
  IQZ264E_INIT_PARAM init = DefaultInit(31, 176, 144);
  init.bPreprocFlag = 1;
  Encoder e(31, init);
  ASSERT_EQ(e.Status(), QZ264E_OK);
  ASSERT_EQ(e.Set(DefaultCtrl(176, 144)), QZ264E_OK);
  Frame f = GradientFrame(176, 144, 176, 0);
  IQZ264E_INARGS in = f.Args();
  IQZ264E_OUTARGS out;
  EXPECT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_ERR_PREPROC);
  EXPECT_TRUE(Logged(31, QZ264E_LOG_ERROR, "IQZ264E_Encode : bPreprocHandle msut be 0!"));
}

// An IDR picture: SPS, PPS and its slices, four-byte start codes on all of
// them (context 0), the summary's bytes are those delivered, NAL records
// carry the picture counter.
TEST(EncoderEncode, IdrPictureUnitsAndSummary) {
  const uint32_t ch = 32;
  Encoder e(ch, 176, 144);
  ASSERT_EQ(e.Status(), QZ264E_OK);
  IQZ264E_CTRL_PARAM p = DefaultCtrl(176, 144, 100, 30);
  p.iKeyInterval = 1;
  ASSERT_EQ(e.Set(p), QZ264E_OK);
  for (uint64_t pic = 0; pic < 3; pic++) {
    SCOPED_TRACE("picture " + std::to_string(pic));
    e.Rec().nals.clear();
    e.Rec().records.clear();
    Frame f = GradientFrame(176, 144, 176, static_cast<int>(pic));
    IQZ264E_INARGS in = f.Args();
    in.dQpCapRatio = 0.125;
    IQZ264E_OUTARGS out;
    memset(&out, 0, sizeof(out));
    ASSERT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_OK);
    const Channel &r = e.Rec();
    ASSERT_GE(r.nals.size(), 3u);
    EXPECT_EQ(NalType(r.nals[0]), 7);
    EXPECT_EQ(NalType(r.nals[1]), 8);
    uint64_t bytes = 0;
    for (size_t k = 0; k < r.nals.size(); k++) {
      const IQZ264E_NAL &n = r.records[k];
      bytes += n.NalSize;
      EXPECT_EQ(ByteVec(r.nals[k].begin(), r.nals[k].begin() + 4), (ByteVec{0, 0, 0, 1}));
      EXPECT_EQ(n.uiFrameNum, pic);
      EXPECT_EQ(n.bFirst, 1u);
      // Parameter sets with nal_ref_idc 3, the picture's slices with its 2.
      EXPECT_EQ(n.Pri, k < 2 ? 3u : 2u);
      EXPECT_EQ(r.contexts[k], 0u);
      if (k >= 2) {
        EXPECT_EQ(n.Type, 5u);
        EXPECT_EQ(n.bLast, k + 1 == r.nals.size() ? 1u : 0u);
      } else {
        EXPECT_EQ(n.bLast, 1u);
      }
    }
    EXPECT_EQ(out.uiFrameBytes, bytes);
    EXPECT_EQ(out.uiChannelID, ch);
    EXPECT_EQ(out.eFrameType, 3u);
    EXPECT_EQ(out.iFrameQp, 30);
    EXPECT_EQ(out.fMaxQp, 30.0f);
    EXPECT_EQ(out.iNextBitPredict, -1);
    // The pre-analysis replaces the input's ratio: on the first (IDR)
    // picture every interior block prefers intra.
    const auto *enc = static_cast<const QZ264E_ENCODER *>(e.Handle());
    EXPECT_EQ(out.dQpCapRatio, pic == 0 ? 1.0 : enc->stPre.dIntraRatio);
    EXPECT_EQ(out.iRecStrideY, 176 + 64);
    EXPECT_EQ(out.iRecStrideUV, 176 + 64);
  }
}

// The SPS of an IDR picture carries the level of the configured size, rate
// and peak bit rate.
TEST(EncoderEncode, SpsLevelOfTheConfiguration) {
  struct Case {
    int w, h;
    float fps;
    int level;
  };
  const std::vector<Case> cases = {{1920, 1080, 30.0f, 40}, {1920, 1152, 30.0f, 42}, {1920, 1200, 30.0f, 50}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Encoder e(36, c.w, c.h);
    ASSERT_EQ(e.Status(), QZ264E_OK);
    IQZ264E_CTRL_PARAM p = DefaultCtrl(c.w, c.h, 100, 40);
    p.fFrameRate = c.fps;
    ASSERT_EQ(e.Set(p), QZ264E_OK);
    Frame f = GradientFrame(c.w, c.h, c.w, 0);
    IQZ264E_INARGS in = f.Args();
    IQZ264E_OUTARGS out;
    ASSERT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_OK);
    const std::vector<ByteVec> &n = e.Rec().nals;
    ASSERT_GE(n.size(), 2u);
    IQZ264D_SPSPPS_INFO info;
    memset(&info, 0, sizeof(info));
    ASSERT_EQ(IQZ264D_DecodeSpsPps(n[0].data(), static_cast<int32_t>(n[0].size()), n[1].data(),
                                   static_cast<int32_t>(n[1].size()), &info, DecLog),
              QZ264D_OK);
    EXPECT_EQ(info.uiLevelIdc, static_cast<uint32_t>(c.level));
    EXPECT_EQ(info.uiWidth, static_cast<uint32_t>(c.w));
    EXPECT_EQ(info.uiHeight, static_cast<uint32_t>(c.h));
  }
}

// The one-second window is indexed by the picture counter modulo the frame
// rate; at 60 fps its sum is that of the last 60 pictures.
TEST(EncoderEncode, OneSecondWindowAt60Fps) {
  Encoder e(33, 64, 64);
  ASSERT_EQ(e.Status(), QZ264E_OK);
  IQZ264E_CTRL_PARAM p = DefaultCtrl(64, 64, 66, 40);
  p.fFrameRate = 60.0f;
  ASSERT_EQ(e.Set(p), QZ264E_OK);
  auto *enc = static_cast<QZ264E_ENCODER *>(e.Handle());
  std::vector<uint32_t> bits;
  for (int i = 0; i < 70; i++) {
    Frame f = GradientFrame(64, 64, 64, i);
    IQZ264E_INARGS in = f.Args();
    IQZ264E_OUTARGS out;
    ASSERT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_OK);
    bits.push_back(out.uiFrameBytes * 8);
  }
  double sum = 0;
  for (size_t i = bits.size() - 60; i < bits.size(); i++) {
    sum += bits[i];
  }
  EXPECT_EQ(enc->fs.dWindowSum, sum);
  EXPECT_EQ(enc->fs.uiPictureCount, 70u);
  for (int s = 0; s < 60; s++) {
    EXPECT_EQ(enc->fs.auiWindow[s], bits[s < 10 ? 60 + s : s]) << "slot " << s;
  }
  EXPECT_EQ(enc->fs.auiWindow[60], 0u);
  // A set command starts the window afresh.
  ASSERT_EQ(e.Set(p), QZ264E_OK);
  EXPECT_EQ(enc->fs.dWindowSum, 0.0);
  EXPECT_EQ(enc->fs.uiPictureCount, 0u);
}

// Low-bit-rate frame control on IDR pictures: with iRefDecisionMode 1 the
// upper QP bound follows the intra ratio unless the IDR picture is forced;
// a motion measure above 0.3 predicts no bits for the next picture. The
// picture is pre-processed first, so the input's ratios are not replaced
// by a pre-analysis in the encoding call (a forced IDR analyses again).
TEST(EncoderEncode, LowRateFrameControlOnIdrPictures) {
  struct Case {
    const char *name;
    int width;
    double intraRatio;
    uint32_t forceIdr;
    double motion;
    float maxQp;
    int32_t nextBits;
  };
  const std::vector<Case> cases = {
      {"intra ratio 0.25", 176, 0.25, 0, 0.0, 40.0f, -1},
      {"intra ratio 0.5, narrow", 176, 0.5, 0, 0.0, 42.0f, -1},
      {"intra ratio 1.0, narrow", 176, 1.0, 0, 0.5, 44.0f, 0},
      {"intra ratio 0.75, wide", 1296, 0.75, 0, 0.0, 47.0f, -1},
      {"forced IDR", 176, 1.0, 1, 0.0, 40.0f, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Encoder e(35, c.width, 144);
    ASSERT_EQ(e.Status(), QZ264E_OK);
    IQZ264E_CTRL_PARAM p = DefaultCtrl(c.width, 144, 66, 0);
    p.iMinQP = 30;
    p.iMaxQP = 40;
    p.iBitRate = p.iMaxBitRate = 200;  // below 250 kbit/s
    p.bFrameCtrl = 1;
    p.iRefDecisionMode = 1;
    ASSERT_EQ(e.Set(p), QZ264E_OK);
    Frame f = GradientFrame(c.width, 144, c.width, 3);
    IQZ264E_INARGS in = f.Args();
    in.dQpCapRatio = c.intraRatio;
    in.dPredictRatio = c.motion;
    in.bForceIdr = c.forceIdr;
    ASSERT_EQ(e.PreProcess(in, 1), QZ264E_OK);
    IQZ264E_OUTARGS out;
    ASSERT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_OK);
    EXPECT_EQ(out.eFrameType, 3u);
    EXPECT_EQ(out.fMaxQp, c.maxQp);
    EXPECT_EQ(out.iNextBitPredict, c.nextBits);
  }
}

TEST(EncoderGetSpsPps, LevelsAndOutput) {
  const uint32_t ch = QZ264E_CHANNEL_SPSPPS;
  struct Case {
    int level;
    uint32_t status;
  };
  const std::vector<Case> cases = {{9, QZ264E_OK}, {40, QZ264E_OK}, {51, QZ264E_OK}, {14, QZ264E_ERR_ARG},
                                   {52, QZ264E_ERR_ARG}};
  for (const Case &c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    Channels()[ch] = Channel();
    QZ264E_SPSPPS_PARAM p = {100, c.level, 1280, 720, 1, 0, RecMalloc, RecFree, RecLog};
    uint8_t buf[QZ264E_SPSPPS_BUF];
    uint32_t len = 0;
    EXPECT_EQ(IQZ264E_GetSpsPps(&p, buf, &len), c.status);
    EXPECT_TRUE(Channels()[ch].live.empty());
    if (c.status != QZ264E_OK) {
      EXPECT_TRUE(Logged(ch, QZ264E_LOG_ERROR,
                         "IQZ264E_GetSpsPps : level_id is " + std::to_string(c.level) + " ,exceeds the scale!"));
      continue;
    }
    std::vector<ByteVec> nals = SplitNals(ByteVec(buf, buf + len));
    ASSERT_EQ(nals.size(), 2u);
    EXPECT_EQ(NalType(nals[0]), 7);
    EXPECT_EQ(NalType(nals[1]), 8);
    IQZ264D_SPSPPS_INFO info;
    memset(&info, 0, sizeof(info));
    ASSERT_EQ(IQZ264D_DecodeSpsPps(nals[0].data(), static_cast<int32_t>(nals[0].size()), nals[1].data(),
                                   static_cast<int32_t>(nals[1].size()), &info, DecLog),
              QZ264D_OK);
    EXPECT_EQ(info.uiProfileIdc, 100u);
    EXPECT_EQ(info.uiWidth, 1280u);
    EXPECT_EQ(info.uiHeight, 720u);
    EXPECT_EQ(info.uiNumRefFrames, 1u);
    EXPECT_EQ(info.uiEntropyCodingModeFlag, 0u);
  }
  uint8_t buf[QZ264E_SPSPPS_BUF];
  uint32_t len = 0;
  QZ264E_SPSPPS_PARAM p = {66, 30, 640, 480, 3, 0, RecMalloc, RecFree, RecLog};
  EXPECT_EQ(IQZ264E_GetSpsPps(&p, buf, &len), QZ264E_ERR_REF_NUM);
  p.iRefNum = 1;
  EXPECT_EQ(IQZ264E_GetSpsPps(&p, nullptr, &len), QZ264E_ERR_ARG);
  p.width = 62;
  EXPECT_EQ(IQZ264E_GetSpsPps(&p, buf, &len), QZ264E_ERR_MAX_WIDTH);
  p.width = 640;
  p.logFxn = nullptr;
  EXPECT_EQ(IQZ264E_GetSpsPps(&p, buf, &len), QZ264E_ERR_NULL_LOG);
  // Allocation failures release the temporary instance.
  for (int64_t n : {int64_t{0}, int64_t{1}, int64_t{3}}) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    Channels()[ch] = Channel();
    Channels()[ch].failAfter = n;
    QZ264E_SPSPPS_PARAM q = {100, 40, 640, 480, 1, 0, RecMalloc, RecFree, RecLog};
    EXPECT_EQ(IQZ264E_GetSpsPps(&q, buf, &len), QZ264E_ERR_MEMORY);
    EXPECT_TRUE(Channels()[ch].live.empty());
    if (n == 0) {
      EXPECT_TRUE(Logged(ch, QZ264E_LOG_ERROR, "IQZ264E_GetSpsPps : Malloc encoder Context is failed!"));
    }
  }
  Channels()[ch] = Channel();
  // A size whose default bit rate is out of range fails the parameter check.
  p.logFxn = RecLog;
  p.width = 2560;
  p.height = 1440;
  EXPECT_EQ(IQZ264E_GetSpsPps(&p, buf, &len), QZ264E_ERR_BIT_RATE);
  EXPECT_TRUE(Channels()[ch].live.empty());
}

TEST(EncoderPadding, PadsByEdgeReplication) {
  // 66x64 padded to 80x80: stride 80, chroma 33x32 padded to 40x40.
  const int w = 66, h = 64, pw = 80, ph = 80;
  ByteVec y(static_cast<size_t>(pw) * ph, 0), u(static_cast<size_t>(pw / 2) * (ph / 2), 0), v(u.size(), 0);
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) {
      y[static_cast<size_t>(r) * pw + c] = static_cast<uint8_t>(r * 3 + c);
    }
  }
  for (int r = 0; r < h / 2; r++) {
    for (int c = 0; c < w / 2; c++) {
      u[static_cast<size_t>(r) * (pw / 2) + c] = static_cast<uint8_t>(100 + r + c);
      v[static_cast<size_t>(r) * (pw / 2) + c] = static_cast<uint8_t>(200 - r - c);
    }
  }
  uint8_t *planes[3] = {y.data(), u.data(), v.data()};
  ASSERT_EQ(IQZ264E_YUV_Padding(planes, w, pw, h, ph), QZ264E_OK);
  for (int r = 0; r < ph; r++) {
    for (int c = 0; c < pw; c++) {
      int sr = r < h ? r : h - 1, sc = c < w ? c : w - 1;
      ASSERT_EQ(y[static_cast<size_t>(r) * pw + c], static_cast<uint8_t>(sr * 3 + sc)) << r << "," << c;
    }
  }
  for (int r = 0; r < ph / 2; r++) {
    for (int c = 0; c < pw / 2; c++) {
      int sr = r < h / 2 ? r : h / 2 - 1, sc = c < w / 2 ? c : w / 2 - 1;
      ASSERT_EQ(u[static_cast<size_t>(r) * (pw / 2) + c], static_cast<uint8_t>(100 + sr + sc)) << r << "," << c;
      ASSERT_EQ(v[static_cast<size_t>(r) * (pw / 2) + c], static_cast<uint8_t>(200 - sr - sc)) << r << "," << c;
    }
  }
}

TEST(EncoderPadding, RefusesBadSizesAndLeavesEqualSizesAlone) {
  ByteVec y(64 * 64, 7), u(32 * 32, 7), v(32 * 32, 7);
  uint8_t *planes[3] = {y.data(), u.data(), v.data()};
  struct Case {
    const char *name;
    int w, pw, h, ph;
    uint32_t status;
  };
  const std::vector<Case> cases = {
      {"equal sizes", 64, 64, 64, 64, QZ264E_OK},
      {"padded width 1000", 64, 1000, 64, 64, QZ264E_ERR_PAD_SIZE},
      {"width above padded", 80, 64, 64, 64, QZ264E_ERR_PAD_SIZE},
      {"height 62", 64, 64, 62, 64, QZ264E_ERR_PAD_SIZE},
      {"padded height 72", 64, 64, 64, 72, QZ264E_ERR_PAD_SIZE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IQZ264E_YUV_Padding(planes, c.w, c.pw, c.h, c.ph), c.status);
    EXPECT_EQ(y, ByteVec(64 * 64, 7));
  }
  planes[1] = nullptr;
  EXPECT_EQ(IQZ264E_YUV_Padding(planes, 64, 64, 64, 64), QZ264E_ERR_PAD_NULL);
}

TEST(EncoderTables, JudegeMBType) {
  const int table[][3] = {{2, 0, 10},  {2, 16, 10}, {1, 3, 11},  {0, 0, 12},  {3, 9, 13},  {4, 16, 20},
                          {4, 14, 22}, {4, 15, 23}, {4, 13, 0},  {6, 16, 21}, {6, 14, 0},  {5, 13, 24},
                          {5, 16, 0},  {7, 16, 0},  {-1, 16, 0}};
  for (const auto &t : table) {
    EXPECT_EQ(JudegeMBType(t[0], t[1]), t[2]) << t[0] << "," << t[1];
  }
}

// The pool of five records sorted by picture order count, descending.
TEST(EncoderRefList, PoolOrderAndOverwrite) {
  Encoder e(34, 64, 64);
  ASSERT_EQ(e.Status(), QZ264E_OK);
  auto *enc = static_cast<QZ264E_ENCODER *>(e.Handle());
  QZ264E_RefListReset(enc);
  for (const QZ264E_PICTURE &p : enc->astPic) {
    EXPECT_EQ(p.iKey, -1);
  }
  const uint8_t *planes[QZ264E_PICTURES];
  for (int i = 0; i < QZ264E_PICTURES; i++) {
    planes[i] = enc->astPic[i].apY[0];
  }
  QZ264E_PICTURE *cur = QZ264E_RefListGetBuf(enc, 0, 1);
  ASSERT_EQ(cur, &enc->astPic[0]);
  EXPECT_EQ(enc->fs.iActiveRefs, 0);
  for (int poc = 2; poc <= 10; poc += 2) {
    cur = QZ264E_RefListGetBuf(enc, poc, 1);
    ASSERT_EQ(cur, &enc->astPic[0]) << "the newest picture comes first";
  }
  std::vector<int> keys;
  for (const QZ264E_PICTURE &p : enc->astPic) {
    keys.push_back(p.iKey);
  }
  EXPECT_EQ(keys, (std::vector<int>{10, 8, 6, 4, 2}));
  EXPECT_EQ(enc->fs.iActiveRefs, 4);
  QZ264E_RefListGetBuf(enc, 12, 1);
  keys.clear();
  for (const QZ264E_PICTURE &p : enc->astPic) {
    keys.push_back(p.iKey);
  }
  EXPECT_EQ(keys, (std::vector<int>{12, 10, 8, 6, 4}));
  // Records move whole: every plane is still held by exactly one record.
  std::set<const uint8_t *> held;
  for (const QZ264E_PICTURE &p : enc->astPic) {
    held.insert(p.apY[0]);
  }
  EXPECT_EQ(held, std::set<const uint8_t *>(planes, planes + QZ264E_PICTURES));
  // A non-reference picture takes a record and frees it in the same call.
  QZ264E_RefListReset(enc);
  QZ264E_RefListGetBuf(enc, 0, 1);
  QZ264E_RefListGetBuf(enc, 2, 1);
  QZ264E_RefListGetBuf(enc, 4, 1);
  cur = QZ264E_RefListGetBuf(enc, 6, 0);
  ASSERT_NE(cur, nullptr);
  EXPECT_EQ(cur->iKey, -1);
  EXPECT_EQ(enc->fs.iActiveRefs, 3);
}

}  // namespace
}  // namespace qz264e_flow_test

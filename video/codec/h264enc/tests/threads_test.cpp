// Slice-thread pool, its bounded lists, the pointer lists, the slice
// progress signal and the timing helpers, on real threads.
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/time.h>

#include <algorithm>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "enc_flow_support.h"
#include "nal_support.h"
#include "nuvi_testing.h"
#include "qz264e_internal.h"

namespace {

using nal_test::TestContext;

// A context with its memory manager, as the pool is made from one.
struct PoolHost {
  PoolHost() { t.InitMM(); }
  TestContext t;
};

TEST(SyncList, StackOfBoundedCapacity) {
  PoolHost h;
  QZ264E_SYNC_LIST l;
  ASSERT_EQ(QZ264SyncFrameListInit(h.t.enc, &l, 3), 0);
  EXPECT_EQ(l.uiCapacity, 3u);
  EXPECT_EQ(l.uiCount, 0u);
  int a = 0, b = 0, c = 0;
  EXPECT_EQ(QZ264SyncFrameListPush(&l, &a), 0);
  EXPECT_EQ(QZ264SyncFrameListPush(&l, &b), 0);
  EXPECT_EQ(QZ264SyncFrameListPush(&l, &c), 0);
  EXPECT_EQ(l.uiCount, 3u);
  EXPECT_EQ(l.ppEntries[3], nullptr) << "the slot after the capacity stays null";
  // Last in, first out.
  EXPECT_EQ(QZ264SyncFrameListPop(&l), &c);
  EXPECT_EQ(QZ264SyncFrameListPop(&l), &b);
  EXPECT_EQ(l.ppEntries[1], nullptr) << "a popped slot is cleared";
  EXPECT_EQ(QZ264SyncFrameListPop(&l), &a);
  EXPECT_EQ(l.uiCount, 0u);
  QZ264SyncFrameListDelete(&l);
}

TEST(SyncList, CapacityAboveTheSignedRangeIsRefused) {
  PoolHost h;
  QZ264E_SYNC_LIST l;
  EXPECT_EQ(QZ264SyncFrameListInit(h.t.enc, &l, 0x80000000u), -1);
}

TEST(SyncList, FailedAllocationIsReported) {
  PoolHost h;
  h.t.failAt = h.t.allocations + 1;
  QZ264E_SYNC_LIST l;
  EXPECT_EQ(QZ264SyncFrameListInit(h.t.enc, &l, 2), -1);
  EXPECT_EQ(l.bInit, 0u);
}

// A push into a full list waits until a pop makes room; a pop from an empty
// list waits until a push brings an entry.
TEST(SyncList, FullAndEmptyWaitForTheOtherSide) {
  PoolHost h;
  QZ264E_SYNC_LIST l;
  ASSERT_EQ(QZ264SyncFrameListInit(h.t.enc, &l, 1), 0);
  int a = 0, b = 0;
  ASSERT_EQ(QZ264SyncFrameListPush(&l, &a), 0);
  std::thread pusher([&] { EXPECT_EQ(QZ264SyncFrameListPush(&l, &b), 0); });
  EXPECT_EQ(QZ264SyncFrameListPop(&l), &a);
  // The second pop waits for the pusher's entry however the threads run.
  EXPECT_EQ(QZ264SyncFrameListPop(&l), &b);
  pusher.join();

  void *got = nullptr;
  std::thread popper([&] { got = QZ264SyncFrameListPop(&l); });
  ASSERT_EQ(QZ264SyncFrameListPush(&l, &a), 0);
  popper.join();
  EXPECT_EQ(got, &a);
  EXPECT_EQ(l.uiCount, 0u);
  QZ264SyncFrameListDelete(&l);
}

struct PointerListCase {
  const char *name;
  std::vector<int> before;  // entry numbers (1-based), then the terminator
  char op;                  // 'u' push 9, 'o' pop, 's' shift
  int result;               // entry number returned, 0 null
  std::vector<int> after;
};

TEST(PointerList, PushPopShift) {
  const std::vector<PointerListCase> cases = {
      {"push into an empty list", {}, 'u', 0, {9}},
      {"push behind the entries", {1, 2}, 'u', 0, {1, 2, 9}},
      {"pop of one entry", {1}, 'o', 1, {}},
      {"pop takes the last", {1, 2, 3}, 'o', 3, {1, 2}},
      {"pop of an empty list", {}, 'o', 0, {}},
      {"shift of an empty list", {}, 's', 0, {}},
      {"shift of one entry", {1}, 's', 1, {}},
      {"shift moves the rest forward", {1, 2, 3}, 's', 1, {2, 3}},
  };
  int items[10] = {};
  auto addr = [&](int n) -> void * { return n == 0 ? nullptr : &items[n]; };
  for (const PointerListCase &c : cases) {
    SCOPED_TRACE(c.name);
    void *list[6];
    for (void *&p : list) p = addr(7);  // garbage behind the terminator
    for (size_t i = 0; i < c.before.size(); i++) list[i] = addr(c.before[i]);
    list[c.before.size()] = nullptr;
    if (c.op == 'u') {
      list[c.before.size() + 1] = nullptr;
    }
    void *r = nullptr;
    if (c.op == 'u') {
      QZ264FramePush(list, addr(9));
    } else if (c.op == 'o') {
      r = QZ264FramePop(list);
    } else {
      r = QZ264FrameShift(list);
    }
    EXPECT_EQ(r, addr(c.result));
    for (size_t i = 0; i < c.after.size(); i++) EXPECT_EQ(list[i], addr(c.after[i])) << "entry " << i;
    EXPECT_EQ(list[c.after.size()], nullptr) << "the list ends after its entries";
  }
}

// A block of the C library with its own address in the 8 bytes before it.
void *HeaderBlock(size_t size) {
  auto *raw = static_cast<uint8_t *>(malloc(size + 16));
  void **slot = reinterpret_cast<void **>(raw + 8);
  *slot = raw;
  return raw + 16;
}

TEST(PointerList, FreeAndDeleteRecords) {
  QZ264Free(nullptr);
  QZ264FrameDeleteList(nullptr);
  QZ264FrameDelete(nullptr);

  // The header word lies inside the allocation: under ASan a release that
  // touched it afterwards, or released the wrong address, is reported.
  void *b = HeaderBlock(32);
  QZ264Free(b);

  // A list of two records: each record's mutex and condition are destroyed
  // and the records and the list released.
  auto **list = static_cast<QZ264E_FRAME **>(HeaderBlock(3 * sizeof(QZ264E_FRAME *)));
  for (int i = 0; i < 2; i++) {
    auto *f = static_cast<QZ264E_FRAME *>(HeaderBlock(sizeof(QZ264E_FRAME)));
    ASSERT_EQ(pthread_mutex_init(&f->mutex, nullptr), 0);
    ASSERT_EQ(pthread_cond_init(&f->cond, nullptr), 0);
    list[i] = f;
  }
  list[2] = nullptr;
  QZ264FrameDeleteList(list);
}

// Jobs of the pool tests: each records the thread it ran on and its name.
struct JobRecord {
  int64_t value = 0;
  pthread_t thread{};
  char name[32] = {};
  std::promise<void> ran;
};

int64_t RecordJob(void *arg) {
  auto *r = static_cast<JobRecord *>(arg);
  r->thread = pthread_self();
  pthread_getname_np(pthread_self(), r->name, sizeof(r->name));
  r->ran.set_value();
  return r->value;
}

class ThreadPool : public ::testing::Test {
 protected:
  void TearDown() override {
    if (pool_ != nullptr) {
      QZ264ThreadpoolDelete(pool_);
    }
  }
  QZ264E_THREADPOOL *Make(int32_t threads) {
    void *p = nullptr;
    EXPECT_EQ(QZ264ThreadpoolInit(host_.t.enc, &p, threads, cpus_, 2), 0u);
    pool_ = static_cast<QZ264E_THREADPOOL *>(p);
    return pool_;
  }
  PoolHost host_;
  int32_t cpus_[2] = {0, 2000};
  QZ264E_THREADPOOL *pool_ = nullptr;
};

TEST_F(ThreadPool, ListsHoldTheThreadCountAndOneThreadStartsNoWorker) {
  for (int32_t threads : {1, 2, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    QZ264E_THREADPOOL *p = Make(threads);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->iThreads, threads);
    EXPECT_EQ(p->iStarted, threads - 1);
    for (QZ264E_SYNC_LIST *l : {&p->stFree, &p->stPending, &p->stDone}) {
      EXPECT_EQ(l->uiCapacity, static_cast<uint32_t>(threads));
    }
    EXPECT_EQ(p->stFree.uiCount, static_cast<uint32_t>(threads)) << "every job starts free";
    EXPECT_EQ(p->pCpuList, cpus_);
    EXPECT_EQ(p->uiCpuNum, 2u);
    QZ264ThreadpoolDelete(p);
    pool_ = nullptr;
  }
}

TEST_F(ThreadPool, BadCountAndFailedAllocationsAreReported) {
  void *p = nullptr;
  EXPECT_EQ(QZ264ThreadpoolInit(host_.t.enc, &p, 0, cpus_, 2), 0xFFFFFFFFu);
  // Each of the pool's first allocations in turn fails: the status says so
  // and the half-made pool can be deleted.
  for (int n = 1; n <= 5; n++) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    PoolHost h;
    h.t.failAt = h.t.allocations + n;
    void *q = nullptr;
    EXPECT_EQ(QZ264ThreadpoolInit(h.t.enc, &q, 3, cpus_, 2), 0xFFFFFFFFu);
    QZ264ThreadpoolDelete(q);
  }
}

// Several jobs at once, collected in any order, each run once on a worker
// (never the caller), with the job records going round over many pictures.
TEST_F(ThreadPool, RunsJobsOnWorkersAndWaitsInAnyOrder) {
  for (int32_t threads : {2, 3, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    QZ264E_THREADPOOL *p = Make(threads);
    for (int round = 0; round < 50; round++) {
      std::vector<JobRecord> jobs(static_cast<size_t>(threads - 1));
      for (size_t i = 0; i < jobs.size(); i++) {
        jobs[i].value = 1000 * round + static_cast<int64_t>(i) + 1;
        ASSERT_EQ(QZ264ThreadpoolRun(p, RecordJob, &jobs[i]), 0);
      }
      // Collect in reverse order on odd rounds.
      for (size_t k = 0; k < jobs.size(); k++) {
        size_t i = round % 2 ? jobs.size() - 1 - k : k;
        EXPECT_EQ(QZ264ThreadpoolWait(p, &jobs[i]), jobs[i].value);
        EXPECT_FALSE(pthread_equal(jobs[i].thread, pthread_self()));
        EXPECT_STREQ(jobs[i].name, "QZ264_ENCTHREAD");
      }
      ASSERT_EQ(p->stFree.uiCount, static_cast<uint32_t>(threads)) << "round " << round;
      ASSERT_EQ(p->stDone.uiCount, 0u);
    }
    QZ264ThreadpoolDelete(p);
    pool_ = nullptr;
  }
}

TEST_F(ThreadPool, WaitForAFinishedJobReturnsAtOnce) {
  QZ264E_THREADPOOL *p = Make(2);
  JobRecord job;
  job.value = -77;
  std::future<void> ran = job.ran.get_future();
  ASSERT_EQ(QZ264ThreadpoolRun(p, RecordJob, &job), 0);
  ran.wait();
  // The job is on the done list (or about to be) before the wait starts.
  EXPECT_EQ(QZ264ThreadpoolWait(p, &job), -77);
}

TEST_F(ThreadPool, DeleteWhileIdleAndAfterWork) {
  Make(4);
  QZ264ThreadpoolDelete(pool_);
  pool_ = nullptr;

  QZ264E_THREADPOOL *p = Make(3);
  JobRecord a, b;
  ASSERT_EQ(QZ264ThreadpoolRun(p, RecordJob, &a), 0);
  ASSERT_EQ(QZ264ThreadpoolRun(p, RecordJob, &b), 0);
  QZ264ThreadpoolWait(p, &b);
  QZ264ThreadpoolWait(p, &a);
  QZ264ThreadpoolDelete(p);
  pool_ = nullptr;
  EXPECT_EQ(p->iStarted, 0) << "every worker was joined";
}

struct ThreadSlot {
  pthread_t thread;
};

int64_t NoteThread(void *arg) {
  static_cast<ThreadSlot *>(arg)->thread = pthread_self();
  return 1;
}

// A job bound to a worker runs on that worker in every round, queued in
// any order, beside a job bound to none (run by any worker); a worker that
// is not running cannot be bound.
TEST_F(ThreadPool, BoundJobsKeepTheirWorker) {
  QZ264E_THREADPOOL *p = Make(4);
  ThreadSlot bound[3];
  for (int32_t k = 1; k <= 3; k++) {
    ASSERT_EQ(QZ264E_ThreadpoolBind(p, k, &bound[k - 1]), 0);
  }
  EXPECT_EQ(QZ264E_ThreadpoolBind(p, 4, &bound[0]), -1);
  EXPECT_EQ(QZ264E_ThreadpoolBind(p, 0, &bound[0]), -1);
  pthread_t first[3];
  for (int round = 0; round < 60; round++) {
    const int order[3][3] = {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}};
    for (int i : order[round % 3]) {
      ASSERT_EQ(QZ264ThreadpoolRun(p, NoteThread, &bound[i]), 0);
    }
    for (int i = 0; i < 3; i++) {
      ASSERT_EQ(QZ264ThreadpoolWait(p, &bound[i]), 1);
      if (round == 0) first[i] = bound[i].thread;
      ASSERT_TRUE(pthread_equal(bound[i].thread, first[i])) << "job " << i << " round " << round;
    }
    // An unbound job runs on a worker while the bound ones are idle.
    ThreadSlot free;
    ASSERT_EQ(QZ264ThreadpoolRun(p, NoteThread, &free), 0);
    ASSERT_EQ(QZ264ThreadpoolWait(p, &free), 1);
    EXPECT_FALSE(pthread_equal(free.thread, pthread_self()));
  }
  EXPECT_FALSE(pthread_equal(first[0], first[1]));
  EXPECT_FALSE(pthread_equal(first[1], first[2]));
  EXPECT_FALSE(pthread_equal(first[0], first[2]));
}

// In a child whose default thread stack cannot be mapped, no worker
// starts: the pool reports it, and an encoder create with two slice threads
// fails instead of handing out an instance whose slices nobody codes.
TEST(ThreadPoolStart, FailedStartIsReported) {
  nuvi::testing::ExpectChildPasses([] {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_default_np(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, size_t{1} << 48), 0);
    ASSERT_EQ(pthread_setattr_default_np(&attr), 0);
    pthread_attr_destroy(&attr);

    {
      PoolHost h;
      void *p = nullptr;
      int32_t cpus[1] = {0};
      EXPECT_EQ(QZ264ThreadpoolInit(h.t.enc, &p, 3, cpus, 1), 0xFFFFFFFFu);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(static_cast<QZ264E_THREADPOOL *>(p)->iStarted, 0);
      QZ264ThreadpoolDelete(p);
    }
    // One thread needs no worker and still works.
    {
      PoolHost h;
      void *p = nullptr;
      int32_t cpus[1] = {0};
      EXPECT_EQ(QZ264ThreadpoolInit(h.t.enc, &p, 1, cpus, 1), 0u);
      QZ264ThreadpoolDelete(p);
    }
    qz264e_flow_test::Channels()[71] = qz264e_flow_test::Channel();
    IQZ264E_INIT_PARAM init = qz264e_flow_test::DefaultInit(71, 1280, 720);
    init.iSliceThreads = 2;
    IQZ264E_HANDLE hEnc = nullptr;
    EXPECT_EQ(IQZ264E_Create(&hEnc, &init), QZ264E_ERR_MEMORY);
    EXPECT_EQ(hEnc, nullptr);
    EXPECT_TRUE(qz264e_flow_test::Logged(71, QZ264E_LOG_ERROR, "IQZ264E_Create : slice thread pool init failed!"));
    EXPECT_TRUE(qz264e_flow_test::Channels()[71].live.empty()) << "blocks left after the failed create";
  });
}

TEST(SliceProgress, WaitReturnsOnceTheValueIsReached) {
  PoolHost h;
  QZ264E_SLICE_CONTEXT *ctx = h.t.enc;
  ASSERT_EQ(QZ264E_InitSliceSync(ctx), 0u);
  EXPECT_EQ(QZ264ThreadSliceCondBroadcast(ctx, 0), 0);
  EXPECT_EQ(ctx->iSliceProgress, 0);
  std::thread waiter([&] { EXPECT_EQ(QZ264ThreadSliceCondWait(ctx, 3), 0); });
  for (int32_t v = 1; v <= 3; v++) {
    EXPECT_EQ(QZ264ThreadSliceCondBroadcast(ctx, v), 0);
  }
  waiter.join();
  EXPECT_EQ(ctx->iSliceProgress, 3);
  // A value already reached returns at once.
  EXPECT_EQ(QZ264ThreadSliceCondWait(ctx, 2), 0);
  QZ264E_DestroySliceSync(ctx);
  EXPECT_EQ(ctx->bSliceSyncInit, 0u);
}

uint64_t NowUs() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<uint64_t>(tv.tv_sec) * 1000000u + static_cast<uint64_t>(tv.tv_usec);
}

TEST(Timing, ClocksAreWallClockMicroseconds) {
  const uint64_t before = NowUs();
  const uint64_t a = OS_Microseconds();
  const uint64_t b = GetTime_us();
  const uint64_t after = NowUs();
  EXPECT_GE(a, before);
  EXPECT_LE(a, b);
  EXPECT_LE(b, after);
  EXPECT_EQ(QZ264EGetTimeUs(), 0u);
}

std::string Shown(FILE *f) {
  fflush(f);
  rewind(f);
  std::string s;
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

const char kStart[] = "\n***********************START TIME_COUNT_DETAILS**************************\n";
const char kEnd[] = "***********************END TIME_COUNT_DETAILS**************************\n";

// The table is process-wide: this one test records into it, in order.
TEST(Timing, RecordAndShowItems) {
  // Nothing recorded: only the frame and header lines.
  record_time(101, 1);
  record_time(500, 0);
  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  show_timeitems(f);
  EXPECT_EQ(Shown(f), std::string(kStart) + "index,total_time,rate,count,average_time(ms)\n" + kEnd);
  fclose(f);

  testing::internal::CaptureStderr();
  show_timeitems(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string(kStart) + "index\ttotal_time\trate\tcount\taverage_time(ms)\n" + kEnd);

  // Item 2 started and stopped twice, item 4 only named: rows 0..4.
  record_time(2, 0);
  record_time(2, 1);
  record_time(2, 1);
  record_time(4, 7);
  f = tmpfile();
  ASSERT_NE(f, nullptr);
  show_timeitems(f);
  const std::string s = Shown(f);
  fclose(f);
  ASSERT_EQ(s.rfind(kStart, 0), 0u);
  std::vector<std::string> lines;
  size_t pos = strlen(kStart);
  while (pos < s.size()) {
    size_t eol = s.find('\n', pos);
    lines.push_back(s.substr(pos, eol - pos));
    pos = eol + 1;
  }
  ASSERT_EQ(lines.size(), 7u) << s;
  EXPECT_EQ(lines[0], "index,total_time,rate,count,average_time(ms)");
  for (int i : {0, 1, 3, 4}) {
    EXPECT_EQ(lines[1 + i], std::to_string(i) + ",0,0.00,0,0") << "an item without counts";
  }
  unsigned long long total = 0, avg = 0;
  unsigned count = 0;
  int index = -1;
  char rate[32];
  ASSERT_EQ(sscanf(lines[3].c_str(), "%d,%llu,%31[^,],%u,%llu", &index, &total, rate, &count, &avg), 5) << lines[3];
  EXPECT_EQ(index, 2);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(avg, total / 2);
  EXPECT_EQ(lines[6], std::string(kEnd, strlen(kEnd) - 1));
}

// ---------------------------------------------------------------------------
// The frame flow with several slice threads.

using qz264e_flow_test::ByteVec;
using qz264e_flow_test::Channels;
using qz264e_flow_test::Encoder;
using qz264e_flow_test::FirstDiff;
using qz264e_flow_test::Frame;

// The thread that calls IQZ264E_Encode; units delivered on any other
// thread are counted.
pthread_t g_encodeThread;
int g_foreignDeliveries = 0;

void ThreadCheckingStream(uint32_t ch, uint32_t ctx, IQZ264E_NAL *nal) {
  if (!pthread_equal(pthread_self(), g_encodeThread)) {
    g_foreignDeliveries++;
  }
  qz264e_flow_test::RecStream(ch, ctx, nal);
}

struct Coded {
  ByteVec stream;
  std::vector<ByteVec> recon;       // cropped I420 per picture
  std::vector<uint32_t> contexts;   // slice-context argument per unit
  std::vector<ByteVec> nals;
  std::vector<uint64_t> pictures;   // encoded-frame counter per unit
};

// Frame f (I420, w x h) of a clip.
Frame ClipFrame(const ByteVec &yuv, int w, int h, int f, int firstRow = 0, int rows = -1) {
  if (rows < 0) rows = h;
  const size_t frameSize = static_cast<size_t>(w) * h * 3 / 2;
  const uint8_t *src = yuv.data() + f * frameSize;
  Frame fr;
  fr.w = w;
  fr.h = rows;
  fr.stride = w;
  fr.y.assign(src + static_cast<size_t>(firstRow) * w, src + static_cast<size_t>(firstRow + rows) * w);
  const uint8_t *u = src + static_cast<size_t>(w) * h;
  const uint8_t *v = u + static_cast<size_t>(w / 2) * (h / 2);
  const size_t cr = static_cast<size_t>(w / 2);
  fr.u.assign(u + firstRow / 2 * cr, u + (firstRow + rows) / 2 * cr);
  fr.v.assign(v + firstRow / 2 * cr, v + (firstRow + rows) / 2 * cr);
  return fr;
}

// Codes frames of a clip (or rows of them) with the given thread count,
// the rows split by their work with balance set; "" or what went wrong.
std::string EncodeFrames(uint32_t ch, const ByteVec &yuv, int w, int h, int frames, int threads, int sliceBytes,
                         Coded *coded, int firstRow = 0, int rows = -1, bool balance = false) {
  const int ph = rows < 0 ? h : rows;
  IQZ264E_INIT_PARAM init = qz264e_flow_test::DefaultInit(ch, w, ph);
  init.iSliceThreads = threads;
  init.iSliceBytes = sliceBytes;
  init.streamFxn = ThreadCheckingStream;
  Encoder e(ch, init);
  if (e.Status() != QZ264E_OK) {
    return "create failed";
  }
  IQZ264E_CTRL_PARAM p = qz264e_flow_test::DefaultCtrl(w, ph);
  p.iSliceBytes = sliceBytes;
  p.bSliceBalance = balance ? 1 : 0;
  if (e.Set(p) != QZ264E_OK) {
    return "control failed";
  }
  for (int f = 0; f < frames; f++) {
    Frame fr = ClipFrame(yuv, w, h, f, firstRow, rows);
    IQZ264E_INARGS in = fr.Args();
    IQZ264E_OUTARGS out;
    memset(&out, 0, sizeof(out));
    const uint32_t ret = IQZ264E_Encode(e.Handle(), &in, &out);
    if (ret != QZ264E_OK) {
      return "frame " + std::to_string(f) + ": status " + std::to_string(ret);
    }
    coded->recon.push_back(qz264e_flow_test::ReconI420(out, w, ph));
  }
  coded->nals = e.Rec().nals;
  coded->contexts = e.Rec().contexts;
  coded->pictures.clear();
  for (const IQZ264E_NAL &n : e.Rec().records) coded->pictures.push_back(n.uiFrameNum);
  coded->stream = qz264e_flow_test::Concat(e.Rec().nals);
  return "";
}

class SliceThreadsFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    NUVI_ASSERT_PEER("ffmpeg");
    g_encodeThread = pthread_self();
    g_foreignDeliveries = 0;
  }
  ByteVec Clip(int w, int h, int frames) {
    const std::string path = tmp_.file("src" + std::to_string(w) + ".yuv");
    EXPECT_TRUE(qz264e_flow_test::MakeClip(path, "testsrc2", w, h, frames));
    return qz264e_flow_test::ReadBytes(path);
  }
  nuvi::testing::TempDir tmp_;
};

struct ThreadCase {
  int w, h, threads, sliceBytes;
  bool balance;  // the rows split by their work: contexts of unequal rows
};

// The acceptance: with 2 to 4 slice threads the stream (IDR and P
// pictures) is the same byte for byte in every run whatever the threads'
// timing, the units come in context order on the calling thread, and ffmpeg
// and our decoder decode every picture equal to the reconstruction.
TEST_F(SliceThreadsFlow, SameStreamInEveryRunAndDecodedAsReconstructed) {
  const int kRuns = 20;
  const int kFrames = 3;  // an IDR picture and two P pictures
  const std::vector<ThreadCase> cases = {
      {1920, 1080, 2, 0, false}, {1920, 1080, 3, 0, false}, {1920, 1080, 4, 0, false}, {1280, 720, 2, 1500, false},
      {1280, 720, 4, 700, false}, {1920, 1080, 4, 0, true},  {1920, 1080, 3, 0, true},
  };
  for (const ThreadCase &c : cases) {
    const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h) + ", " + std::to_string(c.threads) +
                             " threads, slice bytes " + std::to_string(c.sliceBytes) + (c.balance ? ", balanced" : "");
    SCOPED_TRACE(name);
    const ByteVec yuv = Clip(c.w, c.h, kFrames);
    Coded first;
    ASSERT_EQ(EncodeFrames(80, yuv, c.w, c.h, kFrames, c.threads, c.sliceBytes, &first, 0, -1, c.balance), "");
    EXPECT_EQ(g_foreignDeliveries, 0) << "a unit was delivered on a worker thread";
    // Units in context order, each context at least once per picture.
    std::vector<uint32_t> seen;
    uint32_t last = 0;
    for (size_t k = 0; k < first.nals.size(); k++) {
      const int type = qz264e_flow_test::NalType(first.nals[k]);
      if (k == 0 || first.pictures[k] != first.pictures[k - 1]) last = 0;
      if (type != 5 && type != 1) continue;
      EXPECT_GE(first.contexts[k], last) << "unit " << k;
      last = first.contexts[k];
      seen.push_back(first.contexts[k]);
    }
    for (uint32_t i = 0; i < static_cast<uint32_t>(c.threads); i++) {
      EXPECT_EQ(std::count(seen.begin(), seen.end(), i) >= kFrames, true) << "context " << i;
    }

    for (int run = 1; run < kRuns; run++) {
      Coded again;
      ASSERT_EQ(EncodeFrames(80, yuv, c.w, c.h, kFrames, c.threads, c.sliceBytes, &again, 0, -1, c.balance), "");
      ASSERT_TRUE(again.stream == first.stream) << "run " << run << " differs";
      ASSERT_TRUE(again.recon == first.recon) << "run " << run << ": reconstruction differs";
    }

    const std::string s = tmp_.file("t.264");
    const std::string d = tmp_.file("t.yuv");
    qz264e_flow_test::WriteBytes(s, first.stream);
    if (c.balance) {
      // The P pictures' slices start where the work split them, not all at
      // the even shares.
      const auto fields = qz264e_flow_test::TraceHeaders(s);
      ASSERT_EQ(fields.count("first_mb_in_slice"), 1u);
      const std::vector<long> &starts = fields.at("first_mb_in_slice");
      const long mbW = c.w / 16, share = (c.h + 15) / 16 / c.threads;
      bool moved = false;
      for (long m : starts) moved = moved || m % (share * mbW) != 0;
      EXPECT_TRUE(moved) << "the rows never left the even split";
    }
    ASSERT_TRUE(qz264e_flow_test::FfmpegDecode(s, d));
    const ByteVec ff = qz264e_flow_test::ReadBytes(d);
    const size_t pic = static_cast<size_t>(c.w) * c.h * 3 / 2;
    ASSERT_EQ(ff.size(), pic * kFrames);
    std::string error;
    const std::vector<ByteVec> ours = qz264e_flow_test::OurDecode(qz264e_flow_test::SplitNals(first.stream), &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(ours.size(), static_cast<size_t>(kFrames));
    for (int f = 0; f < kFrames; f++) {
      SCOPED_TRACE("picture " + std::to_string(f));
      const ByteVec ffPic(ff.begin() + static_cast<std::ptrdiff_t>(f * pic),
                          ff.begin() + static_cast<std::ptrdiff_t>((f + 1) * pic));
      EXPECT_EQ(FirstDiff(ffPic, first.recon[f], c.w, c.h), "") << "ffmpeg";
      EXPECT_EQ(FirstDiff(ours[f], first.recon[f], c.w, c.h), "") << "our decoder";
    }
  }
}

// Bits of an IDR I slice after its header (7.3.3) up to the stop bit of the
// trailing bits (whose alignment zeros depend on the header's length), as
// '0'/'1' characters.
std::string SliceDataBits(const ByteVec &nal, const QZ264E_ENCODER *enc, uint32_t *firstMb) {
  nal_test::BitReader r(nal_test::Rbsp(nal));
  *firstMb = r.Ue();
  r.Ue();  // slice_type
  r.Ue();  // pic_parameter_set_id
  r.U(enc->stSps.log2_max_frame_num);
  r.Ue();  // idr_pic_id
  r.U(enc->stSps.log2_max_pic_order_cnt_lsb);
  r.U(2);  // no_output_of_prior_pics_flag, long_term_reference_flag
  r.Se();  // slice_qp_delta
  if (enc->stPps.deblocking_filter_control_present_flag) {
    if (r.Ue() != 1) {
      r.Se();
      r.Se();
    }
  }
  std::string bits;
  for (;;) {
    const uint32_t b = r.U(1);
    if (r.failed) break;
    bits += b ? '1' : '0';
  }
  const size_t stop = bits.rfind('1');
  return stop == std::string::npos ? "" : bits.substr(0, stop);
}

// Each slice context codes its rows as one slice thread codes the same rows
// as a picture of their own: a slice that starts a row range has no upper
// neighbours either way, so the macroblock layer of the slice is the same
// bit for bit.
TEST_F(SliceThreadsFlow, EachContextCodesItsRowsAsOneThreadWould) {
  for (const std::pair<int, int> &size : {std::make_pair(1920, 1080), std::make_pair(1280, 720)}) {
    const int w = size.first, h = size.second;
    const ByteVec yuv = Clip(w, h, 1);
    for (int threads : {2, 3, 4}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + ", " + std::to_string(threads) + " threads");
      const uint32_t ch = 81;
      IQZ264E_INIT_PARAM init = qz264e_flow_test::DefaultInit(ch, w, h);
      init.iSliceThreads = threads;
      Encoder e(ch, init);
      ASSERT_EQ(e.Status(), QZ264E_OK);
      ASSERT_EQ(e.Set(qz264e_flow_test::DefaultCtrl(w, h)), QZ264E_OK);
      Frame fr = ClipFrame(yuv, w, h, 0);
      IQZ264E_INARGS in = fr.Args();
      IQZ264E_OUTARGS out;
      ASSERT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_OK);
      auto *enc = static_cast<QZ264E_ENCODER *>(e.Handle());
      std::vector<ByteVec> slices;
      for (const ByteVec &n : e.Rec().nals) {
        if (qz264e_flow_test::NalType(n) == 5) slices.push_back(n);
      }
      ASSERT_EQ(slices.size(), static_cast<size_t>(threads)) << "one slice per context";
      for (int i = 0; i < threads; i++) {
        SCOPED_TRACE("context " + std::to_string(i));
        const int32_t *range = enc->apContexts[i]->cfg.aiRowRangeRef;
        uint32_t firstMb = 0;
        const std::string bits = SliceDataBits(slices[i], enc, &firstMb);
        EXPECT_EQ(firstMb, static_cast<uint32_t>(range[0] * enc->cfg.iMbWidth));
        // The rows as a picture (the last one cropped at the picture's end,
        // padded by the encoder as in the whole picture).
        const int firstRow = range[0] * 16;
        const int rows = (range[1] * 16 > h ? h : range[1] * 16) - firstRow;
        Coded one;
        ASSERT_EQ(EncodeFrames(82, yuv, w, h, 1, 1, 0, &one, firstRow, rows), "");
        ASSERT_EQ(one.nals.size(), 3u);
        uint32_t oneFirst = 1;
        IQZ264E_INIT_PARAM oneInit = qz264e_flow_test::DefaultInit(83, w, rows);
        Encoder shape(83, oneInit);
        ASSERT_EQ(shape.Set(qz264e_flow_test::DefaultCtrl(w, rows)), QZ264E_OK);
        const std::string oneBits =
            SliceDataBits(one.nals[2], static_cast<QZ264E_ENCODER *>(shape.Handle()), &oneFirst);
        EXPECT_EQ(oneFirst, 0u);
        ASSERT_FALSE(bits.empty());
        size_t at = 0;
        while (at < bits.size() && at < oneBits.size() && bits[at] == oneBits[at]) at++;
        EXPECT_TRUE(bits == oneBits) << bits.size() << " and " << oneBits.size() << " bits, first difference at bit "
                                     << at;
      }
    }
  }
}

TEST(SliceThreadsLifetime, DeleteIdleAndAfterAPicture) {
  for (int threads : {2, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    IQZ264E_INIT_PARAM init = qz264e_flow_test::DefaultInit(84, 1280, 720);
    init.iSliceThreads = threads;
    {
      Encoder idle(84, init);
      ASSERT_EQ(idle.Status(), QZ264E_OK);
      auto *enc = static_cast<QZ264E_ENCODER *>(idle.Handle());
      ASSERT_NE(enc->pThreadPool, nullptr);
      EXPECT_EQ(static_cast<QZ264E_THREADPOOL *>(enc->pThreadPool)->iStarted, threads - 1);
    }  // the destructor checks that no block is left
    Encoder e(84, init);
    ASSERT_EQ(e.Set(qz264e_flow_test::DefaultCtrl(1280, 720)), QZ264E_OK);
    Frame f = qz264e_flow_test::GradientFrame(1280, 720, 1280, 3);
    IQZ264E_INARGS in = f.Args();
    IQZ264E_OUTARGS out;
    ASSERT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_OK);
  }  // deleted after work, again without a block left
}

}  // namespace

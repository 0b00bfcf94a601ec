// Slice-thread pool, its bounded lists, the pointer lists, the slice
// progress signal and the timing helpers, on real threads.
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/time.h>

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

  void *b = HeaderBlock(32);
  void **word = reinterpret_cast<void **>(static_cast<uint8_t *>(b) - 8);
  // The word is cleared before the block goes; read it through a copy of
  // the block start to check without touching released memory.
  uint8_t *raw = static_cast<uint8_t *>(*word);
  ASSERT_EQ(raw + 16, b);
  QZ264Free(b);  // releases raw; ASan reports a wrong or double release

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

}  // namespace

// Slice threads: the instance's worker pool (free, pending and done job
// lists, each a bounded list with its own mutex), the null-terminated
// pointer lists the lists are built on, the per-context slice progress and
// the exported timing helpers. The frame flow (qz264e_encode.cpp) queues
// one job per further slice context and waits for each; the pool is made
// and stopped by create and delete (qz264e_encoder.cpp). Each further
// slice context's jobs are bound to one worker, so that a context runs on
// the same thread, with its data in that core's caches, from step to step
// and picture to picture; jobs bound to no worker go to any.
//
// Lock order: a thread holds at most one list mutex at a time; a context's
// slice mutex is never held together with a list mutex.
#include <assert.h>
#include <inttypes.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>

#include <new>

#include "qz264e_internal.h"

namespace {

const uint32_t kPoolFailed = 0xFFFFFFFFu;
const uint32_t kMaxCpuNumber = 1024;
const char kThreadName[] = "QZ264_ENCTHREAD";

struct TimeItem {
  uint64_t ullStart;
  uint64_t ullTotal;
  uint32_t uiCount;
};

// Process-wide timing table for debugging (not locked).
TimeItem g_timeItems[QZ264E_TIME_ITEMS];
int32_t g_timeItemMax = -1;

// Pauses before a thread sleeps on a list: the frame flow queues jobs a
// few times per picture, less than a sleeping thread's wake-up apart.
const int32_t kSpinPauses = 4000;

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Spins, for a bounded time, until hint is above seen or *stop is set;
// false when neither happened.
bool SpinAbove(const std::atomic<uint32_t> &hint, uint32_t seen, const uint32_t *stop = nullptr) {
  for (int32_t i = 0; i < kSpinPauses; i++) {
    if (hint.load(std::memory_order_acquire) > seen) return true;
    if (stop != nullptr && __atomic_load_n(stop, __ATOMIC_RELAXED) != 0) return true;
    Pause();
  }
  return false;
}

// Removes entry i of a null-terminated list; the entries behind it move up.
void RemoveAt(void **list, uint32_t i) {
  for (; list[i] != nullptr; i++) {
    list[i] = list[i + 1];
  }
}

// Worker bound to jobs of argument arg (0: none).
int32_t BoundWorker(const QZ264E_THREADPOOL *pool, const void *arg) {
  for (int32_t k = 1; k < QZ264E_MAX_THREADS; k++) {
    if (arg != nullptr && pool->apBound[k] == arg) return k;
  }
  return 0;
}

std::atomic<uint32_t> &PendingHint(QZ264E_THREADPOOL *pool, int32_t k) {
  return k > 0 ? pool->auiBoundHint[k] : pool->uiPendingHint;
}

// Entry of the pending list that worker k takes: the first job bound to
// it, else the first job bound to no worker; -1 when there is none.
// Called with the list's mutex held.
int32_t PickPending(const QZ264E_THREADPOOL *pool, int32_t k) {
  const QZ264E_SYNC_LIST *l = &pool->stPending;
  int32_t unbound = -1;
  for (uint32_t i = 0; i < l->uiCount; i++) {
    const auto *job = static_cast<const QZ264E_JOB *>(l->ppEntries[i]);
    const int32_t owner = BoundWorker(pool, job->pArg);
    if (owner == k) return static_cast<int32_t>(i);
    if (owner == 0 && unbound < 0) unbound = static_cast<int32_t>(i);
  }
  return unbound;
}

// Spins, for a bounded time, until a job for worker k is listed.
bool SpinForJob(QZ264E_THREADPOOL *pool, int32_t k) {
  for (int32_t i = 0; i < kSpinPauses; i++) {
    if (pool->auiBoundHint[k].load(std::memory_order_acquire) > 0 ||
        pool->uiPendingHint.load(std::memory_order_acquire) > 0) {
      return true;
    }
    if (__atomic_load_n(&pool->uiStop, __ATOMIC_RELAXED) != 0) return true;
    Pause();
  }
  return false;
}

// Takes worker k's next pending job, or null when the worker is to leave.
QZ264E_JOB *TakePending(QZ264E_THREADPOOL *pool, int32_t k, bool *failed) {
  QZ264E_SYNC_LIST *l = &pool->stPending;
  bool announced = SpinForJob(pool, k);
  if (pthread_mutex_lock(&l->mutex) != 0) {
    *failed = true;
    return nullptr;
  }
  int32_t pick = PickPending(pool, k);
  while (pick < 0 && pool->uiStop == 0) {
    // A job was announced but another worker took it, or its push is on
    // its way: spin for the next one rather than sleep.
    if (announced) {
      if (pthread_mutex_unlock(&l->mutex) != 0) {
        *failed = true;
        return nullptr;
      }
      announced = SpinForJob(pool, k);
      if (pthread_mutex_lock(&l->mutex) != 0) {
        *failed = true;
        return nullptr;
      }
    } else if (pthread_cond_wait(&l->condNotEmpty, &l->mutex) != 0) {
      pthread_mutex_unlock(&l->mutex);
      *failed = true;
      return nullptr;
    }
    pick = PickPending(pool, k);
  }
  QZ264E_JOB *job = nullptr;
  if (pool->uiStop == 0) {
    job = static_cast<QZ264E_JOB *>(l->ppEntries[pick]);
    RemoveAt(l->ppEntries, static_cast<uint32_t>(pick));
    l->uiCount--;
    PendingHint(pool, BoundWorker(pool, job->pArg)).fetch_sub(1, std::memory_order_relaxed);
  }
  if (pthread_mutex_unlock(&l->mutex) != 0) {
    *failed = true;
    return nullptr;
  }
  // A producer waiting for room may go on.
  pthread_cond_broadcast(&l->condNotFull);
  return job;
}

void *EncThreadMain(void *arg) {
  auto *pool = static_cast<QZ264E_THREADPOOL *>(arg);
  // The CPU set is built but not applied to the thread.
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  for (uint32_t i = 0; pool->pCpuList != nullptr && i < pool->uiCpuNum; i++) {
    const int32_t cpu = pool->pCpuList[i];
    if (cpu >= 0 && static_cast<uint32_t>(cpu) < kMaxCpuNumber && cpu < CPU_SETSIZE) {
      CPU_SET(cpu, &cpus);
    }
  }
  pthread_setname_np(pthread_self(), kThreadName);
  const int32_t self = pool->iNextWorker.fetch_add(1, std::memory_order_relaxed);
  if (pool->pfThreadStart != nullptr) {
    pool->pfThreadStart(pool->pThreadStartArg);
  }
  for (;;) {
    bool failed = false;
    QZ264E_JOB *job = TakePending(pool, self, &failed);
    if (job == nullptr) {
      break;
    }
    job->llResult = job->pfFunc(job->pArg);
    // Counted before the push, so that the collector's count never goes
    // below 0.
    pool->uiDoneHint.fetch_add(1, std::memory_order_release);
    if (QZ264SyncFrameListPush(&pool->stDone, job) != 0) {
      pool->uiDoneHint.fetch_sub(1, std::memory_order_relaxed);
      break;
    }
  }
  return nullptr;
}

void DestroyList(QZ264E_SYNC_LIST *l) {
  if (l->bInit) {
    pthread_mutex_destroy(&l->mutex);
    pthread_cond_destroy(&l->condNotEmpty);
    pthread_cond_destroy(&l->condNotFull);
    l->bInit = 0;
  }
}

// Stops and joins the started workers.
void StopWorkers(QZ264E_THREADPOOL *pool) {
  QZ264E_SYNC_LIST *l = &pool->stPending;
  if (l->bInit) {
    pthread_mutex_lock(&l->mutex);
    __atomic_store_n(&pool->uiStop, 1u, __ATOMIC_RELAXED);
    pthread_cond_broadcast(&l->condNotEmpty);
    pthread_mutex_unlock(&l->mutex);
  } else {
    __atomic_store_n(&pool->uiStop, 1u, __ATOMIC_RELAXED);
  }
  for (int32_t i = 1; i <= pool->iStarted; i++) {
    pthread_join(pool->pThreads[i], nullptr);
  }
  pool->iStarted = 0;
}

uint64_t WallClockUs() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<uint64_t>(tv.tv_sec) * 1000000u + static_cast<uint64_t>(tv.tv_usec);
}

}  // namespace

namespace {

int64_t RowBandJob(void *arg) {
  auto *ctx = static_cast<QZ264E_SLICE_CONTEXT *>(arg);
  ctx->pfBandFn(ctx, ctx->aiBandRows[0], ctx->aiBandRows[1]);
  return 0;
}

}  // namespace

void QZ264E_RunRowBands(QZ264E_ENCODER *enc, int32_t rows, int32_t align, QZ264E_BAND_FXN fn) {
  const int32_t t = enc->pThreadPool != nullptr && enc->cfg.iSliceThreads > 1 ? enc->cfg.iSliceThreads : 1;
  const int32_t share = rows / t / align * align;
  bool queued[QZ264E_MAX_THREADS] = {};
  for (int32_t i = t - 1; i >= 0; i--) {
    QZ264E_SLICE_CONTEXT *ctx = enc->apContexts[i];
    ctx->pfBandFn = fn;
    ctx->aiBandRows[0] = i * share;
    ctx->aiBandRows[1] = i == t - 1 ? rows : (i + 1) * share;
    ctx->uiBandStatus = 0;
    if (i > 0) {
      queued[i] = QZ264ThreadpoolRun(enc->pThreadPool, RowBandJob, ctx) == 0;
    }
  }
  fn(enc, enc->aiBandRows[0], enc->aiBandRows[1]);
  for (int32_t i = 1; i < t; i++) {
    QZ264E_SLICE_CONTEXT *ctx = enc->apContexts[i];
    if (queued[i]) {
      QZ264ThreadpoolWait(enc->pThreadPool, ctx);
    } else {
      fn(ctx, ctx->aiBandRows[0], ctx->aiBandRows[1]);  // no pool record free: this thread does it
    }
  }
}

int32_t QZ264E_ThreadpoolBind(void *p, int32_t worker, void *arg) {
  auto *pool = static_cast<QZ264E_THREADPOOL *>(p);
  // Only a running worker is bound, so that no job waits for a worker
  // that is not there.
  if (pool == nullptr || !pool->stPending.bInit || worker < 1 || worker >= QZ264E_MAX_THREADS ||
      worker > pool->iStarted) {
    return -1;
  }
  pthread_mutex_lock(&pool->stPending.mutex);
  pool->apBound[worker] = arg;
  pthread_mutex_unlock(&pool->stPending.mutex);
  return 0;
}

void QZ264E_BindSliceContexts(QZ264E_ENCODER *enc) {
  for (int32_t k = 1; k < enc->cfg.iSliceThreads; k++) {
    QZ264E_ThreadpoolBind(enc->pThreadPool, k, enc->apContexts[k]);
  }
}

uint32_t QZ264ThreadpoolInit(QZ264E_ENCODER *enc, void **ppPool, int32_t threads, int32_t *pCpuList,
                             uint32_t cpuNum) {
  auto *pool = static_cast<QZ264E_THREADPOOL *>(QZ264E_MmMalloc(&enc->stMM, sizeof(QZ264E_THREADPOOL), 16));
  if (pool == nullptr) {
    return kPoolFailed;
  }
  *ppPool = pool;
  if (threads < 1) {
    return kPoolFailed;
  }
  pool->iThreads = threads;
  new (&pool->uiPendingHint) std::atomic<uint32_t>(0);
  new (&pool->uiDoneHint) std::atomic<uint32_t>(0);
  new (&pool->iNextWorker) std::atomic<int32_t>(1);
  for (int32_t k = 0; k < QZ264E_MAX_THREADS; k++) {
    pool->apBound[k] = nullptr;
    new (&pool->auiBoundHint[k]) std::atomic<uint32_t>(0);
  }
  pool->pfThreadStart = nullptr;
  pool->pThreadStartArg = nullptr;
  pool->pCpuList = pCpuList;
  pool->uiCpuNum = cpuNum;
  pool->pThreads = static_cast<pthread_t *>(
      QZ264E_MmMalloc(&enc->stMM, static_cast<uint32_t>(sizeof(pthread_t)) * static_cast<uint32_t>(threads), 16));
  if (pool->pThreads == nullptr) {
    return kPoolFailed;
  }
  const uint32_t cap = static_cast<uint32_t>(threads);
  if (QZ264SyncFrameListInit(enc, &pool->stFree, cap) != 0 || QZ264SyncFrameListInit(enc, &pool->stPending, cap) != 0 ||
      QZ264SyncFrameListInit(enc, &pool->stDone, cap) != 0) {
    return kPoolFailed;
  }
  for (int32_t i = 0; i < threads; i++) {
    auto *job = static_cast<QZ264E_JOB *>(QZ264E_MmMalloc(&enc->stMM, sizeof(QZ264E_JOB), 16));
    if (job != nullptr) {
      QZ264SyncFrameListPush(&pool->stFree, job);
    }
  }
  for (int32_t i = 1; i < threads; i++) {
    if (pthread_create(&pool->pThreads[i], nullptr, EncThreadMain, pool) != 0) {
      return kPoolFailed;
    }
    pool->iStarted = i;
  }
  return 0;
}

int32_t QZ264ThreadpoolRun(void *p, QZ264E_JOB_FXN func, void *arg) {
  auto *pool = static_cast<QZ264E_THREADPOOL *>(p);
  auto *job = static_cast<QZ264E_JOB *>(QZ264SyncFrameListPop(&pool->stFree));
  if (job == nullptr) {
    return -1;
  }
  job->pfFunc = func;
  job->pArg = arg;
  job->llResult = 0;
  // Counted before the push, so that a worker's take never finds it at 0.
  // The bindings do not change while jobs are queued.
  std::atomic<uint32_t> &hint = PendingHint(pool, BoundWorker(pool, arg));
  hint.fetch_add(1, std::memory_order_relaxed);
  const int32_t ret = QZ264SyncFrameListPush(&pool->stPending, job);
  if (ret != 0) {
    hint.fetch_sub(1, std::memory_order_relaxed);
  }
  return ret;
}

int64_t QZ264ThreadpoolWait(void *p, void *arg) {
  auto *pool = static_cast<QZ264E_THREADPOOL *>(p);
  QZ264E_SYNC_LIST *l = &pool->stDone;
  if (pthread_mutex_lock(&l->mutex) != 0) {
    return 0;
  }
  QZ264E_JOB *job = nullptr;
  bool spin = true;
  while (job == nullptr) {
    for (uint32_t i = 0; i < l->uiCount; i++) {
      auto *j = static_cast<QZ264E_JOB *>(l->ppEntries[i]);
      if (j->pArg == arg) {
        RemoveAt(l->ppEntries, i);
        l->uiCount--;
        pool->uiDoneHint.fetch_sub(1, std::memory_order_relaxed);
        job = j;
        break;
      }
    }
    if (job != nullptr) {
      break;
    }
    if (spin) {
      // Outside the lock, while other jobs keep finishing, before sleeping.
      const uint32_t seen = l->uiCount;
      if (pthread_mutex_unlock(&l->mutex) != 0) {
        return 0;
      }
      spin = SpinAbove(pool->uiDoneHint, seen);
      if (pthread_mutex_lock(&l->mutex) != 0) {
        return 0;
      }
      continue;
    }
    if (pthread_cond_wait(&l->condNotEmpty, &l->mutex) != 0) {
      pthread_mutex_unlock(&l->mutex);
      return 0;
    }
  }
  if (pthread_mutex_unlock(&l->mutex) != 0) {
    return 0;
  }
  pthread_cond_broadcast(&l->condNotFull);
  const int64_t result = job->llResult;
  QZ264SyncFrameListPush(&pool->stFree, job);
  return result;
}

void QZ264ThreadpoolDelete(void *p) {
  auto *pool = static_cast<QZ264E_THREADPOOL *>(p);
  if (pool == nullptr) {
    return;
  }
  StopWorkers(pool);
  DestroyList(&pool->stFree);
  DestroyList(&pool->stPending);
  DestroyList(&pool->stDone);
}

int32_t QZ264SyncFrameListInit(QZ264E_ENCODER *enc, QZ264E_SYNC_LIST *list, uint32_t capacity) {
  list->bInit = 0;
  if (static_cast<int32_t>(capacity) < 0) {
    return -1;
  }
  list->uiCapacity = capacity;
  list->uiCount = 0;
  list->ppEntries =
      static_cast<void **>(QZ264E_MmMalloc(&enc->stMM, (capacity + 1) * static_cast<uint32_t>(sizeof(void *)), 16));
  if (list->ppEntries == nullptr) {
    return -1;
  }
  // A list's mutex is held for a few instructions at a time: a thread that
  // finds it taken spins a little before it sleeps, so that a worker taking
  // its job does not put the thread queueing the next one to sleep.
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) {
    return -1;
  }
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
  const int made = pthread_mutex_init(&list->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  if (made != 0) {
    return -1;
  }
  if (pthread_cond_init(&list->condNotEmpty, nullptr) != 0) {
    pthread_mutex_destroy(&list->mutex);
    return -1;
  }
  if (pthread_cond_init(&list->condNotFull, nullptr) != 0) {
    pthread_cond_destroy(&list->condNotEmpty);
    pthread_mutex_destroy(&list->mutex);
    return -1;
  }
  list->bInit = 1;
  return 0;
}

int32_t QZ264SyncFrameListPush(QZ264E_SYNC_LIST *list, void *entry) {
  int32_t ret = pthread_mutex_lock(&list->mutex);
  if (ret != 0) {
    return ret;
  }
  while (list->uiCount == list->uiCapacity) {
    ret = pthread_cond_wait(&list->condNotFull, &list->mutex);
    if (ret != 0) {
      pthread_mutex_unlock(&list->mutex);
      return ret;
    }
  }
  list->ppEntries[list->uiCount] = entry;
  list->uiCount++;
  ret = pthread_mutex_unlock(&list->mutex);
  pthread_cond_broadcast(&list->condNotEmpty);
  return ret;
}

void *QZ264SyncFrameListPop(QZ264E_SYNC_LIST *list) {
  if (pthread_mutex_lock(&list->mutex) != 0) {
    return nullptr;
  }
  while (list->uiCount == 0) {
    if (pthread_cond_wait(&list->condNotEmpty, &list->mutex) != 0) {
      pthread_mutex_unlock(&list->mutex);
      return nullptr;
    }
  }
  list->uiCount--;
  void *entry = list->ppEntries[list->uiCount];
  list->ppEntries[list->uiCount] = nullptr;
  pthread_cond_broadcast(&list->condNotFull);
  pthread_mutex_unlock(&list->mutex);
  return entry;
}

void QZ264SyncFrameListDelete(QZ264E_SYNC_LIST *list) { DestroyList(list); }

void QZ264FramePush(void **list, void *entry) {
  uint32_t i = 0;
  while (list[i] != nullptr) {
    i++;
  }
  list[i] = entry;
}

void *QZ264FramePop(void **list) {
  if (list[0] == nullptr) {
    return nullptr;
  }
  uint32_t i = 0;
  while (list[i + 1] != nullptr) {
    i++;
  }
  void *entry = list[i];
  list[i] = nullptr;
  return entry;
}

void *QZ264FrameShift(void **list) {
  void *entry = list[0];
  if (entry != nullptr) {
    RemoveAt(list, 0);
  }
  return entry;
}

void QZ264FrameDelete(QZ264E_FRAME *frame) {
  if (frame == nullptr) {
    return;
  }
  pthread_mutex_destroy(&frame->mutex);
  pthread_cond_destroy(&frame->cond);
  QZ264Free(frame);
}

void QZ264FrameDeleteList(QZ264E_FRAME **list) {
  if (list == nullptr) {
    return;
  }
  for (uint32_t i = 0; list[i] != nullptr; i++) {
    QZ264FrameDelete(list[i]);
  }
  QZ264Free(list);
}

void QZ264Free(void *block) {
  if (block == nullptr) {
    return;
  }
  // The C library's address is kept in the 8 bytes before the block, inside
  // the allocation: the word is cleared before the allocation goes.
  void **slot = reinterpret_cast<void **>(static_cast<uint8_t *>(block) - sizeof(void *));
  static_assert(sizeof(void *) == 8, "the block header is one 8-byte address");
  void *raw = *slot;
  *slot = nullptr;
  free(raw);
}

uint32_t QZ264E_InitSliceSync(QZ264E_SLICE_CONTEXT *ctx) {
  ctx->bSliceSyncInit = 0;
  ctx->iSliceProgress = 0;
  ctx->bSliceRunning = 0;
  int ret = pthread_mutex_init(&ctx->stSliceMutex, nullptr);
  if (ret != 0) {
    return static_cast<uint32_t>(ret);
  }
  ret = pthread_cond_init(&ctx->stSliceCond, nullptr);
  if (ret != 0) {
    pthread_mutex_destroy(&ctx->stSliceMutex);
    return static_cast<uint32_t>(ret);
  }
  ctx->bSliceSyncInit = 1;
  return 0;
}

void QZ264E_DestroySliceSync(QZ264E_SLICE_CONTEXT *ctx) {
  if (ctx->bSliceSyncInit) {
    pthread_mutex_destroy(&ctx->stSliceMutex);
    pthread_cond_destroy(&ctx->stSliceCond);
    ctx->bSliceSyncInit = 0;
  }
}

int32_t QZ264ThreadSliceCondBroadcast(QZ264E_SLICE_CONTEXT *ctx, int32_t value) {
  assert(ctx->bSliceSyncInit);
  int32_t ret = pthread_mutex_lock(&ctx->stSliceMutex);
  if (ret != 0) {
    return ret;
  }
  ctx->iSliceProgress = value;
  if (value > 0) {
    pthread_cond_broadcast(&ctx->stSliceCond);
  }
  return pthread_mutex_unlock(&ctx->stSliceMutex);
}

int32_t QZ264ThreadSliceCondWait(QZ264E_SLICE_CONTEXT *ctx, int32_t value) {
  assert(ctx->bSliceSyncInit);
  int32_t ret = pthread_mutex_lock(&ctx->stSliceMutex);
  if (ret != 0) {
    return ret;
  }
  while (ctx->iSliceProgress < value) {
    ret = pthread_cond_wait(&ctx->stSliceCond, &ctx->stSliceMutex);
    if (ret != 0) {
      pthread_mutex_unlock(&ctx->stSliceMutex);
      return ret;
    }
  }
  return pthread_mutex_unlock(&ctx->stSliceMutex);
}

uint64_t OS_Microseconds(void) { return WallClockUs(); }

uint64_t GetTime_us(void) { return WallClockUs(); }

uint64_t QZ264EGetTimeUs(void) { return 0; }

void record_time(uint32_t item, int32_t mode) {
  if (item >= QZ264E_TIME_ITEMS) {
    return;
  }
  TimeItem *t = &g_timeItems[item];
  if (mode == 0) {
    t->ullStart = WallClockUs();
  } else if (mode == 1) {
    const uint64_t now = WallClockUs();
    t->ullTotal += now - t->ullStart;
    t->ullStart = now;
    t->uiCount++;
  }
  if (static_cast<int32_t>(item) > g_timeItemMax) {
    g_timeItemMax = static_cast<int32_t>(item);
  }
}

void show_timeitems(FILE *stream) {
  FILE *out = stream != nullptr ? stream : stderr;
  const bool tabs = out == stderr;
  fprintf(out, "\n***********************START TIME_COUNT_DETAILS**************************\n");
  fprintf(out, tabs ? "index\ttotal_time\trate\tcount\taverage_time(ms)\n"
                    : "index,total_time,rate,count,average_time(ms)\n");
  const double base = static_cast<double>(g_timeItems[0].ullTotal);
  for (int32_t i = 0; i <= g_timeItemMax; i++) {
    const TimeItem &t = g_timeItems[i];
    const double rate = base > 0 ? static_cast<double>(t.ullTotal) / base * 100.0 : 0.0;
    const unsigned long long avg = t.uiCount != 0 ? t.ullTotal / t.uiCount : 0;
    fprintf(out, tabs ? "%d\t" : "%d,", i);
    fprintf(out, tabs ? "%llu\t" : "%llu,", static_cast<unsigned long long>(t.ullTotal));
    fprintf(out, tabs ? "%.2f\t" : "%.2f,", rate);
    fprintf(out, tabs ? "%u\t%llu\n" : "%u,%llu\n", t.uiCount, avg);
  }
  fprintf(out, "***********************END TIME_COUNT_DETAILS**************************\n");
  fflush(out);
}

/*
 * Small services shared by the media-control libraries: invocation notes
 * (call timing of client calls and of the server's message handling), the
 * masking of IP addresses for log lines, time functions, a thread-based
 * periodic timer, the build traits of this single-process desktop system and
 * the (empty) report hooks of the diagnostics service.
 */
#ifndef MEDIA_UTILS_H
#define MEDIA_UTILS_H

#include <stdint.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_base.h"

/* ---- invocation notes ---- */

/* Times one invocation from construction to destruction; logs a warning
 * when it took longer than the threshold and hands its entry to NoteRecord. */
class NUVI_API InvokeNote {
public:
    static const uint32_t DEFAULT_THRESHOLD_MS = 2000;

    InvokeNote();
    InvokeNote(const char* file, const char* function, uint32_t line, uint32_t thresholdMs = DEFAULT_THRESHOLD_MS);
    ~InvokeNote();

    InvokeNote(const InvokeNote&) = delete;
    InvokeNote& operator=(const InvokeNote&) = delete;

private:
    const uint64_t startTime_; /* wall-clock ms at construction, read coarse (to a few ms) */
    const uint64_t threshold_; /* ms */
    /* The caller's texts, never null: a note lives within the caller's
     * scope, and its texts are kept as given until an entry is built. */
    const char* const file_;
    const char* const function_;
    const uint32_t line_;
};

/* Server message timing, called on the server task around each handler:
 * InitNoteRecord before it with the message's name, PrintNoteRecord after
 * it (logs the record when the handler took 100 ms or more). */
NUVI_API void InitNoteRecord(const std::string& text);
/* Appends an entry; only in multi-process mode while recording. */
NUVI_API void NoteRecord(const std::string& entry);
NUVI_API void PrintNoteRecord();

/* ---- IP masking ---- */

NUVI_EXTERN_C_BEGIN
/* Writes ip with its middle part replaced by stars into out: "a.**.**.d"
 * for IPv4, "g1:g2:****:****:****:****:g7:g8[:g9:g10]" for IPv6. Nothing is
 * written unless both pointers are set and size is above 45; text that is
 * not accepted leaves out empty. */
NUVI_API void MediaCtrlIpAdapterFilterIpStr(const char* ip, char* out, uint32_t size);
NUVI_EXTERN_C_END

/* ---- time ---- */

class NUVI_API MediaSystemTime {
public:
    /* Monotonic run time of the system. */
    static uint64_t GetPassedTimeSec();
    static uint32_t GetPassedTimeMs();
    /* UTC time of day as "h:m:s:ms", decimal without leading zeros. */
    static std::string GetLocalString();
};

/* ---- timer ---- */

/* Calls a member function on a worker thread after each interval (once
 * without repeat). The worker is made at the first Start and lives until
 * the timer goes, so a finished run never leaves a thread to be joined.
 * Stop waits for a call under way and must not be called from the callback;
 * StopLoop ends a repeating timer from inside its callback. The owner of the
 * callback object stops the timer before that object goes.
 *
 * The timer's lock guards its state and is never held while the callback
 * runs. */
class MediaTimer {
public:
    MediaTimer() = default;
    ~MediaTimer()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            quit_ = true;
            armed_ = false;
        }
        wake_.notify_all();
        if (worker_.joinable()) {
            worker_.join();
        }
    }

    MediaTimer(const MediaTimer&) = delete;
    MediaTimer& operator=(const MediaTimer&) = delete;

    template <typename T>
    void Start(int32_t intervalMs, bool repeat, void (T::*function)(), T* object)
    {
        Stop();
        std::lock_guard<std::mutex> guard(lock_);
        call_ = [function, object] { (object->*function)(); };
        interval_ = std::chrono::milliseconds(intervalMs > 0 ? intervalMs : 0);
        repeat_ = repeat;
        due_ = std::chrono::steady_clock::now() + interval_;
        armed_ = true;
        running_.store(true);
        if (!worker_.joinable()) {
            worker_ = std::thread(&MediaTimer::Run, this);
        }
        wake_.notify_all();
    }

    /* Started and neither stopped nor ended by StopLoop (a single run that
     * fired still counts until it is stopped). */
    bool IsRunning() const { return running_.load(); }

    /* Drops a pending run and waits for a call under way. */
    void Stop()
    {
        std::unique_lock<std::mutex> guard(lock_);
        armed_ = false;
        running_.store(false);
        wake_.notify_all();
        idle_.wait(guard, [this] { return !calling_; });
    }

    void StopLoop()
    {
        std::lock_guard<std::mutex> guard(lock_);
        armed_ = false;
        running_.store(false);
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> guard(lock_);
        while (!quit_) {
            if (!armed_) {
                wake_.wait(guard);
                continue;
            }
            if (std::chrono::steady_clock::now() < due_) {
                (void)wake_.wait_until(guard, due_);
                continue; /* woken or due: look again */
            }
            armed_ = repeat_;
            std::function<void()> call = call_;
            calling_ = true;
            guard.unlock();
            call();
            guard.lock();
            calling_ = false;
            idle_.notify_all();
            /* the next interval counts from the end of this call */
            due_ = std::chrono::steady_clock::now() + interval_;
        }
    }

    std::mutex lock_;
    std::condition_variable wake_; /* the worker waits here */
    std::condition_variable idle_; /* Stop waits here for a call to end */
    std::function<void()> call_;                  /* guarded by lock_ */
    std::chrono::milliseconds interval_{0};       /* guarded by lock_ */
    std::chrono::steady_clock::time_point due_;   /* guarded by lock_ */
    bool repeat_ = false;                         /* guarded by lock_ */
    bool armed_ = false;                          /* guarded by lock_ */
    bool calling_ = false;                        /* guarded by lock_ */
    bool quit_ = false;                           /* guarded by lock_ */
    std::atomic<bool> running_{false};            /* read without the lock */
    std::thread worker_;                          /* owner's thread only */
};

/* ---- build traits of this single-process desktop system ---- */

#define MEDIA_RTP_QUEUE_SIZE 10000u

/* Files that a request names (pictures, images to verify, compound sounds)
 * are opened only when their real path lies inside one of these folders:
 * the configuration root's picture folder, the install's resource folder
 * (the install is the configuration root's parent) and the data root's
 * media folder ($NUVI_DATA_ROOT, else MEDIA_DEFAULT_DATA_ROOT). */
#define MEDIA_CFG_PICTURE_DIR "/picture"
#define MEDIA_INSTALL_RESOURCE_DIR "/share/resource"
#define MEDIA_DEFAULT_DATA_ROOT "/data"
#define MEDIA_DATA_MEDIA_DIR "/media"
NUVI_API std::vector<std::string> MediaAllowedPathFolders();
enum MediaPathCheck { MEDIA_PATH_INSIDE, MEDIA_PATH_UNRESOLVED, MEDIA_PATH_OUTSIDE };
/* MEDIA_PATH_INSIDE, with the real path (links and ".." resolved), when
 * path lies inside an allowed folder; resolvedPath is set only then. */
NUVI_API MediaPathCheck MediaResolveAllowedPath(const std::string& path, std::string& resolvedPath);

NUVI_API bool MediaCheckProcName(const char* procName, const char* expected);
NUVI_API bool MediaCheckPid(int32_t pid, int32_t expected);
NUVI_API uint32_t MediaGetRtpQueueSize();
NUVI_API bool IsNeedDelayInitMp();
NUVI_API bool MediaIsMultiProcess();
NUVI_API bool MediaNeedResizeDisplayParam();

/* ---- report hooks of the diagnostics service: empty in this system ---- */

NUVI_API void MediaGavletInit(uint16_t logId);
NUVI_API void MediaGavletAudioDetection(const char* text, bool flag);
NUVI_API void MediaAudioReportToGavlet(const char* text, bool flag);

#endif /* MEDIA_UTILS_H */

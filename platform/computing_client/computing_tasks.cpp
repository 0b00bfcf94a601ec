/*
 * The computing client's segmentation tasks. One answer thread
 * for the whole library takes the inferences in the order they were made
 * and calls each one's callback with a mask keyed on green. Lock order:
 * g.lock only; callbacks run without it, and a stop or destroy waits for
 * the answer in progress so that none runs for that task afterwards.
 */
#include "computing_state.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace nuvi_computing {

// Turns pictures into alpha masks through a queue: an inference copies the task's input into a
// job, the answer thread pops it, and Segment fills the mask that the callback receives. Client
// init has to come first, as it starts that thread and task creation is refused without it; a task
// must then be started before it takes pictures. The condition variable g.changed serves both the
// thread waiting for jobs and the callers waiting for an answer to end, so it is signalled with
// notify_all.
TaskState &g = *new TaskState;

}  // namespace nuvi_computing

namespace {

using nuvi_computing::g;
using nuvi_computing::Job;
using nuvi_computing::Task;

// The largest picture takes 8192 * 8192 * 3 = 201326592 bytes, which still fits the u32 size of a
// buffer record.
constexpr u32 kMaxSide = 8192;



// Low 0x80 and high 0x07 give 128 + 1792 = 1920.
u32 SideOf(u8 low, u8 high)
{
    return static_cast<u32>(low) | (static_cast<u32>(high) << 8);
}

// The search is bounded by size, so an unterminated field is not read past its end; a 100-byte
// name holds at most 99 characters.
bool Terminated(const char *text, size_t size)
{
    return std::memchr(text, '\0', size) != nullptr;
}

// Writes width and height even when it returns false, so callers use them only on success. The
// model path may be empty but must be terminated.
bool ValidParams(const NuviComputingTaskParams &params, u32 &width, u32 &height)
{
    width = SideOf(params.widthLow, params.widthHigh);
    height = SideOf(params.heightLow, params.heightHigh);
    return Terminated(params.taskName, sizeof(params.taskName)) && params.taskName[0] != '\0' &&
           Terminated(params.pluginName, sizeof(params.pluginName)) && params.pluginName[0] != '\0' &&
           Terminated(params.modelPath, sizeof(params.modelPath)) && width != 0 && height != 0 &&
           width <= kMaxSide && height <= kMaxSide;
}

// An alpha of 0 or more fills the whole mask with that value; a negative one selects the key. With
// a tolerance of 8, the bytes 8, 247, 8 give 0, while 9, 247, 8 give 255.
void Segment(const std::vector<u8> &picture, int alpha, std::vector<u8> &mask)
{
    const size_t pixels = picture.size() / 3;
    mask.resize(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        if (alpha >= 0) {
            mask[i] = static_cast<u8>(alpha);
            continue;
        }
        const u8 *px = &picture[i * 3];  // B, G, R
        const bool key = px[0] <= NUVI_COMPUTING_KEY_TOLERANCE && px[1] >= 255 - NUVI_COMPUTING_KEY_TOLERANCE &&
                         px[2] <= NUVI_COMPUTING_KEY_TOLERANCE;
        mask[i] = key ? 0 : 255;
    }
}

void AnswerLoop()
{
    std::unique_lock<std::mutex> hold(g.lock);
    for (;;) {
        g.changed.wait(hold, [] { return !g.jobs.empty() && !g.hold; });
        Job job = std::move(g.jobs.front());
        g.jobs.pop_front();
        auto it = g.tasks.find(job.taskId);
        // A job whose task has left the map is dropped without a callback.
        if (it == g.tasks.end()) {
            continue;
        }
        // This reference keeps the task and its mask alive through the callback, even if the
        // callback destroys the task.
        std::shared_ptr<Task> task = it->second;
        const int alpha = g.alpha;
        // Set before the lock is released, so a stop or destroy that takes the lock next sees this
        // answer and waits for it.
        g.answering = job.taskId;
        hold.unlock();
        Segment(job.picture, alpha, task->mask);
        NuviComputingBufferParams answer{};
        answer.data = task->mask.data();
        answer.size = static_cast<u32>(task->mask.size());
        job.callback(NUVI_COMPUTING_OK, static_cast<int>(job.taskId), answer);
        hold.lock();
        g.answering = 0;
        g.answered++;
        g.changed.notify_all();
    }
}

// Drops the unanswered inferences of taskId and waits for its answer in
// progress; g.lock is held by hold.
void Quiesce(std::unique_lock<std::mutex> &hold, u32 taskId)
{
    for (auto it = g.jobs.begin(); it != g.jobs.end();) {
        it = it->taskId == taskId ? g.jobs.erase(it) : it + 1;
    }
    // From inside a callback the answer in progress is the caller's own.
    if (g.answering == taskId && std::this_thread::get_id() != g.answerThread) {
        // The wait gives up g.lock, so other calls can change tasks and jobs before it returns.
        g.changed.wait(hold, [taskId] { return g.answering != taskId; });
    }
}

// The caller must hold g.lock. An unknown id gives null.
std::shared_ptr<Task> Find(u32 taskId)
{
    auto it = g.tasks.find(taskId);
    return it == g.tasks.end() ? nullptr : it->second;
}

}  // namespace

int NuviComputingClientInit(const char *clientName, u32)
{
    if (clientName == nullptr || clientName[0] == '\0') {
        return NUVI_COMPUTING_ERROR;
    }
    std::lock_guard<std::mutex> hold(g.lock);
    g.clientReady = true;
    if (!g.threadStarted) {
        // Lives as long as the process: the library is never unloaded.
        std::thread answers(AnswerLoop);
        // The new thread blocks on g.lock, held here, so answerThread is set before any callback
        // can run.
        g.answerThread = answers.get_id();
        answers.detach();
        g.threadStarted = true;
    }
    return NUVI_COMPUTING_OK;
}

int NuviComputingCreateTask(NuviComputingTaskParams params, NuviComputingTaskOptions, u32 *taskId)
{
    u32 width = 0;
    u32 height = 0;
    if (taskId == nullptr || !ValidParams(params, width, height)) {
        return NUVI_COMPUTING_ERROR;
    }
    auto task = std::make_shared<Task>();
    task->width = width;
    task->height = height;
    // Allocated and zeroed before the lock is taken, so a large picture does not hold up calls for
    // other tasks.
    task->input.assign(static_cast<size_t>(width) * height * 3, 0);
    std::lock_guard<std::mutex> hold(g.lock);
    if (!g.clientReady) {
        return NUVI_COMPUTING_ERROR;
    }
    *taskId = g.nextId++;
    g.tasks[*taskId] = std::move(task);
    return NUVI_COMPUTING_OK;
}

int NuviComputingDestroyTask(u32 taskId)
{
    std::unique_lock<std::mutex> hold(g.lock);
    if (Find(taskId) == nullptr) {
        return NUVI_COMPUTING_ERROR;
    }
    Quiesce(hold, taskId);
    // The input buffer goes with the task, so pointers from NuviComputingGetBuffer must not be
    // used after this.
    g.tasks.erase(taskId);
    return NUVI_COMPUTING_OK;
}

int NuviComputingStartTask(u32 taskId)
{
    std::lock_guard<std::mutex> hold(g.lock);
    std::shared_ptr<Task> task = Find(taskId);
    if (task == nullptr) {
        return NUVI_COMPUTING_ERROR;
    }
    task->started = true;
    return NUVI_COMPUTING_OK;
}

int NuviComputingStopTask(u32 taskId)
{
    std::unique_lock<std::mutex> hold(g.lock);
    std::shared_ptr<Task> task = Find(taskId);
    // With failStop set, the task stays started and its jobs stay queued.
    if (task == nullptr || g.failStop) {
        return NUVI_COMPUTING_ERROR;
    }
    // Cleared before Quiesce, whose wait releases the lock: an inference made meanwhile is refused
    // instead of queued.
    task->started = false;
    Quiesce(hold, taskId);
    return NUVI_COMPUTING_OK;
}

int NuviComputingQueryResourceUsage(u32 taskId, u32 *usage)
{
    std::lock_guard<std::mutex> hold(g.lock);
    if (usage == nullptr || Find(taskId) == nullptr) {
        return NUVI_COMPUTING_ERROR;
    }
    u32 n = 0;
    // The answer in progress has already left the queue: after three inferences, with the first
    // being answered, the usage is 2.
    for (const Job &job : g.jobs) {
        n += job.taskId == taskId ? 1 : 0;
    }
    *usage = n;
    return NUVI_COMPUTING_OK;
}

int NuviComputingUpdateTaskParams(NuviComputingTaskParams params, NuviComputingTaskOptions, u32 taskId)
{
    u32 width = 0;
    u32 height = 0;
    if (!ValidParams(params, width, height)) {
        return NUVI_COMPUTING_ERROR;
    }
    std::lock_guard<std::mutex> hold(g.lock);
    std::shared_ptr<Task> task = Find(taskId);
    // This also refuses an update made from the task's own callback, where g.answering is still
    // set.
    if (task == nullptr || g.answering == taskId) {
        return NUVI_COMPUTING_ERROR;
    }
    for (const Job &job : g.jobs) {
        if (job.taskId == taskId) {
            return NUVI_COMPUTING_ERROR;
        }
    }
    task->width = width;
    task->height = height;
    // The assign can move the buffer, so callers must fetch it again before the next inference.
    // The started state is kept.
    task->input.assign(static_cast<size_t>(width) * height * 3, 0);
    return NUVI_COMPUTING_OK;
}

int NuviComputingInference(NuviComputingBufferParams input, void *, NuviComputingCallback callback, u32,
                           u32 taskId)
{
    if (callback == nullptr) {
        return NUVI_COMPUTING_ERROR;
    }
    std::lock_guard<std::mutex> hold(g.lock);
    std::shared_ptr<Task> task = Find(taskId);
    // Only the task's own buffer at its full size is accepted: a 4 by 2 task takes exactly 24
    // bytes and answers with 8.
    if (task == nullptr || !task->started || input.isPicture != 1 || input.data != task->input.data() ||
        input.size != task->input.size()) {
        return NUVI_COMPUTING_ERROR;
    }
    // The job holds its own copy of the picture, so the caller can write the next one as soon as
    // this returns.
    g.jobs.push_back(Job{taskId, callback, task->input});
    g.changed.notify_all();
    return NUVI_COMPUTING_OK;
}

int NuviComputingGetBuffer(u32 taskId, NuviComputingBufferParams *buffer)
{
    std::lock_guard<std::mutex> hold(g.lock);
    std::shared_ptr<Task> task = Find(taskId);
    if (task == nullptr || buffer == nullptr) {
        return NUVI_COMPUTING_ERROR;
    }
    *buffer = NuviComputingBufferParams{};
    // The caller gets the task's memory itself and fills it without g.lock, so it must not write
    // there while an inference call for this task is copying it.
    buffer->data = task->input.data();
    buffer->size = static_cast<u32>(task->input.size());
    return NUVI_COMPUTING_OK;
}

// Changes no state: it only checks that the pointer is the task's current input buffer, which
// stays usable afterwards.
int NuviComputingReturnBuffer(u32 taskId, NuviComputingBufferParams buffer)
{
    std::lock_guard<std::mutex> hold(g.lock);
    std::shared_ptr<Task> task = Find(taskId);
    return task != nullptr && buffer.data == task->input.data() ? NUVI_COMPUTING_OK : NUVI_COMPUTING_ERROR;
}

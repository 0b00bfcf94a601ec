// The computing client, opened by its absolute path as the init module and
// the video link's virtual background open it: its test copy, which adds the
// hooks, and the shipped module, which has none.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "computing_client_hooks.h"
#include "nuvi_computing_client.h"
#include "nuvi_testing.h"

namespace {

template <class Fn> Fn Symbol(void* handle, const char* name)
{
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

std::string TestingCopy()
{
    return NUVI_COMPUTING_CLIENT_TESTING_DIR "/" NUVI_COMPUTING_CLIENT_LIBRARY;
}

TEST(ComputingClient, ShippedModuleHasTheClientEntriesAndNoTestHook)
{
    const std::string path = nuvi::testing::BuildLibDir() + "/" NUVI_COMPUTING_CLIENT_LIBRARY;
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(nullptr, handle) << dlerror();
    for (const char* entry : {NUVI_COMPUTING_QUEUE_INIT_NAME, "NuviComputingClientInit", "NuviComputingCreateTask",
                              "NuviComputingInference", "NuviComputingStopTask"}) {
        EXPECT_NE(nullptr, dlsym(handle, entry)) << entry;
    }
    for (const char* hook : {NUVI_COMPUTING_STANDIN_QUEUE_SERVER_NAME, NUVI_COMPUTING_STANDIN_INIT_COUNT_NAME,
                             "NuviComputingStandinSetAlpha", "NuviComputingStandinHoldAnswers",
                             "NuviComputingStandinFailStop", "NuviComputingStandinAnswered"}) {
        EXPECT_EQ(nullptr, dlsym(handle, hook)) << hook;
    }
    auto init = Symbol<NuviComputingQueueInitFunc>(handle, NUVI_COMPUTING_QUEUE_INIT_NAME);
    ASSERT_NE(nullptr, init);
    EXPECT_EQ(1, init(""));
    EXPECT_EQ(0, init("MC"));
    dlclose(handle);
}

TEST(ComputingClient, QueueInitRecordsTheServerName)
{
    const std::string path = TestingCopy();
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(nullptr, handle) << dlerror();
    auto init = Symbol<NuviComputingQueueInitFunc>(handle, NUVI_COMPUTING_QUEUE_INIT_NAME);
    auto server = Symbol<NuviComputingStandinQueueServerFunc>(handle, NUVI_COMPUTING_STANDIN_QUEUE_SERVER_NAME);
    auto count = Symbol<NuviComputingStandinInitCountFunc>(handle, NUVI_COMPUTING_STANDIN_INIT_COUNT_NAME);
    ASSERT_NE(nullptr, init);
    ASSERT_NE(nullptr, server);
    ASSERT_NE(nullptr, count);

    EXPECT_STREQ("", server());
    EXPECT_EQ(1, init(nullptr));
    EXPECT_EQ(1, init(""));
    EXPECT_EQ(0u, count());
    EXPECT_EQ(0, init("MC"));
    EXPECT_STREQ("MC", server());
    EXPECT_EQ(1u, count());

    // A second open of the same path reaches the same instance.
    void* again = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    ASSERT_EQ(handle, again);
    EXPECT_STREQ("MC", Symbol<NuviComputingStandinQueueServerFunc>(again, NUVI_COMPUTING_STANDIN_QUEUE_SERVER_NAME)());
    dlclose(again);
    dlclose(handle);
}

}  // namespace

namespace {

// What the answer thread delivered, in order.
struct Answers {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<int, std::vector<u8>>> masks;  // guarded by lock

    size_t Count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return masks.size();
    }
    bool WaitFor(size_t n)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(10), [&] { return masks.size() >= n; });
    }
};
Answers g_answers;

void OnAnswer(unsigned result, int taskId, NuviComputingBufferParams buffer)
{
    std::vector<u8> mask;
    if (result == 0 && buffer.data != nullptr) {
        const u8 *p = static_cast<const u8 *>(buffer.data);
        mask.assign(p, p + buffer.size);
    }
    std::lock_guard<std::mutex> hold(g_answers.lock);
    g_answers.masks.emplace_back(taskId, std::move(mask));
    g_answers.changed.notify_all();
}

class ComputingTasks : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string path = TestingCopy();
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, m_handle) << dlerror();
        init = Symbol<NuviComputingClientInitFunc>(m_handle, "NuviComputingClientInit");
        create = Symbol<NuviComputingCreateTaskFunc>(m_handle, "NuviComputingCreateTask");
        destroy = Symbol<NuviComputingTaskFunc>(m_handle, "NuviComputingDestroyTask");
        start = Symbol<NuviComputingTaskFunc>(m_handle, "NuviComputingStartTask");
        stop = Symbol<NuviComputingTaskFunc>(m_handle, "NuviComputingStopTask");
        usage = Symbol<NuviComputingQueryResourceUsageFunc>(m_handle, "NuviComputingQueryResourceUsage");
        update = Symbol<NuviComputingUpdateTaskParamsFunc>(m_handle, "NuviComputingUpdateTaskParams");
        infer = Symbol<NuviComputingInferenceFunc>(m_handle, "NuviComputingInference");
        getBuffer = Symbol<NuviComputingGetBufferFunc>(m_handle, "NuviComputingGetBuffer");
        returnBuffer = Symbol<NuviComputingReturnBufferFunc>(m_handle, "NuviComputingReturnBuffer");
        setAlpha = Symbol<void (*)(int)>(m_handle, "NuviComputingStandinSetAlpha");
        holdAnswers = Symbol<void (*)(int)>(m_handle, "NuviComputingStandinHoldAnswers");
        failStop = Symbol<void (*)(int)>(m_handle, "NuviComputingStandinFailStop");
        answered = Symbol<u32 (*)(void)>(m_handle, "NuviComputingStandinAnswered");
        for (void *fn : {(void *)init, (void *)create, (void *)destroy, (void *)start, (void *)stop, (void *)usage,
                         (void *)update, (void *)infer, (void *)getBuffer, (void *)returnBuffer, (void *)setAlpha,
                         (void *)holdAnswers, (void *)failStop, (void *)answered}) {
            ASSERT_NE(nullptr, fn);
        }
        std::lock_guard<std::mutex> hold(g_answers.lock);
        g_answers.masks.clear();
    }
    void TearDown() override
    {
        if (m_handle != nullptr) {
            setAlpha(-1);
            holdAnswers(0);
            failStop(0);
            dlclose(m_handle);
        }
    }

    static NuviComputingTaskParams Params(u32 width, u32 height)
    {
        NuviComputingTaskParams p;
        std::memset(&p, 0, sizeof(p));
        std::strcpy(p.taskName, "BG_VIRTAL");
        std::strcpy(p.pluginName, "libnuvi_video_plugin.so");
        p.widthLow = static_cast<u8>(width);
        p.widthHigh = static_cast<u8>(width >> 8);
        p.heightLow = static_cast<u8>(height);
        p.heightHigh = static_cast<u8>(height >> 8);
        return p;
    }

    // A started task of width x height on an initialised client.
    u32 Task(u32 width, u32 height)
    {
        u32 id = 0;
        EXPECT_EQ(0, init("nuvi_video_master", 0));
        EXPECT_EQ(0, create(Params(width, height), NuviComputingTaskOptions{1, 1, 30}, &id));
        EXPECT_EQ(0, start(id));
        return id;
    }

    // Writes pixels (B, G, R each) into the task's buffer and submits it.
    int Submit(u32 id, const std::vector<u8> &pixels)
    {
        NuviComputingBufferParams in{};
        EXPECT_EQ(0, getBuffer(id, &in));
        EXPECT_EQ(in.size, pixels.size());
        std::memcpy(in.data, pixels.data(), pixels.size());
        in.isPicture = 1;
        return infer(in, nullptr, &OnAnswer, 0, id);
    }

    void *m_handle = nullptr;
    NuviComputingClientInitFunc init = nullptr;
    NuviComputingCreateTaskFunc create = nullptr;
    NuviComputingTaskFunc destroy = nullptr, start = nullptr, stop = nullptr;
    NuviComputingQueryResourceUsageFunc usage = nullptr;
    NuviComputingUpdateTaskParamsFunc update = nullptr;
    NuviComputingInferenceFunc infer = nullptr;
    NuviComputingGetBufferFunc getBuffer = nullptr;
    NuviComputingReturnBufferFunc returnBuffer = nullptr;
    void (*setAlpha)(int) = nullptr;
    void (*holdAnswers)(int) = nullptr;
    void (*failStop)(int) = nullptr;
    u32 (*answered)(void) = nullptr;
};

TEST_F(ComputingTasks, TheMaskKeysOnGreenWithinEightOnEveryChannel)
{
    const u32 id = Task(4, 2);
    struct Px {
        u8 b, g, r, alpha;
    } const table[] = {
        {0, 255, 0, 0},   {8, 247, 8, 0},    {9, 255, 0, 255}, {0, 246, 0, 255},
        {0, 255, 9, 255}, {128, 128, 128, 255}, {255, 0, 0, 255}, {0, 0, 0, 255},
    };
    std::vector<u8> pixels;
    for (const Px &p : table) {
        pixels.insert(pixels.end(), {p.b, p.g, p.r});
    }
    ASSERT_EQ(0, Submit(id, pixels));
    ASSERT_TRUE(g_answers.WaitFor(1));
    std::lock_guard<std::mutex> hold(g_answers.lock);
    EXPECT_EQ(g_answers.masks[0].first, static_cast<int>(id));
    ASSERT_EQ(g_answers.masks[0].second.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(g_answers.masks[0].second[i], table[i].alpha) << "pixel " << i;
    }
    EXPECT_EQ(0, destroy(id));
}

TEST_F(ComputingTasks, AnswersComeInOrderAndTheHookSetsOneAlpha)
{
    const u32 id = Task(2, 1);
    const std::vector<u8> green = {0, 255, 0, 0, 255, 0};
    const std::vector<u8> grey = {90, 90, 90, 90, 90, 90};
    const u32 answeredBefore = answered();
    holdAnswers(1);
    ASSERT_EQ(0, Submit(id, green));
    ASSERT_EQ(0, Submit(id, grey));
    u32 waiting = 0;
    EXPECT_EQ(0, usage(id, &waiting));
    EXPECT_EQ(waiting, 2u);
    EXPECT_EQ(1, update(Params(4, 4), NuviComputingTaskOptions{1, 1, 30}, id)) << "not while busy";
    holdAnswers(0);
    ASSERT_TRUE(g_answers.WaitFor(2));
    {
        std::lock_guard<std::mutex> hold(g_answers.lock);
        EXPECT_EQ(g_answers.masks[0].second, (std::vector<u8>{0, 0}));
        EXPECT_EQ(g_answers.masks[1].second, (std::vector<u8>{255, 255}));
    }
    setAlpha(128);
    ASSERT_EQ(0, Submit(id, green));
    ASSERT_TRUE(g_answers.WaitFor(3));
    {
        std::lock_guard<std::mutex> hold(g_answers.lock);
        EXPECT_EQ(g_answers.masks[2].second, (std::vector<u8>{128, 128}));
    }
    // Idle once the third callback has returned: a new size takes, with a
    // buffer of that size.
    ASSERT_TRUE(nuvi::testing::WaitFor([&] { return answered() >= answeredBefore + 3; }));
    EXPECT_EQ(0, update(Params(3, 2), NuviComputingTaskOptions{1, 1, 30}, id));
    NuviComputingBufferParams in{};
    EXPECT_EQ(0, getBuffer(id, &in));
    EXPECT_EQ(in.size, 3u * 2 * 3);
    EXPECT_EQ(0, returnBuffer(id, in));
    EXPECT_EQ(0, destroy(id));
}

TEST_F(ComputingTasks, AStopDropsWhatIsUnansweredAndNoAnswerFollows)
{
    const u32 id = Task(2, 1);
    holdAnswers(1);
    ASSERT_EQ(0, Submit(id, {1, 2, 3, 4, 5, 6}));
    failStop(1);
    EXPECT_EQ(1, stop(id)) << "the hook";
    failStop(0);
    EXPECT_EQ(0, stop(id));
    holdAnswers(0);
    u32 waiting = 1;
    EXPECT_EQ(0, usage(id, &waiting));
    EXPECT_EQ(waiting, 0u);
    EXPECT_EQ(1, Submit(id, {1, 2, 3, 4, 5, 6})) << "a stopped task takes nothing";
    EXPECT_EQ(0, start(id));
    ASSERT_EQ(0, Submit(id, {1, 2, 3, 4, 5, 6}));
    ASSERT_TRUE(g_answers.WaitFor(1));
    EXPECT_EQ(g_answers.Count(), 1u) << "only the inference after the restart";
    EXPECT_EQ(0, destroy(id));
    EXPECT_EQ(1, destroy(id));
    EXPECT_EQ(1, start(id));
}

TEST_F(ComputingTasks, BadRequestsAreRefused)
{
    u32 id = 0;
    EXPECT_EQ(1, init(nullptr, 0));
    EXPECT_EQ(1, init("", 0));
    ASSERT_EQ(0, init("nuvi_video_master", 0));
    NuviComputingTaskParams noSize = Params(0, 0);
    NuviComputingTaskParams noName = Params(4, 4);
    noName.taskName[0] = '\0';
    NuviComputingTaskParams unterminated = Params(4, 4);
    std::memset(unterminated.pluginName, 'a', sizeof(unterminated.pluginName));
    NuviComputingTaskParams huge = Params(65535, 65535);
    for (const NuviComputingTaskParams &p : {noSize, noName, unterminated, huge}) {
        EXPECT_EQ(1, create(p, NuviComputingTaskOptions{1, 1, 30}, &id));
    }
    EXPECT_EQ(1, create(Params(4, 4), NuviComputingTaskOptions{1, 1, 30}, nullptr));
    id = Task(2, 2);
    NuviComputingBufferParams in{};
    ASSERT_EQ(0, getBuffer(id, &in));
    in.isPicture = 1;
    EXPECT_EQ(1, infer(in, nullptr, nullptr, 0, id)) << "no callback";
    NuviComputingBufferParams foreign = in;
    u8 other[12];
    foreign.data = other;
    EXPECT_EQ(1, infer(foreign, nullptr, &OnAnswer, 0, id)) << "not the task's buffer";
    NuviComputingBufferParams shorter = in;
    shorter.size = 3;
    EXPECT_EQ(1, infer(shorter, nullptr, &OnAnswer, 0, id)) << "not a whole picture";
    EXPECT_EQ(1, infer(in, nullptr, &OnAnswer, 0, id + 100)) << "no such task";
    EXPECT_EQ(1, getBuffer(id, nullptr));
    EXPECT_EQ(0, destroy(id));
}

}  // namespace

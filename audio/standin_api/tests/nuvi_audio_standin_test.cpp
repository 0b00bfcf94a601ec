// The audio client stand-in: subscriptions as the client keeps them, events
// delivered from a thread of its own.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "nuvi_audio.h"

namespace {

struct Delivery {
    u32 event = 0;
    void* context = nullptr;
    void* data = nullptr;
    std::thread::id thread;
};
Delivery g_delivery;

void Callback(u32 event, void* context, void* data)
{
    g_delivery = Delivery{event, context, data, std::this_thread::get_id()};
}

class AudioStandin : public ::testing::Test {
protected:
    void SetUp() override { NuviAudioStandinReset(); }
};

TEST_F(AudioStandin, StartsOnceUntilStopped)
{
    EXPECT_EQ(NUVI_AUDIO_OK, NuviAudioClientInit());
    EXPECT_EQ(NUVI_AUDIO_ERR, NuviAudioClientInit());
    NuviAudioClientUninit();
    EXPECT_EQ(0, NuviAudioStandinIsRunning());
    EXPECT_EQ(NUVI_AUDIO_OK, NuviAudioClientInit());
    // Two, not three: the call made while the client was running failed and was not counted.
    EXPECT_EQ(2u, NuviAudioStandinInitCount());
    EXPECT_EQ(1u, NuviAudioStandinUninitCount());
}

TEST_F(AudioStandin, SubscriptionsAreCheckedAndKeptInOrder)
{
    // 23 is the first number out of range; 22 below is the last valid one.
    EXPECT_EQ(NUVI_AUDIO_ERR, NuviAudioSubscribeEvent(23, 1, Callback, nullptr));
    EXPECT_EQ(NUVI_AUDIO_ERR, NuviAudioSubscribeEvent(3, 1, nullptr, nullptr));
    EXPECT_EQ(NUVI_AUDIO_OK, NuviAudioSubscribeEvent(22, 1, Callback, nullptr));
    EXPECT_EQ(NUVI_AUDIO_OK, NuviAudioSubscribeEvent(0, 1, Callback, nullptr));
    NuviAudioStandinRefuseEvent(5);
    EXPECT_EQ(NUVI_AUDIO_ERR, NuviAudioSubscribeEvent(5, 1, Callback, nullptr));
    u32 events[4] = {};
    // The refused event 5 is absent from the log, and 22 stays ahead of 0 because the order is
    // that of acceptance, not of number.
    ASSERT_EQ(2u, NuviAudioStandinSubscriptions(events, 4));
    EXPECT_EQ(22u, events[0]);
    EXPECT_EQ(0u, events[1]);
    // Unsubscribing needs no callback, unlike the failed call for event 3.
    EXPECT_EQ(NUVI_AUDIO_OK, NuviAudioSubscribeEvent(22, 0, nullptr, nullptr));
    EXPECT_EQ(0, NuviAudioStandinIsSubscribed(22));
    EXPECT_EQ(1, NuviAudioStandinIsSubscribed(0));
}

TEST_F(AudioStandin, RaisedEventsReachTheSubscriberOnAnotherThread)
{
    int context = 0;
    int data = 0;
    EXPECT_EQ(NUVI_AUDIO_ERR, NuviAudioStandinRaiseEvent(19, &data));
    ASSERT_EQ(NUVI_AUDIO_OK, NuviAudioSubscribeEvent(19, 1, Callback, &context));
    ASSERT_EQ(NUVI_AUDIO_OK, NuviAudioStandinRaiseEvent(19, &data));
    EXPECT_EQ(19u, g_delivery.event);
    EXPECT_EQ(&context, g_delivery.context);
    EXPECT_EQ(&data, g_delivery.data);
    // The test's own thread is still alive, so its id cannot have been reused for the delivering
    // thread.
    EXPECT_NE(std::this_thread::get_id(), g_delivery.thread);
    NuviAudioClientUninit();
    EXPECT_EQ(NUVI_AUDIO_ERR, NuviAudioStandinRaiseEvent(19, &data));  // stopping forgets subscriptions
}

TEST_F(AudioStandin, ServerNamesMustFitTheClientsField)
{
    EXPECT_EQ(NUVI_AUDIO_ERR, NuviAudioSetServerName(nullptr));
    // 63 characters plus the terminator need 64 bytes, one more than the field holds.
    EXPECT_EQ(NUVI_AUDIO_ERR, NuviAudioSetServerName(std::string(63, 'x').c_str()));
    EXPECT_EQ(NUVI_AUDIO_OK, NuviAudioSetServerName(std::string(62, 'x').c_str()));
    EXPECT_EQ(NUVI_AUDIO_OK, NuviAudioSetServerName("MC"));
    EXPECT_STREQ("MC", NuviAudioStandinServerName());
}

}  // namespace

// The decoder manager's "AUDIO.AVSYNC" listener against the real log and
// configuration servers and the real audio server's control task with the
// engine stand-in: the value read at registration and every change told
// through the configuration client, on a stand-in of the media-control
// server task. Each test runs in a forked child (the services' states are
// one-way); the parent stages the configuration root.
#include <string.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "audio_codec_impl.h"
#include "audio_decoder.h"
#include "audio_server_fixture.h"
#include "audio_test_support.h"
#include "codec_log_lines.h"
#include "media_config.h"
#include "media_services_support.h"
#include "nuvi_audio.h"
#include "nuvi_om_config.h"
#include "nuvi_testing.h"
#include "os_msg.h"

namespace {

using namespace audio_test;
using codec_test::Logged;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

const char kProc[] = "MediaCtlSrvPro";
const char kModule[] = "Mediactrl";

const char kDefaults[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<ConfigTable version="1.0.0.1">
    <cfg name="AUDIO.AVSYNC" access="RW" group="audio"><val>40</val></cfg>
</ConfigTable>
)xml";

// The services and the media-control configuration module; waits until
// the client's task takes messages, so that no change is told before it.
void StartMediaConfig(const TempDir& tmp)
{
    const uint16_t logId = mc_test::StartServices(tmp, true);
    ASSERT_EQ(0u, MediaConfigInit(kProc, kModule, logId));
    ASSERT_TRUE(WaitFor([] {
        TagMsgBlock probe{};
        probe.msgId = NUVI_OM_CONFIG_CMDREG;
        std::strcpy(probe.recvProcName, kProc);
        std::strcpy(probe.recvTaskName, NUVI_OM_CONFIG_CLIENT_TASK);
        return OsMsgAsynSend(&probe) == 0;
    }));
}

// Runs job on the server task stand-in and waits for it.
void OnTask(const std::function<void()>& job)
{
    mc_test::Event done;
    mc_test::Server().PostJob([&] {
        job();
        done.Set();
    });
    ASSERT_TRUE(done.Wait());
}

// Writes through the client directly, as another service would.
u32 SetByOtherService(const std::string& key, const std::string& value)
{
    NuviOmConfigItem item{};
    EXPECT_EQ(0u, NuviOmConfigcopyStr2Key(&item.key, key.c_str()));
    EXPECT_EQ(0u, NuviOmConfigcopyStr2Val(&item.value, value.c_str()));
    return NuviOmConfigStringSet(&item);
}

TEST(AudioAvSync, ChangeResendsTheDelayOnlyToEnabledDecodersWhoseDelayChanged)
{
    TempDir tmp;
    mc_test::StageRoot(tmp, kDefaults);
    ExpectChildPasses([&] {
        StartMediaConfig(tmp);
        codec_test::LogLines::Start();
        AudioServerInProcess audio;
        AnswerCapability(audio);
        ASSERT_EQ(0u, NuviAudioClientInit());
        ASSERT_EQ(0u, NuviAudioWaitForClientReady());

        AudioDecoderManager* manager = new AudioDecoderManager();
        AudioDecoder* enabled = nullptr;
        AudioDecoder* disabled = nullptr;
        OnTask([&] {
            Media::RegisterMedia(*manager, Parameters());
            enabled = dynamic_cast<AudioDecoder*>(manager->OpenControl(0));
            disabled = dynamic_cast<AudioDecoder*>(manager->OpenControl(0));
        });
        EXPECT_TRUE(Logged("register succeed!"));
        EXPECT_EQ(40u, manager->AvSync());
        ASSERT_TRUE(enabled != nullptr && disabled != nullptr);
        EXPECT_EQ(40u, disabled->DelayTime());
        const int port = static_cast<int>(enabled->GetChannelId());
        OnTask([&] {
            AudioCodecImpl on;
            ASSERT_EQ(0, on.InitMembers(R"({"delayEnable":true})"));
            EXPECT_EQ(0u, enabled->UpdateToAudioCodec(on));
        });
        ASSERT_TRUE(WaitFor([&] { return EngineArgs(audio, MSG_SET_STREAM_DELAY).size() == 1; }));

        // a change of the key: the enabled decoder gets memcDelay + avSync
        ASSERT_EQ(0u, SetByOtherService(AUDIO_AVSYNC_KEY, "90"));
        ASSERT_TRUE(WaitFor([&] { return EngineArgs(audio, MSG_SET_STREAM_DELAY).size() == 2; }));
        EXPECT_TRUE(Logged("key AUDIO.AVSYNC value 90"));
        OnTask([&] {
            EXPECT_EQ(90u, manager->AvSync());
            EXPECT_EQ(90u, disabled->DelayTime());  // kept, not sent
        });

        // the same total again: nothing is sent
        OnTask([&] { manager->SetMemcDelay(30); });
        ASSERT_EQ(0u, SetByOtherService(AUDIO_AVSYNC_KEY, "60"));
        ASSERT_TRUE(WaitFor([] { return Logged("key AUDIO.AVSYNC value 60"); }));
        OnTask([&] { EXPECT_EQ(60u, manager->AvSync()); });
        // the sends pass the audio server on their way to the engine
        EXPECT_TRUE(WaitFor([&] { return EngineArgs(audio, MSG_SET_STREAM_DELAY).size() >= 4; }));
        EXPECT_EQ((std::vector<std::pair<int, int>>{{port, 40}, {port, 90}, {port, 120}, {port, 90}}),
                  EngineArgs(audio, MSG_SET_STREAM_DELAY));
        OnTask([&] {
            manager->SetMemcDelay(30);  // unchanged
            manager->ClearController();
        });
        EXPECT_EQ(4u, EngineArgs(audio, MSG_SET_STREAM_DELAY).size());
        NuviAudioClientUninit();
    });
}

}  // namespace

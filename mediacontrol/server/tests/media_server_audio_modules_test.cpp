// The audio codec module and the speaker and microphone devices loaded by
// name from the server's library list, beside the stream test module (which
// leaves their media to them), with the audio server's control task and the
// engine stand-in in the process; the checks read what reached the control
// task.
#include <string.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio_msg.h"
#include "audio_server_fixture.h"
#include "media.h"
#include "media_server_test_support.h"
#include "nuvi_audio.h"
#include "om_cust_util.h"
#include "speaker_manager.h"

namespace {

using srvtest::ClientLibrary;
using srvtest::LogDump;

const u32 kAudioEncStream = 0x4070000;

const std::vector<std::string> kLibraries = {"libnuvi_mediacontrol_codecs_audio", "libnuvi_mediacontrol_device_speaker",
                                             "libnuvi_mediacontrol_device_mic", "libnuvi_mcsrv_stream"};

// The child's audio server: made before the modules load, alive until the child exits.
nuvi::testing::AudioServerInProcess* g_audio = nullptr;

// "<configuration root>/audio/raw/".
std::string ToneFolder()
{
    std::string root = NuviOmCustUtilGetCfgPath();
    if (!root.empty() && root.back() != '/') {
        root += '/';
    }
    return root + SPEAKER_TONE_DIR;
}

void StartAudio()
{
    // The prompt tones of the build, staged as the install stages them.
    const char* build = getenv("NUVI_TEST_BINARY_DIR");
    ASSERT_NE(nullptr, build);
    const std::string tones = ToneFolder();
    std::filesystem::create_directories(tones);
    std::filesystem::copy(std::string(build) + "/config/audio/raw", tones, std::filesystem::copy_options::recursive);
    g_audio = new nuvi::testing::AudioServerInProcess();
    (void)NuviAudioClientInit();
    ASSERT_TRUE(nuvi::testing::WaitFor([] { return NuviAudioCheckReady() == 1; }));
    // The stream module's media that the real modules provide here.
    ASSERT_EQ(0, setenv("MCSRV_STREAM_LEAVE", "0x2000000,0x2010000,0x10e0000,0x10f0000", 1));
}

class AudioModulesServerTest : public srvtest::ModuleServerTest {
protected:
    void InChild(const std::function<void()>& body) { ModuleServerTest::InChild(kLibraries, StartAudio, body); }
};

TEST_F(AudioModulesServerTest, LibraryListLoadsTheModulesAndTheSpeakerLoadsItsTones)
{
    InChild([] {
        const struct {
            u32 id;
            const char* name;
        } media[] = {{0x2000000, "AudioEncMan"}, {0x2010000, "AudioDecoder"}};
        for (const auto& m : media) {
            Media* found = Media::GetRegisterMedia(static_cast<int>(m.id));
            ASSERT_NE(nullptr, found) << std::hex << m.id << LogDump();
            EXPECT_EQ(m.name, found->Name());
        }
        for (u32 device : {0x10F0000u, 0x10E0000u}) {
            EXPECT_NE(nullptr, Media::GetRegisterMedia(static_cast<int>(device))) << std::hex << device;
        }

        // The speaker's registration loads the 27 built-in tones of the tone folder.
        ASSERT_TRUE(g_audio->WaitForGot(MSG_FLASH_DATA, SPEAKER_COMPOUND_COUNT)) << LogDump();
        const std::vector<std::string> loads = g_audio->Got(MSG_FLASH_DATA);
        ASSERT_EQ(static_cast<size_t>(SPEAKER_COMPOUND_COUNT), loads.size());
        const std::string folder = ToneFolder();
        for (size_t i = 0; i < loads.size(); i++) {
            ASSERT_EQ(sizeof(SpeakerCompound), loads[i].size());
            SpeakerCompound record;
            memcpy(&record, loads[i].data(), sizeof(record));
            EXPECT_EQ(static_cast<int32_t>(i + 1), record.id);
            const std::string path(record.path, strnlen(record.path, sizeof(record.path)));
            EXPECT_EQ(0u, path.rfind(folder, 0)) << path;
        }
    });
}

TEST_F(AudioModulesServerTest, AudioEncodeStreamOpensAndClosesItsSendChannel)
{
    InChild([] {
        ClientLibrary client;
        auto create = client.Get<u32(u32, u32*)>("NuvzOrizaCreateStream");
        auto release = client.Get<u32(u32)>("NuvzOrizaFreeStream");
        ASSERT_TRUE(create && release);
        u32 stream = 0;
        ASSERT_EQ(0u, create(kAudioEncStream, &stream)) << LogDump();
        ASSERT_TRUE(g_audio->WaitForGot(MSG_CREATE_SEND_CHANNEL, 1)) << LogDump();
        ASSERT_EQ(0u, release(stream));
        EXPECT_TRUE(g_audio->WaitForGot(MSG_DEL_SEND_CHANNEL, 1)) << LogDump();
    });
}

} // namespace

// What the audio codec tests share: the engine's capability answer, the
// engine's record of forwarded requests, and port texts as logs write them.
#ifndef AUDIO_TEST_SUPPORT_H
#define AUDIO_TEST_SUPPORT_H

#include <stdio.h>
#include <string.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "audio_server_fixture.h"
#include "nuvi_audio.h"

namespace audio_test {

using nuvi::testing::AudioServerInProcess;

// The engine's capability record: the support word of each listed
// protocol, then the network-adaptation, FEC 2.0 and FEC 3.0 words. Only a
// word of exactly 1 means supported.
inline std::string Capability(std::initializer_list<std::pair<u32, u32>> protocols, u32 zoveve, u32 fec2, u32 fec3)
{
    std::string cap(NUVI_AUDIO_CODEC_CAP_SIZE, '\0');
    for (const std::pair<u32, u32>& p : protocols) {
        memcpy(&cap[4 + 40 * p.first], &p.second, 4);
    }
    const u32 words[3] = {zoveve, fec2, fec3};
    memcpy(&cap[764], words, sizeof(words));
    return cap;
}

// What every test's engine supports (g719 has a word of 2: not supported):
// the client checks codecs against it and keeps the first answer for the
// life of its layer.
inline const std::string kCapability =
    Capability({{0, 1}, {1, 1}, {2, 1}, {9, 1}, {13, 1}, {16, 2}, {17, 1}, {18, 1}}, 2, 1, 1);

inline std::string Print(int port)
{
    char text[16];
    snprintf(text, sizeof(text), "%#x", static_cast<unsigned>(port));
    return text;
}

// "NAEControl" lines of one engine id: (arg1, arg2).
inline std::vector<std::pair<int, int>> EngineArgs(AudioServerInProcess& audio, u16 msgId)
{
    std::vector<std::pair<int, int>> out;
    const std::string prefix = "NAEControl cmd=" + std::to_string(AudSerMsg2NAEMsg(msgId)) + " ";
    for (u32 i = 0; i < audio.Engine().CallCount(); i++) {
        const std::string line = audio.Engine().Line(i);
        if (line.rfind(prefix, 0) != 0) {
            continue;
        }
        unsigned cmd = 0;
        unsigned sub = 0;
        int a1 = 0;
        int a2 = 0;
        if (sscanf(line.c_str(), "NAEControl cmd=%u subCmd=%u arg1=%d arg2=%d", &cmd, &sub, &a1, &a2) == 4) {
            out.push_back({a1, a2});
        }
    }
    return out;
}

// Sets the capability answer of kCapability on the engine.
inline void AnswerCapability(AudioServerInProcess& audio)
{
    audio.Engine().SetAnswer(AudSerMsg2NAEMsg(MSG_GET_CODEC_CAPABILITY), 0, 0, kCapability.data(),
                             static_cast<u32>(kCapability.size()));
}

}  // namespace audio_test

#endif  // AUDIO_TEST_SUPPORT_H

// The encoder side of VCODEC in a booted engine: VCODEC and VENCIMG run in
// the engine's rows, the real encoder plug-in comes from the staged
// codec-library file, and recording fakes stand in for VCTL, VIO, VSPC, VSPR,
// VSPS and SWHV (each keeps what it receives and gives every buffer back). OS
// pictures come back to the fixture, which counts every release.
#ifndef CODEC_ENC_BOOTED_H
#define CODEC_ENC_BOOTED_H

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "jvqv_codec_enc.h"
#include "jvqv_test_support.h"

namespace enctest {

using Bytes = std::vector<u8>;

// One message a fake received, with a copy of its buffer.
struct Got {
    JVQV_S_MESSAGE head{};
    u32 bufType = 0;
    Bytes payload;
};

// What task received with id so far, and a bounded wait for n of them.
std::vector<Got> Of(const std::string &task, u16 id);
size_t Count(const std::string &task, u16 id);
bool WaitCount(const std::string &task, u16 id, size_t n);

// Every buffer of a pool type is back: all of them can be taken (and are
// given back again). Waits, bounded.
bool AllBuffersBack(u32 type);

// OS pictures given back so far (any path), by address.
std::vector<const void *> ReleasedPictures();

// An encoder configuration for encoder encNo: H.264 (engine type 0), w x h at
// 30 frames per second, 2 Mbit/s, image type imgType, link id link.
tagJVQV_STMPROC_ENC_CONFIG_S Config(u32 encNo, u32 imgType, u32 link, u32 w = 1280, u32 h = 720);

class Booted {
public:
    // codecLibXml: the codec-library file to stage; tasks: the engine tasks started.
    explicit Booted(const std::string &codecLibXml,
                    const std::vector<std::string> &tasks = { "VCODEC", "VENCIMG" });
    ~Booted();
    // A copy of payload in a type-1 buffer to VCODEC, from VSPC.
    u32 SendToCodec(u16 id, const void *payload, u32 len, u16 sub = 0);
    // A value message (no buffer) to VCODEC.
    u32 SendValue(u16 id, u16 sub, u64 p1, u32 p2);
    // A picture header for picture in a type-9 buffer to VENCIMG (waits,
    // bounded, for a free header buffer).
    u32 SendPicture(u32 imgType, u32 link, NuviVideoCodecImgInfo *picture, u32 sendTime,
                    u16 id = JVQV_MSG_ENC_IMG);
    // VCODEC has handled everything sent to it so far.
    bool SyncCodec();

private:
    jvqvtest::LoggedRoots roots_;
    std::vector<std::thread> fakes_;
    std::unique_ptr<jvqvtest::EngineThread> engine_;
    u32 syncs_ = 0;
};

// The real plug-in's codec-library file (types 1 and 2), as installed.
std::string RealPluginXml();

// The fixture plug-in for types 1 and 2.
extern const char kFixtureXml[];

// A clock the tests set (JvqvCodecEncSetClock(TestClock)).
extern std::atomic<u32> g_now;
u32 TestClock();

inline JVQV_CODEC_ENC_INFO_S *Rec(u32 idx) { return JVQV_CodecGetEncMgntByIdx(idx); }

// Relaxed reads and writes of fields the engine's threads share.
template <typename T>
T Peek(const T &field)
{
    T out;
    __atomic_load(&field, &out, __ATOMIC_RELAXED);
    return out;
}

template <typename T>
void Poke(T &field, T value)
{
    __atomic_store(&field, &value, __ATOMIC_RELAXED);
}

// An encoder configuration (0x6000) and an OS link notice (0x205c) to VCODEC.
void Create(Booted &b, const tagJVQV_STMPROC_ENC_CONFIG_S &cfg);
void Link(Booted &b, u32 imgType, u32 link, u32 nodeType = JVQV_CODEC_ENC_NODE_TYPE);

}  // namespace enctest

#endif  // CODEC_ENC_BOOTED_H

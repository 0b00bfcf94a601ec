// Stand-in for the media-control client until it is built.
#include "standin_mediacontrol_client.h"

// No media-control server answers yet: the request fails and the record stays.
u32 NuvzOrizaGetVideoSoftHardCodecInfo(u32, u32 *)
{
    return 0;
}

u32 NuvzOrizaCreateStream(u32, u32 *)
{
    return PC_MEDIACONTROL_NOT_AVAILABLE;
}

u32 NuvzOrizaFreeStream(u32)
{
    return PC_MEDIACONTROL_NOT_AVAILABLE;
}

u32 NuvzOrizaStreamSetParam(u32, u32, const char *)
{
    return PC_MEDIACONTROL_NOT_AVAILABLE;
}

u32 NuvzOrizaGetTransmissionParam(u32, NuvzOrizaTransmissionParam *)
{
    return PC_MEDIACONTROL_NOT_AVAILABLE;
}

u32 NuvzOrizaStreamGetParam(u32, u32, char *, u32)
{
    return PC_MEDIACONTROL_NOT_AVAILABLE;
}

u32 NuvzOrizaRequestFlowControl(u32, u32)
{
    return PC_MEDIACONTROL_NOT_AVAILABLE;
}

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

namespace {

constexpr u32 kKeyMsgLen = 1024;

// Key messages handed to the HID link, oldest first.
struct KeyMsgLog {
    std::mutex lock;
    std::condition_variable added;
    std::deque<std::array<u8, kKeyMsgLen>> msgs;  // guarded by lock
};

KeyMsgLog &KeyMsgs()
{
    static KeyMsgLog *log = new KeyMsgLog();  // outlives every thread that sends
    return *log;
}

i16 KeyMsgId(const std::array<u8, kKeyMsgLen> &msg)
{
    i16 id = 0;
    std::memcpy(&id, msg.data(), sizeof(id));
    return id;
}

}  // namespace

u32 NuvzOrizaMsgDispatch(const void *block, u32 length)
{
    if (block == nullptr || length != kKeyMsgLen) {
        return PC_MEDIACONTROL_NOT_AVAILABLE;
    }
    std::array<u8, kKeyMsgLen> copy;
    std::memcpy(copy.data(), block, kKeyMsgLen);
    KeyMsgLog &log = KeyMsgs();
    {
        std::lock_guard<std::mutex> guard(log.lock);
        log.msgs.push_back(copy);
    }
    log.added.notify_all();
    return PC_MEDIACONTROL_NOT_AVAILABLE;
}

u32 NuvzOrizaGetDevicesInfo(u32, char *, u32)
{
    return PC_MEDIACONTROL_NOT_AVAILABLE;
}

u32 NuvzOrizaGetDeviceInfoById(u32, char *, u32)
{
    return PC_MEDIACONTROL_NOT_AVAILABLE;
}

u32 NuvzOrizaStandinTakeKeyMsg(i32 msgId, u32 timeoutMs, void *out)
{
    KeyMsgLog &log = KeyMsgs();
    std::unique_lock<std::mutex> guard(log.lock);
    bool found = log.added.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        for (const auto &m : log.msgs) {
            if (KeyMsgId(m) == msgId) {
                return true;
            }
        }
        return false;
    });
    if (!found) {
        return 1;
    }
    while (KeyMsgId(log.msgs.front()) != msgId) {
        log.msgs.pop_front();
    }
    if (out != nullptr) {
        std::memcpy(out, log.msgs.front().data(), kKeyMsgLen);
    }
    log.msgs.pop_front();
    return 0;
}

void NuvzOrizaStandinClearKeyMsgs(void)
{
    KeyMsgLog &log = KeyMsgs();
    std::lock_guard<std::mutex> guard(log.lock);
    log.msgs.clear();
}

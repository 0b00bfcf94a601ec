// The media side's calls up into the session and the mirror.
#include "pc_media_host.h"

#include <atomic>
#include <cstring>

#include "pc_links.h"

namespace {

// Set once at load, read from every thread.
std::atomic<const ProjectionMediaHost *> g_host{nullptr};

// The registered entry, or null after the error line.
template <typename Fn>
Fn Entry(Fn ProjectionMediaHost::*member, const char *name)
{
    // The member pointer picks the slot of the record and Fn is deduced from it, so one template
    // serves entries of different signatures.
    return PcLinkEntry(g_host, member, "media side", name);
}

}  // namespace

void ProjectionClientSetMediaHost(const ProjectionMediaHost *host)
{
    // Release order makes the fields written before this call visible to a thread that loads the
    // pointer with acquire order.
    g_host.store(host, std::memory_order_release);
}

bool PcHostIsSupportDovi(void)
{
    auto fn = Entry(&ProjectionMediaHost::isSupportDovi, "IsSupportDovi");
    // The && stops before a call through a null pointer, so a missing entry reads as not
    // supported.
    return fn != nullptr && fn();
}

u32 PcHostSetMoveState(u32 state)
{
    auto fn = Entry(&ProjectionMediaHost::setMoveState, "ProjectionClientSetMoveState");
    return fn != nullptr ? fn(state) : 1;
}

void PcHostGetRemoteDevCap(PontivarRemoteDeviceCapabilitys *out)
{
    // A null out returns before the lookup, so it leaves no line about a missing entry.
    if (out == nullptr) {
        return;
    }
    auto fn = Entry(&ProjectionMediaHost::getRemoteDevCap, "ProjectionClientGetRemoteDevCap");
    if (fn == nullptr) {
        // Callers may pass an uninitialised record: SetPolicyCapsCallBack does, and reads
        // isSupportTranscode from it right afterwards.
        std::memset(out, 0, sizeof(*out));
        return;
    }
    fn(out);
}

// The registered function returns nothing, so the result made here is how the caller learns
// whether edit was handed on at all.
u32 PcHostEditRemoteDevCap(ProjectionMediaDevCapEdit edit, void *arg)
{
    auto fn = Entry(&ProjectionMediaHost::editRemoteDevCap, "ProjectionClientEditRemoteDevCap");
    if (fn == nullptr) {
        return 1;
    }
    fn(edit, arg);
    return 0;
}

u32 PcHostGetRemoteSerialNumber(char *buffer, u32 size)
{
    auto fn = Entry(&ProjectionMediaHost::getRemoteSerialNumber, "ProjectionClientGetRemoteSerialNumber");
    if (fn == nullptr) {
        // With size 0 even the terminator would be written outside the buffer.
        if (buffer != nullptr && size != 0) {
            buffer[0] = '\0';
        }
        return 0;
    }
    return fn(buffer, size);
}

u32 PcHostDoviOpenDevice(u32 device, u32 width, u32 height)
{
    auto fn = Entry(&ProjectionMediaHost::doviOpenDevice, "ProjectionDoviOpenDevice");
    return fn != nullptr ? fn(device, width, height) : 1;
}

u32 PcHostDoviCloseDevice(u32 device)
{
    auto fn = Entry(&ProjectionMediaHost::doviCloseDevice, "ProjectionDoviCloseDevice");
    return fn != nullptr ? fn(device) : 1;
}

void PcHostInitMirrorBlock(void)
{
    auto fn = Entry(&ProjectionMediaHost::initMirrorBlock, "ProjectionClientInitMirrorBasic");
    if (fn != nullptr) {
        fn();
    }
}

void PcHostMirrorRequest(u32 code)
{
    auto fn = Entry(&ProjectionMediaHost::mirrorRequest, "syncMirrorRequest");
    if (fn != nullptr) {
        fn(code);
    }
}

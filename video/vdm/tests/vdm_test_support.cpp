/*
 * Stands in for the engine during the device manager's tests by handing it four static callbacks
 * and keeping what arrives through them. The callbacks take no context argument, so each reaches
 * the single Engine through Get() and works on its state under m_lock. A sent message is decoded
 * into a Report, its buffer is copied and then freed, and tests read the copies back through
 * filters. Failures are armed beforehand and take effect inside the callbacks.
 */
#include "vdm_test_support.h"

#include <cstdlib>
#include <cstring>

#include "nuvi_testing.h"

namespace vdm_test {

Engine &Engine::Get()
{
    static Engine engine;
    return engine;
}

u32 Engine::Init() { return VideoDeviceInit(OnConfigSet, OnMsgSend, OnMsgMalloc, OnMsgFree); }
VdmConfigSetCallback Engine::ConfigSet() { return OnConfigSet; }
VdmMsgSendCallback Engine::MsgSend() { return OnMsgSend; }
VdmMsgMallocCallback Engine::MsgMalloc() { return OnMsgMalloc; }
VdmMsgFreeCallback Engine::MsgFree() { return OnMsgFree; }

// Also disarms pending failures, so a test must arm them after calling this. The device manager's
// own port table is not touched.
void Engine::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_reports.clear();
    m_keys.clear();
    m_returned.clear();
    m_failFilter = nullptr;
    m_failLeft = 0;
    m_failed = 0;
    m_failConfig = false;
    m_failMalloc = false;
}

std::vector<Report> Engine::Reports(const ReportFilter &filter) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<Report> out;
    for (const Report &r : m_reports) {
        // An empty filter is checked first because calling an empty std::function throws; it lets
        // every report through.
        if (!filter || filter(r)) {
            out.push_back(r);
        }
    }
    return out;
}

bool Engine::WaitFor(const ReportFilter &filter, size_t count, std::chrono::milliseconds bound) const
{
    // Each poll goes through Count and Reports, which take m_lock themselves. Holding the
    // non-recursive mutex here would deadlock.
    return nuvi::testing::WaitFor([&] { return Count(filter) >= count; }, bound);
}

std::map<std::string, u32> Engine::Keys() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_keys;
}

std::vector<u32> Engine::Returned() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_returned;
}

void Engine::FailSends(const ReportFilter &filter, int n)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_failFilter = filter;
    m_failLeft = n;
}

int Engine::FailedSends() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_failed;
}

void Engine::FailConfigSet(bool fail)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_failConfig = fail;
}

void Engine::FailMalloc(bool fail)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_failMalloc = fail;
}

int Engine::OnConfigSet(const char *key, u32 value)
{
    Engine &e = Get();
    std::lock_guard<std::mutex> guard(e.m_lock);
    if (e.m_failConfig) {
        return -1;
    }
    e.m_keys[key] = value;
    return 0;
}

int Engine::OnMsgSend(const void *headPtr)
{
    const auto *head = static_cast<const JVQV_S_MESSAGE *>(headPtr);
    Report r;
    r.mode = head->ulSenderPid;
    r.msgId = head->usMsgID;
    r.port = head->usSubMsgID;
    r.param = head->ulParam1;
    r.length = head->ulParam2;
    // In buffer mode the parameter is the buffer's address carried as an integer. The bytes are
    // copied now because a successful send frees the buffer below.
    if (r.mode == VDM_SEND_MODE_BUFFER && r.param != 0) {
        const auto *data = reinterpret_cast<const u8 *>(static_cast<uintptr_t>(r.param));
        r.payload.assign(data, data + r.length);
    }
    // The size check keeps memcpy inside the payload. With another length vi stays zeroed and
    // Plugged() is false.
    if (r.msgId == VDM_MSG_VI_PLUG && r.mode == VDM_SEND_MODE_BUFFER && r.length == sizeof r.vi) {
        memcpy(&r.vi, r.payload.data(), sizeof r.vi);
    }
    Engine &e = Get();
    std::lock_guard<std::mutex> guard(e.m_lock);
    // The filter runs with m_lock held, so it must not call back into Engine. It sees the fully
    // decoded report, payload included.
    if (e.m_failLeft > 0 && e.m_failFilter && e.m_failFilter(r)) {
        --e.m_failLeft;
        ++e.m_failed;
        return -1;  // the buffer stays the sender's
    }
    if (r.mode == VDM_SEND_MODE_BUFFER) {
        free(reinterpret_cast<void *>(static_cast<uintptr_t>(r.param)));  // the engine owns a sent buffer
    }
    e.m_reports.push_back(std::move(r));
    return 0;
}

void *Engine::OnMsgMalloc(u32 size)
{
    Engine &e = Get();
    {
        std::lock_guard<std::mutex> guard(e.m_lock);
        if (e.m_failMalloc) {
            return nullptr;
        }
    }
    // Filled with a pattern so that a field left unwritten shows.
    void *buffer = malloc(size);
    if (buffer != nullptr) {
        memset(buffer, 0xA5, size);
    }
    return buffer;
}

void Engine::OnMsgFree(void *buffer, u32 size)
{
    Engine &e = Get();
    {
        std::lock_guard<std::mutex> guard(e.m_lock);
        e.m_returned.push_back(size);
    }
    free(buffer);
}

ReportFilter Id(u32 msgId, u32 port)
{
    return [msgId, port](const Report &r) { return r.msgId == msgId && r.port == port; };
}

ReportFilter PlugIn(u32 port)
{
    return [port](const Report &r) { return r.msgId == VDM_MSG_VI_PLUG && r.port == port && r.Plugged(); };
}

ReportFilter PlugOut(u32 port)
{
    return [port](const Report &r) { return r.msgId == VDM_MSG_VI_PLUG && r.port == port && !r.Plugged(); };
}

}  // namespace vdm_test

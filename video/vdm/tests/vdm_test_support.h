// The engine's side of the device manager in the tests: four callbacks that
// record every report message and configuration key, and can fail on demand.
#ifndef VDM_TEST_SUPPORT_H
#define VDM_TEST_SUPPORT_H

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "nuvi_video_msg.h"
#include "nuvi_video_vdm.h"

namespace vdm_test {

struct Report {
    u32 mode = 0;
    u32 msgId = 0;
    u32 port = 0;
    u64 param = 0;
    u32 length = 0;
    std::vector<u8> payload;  // copy of a mode-1 buffer
    VideoVdmViInfo vi{};       // the record an input plug report carries
    bool Plugged() const { return vi.plugStatus == 1; }
    const VdmViFormatRecord &Format() const { return *reinterpret_cast<const VdmViFormatRecord *>(payload.data()); }
    const VdmVoCapabilityRecord &Capability() const
    {
        return *reinterpret_cast<const VdmVoCapabilityRecord *>(payload.data());
    }
};

using ReportFilter = std::function<bool(const Report &)>;

class Engine {
public:
    static Engine &Get();

    // VideoDeviceInit with the four recording callbacks.
    u32 Init();
    static VdmConfigSetCallback ConfigSet();
    static VdmMsgSendCallback MsgSend();
    static VdmMsgMallocCallback MsgMalloc();
    static VdmMsgFreeCallback MsgFree();

    void Clear();
    std::vector<Report> Reports(const ReportFilter &filter = nullptr) const;
    size_t Count(const ReportFilter &filter) const { return Reports(filter).size(); }
    // Waits (bounded) until count reports pass the filter.
    bool WaitFor(const ReportFilter &filter, size_t count = 1,
                 std::chrono::milliseconds bound = std::chrono::seconds(5)) const;
    std::map<std::string, u32> Keys() const;
    // Sizes of the buffers handed back through the free callback.
    std::vector<u32> Returned() const;

    // The next n sends that pass the filter fail (they are not recorded).
    void FailSends(const ReportFilter &filter, int n);
    int FailedSends() const;
    void FailConfigSet(bool fail);
    void FailMalloc(bool fail);

private:
    Engine() = default;
    static int OnConfigSet(const char *key, u32 value);
    static int OnMsgSend(const void *head);
    static void *OnMsgMalloc(u32 size);
    static void OnMsgFree(void *buffer, u32 size);

    mutable std::mutex m_lock;
    std::vector<Report> m_reports;
    std::map<std::string, u32> m_keys;
    std::vector<u32> m_returned;
    ReportFilter m_failFilter;
    int m_failLeft = 0;
    int m_failed = 0;
    bool m_failConfig = false;
    bool m_failMalloc = false;
};

// Filters.
ReportFilter Id(u32 msgId, u32 port);
ReportFilter PlugIn(u32 port);
ReportFilter PlugOut(u32 port);

}  // namespace vdm_test

#endif  // VDM_TEST_SUPPORT_H

// Shared by the bandwidth-detection tests: the stream layer's trace lines
// through its debug trace hook, and the events of a notify callback with
// copies of the data they point at.
#ifndef MP_STREAM_BW_SUPPORT_H
#define MP_STREAM_BW_SUPPORT_H

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include "mediaprocess_msg.h"
#include "nuvi_base.h"

namespace mpbw {

inline constexpr u32 kTraceInfo = 2u;

// Trace lines of the stream layer, through its debug trace hook.
inline std::mutex g_traceMutex;
inline std::vector<std::string> g_traces;

inline void TraceHook(const char *format, ...)
{
    char line[2048];
    va_list ap;
    va_start(ap, format);
    (void)vsnprintf(line, sizeof(line), format, ap);
    va_end(ap);
    std::lock_guard<std::mutex> lock(g_traceMutex);
    g_traces.emplace_back(line);
}

inline size_t TracesWith(const std::string &needle)
{
    std::lock_guard<std::mutex> lock(g_traceMutex);
    size_t n = 0;
    for (const auto &t : g_traces) {
        n += t.find(needle) != std::string::npos ? 1 : 0;
    }
    return n;
}

struct Event {
    u32 id;
    u32 strmNo;
    u64 value;
    StreamMultiFlow flow;
    float fecLoss;
    u32 fecConstLost;
};
inline std::mutex g_eventMutex;
inline std::vector<Event> g_events;

// Copies what the event's data points at while the call lasts.
inline void EventCallback(u32 id, u32 strmNo, u64 data)
{
    Event e{};
    e.id = id;
    e.strmNo = strmNo;
    e.value = data;
    if ((id == STREAM_NOTIFY_FLOW_REQUEST || id == STREAM_NOTIFY_FLOW_INDICATION) && data != 0) {
        memcpy(&e.flow, reinterpret_cast<const void *>(static_cast<uintptr_t>(data)), sizeof(e.flow));
    }
    if (id == STREAM_NOTIFY_FEC_REQUEST && data != 0) {
        const StreamFecAdjust *fec = reinterpret_cast<const StreamFecAdjust *>(static_cast<uintptr_t>(data));
        e.fecLoss = fec->lossRate;
        e.fecConstLost = fec->constLostNum;
    }
    std::lock_guard<std::mutex> lock(g_eventMutex);
    g_events.push_back(e);
}

inline std::vector<Event> Events()
{
    std::lock_guard<std::mutex> lock(g_eventMutex);
    return g_events;
}

inline void ClearRecords()
{
    {
        std::lock_guard<std::mutex> lock(g_traceMutex);
        g_traces.clear();
    }
    std::lock_guard<std::mutex> lock(g_eventMutex);
    g_events.clear();
}

}  // namespace mpbw

#endif  // MP_STREAM_BW_SUPPORT_H

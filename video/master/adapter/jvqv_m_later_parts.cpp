/*
 * Recording seams of the adapter (see jvqv_m_later_parts.h). The record is
 * written from main control, VLCM and VRMS, so one mutex guards it.
 */
#include "jvqv_m_later_parts.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "jvqv_m_adapter.h"
#include "jvqv_main_ctrl.h"
#include "jvqv_trace.h"

namespace {

struct Record {
    std::mutex lock;
    std::vector<JvqvLaterCall> calls;                      /* guarded by lock */
    std::map<std::string, u32> results;                    /* guarded by lock */
    std::map<std::pair<std::string, u64>, u32> resultsFor; /* guarded by lock */
};

Record &Rec()
{
    static Record *rec = new Record;  // lives for the process: engine threads may call late
    return *rec;
}

u32 Call(const char *name, u64 a0 = 0, u64 a1 = 0, u64 a2 = 0, u64 a3 = 0)
{
    Record &r = Rec();
    std::lock_guard<std::mutex> hold(r.lock);
    JvqvLaterCall c{};
    std::strncpy(c.name, name, sizeof(c.name) - 1);
    c.arg[0] = a0;
    c.arg[1] = a1;
    c.arg[2] = a2;
    c.arg[3] = a3;
    r.calls.push_back(c);
    auto one = r.resultsFor.find({ name, a0 });
    if (one != r.resultsFor.end()) {
        return one->second;
    }
    auto all = r.results.find(name);
    if (all != r.results.end()) {
        return all->second;
    }
    JVQV_TRACE(JVQV_TRACE_WARNING, "%s: not built", name);
    return JVQV_ERR;
}

}  // namespace

extern "C" {

void JvqvLaterSetResult(const char *name, u32 result)
{
    Record &r = Rec();
    std::lock_guard<std::mutex> hold(r.lock);
    r.results[name] = result;
}

void JvqvLaterSetResultFor(const char *name, u64 arg0, u32 result)
{
    Record &r = Rec();
    std::lock_guard<std::mutex> hold(r.lock);
    r.resultsFor[{ name, arg0 }] = result;
}

void JvqvLaterReset(void)
{
    Record &r = Rec();
    std::lock_guard<std::mutex> hold(r.lock);
    r.calls.clear();
    r.results.clear();
    r.resultsFor.clear();
}

u32 JvqvLaterCalls(const char *name, JvqvLaterCall *out, u32 max)
{
    Record &r = Rec();
    std::lock_guard<std::mutex> hold(r.lock);
    u32 n = 0;
    for (const JvqvLaterCall &c : r.calls) {
        if (std::strcmp(c.name, name) != 0) {
            continue;
        }
        if (out != nullptr && n < max) {
            out[n] = c;
        }
        n++;
    }
    return n;
}

/* seam: JVQV_GetZirAuxTransCounts */
void JVQV_GetZirAuxTransCounts(u64 *fromQueue, u64 *toEncOk)
{
    (void)Call(__func__);
    *fromQueue = 0;
    *toEncOk = 0;
}
/* seam: JVQV_GetSecSmallLostEnableAddr */
u32 *JVQV_GetSecSmallLostEnableAddr(void)
{
    (void)Call(__func__);
    return nullptr;
}

}  // extern "C"

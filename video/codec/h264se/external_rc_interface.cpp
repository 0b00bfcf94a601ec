// ExternalRcInterface: the C functions of the external bit-rate control over
// a table of 30 instances.
#include <mutex>
#include <new>

#include "external_rc.h"
#include "sw_log.h"

namespace {

// Wraps the controller class in a C interface whose handles are pointers to instances held in a
// slot table. Configuration setters mostly pass through one read, edit and apply helper, while
// init, picture requests, reports and results go straight to the instance. Status codes are 0 for
// success and 1 for failure. A handle must come from ExternalRcGetHandle and is valid until
// ExternalRcFreeHandle. The lock covers only the table, so calls on one handle need ordering by
// the caller.
const char kSwSource[] = "ExternalRcInterface";

std::mutex g_slotLock;
ExternalBitRateControl *g_slots[EXT_RC_HANDLE_NUM] = {};  // guarded by g_slotLock

// Logs a null handle and returns null, which each caller turns into status 1. Other values are
// cast without a table lookup, so the handle must belong to a live instance.
ExternalBitRateControl *Rc(void *handle)
{
    if (handle == nullptr) {
        SW_LOG(SW_LOG_ERROR, "%s is NULL!", "rcHandle");
    }
    return static_cast<ExternalBitRateControl *>(handle);
}

/* Reads the configuration, lets change() edit it, applies it; 0 or 1. */
template <typename F>
u32 Change(void *handle, const char *failure, F change)
{
    ExternalBitRateControl *rc = Rc(handle);
    if (rc == nullptr) {
        return 1;
    }
    // Edits go to a copy, so change() by itself never touches the live configuration.
    tagRcInitParam p = rc->GetRcInitParam();
    // Contract for change(): 0 means nothing to do, a negative value refuses the edit, a positive
    // value asks for it to be applied.
    const int changed = change(p, rc->Id());
    if (changed == 0) {
        return 0;
    }
    // The failure text is itself the format string, so it must hold exactly one %u, for the id.
    if (changed < 0 || rc->SetRcCreatParameter(p) != 0) {
        SW_LOG(SW_LOG_ERROR, failure, rc->Id());
        return 1;
    }
    // Tells an applied change from a value that was already set (0), so the wrappers log success
    // only for the former; they map 2 to 0 before returning.
    return 2;
}

// The pointer to member selects the field, letting four setters share this body. The text in
// already takes two %u, the id and then the QP. No range is checked here; SetRcCreatParameter
// decides whether the new set is accepted.
u32 SetQp(void *handle, u32 qp, u32 tagRcInitParam::*field, const char *name, const char *already,
          const char *failure)
{
    const u32 status = Change(handle, failure, [&](tagRcInitParam &p, u32 id) {
        // With minPqp at 20, a request for 20 stops here and returns 0 without reapplying the
        // configuration; a request for 22 goes on to be stored.
        if (p.*field == qp) {
            SW_TRACE(SW_TRACE_INFO, already, id, qp);
            return 0;
        }
        p.*field = qp;
        return 1;
    });
    if (status == 2) {
        // Looking the handle up again cannot give null, since status 2 is reached only with a
        // valid instance.
        SW_LOG(SW_LOG_INFO, "ExtRc [%u] set %s [%u] success!", Rc(handle)->Id(), name, qp);
        return 0;
    }
    return status;
}

}  // namespace

extern "C" {

void *ExternalRcGetHandle(void)
{
    // Held over both the search and the store, so two threads cannot claim the same slot.
    std::lock_guard<std::mutex> guard(g_slotLock);
    for (u32 i = 0; i < EXT_RC_HANDLE_NUM; i++) {
        if (g_slots[i] == nullptr) {
            // The nothrow form makes a failed allocation yield null instead of an exception
            // crossing the C boundary; the slot then stays null and can be used again. The slot
            // index becomes the instance id.
            g_slots[i] = new (std::nothrow) ExternalBitRateControl(i);
            return g_slots[i];
        }
    }
    SW_LOG(SW_LOG_ERROR, "No available handle!");
    return nullptr;
}

u32 ExternalRcFreeHandle(void *handle)
{
    ExternalBitRateControl *rc = Rc(handle);
    if (rc == nullptr) {
        return 1;
    }
    std::lock_guard<std::mutex> guard(g_slotLock);
    const u32 id = rc->Id();
    // The range test comes first because it protects the array access after it. The second test
    // requires the slot to hold this very instance.
    if (id >= EXT_RC_HANDLE_NUM || g_slots[id] != rc) {
        SW_LOG(SW_LOG_ERROR, "ExtRc id[%u] err", id);
        return 1;
    }
    // Slot cleared and object deleted under the same lock, so ExternalRcGetHandle cannot reuse the
    // slot halfway through.
    g_slots[id] = nullptr;
    delete rc;
    return 0;
}

u32 ExternalRcInit(void *handle, const tagRcInitParam *rcInit)
{
    ExternalBitRateControl *rc = Rc(handle);
    if (rc == nullptr) {
        return 1;
    }
    if (rcInit == nullptr) {
        SW_LOG(SW_LOG_ERROR, "%s is NULL!", "rcInit");
        return 1;
    }
    // Goes to InitRcParam with the whole block, whereas the single-value setters go through
    // SetRcCreatParameter.
    if (rc->InitRcParam(*rcInit) != 0) {
        SW_LOG(SW_LOG_ERROR, "ExtRc [%u] Fail to initialize extern rate control!", rc->Id());
        return 1;
    }
    return 0;
}

u32 ExternalRcSetIFrame(void *handle)
{
    ExternalBitRateControl *rc = Rc(handle);
    if (rc == nullptr) {
        return 1;
    }
    // No configuration changes here, so the Change helper is not involved; the request waits in
    // the instance.
    rc->SetIFrame();
    SW_LOG(SW_LOG_INFO, "ExtRc [%u] set I frame success", rc->Id());
    return 0;
}

u32 ExternalRcSetSkipFrame(void *handle)
{
    ExternalBitRateControl *rc = Rc(handle);
    if (rc == nullptr) {
        return 1;
    }
    rc->SetSkipFrame();
    SW_LOG(SW_LOG_INFO, "ExtRc [%u] set skip frame success!", rc->Id());
    return 0;
}

u32 ExternalRcSetBitRate(void *handle, u32 bitRate)
{
    // Has no equality test, unlike the QP setters: sending the current bit rate again still
    // reapplies the configuration.
    const u32 status = Change(handle, "ExtRc [%u] fail to set bit rate!", [&](tagRcInitParam &p, u32) {
        p.bitRate = bitRate;
        return 1;
    });
    if (status == 2) {
        SW_LOG(SW_LOG_INFO, "ExtRc [%u] set bitrate [%u] success!", Rc(handle)->Id(), bitRate);
        return 0;
    }
    return status;
}

u32 ExternalRcSetFPS(void *handle, u32 frameRate)
{
    const u32 status = Change(handle, "ExtRc [%u] fail to set frame rate!", [&](tagRcInitParam &p, u32) {
        p.frameRate = frameRate;
        return 1;
    });
    if (status == 2) {
        SW_LOG(SW_LOG_INFO, "ExtRc [%u] set framerate [%u] success!", Rc(handle)->Id(), frameRate);
        return 0;
    }
    return status;
}

u32 ExternalRcSetIQPMin(void *handle, u32 qp)
{
    return SetQp(handle, qp, &tagRcInitParam::minIqp, "minIQP", "ExtRc [%u] min I frame QP is already [%u]",
                 "ExtRc [%u] fail to set min I frame QP!");
}

u32 ExternalRcSetIQPMax(void *handle, u32 qp)
{
    return SetQp(handle, qp, &tagRcInitParam::maxIqp, "maxIQP", "ExtRc [%u] max I frame QP is already [%u]",
                 "ExtRc [%u] fail to set max I frame QP!");
}

u32 ExternalRcSetPQPMin(void *handle, u32 qp)
{
    return SetQp(handle, qp, &tagRcInitParam::minPqp, "minPQP", "ExtRc [%u] min P frame QP is already [%u]",
                 "ExtRc [%u] fail to set min P frame QP!");
}

u32 ExternalRcSetPQPMax(void *handle, u32 qp)
{
    return SetQp(handle, qp, &tagRcInitParam::maxPqp, "maxPQP", "ExtRc [%u] max P frame QP is already [%u]",
                 "ExtRc [%u] fail to set max P frame QP!");
}

u32 ExternalRcSetPageDetect(void *handle, u32 on)
{
    const u32 status = Change(handle, "ExtRc [%u] fail to set Page Detection!", [&](tagRcInitParam &p, u32 id) {
        // Compares the raw value, not its truth: going from 1 to 2 counts as a change and is
        // stored as 2.
        if (p.enablePageDetect == on) {
            SW_TRACE(SW_TRACE_INFO, "ExtRc [%u] enablePageDetect is already open/close [%d]", id, static_cast<int>(on));
            return 0;
        }
        p.enablePageDetect = on;
        return 1;
    });
    if (status == 2) {
        SW_LOG(SW_LOG_INFO, "ExtRc [%u] set page detection [%u] success!", Rc(handle)->Id(), on);
        return 0;
    }
    return status;
}

u32 ExternalRcSetLayerRc(void *handle, i32 on)
{
    const u32 status = Change(handle, "ExtRc [%u] fail to set layer rate control!", [&](tagRcInitParam &p, u32 id) {
        // The signed argument is compared and stored as unsigned, so -1 would be kept as
        // 4294967295.
        if (p.enableSVCRc == static_cast<u32>(on)) {
            SW_TRACE(SW_TRACE_INFO, "ExtRc [%u] enableSVCRc is already open/close [%d]", id, on);
            return 0;
        }
        p.enableSVCRc = static_cast<u32>(on);
        return 1;
    });
    return status == 2 ? 0 : status;
}

u32 ExternalRcSetQltyEnhance(void *handle, u32 on)
{
    ExternalBitRateControl *rc = Rc(handle);
    if (rc == nullptr) {
        return 1;
    }
    SW_LOG(SW_LOG_INFO, "ExtRc [%u] enableQltyEnhance [%d]", rc->Id(), static_cast<int>(on));
    return 0;
}

u32 ExternalRcUpdateParam(void *handle, const tagBrekInParam *rcIn)
{
    ExternalBitRateControl *rc = Rc(handle);
    if (rc == nullptr) {
        return 1;
    }
    if (rcIn == nullptr) {
        SW_LOG(SW_LOG_ERROR, "%s is NULL!", "rcIn");
        return 1;
    }
    // A result of 1 also covers a super or big picture, whose report is kept as a skip, so status
    // 1 from this function does not always mean bad arguments.
    if (rc->RcPrcStreamInfo(*rcIn) != 0) {
        SW_LOG(SW_LOG_ERROR, "ExtRc [%u] fail to update previous frame info", rc->Id());
        return 1;
    }
    return 0;
}

u32 ExternalRcGetResult(void *handle, const RcFrameInfo *rcFrameInfo, tagRcOutParam *rcOut)
{
    ExternalBitRateControl *rc = Rc(handle);
    if (rc == nullptr) {
        return 1;
    }
    if (rcFrameInfo == nullptr || rcOut == nullptr) {
        // When both pointers are null, the message names rcFrameInfo.
        SW_LOG(SW_LOG_ERROR, "%s is NULL!", rcFrameInfo == nullptr ? "rcFrameInfo" : "rcOut");
        return 1;
    }
    if (rc->GetResult(*rcFrameInfo, rcOut) != 0) {
        SW_LOG(SW_LOG_ERROR, "ExtRc [%u] fail to get rate control result!", rc->Id());
        return 1;
    }
    return 0;
}

}  // extern "C"

/*
 * Stand-in for the engine parts that come later. Each call traces
 * "not built" and reports failure; a start-up row of a later task runs the
 * main and handler a test put in, else its main traces and returns at once.
 */
#include "jvqv_later_parts_standin.h"

#include <atomic>
#include <cstring>

#include "jvqv_internal.h"

namespace {

struct Slot {
    const char *name;
    std::atomic<JvqvStandinMain> main;
    std::atomic<OsMsgHandler> handler;
};

Slot g_slots[] = {
    { "VLCM", {nullptr}, {nullptr} },
    { "VRMS", {nullptr}, {nullptr} },
};

Slot &SlotOf(const char *name)
{
    for (Slot &slot : g_slots) {
        if (std::strcmp(slot.name, name) == 0) {
            return slot;
        }
    }
    return g_slots[0];  // never: every caller below names a slot
}

void NotBuilt(const char *what)
{
    JVQV_TRACE(JVQV_TRACE_WARNING, "%s: not built", what);
}

void *RunMain(const char *name, void *arg)
{
    JvqvStandinMain main = SlotOf(name).main.load();
    if (main != nullptr) {
        return main(arg);
    }
    NotBuilt(name);
    return nullptr;
}

u32 RunHandler(const char *name, TagMsgBlock *block)
{
    OsMsgHandler handler = SlotOf(name).handler.load();
    if (handler != nullptr) {
        return handler(block);
    }
    NotBuilt(name);
    return JVQV_ERR;
}

}  // namespace

extern "C" {

u32 JvqvStandinSetTask(const char *name, JvqvStandinMain main, OsMsgHandler handler)
{
    if (name == nullptr) {
        return JVQV_ERR;
    }
    for (Slot &slot : g_slots) {
        if (std::strcmp(slot.name, name) == 0) {
            slot.main.store(main);
            slot.handler.store(handler);
            return JVQV_OK;
        }
    }
    return JVQV_ERR;
}

u32 NuviVideoSendMsgDiffCpu(u32, u32, u32, u32, const TagJvqvSmsg *) { NotBuilt(__func__); return JVQV_ERR; }
u32 NuviVideoFreeOsShmInfo(const TagMsgBlock *) { NotBuilt(__func__); return JVQV_ERR; }
void JVQV_RegDebugFun(void) { NotBuilt(__func__); }
void VIO_RegDebugFun(void) { NotBuilt(__func__); }
u32 JVQV_BranchMsgDataAuxMouseCtrl(JVQV_S_MESSAGE *) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQV_IMG_Init(void) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQV_IMG_MsgHandle(JVQV_S_MESSAGE *) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQV_VCAP_MsgHandle(JVQV_S_MESSAGE *) { NotBuilt(__func__); return JVQV_ERR; }

void *JVQV_ProcLcStmTask(void *arg) { return RunMain("VLCM", arg); }
u32 JVQV_ProcLcStmHandler(TagMsgBlock *block) { return RunHandler("VLCM", block); }
void *JVQV_ProcRmStmTask(void *arg) { return RunMain("VRMS", arg); }
u32 JVQV_ProcRmStmHandler(TagMsgBlock *block) { return RunHandler("VRMS", block); }

}  // extern "C"

extern "C" {
u32 JVQV_IMG_ProcessOsOutputFrame(u32, void *, u32, void *) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQV_CodecNotifyCreateEncCallBack(u32, u32, u32) { NotBuilt(__func__); return JVQV_ERR; }
u32 JVQV_Mouse_ProcessOsOutputMouseInfo(void *, u32) { NotBuilt(__func__); return JVQV_ERR; }
void *JVQV_IMG_OsImgHeaderMalloc(u32) { NotBuilt(__func__); return nullptr; }
void JVQV_IMG_OsImgHeaderFree(void *) { NotBuilt(__func__); }
}

/*
 * What the decoder-branch sources of main control share: their log records
 * (source "jvqv_main_ctrl_dec") and the fan-out of an 88-byte command to the
 * CPUs of a decoder port.
 */
#ifndef JVQV_MC_DEC_INTERNAL_H
#define JVQV_MC_DEC_INTERNAL_H

#include <cstring>

#include "jvqv_mc_dec.h"
#include "mc_internal.h"
#include "om_log_client.h"

#define MC_DEC_LOG_SOURCE "jvqv_main_ctrl_dec"
#define MC_DEC_LOG(level, ...)                                                                                         \
    JVQV_SlotLogRecord(JVQV_LOG_SLOT_VIDEO, (u8)(level), MC_DEC_LOG_SOURCE, (u8)std::strlen(MC_DEC_LOG_SOURCE),        \
                       (u32)__LINE__, __VA_ARGS__)
/* A failure: traced and written as an error record. */
#define MC_DEC_ERR(...)                              \
    do {                                             \
        MC_ERR_TRACE(__VA_ARGS__);                   \
        MC_DEC_LOG(JVQV_LOG_ERROR, __VA_ARGS__);     \
    } while (0)
#define MC_DEC_INFO(...) MC_DEC_LOG(JVQV_LOG_INFO, __VA_ARGS__)

constexpr u32 kMcDecCmdLen = 88;
constexpr u32 kMcNoCpu = 0xFFFFFFFFu;

/* Sends an 88-byte command of type 1 to VSPC on each CPU of the port's list, in order, its words set by fill;
 * 1 at the first CPU id 0xFFFFFFFF, missing buffer or failed send (whose buffer goes back to its pool), else 0.
 * The caller checked the list's count. */
template <typename Fill>
u32 McDecSendToPortCpus(const VIDEO_S_DEC_PORT_INFO *port, u16 msgId, Fill fill, const char *failText, u32 portNo)
{
    for (u32 i = 0; i < port->stDecCpuIdArr.actualIndex; i++) {
        const u32 cpu = port->stDecCpuIdArr.cpuId[i];
        if (cpu == kMcNoCpu) {
            MC_DEC_ERR("%s is invalid!", "ulReceiverCpuId");
            return JVQV_ERR;
        }
        auto *words = static_cast<u32 *>(JVQV_GetBuffer(JVQV_BUFFER_MSG, kMcDecCmdLen));
        if (words == nullptr) {
            MC_DEC_ERR("%s is NULL!", "pCmBuffer");
            return JVQV_ERR;
        }
        fill(words);
        if (McSendVspcCmd(cpu, msgId, words, kMcDecCmdLen) != JVQV_OK) {
            MC_DEC_ERR(failText, portNo);
            return JVQV_ERR;
        }
    }
    return JVQV_OK;
}

#endif /* JVQV_MC_DEC_INTERNAL_H */

/*
 * What the two files of the microphone-array control share: the module
 * state, the stream positions and the trace. auds_mic_array.cpp runs the
 * byte channel (init, posting, send and receive sides); the message side
 * (auds_mic_array_msg_pro.cpp) turns acknowledgements, key and link state
 * into LEDs and messages.
 *
 * Threads: the send side runs on the playback thread, the receive side on
 * the capture thread, posting and the LED, key and enable calls on the
 * control tasks. Words read across threads are atomics; the acknowledgement
 * flag is also taken under its microphone's semaphore; the link count is
 * updated under g_micLinkLock.
 */
#ifndef AUDS_MIC_ARRAY_INTERNAL_H
#define AUDS_MIC_ARRAY_INTERNAL_H

#include <atomic>
#include <mutex>

#include "acm_buffer.h"
#include "auds_mic_array.h"

/* ---- auds_mic_array.cpp ---- */
struct AudMicState {
    std::atomic<u32> inited{0};
    /* Set once the slot map is taken over: the adaptation record is read
     * only after it (the adapter writes the record on the capture task). */
    std::atomic<u32> adapted{0};
    /* Posts come from the control tasks, the capture and the playback
     * thread: the transmit log and the post counters are taken under it. */
    std::mutex postLock;
    AudMicCtrlInfo ctrl[AUDIO_E_MIC_ARRAY_ID_BUTT];
    ACM_S_BUF ring[AUDIO_E_MIC_ARRAY_ID_BUTT];
    u8 ringMem[AUDIO_E_MIC_ARRAY_ID_BUTT][AUD_MIC_RING_MEM_BYTES];
    AudMicDbgInfo dbg[AUDIO_E_MIC_ARRAY_ID_BUTT];
    /* transmit log (posted commands, postLock) and channel log (frames: 0
     * sent, playback thread; 1 received, capture thread) */
    u8 trsLog[AUD_MIC_DIRECTION_NUM][AUD_MIC_CMD_LOG_NUM][AUD_MIC_FRAME_LEN];
    u32 trsLogSum[AUD_MIC_DIRECTION_NUM];
    u32 trsLogEnd[AUD_MIC_DIRECTION_NUM];
    u8 chnnlLog[AUD_MIC_DIRECTION_NUM][AUD_MIC_CMD_LOG_NUM][AUD_MIC_FRAME_LEN];
    u32 chnnlLogSum[AUD_MIC_DIRECTION_NUM];
    u32 chnnlLogEnd[AUD_MIC_DIRECTION_NUM];
    u8 *strmLog; /* AUD_MIC_STRM_LOG_NUM frames, allocated at init */
    u32 strmLogSum;
    u32 strmLogEnd;
    u32 rcvFrameCnt; /* capture frames seen, capture thread */
};
extern AudMicState g_micState;
extern AudMicTermAdptCtrl g_stAudMicTermAdptCtrl;
extern u32 g_caulAudMicSlot[AUDIO_E_MIC_ARRAY_ID_BUTT][2];

/* Atomic access to the words of a control record. */
inline u32 MicLoad(const u32 &word)
{
    return __atomic_load_n(&word, __ATOMIC_ACQUIRE);
}
inline void MicStore(u32 &word, u32 value)
{
    __atomic_store_n(&word, value, __ATOMIC_RELEASE);
}

/* The adapter's command function (the capture task's binding); 0 when none is bound. */
u32 AudMicAdaptCmd(u32 command, void *argument);
/* The ack-check flag, under the microphone's semaphore. */
u32 AudMicSetAckCheck(u32 micId, u32 on);
u32 AudMicGetAckCheck(u32 micId);
/* Records a transfer record in the transmit log of a direction (0 posted
 * commands, 1 acknowledgements handed on). */
void AudMicLogTrsCmd(u32 direction, const AudMicTrsCmd *cmd);
/* Empties a microphone's command queue. */
void AudMicClearCmdQue(u32 micId);
/* Byte i of a microphone's up-slot lane in the capture buffer, or of the
 * key/link byte of sample 0; the configuration was checked at adaptation. */
u32 AudMicUpByteOffset(u32 micId, u32 sample, u32 byteInWord);
/* Whether the adaptation record's positions fit the buffers. */
bool AudMicPositionsFit(const AudMicTermAdptCtrl *rec);

/* ---- auds_mic_array_msg_pro.cpp ---- */
/* Adapter command 11, AudMicAckDriver, adapter command 13, MSG_MIC_ARRAY_ACK. */
u32 AudMicHandleAck(const AudMicTrsCmd *ack);
/* Hands a key (command 4) or link (command 5) state as an acknowledgement. */
u32 AudMicRefreshStatus(u32 micId, u32 cmdId, u32 value);
/* The key bit of a synced microphone (receive side). */
void AudMicCheckKey(u32 micId, const u8 *micData);
/* Counts the wake-up down (receive side). */
void AudMicWakeStep(void);
/* The link flag seen by the link monitor changed to unplugged. */
void AudMicLinkLost(u32 micId);
/* The data length of a command's acknowledgement. */
u32 AudMicCmdDataLen(u32 cmdId);
void AudMicMsgProInit(void);

/* ---- trace ---- */
void AudsMicTracePrintf(u32 level, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
#define MIC_ERR(...) AudsMicTracePrintf(0u, __FILE__, __LINE__, __VA_ARGS__)
#define MIC_WARN(...) AudsMicTracePrintf(1u, __FILE__, __LINE__, __VA_ARGS__)
#define MIC_INFO(...) AudsMicTracePrintf(2u, __FILE__, __LINE__, __VA_ARGS__)

#endif /* AUDS_MIC_ARRAY_INTERNAL_H */

/*
 * The head of every audio message, between the audio server, its clients
 * and the audio engine: the task ids that name senders and receivers, and
 * the 24-byte AudioMsg.
 */
#ifndef AUD_MSG_HEAD_H
#define AUD_MSG_HEAD_H

#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Task ids: sources and destinations of every audio message. */
typedef enum {
    AUD_TASK_CLIENT = 0, /* "client_task" */
    AUD_TASK_MCMSG = 1,
    AUD_TASK_AUDMCTRL = 2,
    AUD_TASK_AUDCTRL = 3,
    AUD_TASK_AUDAI = 4,
    AUD_TASK_AUDAO = 5,
    AUD_TASK_AUDDEC = 6,
    AUD_TASK_AUDMAEC = 7,
    AUD_TASK_AUDAM = 8,
    AUD_TASK_AUDCAP = 9,
    AUD_TASK_AUDSL = 10,
    AUD_TASK_AUDTIMER = 11,
    AUD_TASK_AUDSWH = 12,
    AUD_TASK_AUDMIX = 13,
    AUD_TASK_RTP = 14,
    AUD_TASK_MSC = 15,
    AUD_TASK_AIANDROID = 16,
    AUD_TASK_CFG = 17,
    AUD_TASK_API = 18,
    AUD_TASK_AUDLAYER = 19,
    AUD_TASK_AUDHALAI = 20,
    AUD_TASK_AUDHALAO = 21,
    AUD_TASK_AUDIOCTRL = 22, /* the audio server's control task */
    AUD_TASK_AUDMONIT = 23,
    AUD_TASK_AUDDBG = 24,
    AUD_TASK_ANDRDAPT = 25,
    AUD_TASK_AUDIORECOVERY = 26, /* a task of the audio server */
    AUD_TASK_AUDXPU = 27,
    AUD_TASK_AUDFMQDOWN = 28,
    AUD_TASK_AUDFMQUP = 29,
    AUD_TASK_AUDFMQSUBMIX = 30,
    AUD_TASK_AUDVQE = 31,
    AUD_TASK_AUDULTRASOUND = 32,
    AUD_TASK_BUTT = 33 /* no such task; its name is "UNKNOW" */
} AudTaskId;

typedef struct {
    u32 taskId;     /* AudTaskId of the sender */
    u16 msgId;      /* the receiver's message id */
    u16 uwSubMsgID; /* sub type: event kind, queue type, sub-command... */
    u64 sdwParam1;  /* data message: address of the data */
    u64 sdwParam2;  /* data message: length of the data in bytes */
} AudioMsg;
NUVI_STATIC_ASSERT(sizeof(AudioMsg) == 24, "AudioMsg is 24 bytes");
NUVI_STATIC_ASSERT(offsetof(AudioMsg, msgId) == 4, "msgId at 4");
NUVI_STATIC_ASSERT(offsetof(AudioMsg, uwSubMsgID) == 6, "uwSubMsgID at 6");
NUVI_STATIC_ASSERT(offsetof(AudioMsg, sdwParam1) == 8, "sdwParam1 at 8");
NUVI_STATIC_ASSERT(offsetof(AudioMsg, sdwParam2) == 16, "sdwParam2 at 16");

/* The audio sender check: a message is taken from the receiver's own user,
 * and from uid 0, root's and the in-process transport's stamp on every
 * message it delivers (without it, audio run by another user would refuse
 * the messages of its own program). */
static inline int AudSenderUidAccepted(u32 senderUid, u32 ownUid)
{
    return senderUid == ownUid || senderUid == 0;
}

NUVI_EXTERN_C_END

#endif  /* AUD_MSG_HEAD_H */

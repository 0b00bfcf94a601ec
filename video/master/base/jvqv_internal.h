/*
 * What the sources of the engine base share and nobody else uses: the
 * start-up table and the calls into the engine's other parts.
 */
#ifndef JVQV_INTERNAL_H
#define JVQV_INTERNAL_H

#include "jvqv_base.h"
#include "jvqv_base_trace.h"
#include "jvqv_debug_cmd.h"
#include "jvqv_task_shell.h"
#include "os_vid_api.h"
#include "os_sysctrl_interface.h"

/* ---- video_init.cpp ---- */
#define JVQV_START_ROWS 19u
#define JVQV_START_MAX 20u
const OsTaskInfo *JvqvStartRows(void);

/* ---- jvqv_msg_interface.cpp ---- */
/* The route block of a task pair, or null; built on first use. */
const TagMsgBlock *JvqvRouteBlock(u32 senderTaskId, u32 receiverTaskId);

/* ---- jvqv_init.cpp: load-time tables ---- */
/* The task name of an id from the load-time map, or null. */
const char *JvqvTaskIdName(u32 taskId);
/* The 23 ids of the map, in the task-id table's order. */
const u32 *JvqvTaskIds(void);

/* ---- the engine parts' registrations and task handlers ---- */
NUVI_EXTERN_C_BEGIN
void OSV_RegDebugFun(void);
void VIO_RegDebugFun(void);
void SwhvDebugRegister(void);
void JVQV_CodecTaskInit(void);
u32 JVQV_CodecMsgCtrl(JVQV_S_MESSAGE *msg);
u32 JVQV_EncImgMsgCtrl(JVQV_S_MESSAGE *msg);
u32 JVQV_DecStmMsgCtrl(JVQV_S_MESSAGE *msg);
u32 JVQV_BranchMsgDataAuxMouseCtrl(JVQV_S_MESSAGE *msg);
u32 SwhvInitTask(void);
int SWHV_MsgDealHandle(JVQV_S_MESSAGE *msg);
u32 JVQV_VCAP_MsgHandle(JVQV_S_MESSAGE *msg);
/* The main control's row (video/master/mainctrl). */
void *JVQV_MCTask(void *arg);
u32 JVQV_MCHandler(TagMsgBlock *block);
/* The input/output control's row (video/master/vio). */
void *VIO_m_TaskMain(void *arg);
u32 VIO_MsgHandler(TagMsgBlock *block);
/* Start-up rows whose tasks come later. */
void *JVQV_ProcLcStmTask(void *arg);
u32 JVQV_ProcLcStmHandler(TagMsgBlock *block);
void *JVQV_ProcRmStmTask(void *arg);
u32 JVQV_ProcRmStmHandler(TagMsgBlock *block);
void *JVQVStmProcStmRecvTask(void *arg);
u32 JVQVStmProcStmRecvMsgHandler(TagMsgBlock *block);
void *JVQVStmProcStmSendTask(void *arg);
u32 JVQVStmProcStmSendMsgHandler(TagMsgBlock *block);
void *JVQVStmProcCtrlTask(void *arg);
u32 JVQVStmProcCtrlMsgHandler(TagMsgBlock *block);


NUVI_EXTERN_C_END

#endif /* JVQV_INTERNAL_H */

/*
 * The "vio" debug module: its command records, the seven commands, the
 * state dumps behind "vio show" and the hand-over of one HDMI display
 * parameter to the slave CPU. The commands run on the debug client's
 * thread; every dump reads copies taken under the owners' locks into
 * buffers of its own call.
 */
#ifndef VIO_DEBUG_CMD_H
#define VIO_DEBUG_CMD_H

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "vio_debug_msg_print.h"
#include "vio_interface.h"

extern "C" {

typedef int (*VioDbgHandler)(int argc, char **argv, u32 connA, u32 connB);

/* The module record handed to the registration. */
typedef struct {
    char szModuleName[40];
    char szProcName[16];
    char szModuleHelp[700];
    u32 flag;
    u8 tail[8];
} VIO_S_DBG_MODULE;
NUVI_STATIC_ASSERT(sizeof(VIO_S_DBG_MODULE) == 768, "VIO_S_DBG_MODULE is 768 bytes");

/* One command of a command table. */
typedef struct {
    u32 wordA;
    u8 padA[4];
    char name[40];
    char brief[704];
    const char *help;
    VioDbgHandler handler;
    u32 wordB;
    u8 padB[20];
} VIO_S_DBG_CMD;
NUVI_STATIC_ASSERT(sizeof(VIO_S_DBG_CMD) == 792, "VIO_S_DBG_CMD is 792 bytes");
NUVI_STATIC_ASSERT(offsetof(VIO_S_DBG_CMD, help) == 752, "the help pointer follows the brief");
NUVI_STATIC_ASSERT(offsetof(VIO_S_DBG_CMD, wordB) == 768, "word B follows the handler");

typedef struct {
    u32 voPort;
    u32 paramType;
    u32 value;
} VIO_S_DISPLAY_PARAM;
NUVI_STATIC_ASSERT(sizeof(VIO_S_DISPLAY_PARAM) == 12, "VIO_S_DISPLAY_PARAM is 12 bytes");

#define VIO_DBG_CMD_NUM 7u
#define VIO_DUMP_OUT_BUF_LEN 2048u

/* ---- vio_debug_cmd.cpp ---- */
/* Registers the module with the debug client (the engine's start calls it once). */
void VIO_RegDebugFun(void);
NUVI_API void VIO_DEBUG_GetCommands(const VIO_S_DBG_CMD **table, u64 *count);
NUVI_API int VioMDebugGetShow(int argc, char **argv, u32 connA, u32 connB);
NUVI_API int VioDbgPrintMsg(int argc, char **argv, u32 connA, u32 connB);
NUVI_API int VioMDebugGetInEngInfo(int argc, char **argv, u32 connA, u32 connB);
NUVI_API int VioMDebugGetOutEngInfo(int argc, char **argv, u32 connA, u32 connB);
NUVI_API int VioDbgVidLogPrint(int argc, char **argv, u32 connA, u32 connB);
NUVI_API int NuviVideoDebugPrintMsgContent(int argc, char **argv, u32 connA, u32 connB);
NUVI_API int VioDbgSetEptzParam(int argc, char **argv, u32 connA, u32 connB);
NUVI_API u32 VioDbgSetSlaveDisplayParam(u32 voPort, VIO_S_DISPLAY_PARAM *param);

/* ---- vio_debug_dump.cpp ---- */
NUVI_API const char *VIO_LogicCtrlDebugGetStrFromMap(u32 id, const void *table, u32 count);
NUVI_API u32 VIO_LogicCtrlDebugGetState(u32 connA, u32 connB);
NUVI_API u32 VIO_LogicCtrlDebugGetViInfo(u32 connA, u32 connB);
NUVI_API u32 VIO_LogicCtrlDebugGetEncInfo(u32 connA, u32 connB);
NUVI_API u32 VIO_LogicCtrlDebugGetDecInfo(u32 connA, u32 connB);
NUVI_API u32 VIO_LogicCtrlDebugGetInEngMap(u32 connA, u32 connB);
NUVI_API u32 VIO_LogicCtrlDebugGetOutEngMap(u32 connA, u32 connB);
NUVI_API u32 VIO_LogicCtrlDebugGetLinkInfo(u32 connA, u32 connB);
NUVI_API u32 VIO_LogicCtrlDebugGetStmEngMap(u32 connA, u32 connB);
NUVI_API u32 VIO_LogicCtrlDebugGetTestInfo(u32 connA, u32 connB);
NUVI_API u32 VIO_LogicCtrlDebugGetOverlayInfo(u32 connA, u32 connB);
NUVI_API u32 VIO_LogicCtrlDebugGetDualViRectInfo(u32 connA, u32 connB);
NUVI_API u32 VIO_LogicCtrlDebugShowMouseInfo(u32 connA, u32 connB);
}

/* One row of a name table. */
struct VioIdName {
    u32 id;
    const char *name;
};
extern const VioIdName m_stInEngineToStr[81];
extern const VioIdName m_stOutEngineToStr[32];

void VioDbgTraceLen(const char *lenName, int len);

/* One answer's writer: each piece formatted into this call's buffer of N
 * bytes and sent at once, cut to N - 1 characters; a piece that cannot be
 * formatted is traced with the name of the failing length. */
template <size_t N>
class VioDbgWriter {
public:
    VioDbgWriter(u32 connA, u32 connB) : connA_(connA), connB_(connB) {}
    VioDbgWriter(const VioDbgWriter &) = delete;
    VioDbgWriter &operator=(const VioDbgWriter &) = delete;

    bool Send(const char *lenName, const char *fmt, ...) __attribute__((format(printf, 3, 4)))
    {
        va_list ap;
        va_start(ap, fmt);
        const int len = vsnprintf(buf_, sizeof(buf_), fmt, ap);
        va_end(ap);
        if (len < 0) {
            VioDbgTraceLen(lenName, len);
            return false;
        }
        const int max = static_cast<int>(N) - 1;
        NuviVideoLogSshSend(connA_, connB_, buf_, len < max ? len : max);
        return true;
    }

private:
    const u32 connA_;
    const u32 connB_;
    char buf_[N];
};

/* Held by the VIO task while a handler runs and by a dump while it copies
 * the logic-control tables. */
std::mutex &VioStateCopyLock(void);

#endif /* VIO_DEBUG_CMD_H */

/*
 * Task main of the media-process service: the service boot runs it on a
 * thread of its own. It starts the support services and the two message
 * tasks of the server, reports the service created and serves until the
 * process's message server is told to quit.
 */
#include "media_process_log.h"
#include "mediaprocess_server.h"
#include "nuvi_base.h"
#include "os_mem.h"
#include "os_msg.h"
#include "os_sysctrl_interface.h"
#include "os_thread.h"

#define MP_LOG_SOURCE "mediaprocess_server_pthread"

NUVI_EXTERN_C_BEGIN

NUVI_API void *NuvzOrizaProcessTaskMain(void *task)
{
    (void)task;
    i32 mem = OsMemInitMemMange();
    if (mem != 0) {
        MP_LOG(MP_LOG_ERROR, "OsMemInitMemMange failed, ret %d", static_cast<int>(mem));
        return nullptr;
    }
    u32 ret = MediaSrvInitTimer();
    if (ret != 0) {
        MP_LOG(MP_LOG_ERROR, "MediaSrvInitTimer failed, ret %d", static_cast<int>(ret));
        return nullptr;
    }
    ret = OsMsgInit(MP_PROCESS_NAME);
    if (ret != OS_MSG_OK) {
        MP_LOG(MP_LOG_ERROR, "OsMsgInit %s failed:%#x", MP_PROCESS_NAME, ret);
        return nullptr;
    }
    MP_LOG(MP_LOG_INFO, "OsMsgInit %s succ", MP_PROCESS_NAME);
    (void)MediaProcessOmLogInit(MP_LOG_CLIENT_MODULE);
    ret = MediaProcessOmKeymInit(MP_PROCESS_NAME);
    if (ret != 0) {
        MP_LOG(MP_LOG_ERROR, "Om keym init failed:%#x", ret);
    }
    ret = MediaProcessOmSshInit(MP_PROCESS_NAME);
    if (ret != 0) {
        MP_LOG(MP_LOG_ERROR, "Om ssh init failed:%#x", ret);
    }
    pthread_t thread;
    int created = OsPthreadCreate(&thread, nullptr, MediaProcessMsgTask, nullptr);
    if (created != 0) {
        MP_LOG(MP_LOG_ERROR, "create msg task failed:%#x!", static_cast<unsigned>(created));
        return nullptr;
    }
    MP_LOG(MP_LOG_INFO, "create msg task succ");
    created = OsPthreadCreate(&thread, nullptr, MediaProcessStreamTask, nullptr);
    if (created != 0) {
        MP_LOG(MP_LOG_ERROR, "create stream task failed:%#x!", static_cast<unsigned>(created));
        return nullptr;
    }
    MP_LOG(MP_LOG_INFO, "create stream task succ");
    (void)OsCreateServiceNotify(MP_PROCESS_NAME, 1);
    (void)OsMsgMain();
    (void)OsMsgUninit();
    return nullptr;
}

NUVI_EXTERN_C_END

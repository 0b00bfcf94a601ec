/*
 * Task main of the media-control service: the service boot runs it on a
 * thread of its own and waits for its created notice.
 */
#include <stdio.h>

#include <string>

#include "media_init_module.h"
#include "media_json.h"
#include "media_logger.h"
#include "media_server.h"
#include "nuvi_base.h"
#include "os_mem.h"
#include "os_msg.h"
#include "os_sysctrl_interface.h"

namespace {

// Brings the media-control service up and then runs its message loop on the calling thread.
// Memory, messaging, logging, configuration and capabilities are set up in that order, and then
// the server's own message task is started. The modules load next, a status event goes out to
// subscribers, and the created notice follows. Once the loop returns, the server task, the logger
// and messaging are shut down in that order.
const char kSource[] = "media_server_pthread";
const char kServiceStatus = 2;

#define PTHREAD_LOG(function, fmt, ...) \
    MediaLogger::LogPrint(MediaLogger::LEVEL_INFO, function, kSource, __LINE__, fmt, ##__VA_ARGS__)

int MediaServerInit()
{
    int ret = OsMemInitMemMange();
    if (ret != 0) {
        printf("OsMemInit failed %d\n", ret);
        return -1;
    }
    u32 msgRet = OsMsgInit(MEDIA_SRV_PROC_NAME);
    if (msgRet != OS_MSG_OK) {
        printf("OsMsgInit failed %d\n", static_cast<int>(msgRet));
        return -1;
    }
    (void)MediaOmLogServerInit("MC");
    PTHREAD_LOG("MediaServerInit", "OmLogServer init end");
    MediaOmConfigServerInit();
    MediaLoadCapability();
    // The status 0xFFFFFFFF becomes -1 in this int; the unsigned cast below prints it as
    // 0xffffffff again.
    int srv = MediaSrvMsgInit();
    if (srv != 0) {
        PTHREAD_LOG("MediaServerInit", "init failed:%#x!", static_cast<unsigned>(srv));
        return -1;
    }
    PTHREAD_LOG("MediaServerInit", "init succeed!");
    return 0;
}

void MediaRunThread()
{
    PTHREAD_LOG("MediaRunThread", "start");
    (void)MediaInitialize("./");
    PTHREAD_LOG("MediaRunThread", "end");
    MediaJson status;
    // The int cast stores a number, so the text reads "status" : 2.
    status["status"] = MediaJson(static_cast<int>(kServiceStatus));
    std::string text = status.ToStyledString();
    // The extra byte sends the terminating NUL, so receivers can read the payload as a C string.
    MediaSrvNotifySubscriber(MEDIA_SRV_EVENT_SERVICE_STATUS, text.c_str(), static_cast<unsigned>(text.size() + 1));
}

}  // namespace

NUVI_EXTERN_C_BEGIN

NUVI_API void *NuvzOrizaControlTaskMain(void *task)
{
    (void)task;
    int ret = MediaServerInit();
    if (ret != 0) {
        // Uses printf because init can fail before the log server is started.
        printf("[media server pthread]init system failed:%#x!\n", static_cast<unsigned>(ret));
        return nullptr;
    }
    MediaRunThread();
    u32 notify = OsCreateServiceNotify(MEDIA_SRV_PROC_NAME, 1);
    if (notify != 0) {
        // A failed notice is only logged; the task still goes on to serve requests.
        PTHREAD_LOG("NuvzOrizaControlTaskMain", "OsCreateServiceNotify fail ret = %#x", notify);
    } else {
        PTHREAD_LOG("NuvzOrizaControlTaskMain", "OsCreateServiceNotify succeed");
    }
    u32 loop = OsMsgMain();
    if (loop != 0) {
        PTHREAD_LOG("NuvzOrizaControlTaskMain", "OsMsgMain fail ret = %#x", loop);
    }
    PTHREAD_LOG("NuvzOrizaControlTaskMain", "media server run end!");
    (void)MediaSrvMsgDestory();
    // Follows the last log line of this task.
    MediaLogger::LogUinit();
    (void)OsMsgUninit();
    return nullptr;
}

NUVI_EXTERN_C_END

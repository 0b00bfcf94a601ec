/*
 * The handlers of the service events, the keep-alive messages and the two
 * version queries. They check the message and hand the work to the
 * supervision (media_server_supervision.cpp); the version queries answer
 * the server's own version text and the platform's.
 *
 * All run on the server task; the heart-beat handler also on the heart-beat
 * task in multi-process mode.
 */
#include <string.h>

#include <string>

#include "media_server_internal.h"
#include "media_utils.h"
#include "om_devm_client.h"

static const char kSrvSource[] = "media_server_msg_resource";

namespace {

const char kVersionSource[] = "media_server_msg_version_master";

/* The 16-byte name field as text, without trusting its terminator. */
std::string NameField(const char (&field)[OS_MSG_NAME_LEN])
{
    return std::string(field, strnlen(field, sizeof(field)));
}

bool SameName(const char (&field)[OS_MSG_NAME_LEN], const char* name)
{
    return strncmp(field, name, OS_MSG_NAME_LEN) == 0;
}

/* Answers a NUL-terminated text with its terminator. */
uint32_t RespText(TagMsgBlock* msg, const char* text)
{
    const char* kSrvSource = kVersionSource;
    uint32_t ret = OsMsgSynSendResp(msg, text, static_cast<uint32_t>(strlen(text) + 1));
    if (ret != OS_MSG_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "resp failed:%#x!", ret);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

}  // namespace

uint32_t MediaSrvAppStartHandler(TagMsgBlock* msg)
{
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_PROC_START)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msg data check failed!");
        (void)MediaSrvRespWord(msg, MEDIA_SRV_FAIL);
        return MEDIA_SRV_FAIL;
    }
    uint32_t status = ResourceImpl::OnProcStartEvent(*msg);
    if (msg->kind == OS_MSG_KIND_SYN_REQ) {
        (void)MediaSrvRespWord(msg, status);
    }
    return MEDIA_SRV_OK;
}

uint32_t MediaSrvAppQuitHandler(TagMsgBlock* msg)
{
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_PROC_EXIT)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msg data check failed!");
        return MEDIA_SRV_FAIL;
    }
    uint32_t status = ResourceImpl::OnProcExitEvent(*msg);
    if (status != MEDIA_SRV_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "OnProcExitEvent error: %d", static_cast<int>(status));
    }
    return status;
}

uint32_t MediaSrvKeepAliveHandler(TagMsgBlock* msg)
{
    if (msg == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "keep alive msg is null!");
        return MEDIA_SRV_FAIL;
    }
    std::string recvProc = NameField(msg->recvProcName);
    if (!MediaCheckProcName(recvProc.c_str(), MEDIA_SRV_PROC_NAME)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "heart recvProcName:%s error!", recvProc.c_str());
        return MEDIA_SRV_FAIL;
    }
    if (!SameName(msg->recvTaskName, MEDIA_SRV_HEART_TASK_NAME)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "task:%s failed!", NameField(msg->recvTaskName).c_str());
        return MEDIA_SRV_FAIL;
    }
    ResourceImpl::Tick(msg->pid, NameField(msg->sendProcName));
    return MEDIA_SRV_OK;
}

uint32_t MediaSrvServiceStateSyncHandler(TagMsgBlock* msg)
{
    if (msg == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "service state sync msg is null!");
        return MEDIA_SRV_FAIL;
    }
    if (!SameName(msg->recvProcName, MEDIA_SRV_PROC_NAME)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "service state recvProcName:%s error!", NameField(msg->recvProcName).c_str());
        return MEDIA_SRV_FAIL;
    }
    if (!SameName(msg->recvTaskName, MEDIA_SRV_TASK_NAME)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "task:%s failed!", NameField(msg->recvTaskName).c_str());
        return MEDIA_SRV_FAIL;
    }
    (void)ResourceImpl::OnProcSyncEvent(*msg);
    return MEDIA_SRV_OK;
}

uint32_t MediaSrvGetServerVersionHandler(TagMsgBlock* msg)
{
    const char* kSrvSource = kVersionSource;
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_GET_SERVER_VERSION)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "check failed!");
        return MEDIA_SRV_FAIL;
    }
    MEDIA_SRV_LOG(LEVEL_INFO, "Get version:%s.", MEDIA_SRV_VERSION);
    return RespText(msg, MEDIA_SRV_VERSION);
}

uint32_t MediaSrvGetPlatformVersionHandler(TagMsgBlock* msg)
{
    const char* kSrvSource = kVersionSource;
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_GET_PLATFORM_VERSION)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "check failed!");
        return MEDIA_SRV_FAIL;
    }
    char version[MEDIA_SRV_PLATFORM_VERSION_LEN];
    memset(version, 0, sizeof(version));
    u32 ret = NuviOmDevmGetPlatformVersion(version, sizeof(version));
    if (ret != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Call NuviOmDevmGetPlatformVersion error!");
        return MEDIA_SRV_FAIL;
    }
    version[sizeof(version) - 1] = '\0'; /* whatever the client copied */
    MEDIA_SRV_LOG(LEVEL_INFO, "Get version:%s.", version);
    return RespText(msg, version);
}

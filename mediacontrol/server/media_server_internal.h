/*
 * What the files of the media-control server share and nobody else may use.
 *
 * The server task (media_server_msg.cpp) checks and dispatches every message
 * through the message table (media_server_table.cpp); bring-up and the
 * process bookkeeping live in media_server_init.cpp; the call transports of
 * SyncCallback in media_server_transport.cpp; the event broadcast in
 * media_server_notify.cpp. Everything here runs on the server task unless a
 * comment says otherwise.
 */
#ifndef MEDIA_SERVER_INTERNAL_H
#define MEDIA_SERVER_INTERNAL_H

#include <pthread.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "media_logger.h"
#include "media_server.h"
#include "os_msg.h"

class SyncCallback;

/* Logs with the calling function and the file's source name. Each file
 * defines its own `static const char kSrvSource[]`. */
#define MEDIA_SRV_LOG(level, fmt, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, kSrvSource, __LINE__, fmt, ##__VA_ARGS__)

#define MEDIA_SRV_OK 0u
#define MEDIA_SRV_FAIL 0xFFFFFFFFu
#define MEDIA_SRV_HEART_TASK_NAME "MediaCtlHeart"
#define MEDIA_SRV_TASK_DEPTH 1024u
#define MEDIA_SRV_MAX_STRING_LEN 10240u /* longest request text, NUL included */

/* One row of the message table. */
typedef std::function<uint32_t(TagMsgBlock*)> MediaMsgHandler;
typedef std::function<std::string(const TagMsgBlock*)> MediaMsgPrinter;
struct MediaMsgEntry {
    MediaMsgHandler handler;
    bool record;            /* changes server state: enters the message history */
    const char* name;
    MediaMsgPrinter printer; /* empty: none */
};

/* ---- media_server_table.cpp ---- */
/* The table, built once at library load and never changed. */
const std::unordered_map<MediaMsgFuncType, MediaMsgEntry>& MediaSrvMsgTable();
/* Handler of the rows whose family is not in this server yet: logs
 * "msg:%#x not supported!" and answers a synchronous request empty. */
uint32_t MediaSrvNotBuiltHandler(TagMsgBlock* msg);

/* ---- media_server_msg.cpp ---- */
uint32_t MediaSrvMsgHandler(TagMsgBlock* msg);
bool MediaSrvCheckBinder(const TagMsgBlock* msg, MediaMsgFuncType id);
bool MediaSrvCheckTask(const TagMsgBlock* msg, MediaMsgFuncType id);
void MediaSrvMsgRsp(TagMsgBlock* msg);
uint32_t MediaSetMaxPriority(pthread_attr_t* attr);
/* Dispatch counters: written only on the server task, read without a lock. */
uint32_t MediaSrvMsgCount();
uint32_t MediaSrvLastMsgId();

/* ---- media_server_transport.cpp ---- */
int32_t MediaSrvSyncCall(const SyncCallback& callback);
void MediaSrvAsyncCall(uint32_t id, void* data, uint32_t length);
void MediaAsyncMasterToSlave(uint32_t id, void* data, uint32_t length, bool reliable);
void MediaAsyncSlaveToMaster(uint32_t id, void* data, uint32_t length, bool reliable);
uint32_t MediaSendCrossCpuMsg(uint32_t id, void* data, uint32_t length, uint32_t cpu);
void SendAfterMscReady(uint32_t id, void* buffer, uint32_t length, uint32_t cpu);
uint32_t MediaSrvCallBackHandler(TagMsgBlock* msg);

/* ---- media_server_init.cpp ---- */
/* Sends the 22 call-state and service subscriptions of the server task;
 * called by the task thread before its message loop. */
uint32_t MediaRegCallStatusSubscribeEvent();
/* Handler of "INITIALIZE". */
uint32_t MediaSrvMediaInitializeHandler(TagMsgBlock* msg);
uint32_t ParseLibraryXml(std::vector<std::string>* names);
void MediaLoadLibrary();

#endif /* MEDIA_SERVER_INTERNAL_H */

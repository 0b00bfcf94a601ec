/* One HTTPS client session of the HTTP(S) client library behind a small class. */
#ifndef PC_HTTPS_H
#define PC_HTTPS_H

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "jqw_https.h"
#include "nuvi_base.h"
#include "pontivar_types.h"

#define PC_HTTPS_SEND_BUF_LEN 1048577u
#define PC_HTTPS_SEND_MAX 1048576u
#define PC_HTTPS_RECV_BUF_LEN 4097u
#define PC_HTTPS_RECV_MAX 4096u
#define PC_HTTPS_EVENT_NUM 8u

/* Events a caller can subscribe to (ProjectionCHttpEventId). */
typedef enum {
    PC_HTTP_EVENT_SEND_COMPLETE = 0,
    PC_HTTP_EVENT_RECEIVE = 1,
    PC_HTTP_EVENT_CLOSE = 2,
    PC_HTTP_EVENT_CONNECT_SUCCESS = 3,
    PC_HTTP_EVENT_UNUSED = 4,
    PC_HTTP_EVENT_CONNECT_FAIL = 5,
    PC_HTTP_EVENT_INTERRUPT = 6,
    PC_HTTP_EVENT_DISCONNECT = 7
} ProjectionCHttpEventId;

/* Connection state of a client. */
typedef enum {
    PC_HTTP_CONN_IDLE = 0,
    PC_HTTP_CONN_CONNECTED = 1,
    PC_HTTP_CONN_FAILED = 2
} ProjectionCHttpConnState;

typedef int (*ProjectionCHttpEventCallback)(unsigned handle, void *user, int state);
/* Certificate decision: non-zero accepts. */
typedef int (*ProjectionCHttpsVerifyCallback)(ProjectionClientCertfileInfo *info);

/* What the endpoint HTTPS record (pc_https_serv.cpp) takes from the layers
 * above, registered at start-up (the table stays the caller's): the module
 * type its client is given and the events the client is subscribed to.
 * Unset, the module type is 2 (the client leaves the network alone) and an
 * event is not subscribed. */
typedef struct {
    u32 (*moduleType)(void);
    ProjectionCHttpEventCallback sent;
    ProjectionCHttpEventCallback received;
    ProjectionCHttpEventCallback interrupted;
} ProjectionClientHttpsHooks;
void ProjectionClientSetHttpsHooks(const ProjectionClientHttpsHooks *hooks);

class NUVI_API ProjectionClientHttpsClient {
public:
    ProjectionClientHttpsClient();
    ~ProjectionClientHttpsClient();
    ProjectionClientHttpsClient(const ProjectionClientHttpsClient &) = delete;
    ProjectionClientHttpsClient &operator=(const ProjectionClientHttpsClient &) = delete;

    u32 Init();
    u32 UnInit();
    static void SetHttpClientModule(u32 module);
    static u32 GetHttpClientModule();
    static void RegistVerifyCallBack(ProjectionCHttpsVerifyCallback callback);
    /* Certificates pinned for the peer (pc_pin.h) pass this client's
     * sessions created afterwards; off for a new client. */
    void AcceptPinnedPeers(bool accept);

    u32 SubscribeEvent(u32 eventId, ProjectionCHttpEventCallback callback, void *user);
    u32 CreatClientSession(u32 verify, const char *caFolder);
    u32 CreatCtlHandle(u32 verify, const char *caFolder);
    u32 CloseClientSession();
    u32 Connect(const char *url, u32 urlLen, u32 waitMs);
    u32 DisConnect();
    u32 Stop();
    u32 SetRequestLine(const char *method, u32 methodLen, const char *url, u32 urlLen, const char *protocol,
                       u32 protocolLen);
    u32 DeleteAllHeader();
    u32 SetHeader(const char *name, const char *value);
    u32 GetHeader(const char *name, u32 nameLen, char *out, u32 outLen);
    u32 InitDefaultHeader();
    u32 Send(const void *body, u32 len);
    u32 SendBody();
    u32 GetBody();
    i32 Recv(void *buffer, u32 size);
    u32 GetHttpResponse();
    u32 GetLastHttpStatus() const;
    u32 GetHttpHandle() const;
    u32 GetReturnCode() const;
    void InitReturnCode();
    u32 GetEndFlag() const;
    void SetEndFlag(u32 value);

    static u32 SetZirCCipherListToHttpsClient(const u32 *ids, u32 count);
    static u32 AddZirCCipherListToHttpsClientByOne(u32 id);
    static u32 AddZirCCipherListToHttpsClient(const u32 *ids, u32 count);
    static void FreeZirCCipherListToHttpsClient();

    /* Library callbacks. */
    static void HttpCallback(u32 handle, u64 user, u32 state);
    static int HttpsVerifyCallBack(int preverified, X509_STORE_CTX *storeContext);

private:
    struct EventEntry {
        u32 subscribed;
        ProjectionCHttpEventCallback callback;
        void *user;
    };

    u32 InitForNet();
    u32 UnInitForNet();
    u32 SubscribeEventForNet(u32 eventId, ProjectionCHttpEventCallback callback, void *user);
    u32 CreatClientSessionForNet(u32 verify, const char *caFolder);
    u32 CreatCtlHandleForNet(u32 verify, const char *caFolder);
    u32 CloseClientSessionForNet();
    u32 ConnectForNet(const char *url, u32 urlLen, u32 waitMs);
    u32 DisConnectForNet();
    u32 StopForNet();
    u32 SetRequestLineForNet(const char *method, u32 methodLen, const char *url, u32 urlLen, const char *protocol,
                             u32 protocolLen);
    u32 DeleteAllHeaderForNet();
    u32 SetHeaderForNet(const char *name, const char *value);
    u32 GetHeaderForNet(const char *name, u32 nameLen, char *out, u32 outLen);
    u32 InitDefaultHeaderForNet();
    u32 SendForNet(const void *body, u32 len);
    u32 SendBodyForNet();
    u32 GetBodyForNet();
    i32 RecvForNet(void *buffer, u32 size);
    u32 GetHttpResponseForNet();

    /* Runs on the library's thread for every client state of this session. */
    void OnState(u32 handle, u32 state);
    void RaiseEvent(u32 eventId, u32 handle, u32 state);
    /* Stops the session and waits (bounded) until the library has let go of it. */
    u32 StopSessionAndWait();
    void DestroyCtlHandle();
    void WipeSendBuffer();
    void WipeRecvBuffer();

    /* Fields in the order of the record: buffers, counters, handle, events, state, TLS set. */
    u8 *mSendBuf;                  /* PC_HTTPS_SEND_BUF_LEN bytes; zero past mBodyLength */
    u8 *mRecvBuf;                  /* PC_HTTPS_RECV_BUF_LEN bytes; written on the library's thread */
    std::atomic<u32> mLastState;
    u32 mBodyLength;               /* body state: under mDispatchLock */
    std::atomic<u32> mRecvLength;
    u32 mRemaining;
    u32 mSent;
    std::atomic<u32> mReturnCode;
    std::atomic<u32> mEndFlag;
    std::atomic<u32> mHttpHandle;
    EventEntry mEvents[PC_HTTPS_EVENT_NUM]; /* written by the owner before connecting */
    std::atomic<u32> mConnState;   /* ProjectionCHttpConnState */
    JQW_HTTPS_CtlPara *mCtlPara;

    /* Not part of the record: the key the library hands back to HttpCallback,
     * and the end of a stopped session. */
    const u64 mId;
    /* Held while an event of this instance is handled, and by the owner
     * around the body state; never held by the owner across a library call. */
    std::recursive_mutex mDispatchLock;
    std::mutex mCloseLock;
    std::condition_variable mCloseCond;
    bool mClosed;                  /* guarded by mCloseLock */
    /* A redirect re-armed the body: the request goes out again once the
     * library has connected to the new location. Under mDispatchLock. */
    bool mResendAfterRedirect;
    bool mAcceptPins;              /* set by the owner before it creates a session */

    static std::atomic<u32> mModule;
};

#endif /* PC_HTTPS_H */

// One HTTPS client session of the HTTP(S) client library behind a class:
// the TLS parameter set, the session with its one library callback, the
// request and response bodies in buffers of its own, the eight events the
// owner subscribes to, and the certificate check that hands a certificate
// record to the process-wide decision callback (on a client that takes pins,
// a chain that fails but whose leaf is pinned for the peer passes first).
//
// Threads: requests come from the owner's thread; the library calls
// HttpCallback and HttpsVerifyCallBack on its own thread. HttpCallback finds
// the instance through a registry keyed by the user value and handles the
// event under the instance's dispatch lock; an instance leaves the registry
// and then takes its dispatch lock before it goes away, so no event reaches
// it afterwards. Lock order: pc_lock_order.h (the registry lock, then a
// dispatch lock).
#include "pc_https.h"

#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "jqw_http_client.h"
#include "pc_lock_order.h"
#include "pc_log.h"
#include "pc_pin.h"
#include "secbnd.h"

// Drives an HTTPS request from TLS setup to stored response. CreatClientSession builds the TLS
// parameter set and then the library session, which is created with a number as its user value.
// Connect sets the request line and may wait for the connection; Send stores the body and sends
// only the head. From there the library's events move things on: OnState sends the body piece by
// piece, reads the response into the receive buffer and raises the owner's event, after which Recv
// copies the bytes out. The dispatch lock guards the send state shared with the library's thread,
// and closing waits for the library's close event before the TLS parameter set is destroyed.
std::atomic<u32> ProjectionClientHttpsClient::mModule{0};

namespace {

constexpr u16 kTlsVersionMask = JQW_HTTPS_VERSION_TLS12;
constexpr u32 kShakeHandSeconds = 9;
constexpr u32 kSessionTimeout = 300;
constexpr u32 kConnectPollMs = 10;
// How long a stop waits for the library to give the session up.
constexpr auto kCloseWait = std::chrono::seconds(5);
// Returned when the cipher list cannot grow, so a caller can tell lack of memory from bad
// arguments, which give 1.
constexpr u32 kNoMemory = 17;
// Bound of a scratch copy of a body larger than the receive buffer.
constexpr u32 kBodyScratchMax = PC_HTTPS_SEND_MAX;

// Used whenever the cipher list is empty at the moment it is needed: when a parameter set is built
// or a single cipher is added.
const u32 kDefaultCiphers[] = {
    JQW_HTTPS_CIPHER_ID(0xC030), // ECDHE-RSA-AES256-GCM-SHA384
    JQW_HTTPS_CIPHER_ID(0xC02F), // ECDHE-RSA-AES128-GCM-SHA256
    JQW_HTTPS_CIPHER_ID(0xC02C), // ECDHE-ECDSA-AES256-GCM-SHA384
    JQW_HTTPS_CIPHER_ID(0xC02B), // ECDHE-ECDSA-AES128-GCM-SHA256
};

// Signature algorithm object ids and their digest names, scanned in order.
struct DigestName {
    const char *oid;
    const char *name;
};
// Holds plain digest ids as well as signature ids that combine a digest with RSA or DSA, so
// 1.2.840.113549.1.1.11 and 2.16.840.1.101.3.4.2.1 both give SHA256. The ids must stay in dotted
// form, since the lookup compares text.
const DigestName kDigestNames[] = {
    { "1.2.840.113549.2.5", "MD5" },         { "1.2.840.113549.2.2", "MD2" },
    { "1.3.14.3.2.26", "SHA1" },             { "2.16.840.1.101.3.4.2.4", "SHA224" },
    { "2.16.840.1.101.3.4.2.1", "SHA256" },  { "2.16.840.1.101.3.4.2.2", "SHA384" },
    { "2.16.840.1.101.3.4.2.3", "SHA512" },  { "1.3.36.3.2.2", "RIPEMD128" },
    { "1.3.36.3.2.1", "RIPEMD160" },         { "1.3.36.3.2.3", "RIPEMD256" },
    { "1.2.840.113549.1.1.4", "MD5" },       { "1.2.840.113549.1.1.2", "MD2" },
    { "1.2.840.113549.1.1.5", "SHA1" },      { "1.2.840.113549.1.1.14", "SHA224" },
    { "1.2.840.113549.1.1.11", "SHA256" },   { "1.2.840.113549.1.1.12", "SHA384" },
    { "1.2.840.113549.1.1.13", "SHA512" },   { "1.2.840.10040.4.3", "SHA1" },
    { "2.16.840.1.101.3.4.3.1", "SHA224" },  { "2.16.840.1.101.3.4.3.2", "SHA256" },
    { "2.16.840.1.101.3.4.3.3", "SHA384" },  { "2.16.840.1.101.3.4.3.4", "SHA512" },
    { "1.3.36.3.3.1.3", "RIPEMD128" },       { "1.3.36.3.3.1.2", "RIPEMD160" },
    { "1.3.36.3.3.1.4", "RIPEMD256" },       { "1.2.643.2.2.9", "GOST3411" },
};
const char kDefaultDigest[] = "SHA256";

// Process-wide state of the class.
std::mutex g_cipherLock;
std::vector<u32> g_cipherList; // guarded by g_cipherLock
// Atomic because the owner's thread sets it while a handshake may read it on the library's thread.
// One callback serves all instances.
std::atomic<ProjectionCHttpsVerifyCallback> g_verifyCallback{ nullptr };
// Ids start at 1 and count up without reuse, so a late event for a destroyed instance finds no
// entry. With the object's address as key, it could hit a new object at the same place.
std::atomic<u64> g_nextId{ 1 };

// Live instances by user value.
std::recursive_mutex &RegistryLock()
{
    // A function-local static is built on first use, so an instance constructed during static
    // initialisation of another source file still finds a working lock. The registry below follows
    // the same pattern.
    static std::recursive_mutex lock;
    return lock;
}
std::map<u64, ProjectionClientHttpsClient *> &Registry()
{
    static std::map<u64, ProjectionClientHttpsClient *> registry;
    return registry;
}

// How many HttpCallback calls are active on this thread, for whichever instance.
// StopSessionAndWait reads it to learn that it was called from inside an event handler, where
// waiting for the close event could not succeed.
thread_local u32 t_inCallback = 0;

// The statuses after which GetBodyForNet keeps the request body for another send instead of
// reading the response. 304 is left out because it means "not modified" and names no new location;
// 308 is not in the set either and is handled as an ordinary response.
bool IsRedirect(u32 status)
{
    return (status >= 300 && status <= 303) || status == 305 || status == 306 || status == 307;
}

// Does not return null: an id that the table lacks gives the default name, so the caller can copy
// the result without a check.
const char *DigestOf(const char *oid)
{
    for (const DigestName &entry : kDigestNames) {
        if (std::strcmp(entry.oid, oid) == 0) {
            return entry.name;
        }
    }
    return kDefaultDigest;
}

// The time as its ASN.1 text and as year, month and day.
bool ReadTime(const ASN1_TIME *time, char *text, size_t textSize, u32 *year, u32 *month, u32 *day)
{
    if (time == nullptr) {
        return false;
    }
    int len = ASN1_STRING_length(time);
    const unsigned char *data = ASN1_STRING_get0_data(time);
    struct tm parts = {};
    // The length must be strictly below textSize, which leaves room for the terminator written
    // after the copy.
    if (data == nullptr || len <= 0 || static_cast<size_t>(len) >= textSize || ASN1_TIME_to_tm(time, &parts) != 1) {
        return false;
    }
    (void)memcpy_s(text, textSize, data, static_cast<size_t>(len));
    text[len] = '\0';
    *year = static_cast<u32>(parts.tm_year + 1900);
    *month = static_cast<u32>(parts.tm_mon + 1);
    *day = static_cast<u32>(parts.tm_mday);
    return true;
}

// OpenSSL returns -1 when the name has no common name and otherwise the length copied, so an empty
// common name counts as missing too. A longer name is cut to size - 1 characters.
bool ReadCommonName(X509_NAME *name, char *out, int size)
{
    return name != nullptr && X509_NAME_get_text_by_NID(name, NID_commonName, out, size) > 0;
}

// The TLS connection whose certificate the store context verifies.
SSL *ConnectionOf(X509_STORE_CTX *storeContext)
{
    // OpenSSL keeps the SSL object in the store context's extra data under this index. The result
    // is null when a chain is verified outside a TLS connection, and callers have to allow for
    // that.
    int index = SSL_get_ex_data_X509_STORE_CTX_idx();
    return (storeContext != nullptr && index >= 0)
               ? static_cast<SSL *>(X509_STORE_CTX_get_ex_data(storeContext, index))
               : nullptr;
}

// Fills the record from the certificate that the store context verifies;
// the first missing field ends the collection.
void CollectCertificate(X509_STORE_CTX *storeContext, ProjectionClientCertfileIssuerInfo *info)
{
    // This is the leaf under verification, not the certificate at which the chain check currently
    // stands, so the record describes the peer even when an issuer caused the failure.
    X509 *cert = storeContext != nullptr ? X509_STORE_CTX_get0_cert(storeContext) : nullptr;
    if (cert == nullptr) {
        PC_LOG(PC_LOG_ERR, "get verify certificate fail");
        return;
    }
    // What a later pin names: the leaf and the peer that presented it.
    if (!PcPinFingerprint(cert, info->fingerprint, sizeof(info->fingerprint))) {
        PC_LOG(PC_LOG_ERR, "get certificate fingerprint fail");
    }
    if (!PcPinPeerAddress(ConnectionOf(storeContext), info->peerAddress, sizeof(info->peerAddress))) {
        PC_LOG(PC_LOG_ERR, "get peer address fail");
    }
    const X509_ALGOR *algorithm = nullptr;
    X509_get0_signature(nullptr, &algorithm, cert);
    const ASN1_OBJECT *object = nullptr;
    if (algorithm != nullptr) {
        X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
    }
    char oid[128] = { 0 };
    // The last argument 1 asks for the dotted number rather than OpenSSL's name for the algorithm;
    // DigestOf can match only that form.
    if (object == nullptr || OBJ_obj2txt(oid, sizeof(oid), object, 1) <= 0) {
        PC_LOG(PC_LOG_ERR, "get signature algorithm fail");
        return;
    }
    (void)strcpy_s(info->signatureDigest, sizeof(info->signatureDigest), DigestOf(oid));
    if (!ReadCommonName(X509_get_issuer_name(cert), info->issuerCommonName,
                        static_cast<int>(sizeof(info->issuerCommonName)))) {
        PC_LOG(PC_LOG_ERR, "get issuer common name fail");
        return;
    }
    if (!ReadCommonName(X509_get_subject_name(cert), info->subjectCommonName,
                        static_cast<int>(sizeof(info->subjectCommonName)))) {
        PC_LOG(PC_LOG_ERR, "get subject common name fail");
        return;
    }
    if (!ReadTime(X509_get0_notBefore(cert), info->notBefore, sizeof(info->notBefore), &info->startYear,
                  &info->startMonth, &info->startDay)) {
        PC_LOG(PC_LOG_ERR, "get not-before time fail");
        return;
    }
    if (!ReadTime(X509_get0_notAfter(cert), info->notAfter, sizeof(info->notAfter), &info->endYear, &info->endMonth,
                  &info->endDay)) {
        PC_LOG(PC_LOG_ERR, "get not-after time fail");
    }
}

// Whether the TLS connection of the store context verifies its peer.
bool ConnectionVerifies(X509_STORE_CTX *storeContext)
{
    SSL *ssl = ConnectionOf(storeContext);
    // Without a connection to ask, treat the check as a verifying one.
    return ssl == nullptr || (SSL_get_verify_mode(ssl) & SSL_VERIFY_PEER) != 0;
}

// The certificate check of a session; acceptPins: a failed chain whose leaf
// is pinned for the peer passes on a verifying connection without a question
// to the application.
int VerifyCertificate(int preverified, X509_STORE_CTX *storeContext, bool acceptPins)
{
    PC_LOG(PC_LOG_INFO, " VerifyResult %d", preverified);
    // The pin test comes before the callback, so a pinned peer causes no question.
    // ConnectionVerifies limits pins to verifying connections; on the others the application is
    // still asked.
    if (preverified == 0 && acceptPins && ConnectionVerifies(storeContext) && PcPinAcceptsChain(storeContext)) {
        return 1;
    }
    // Certificate details are collected only for a failed chain. For a verified one the callback
    // receives a zeroed record whose verifyResult is 1.
    ProjectionClientCertfileInfo info;
    (void)memset_s(&info, sizeof(info), 0, sizeof(info));
    if (preverified == 0) {
        CollectCertificate(storeContext, &info.issuer);
    }
    info.issuer.verifyResult = preverified != 0 ? 1u : 0u;
    PC_LOG(PC_LOG_INFO, "return certfileIssuerInfo");
    // A single read into a local keeps the null test and the call on the same pointer even if
    // another thread replaces the callback in between.
    ProjectionCHttpsVerifyCallback callback = g_verifyCallback;
    int decision = callback != nullptr ? callback(&info) : 0;
    // The decision cannot turn a chain OpenSSL verified into a refused one,
    // nor accept a refused one on a connection that verifies its peer.
    if (preverified != 0) {
        return 1;
    }
    if (ConnectionVerifies(storeContext)) {
        return 0;
    }
    return decision != 0 ? 1 : 0;
}

int HttpsVerifyWithPins(int preverified, X509_STORE_CTX *storeContext)
{
    return VerifyCertificate(preverified, storeContext, true);
}

// Both run with g_cipherLock held.
u32 AddCipherLocked(u32 id)
{
    for (u32 present : g_cipherList) {
        if (present == id) {
            return 0;
        }
    }
    try {
        g_cipherList.push_back(id);
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
    return 0;
}

// Fills only an empty list, so a list set by the owner is not mixed with the defaults.
void UseDefaultCiphersLocked()
{
    if (g_cipherList.empty()) {
        g_cipherList.assign(std::begin(kDefaultCiphers), std::end(kDefaultCiphers));
    }
}

} // namespace

// Buffers are allocated without exceptions, so either pointer may be null afterwards; the send and
// receive methods test for that instead of the constructor failing. Registration happens in the
// body, once the members are initialised, so an event cannot find a half-built object.
ProjectionClientHttpsClient::ProjectionClientHttpsClient()
    : mSendBuf(new (std::nothrow) u8[PC_HTTPS_SEND_BUF_LEN]()),
      mRecvBuf(new (std::nothrow) u8[PC_HTTPS_RECV_BUF_LEN]()),
      mLastState(0),
      mBodyLength(0),
      mRecvLength(0),
      mRemaining(0),
      mSent(0),
      mReturnCode(0),
      mEndFlag(0),
      mHttpHandle(0),
      mEvents(),
      mConnState(PC_HTTP_CONN_IDLE),
      mCtlPara(nullptr),
      mId(g_nextId.fetch_add(1)),
      mClosed(false),
      mResendAfterRedirect(false),
      mAcceptPins(false)
{
    PcLockGuard<std::recursive_mutex> guard(RegistryLock(), PC_LOCK_HTTPS_REGISTRY);
    Registry()[mId] = this;
}

ProjectionClientHttpsClient::~ProjectionClientHttpsClient()
{
    // The stop has to come while the instance is still registered: the close event reaches it
    // through the registry, and without that event the wait would run its full time. Only then is
    // the entry erased.
    const bool closed = StopSessionAndWait() == 0;
    {
        PcLockGuard<std::recursive_mutex> guard(RegistryLock(), PC_LOCK_HTTPS_REGISTRY);
        Registry().erase(mId);
    }
    {
        // Waits for an event in progress; none reaches this instance afterwards.
        PcLockGuard<std::recursive_mutex> guard(mDispatchLock, PC_LOCK_HTTPS_DISPATCH);
    }
    // If the close was not confirmed, the library may still use the parameter set, so it is left
    // allocated rather than destroyed under a running session.
    if (closed) {
        DestroyCtlHandle();
    } else {
        PC_LOG(PC_LOG_ERR, "session not closed yet, TLS parameter set kept");
    }
    // Both buffers are wiped over their whole length before they are freed, since request and
    // response bodies may hold credentials.
    if (mSendBuf != nullptr) {
        (void)memset_s(mSendBuf, PC_HTTPS_SEND_BUF_LEN, 0, PC_HTTPS_SEND_BUF_LEN);
        delete[] mSendBuf;
    }
    if (mRecvBuf != nullptr) {
        (void)memset_s(mRecvBuf, PC_HTTPS_RECV_BUF_LEN, 0, PC_HTTPS_RECV_BUF_LEN);
        delete[] mRecvBuf;
    }
}

/* ---- process-wide settings ---- */

void ProjectionClientHttpsClient::SetHttpClientModule(u32 module)
{
    // Shared by all instances. While it is non-zero the public operations return 0 without doing
    // anything, CloseClientSession included, so a session opened earlier stays open until the
    // value is 0 again or the instance is destroyed.
    mModule = module;
}

u32 ProjectionClientHttpsClient::GetHttpClientModule()
{
    return mModule;
}

void ProjectionClientHttpsClient::RegistVerifyCallBack(ProjectionCHttpsVerifyCallback callback)
{
    g_verifyCallback = callback;
}

void ProjectionClientHttpsClient::AcceptPinnedPeers(bool accept)
{
    // Takes effect when the next TLS parameter set is created, because the verify callback is
    // chosen there. An existing session keeps the callback it was built with.
    mAcceptPins = accept;
}

// Replaces the whole list, duplicates included, for parameter sets created later. When memory runs
// out the list is left empty, so the next set is built with the default ciphers.
u32 ProjectionClientHttpsClient::SetZirCCipherListToHttpsClient(const u32 *ids, u32 count)
{
    if (mModule != 0) {
        return 0;
    }
    if (ids == nullptr || count == 0) {
        PC_LOG(PC_LOG_ERR, "input zirC cipher list is empty !");
        return 1;
    }
    PcLockGuard<std::mutex> guard(g_cipherLock, PC_LOCK_HTTPS_CIPHER);
    try {
        g_cipherList.assign(ids, ids + count);
    } catch (const std::bad_alloc &) {
        g_cipherList.clear();
        return kNoMemory;
    }
    return 0;
}

u32 ProjectionClientHttpsClient::AddZirCCipherListToHttpsClientByOne(u32 id)
{
    if (mModule != 0) {
        return 0;
    }
    PcLockGuard<std::mutex> guard(g_cipherLock, PC_LOCK_HTTPS_CIPHER);
    // The defaults go in first when the list is empty, so adding one cipher extends them rather
    // than replacing them. To use a single cipher alone, set the list with
    // SetZirCCipherListToHttpsClient.
    UseDefaultCiphersLocked();
    return AddCipherLocked(id);
}

u32 ProjectionClientHttpsClient::AddZirCCipherListToHttpsClient(const u32 *ids, u32 count)
{
    if (mModule != 0) {
        return 0;
    }
    // A null pointer with count 0 is an empty request and succeeds; with any other count it is an
    // error.
    if (ids == nullptr) {
        return count == 0 ? 0u : 1u;
    }
    // Not all-or-nothing: ids added before a failure stay in the list.
    for (u32 i = 0; i < count; i++) {
        u32 ret = AddZirCCipherListToHttpsClientByOne(ids[i]);
        if (ret != 0) {
            return ret;
        }
    }
    return 0;
}

void ProjectionClientHttpsClient::FreeZirCCipherListToHttpsClient()
{
    if (mModule != 0) {
        return;
    }
    PcLockGuard<std::mutex> guard(g_cipherLock, PC_LOCK_HTTPS_CIPHER);
    // An empty list does not mean "no ciphers": the next parameter set fills it with the defaults
    // again.
    g_cipherList.clear();
    g_cipherList.shrink_to_fit();
}

/* ---- operations: each is inert while the module type is set ---- */

u32 ProjectionClientHttpsClient::Init()
{
    return mModule != 0 ? 0 : InitForNet();
}

u32 ProjectionClientHttpsClient::UnInit()
{
    return mModule != 0 ? 0 : UnInitForNet();
}

u32 ProjectionClientHttpsClient::SubscribeEvent(u32 eventId, ProjectionCHttpEventCallback callback, void *user)
{
    // SubscribeEventForNet returns 1 for success and 0 for refused arguments, so the 0 given while
    // the module type is set reads as "not subscribed", unlike in the other operations, where 0
    // means success.
    return mModule != 0 ? 0 : SubscribeEventForNet(eventId, callback, user);
}

u32 ProjectionClientHttpsClient::CreatClientSession(u32 verify, const char *caFolder)
{
    return mModule != 0 ? 0 : CreatClientSessionForNet(verify, caFolder);
}

u32 ProjectionClientHttpsClient::CreatCtlHandle(u32 verify, const char *caFolder)
{
    return mModule != 0 ? 0 : CreatCtlHandleForNet(verify, caFolder);
}

u32 ProjectionClientHttpsClient::CloseClientSession()
{
    return mModule != 0 ? 0 : CloseClientSessionForNet();
}

u32 ProjectionClientHttpsClient::Connect(const char *url, u32 urlLen, u32 waitMs)
{
    return mModule != 0 ? 0 : ConnectForNet(url, urlLen, waitMs);
}

u32 ProjectionClientHttpsClient::DisConnect()
{
    return mModule != 0 ? 0 : DisConnectForNet();
}

u32 ProjectionClientHttpsClient::Stop()
{
    return mModule != 0 ? 0 : StopForNet();
}

u32 ProjectionClientHttpsClient::SetRequestLine(const char *method, u32 methodLen, const char *url, u32 urlLen,
                                                const char *protocol, u32 protocolLen)
{
    return mModule != 0 ? 0 : SetRequestLineForNet(method, methodLen, url, urlLen, protocol, protocolLen);
}

u32 ProjectionClientHttpsClient::DeleteAllHeader()
{
    return mModule != 0 ? 0 : DeleteAllHeaderForNet();
}

u32 ProjectionClientHttpsClient::SetHeader(const char *name, const char *value)
{
    return mModule != 0 ? 0 : SetHeaderForNet(name, value);
}

u32 ProjectionClientHttpsClient::GetHeader(const char *name, u32 nameLen, char *out, u32 outLen)
{
    return mModule != 0 ? 0 : GetHeaderForNet(name, nameLen, out, outLen);
}

u32 ProjectionClientHttpsClient::InitDefaultHeader()
{
    return mModule != 0 ? 0 : InitDefaultHeaderForNet();
}

u32 ProjectionClientHttpsClient::Send(const void *body, u32 len)
{
    return mModule != 0 ? 0 : SendForNet(body, len);
}

u32 ProjectionClientHttpsClient::SendBody()
{
    return mModule != 0 ? 0 : SendBodyForNet();
}

u32 ProjectionClientHttpsClient::GetBody()
{
    return mModule != 0 ? 0 : GetBodyForNet();
}

i32 ProjectionClientHttpsClient::Recv(void *buffer, u32 size)
{
    // The 0 given while the module type is set differs from the -1 that RecvForNet returns when
    // there is nothing to read.
    return mModule != 0 ? 0 : RecvForNet(buffer, size);
}

u32 ProjectionClientHttpsClient::GetHttpResponse()
{
    return mModule != 0 ? 0 : GetHttpResponseForNet();
}

// Returns the library state of the last event, one of the JQW_HTTP_CLT_ values, not an HTTP status
// code. The HTTP status of a response comes from GetReturnCode.
u32 ProjectionClientHttpsClient::GetLastHttpStatus() const
{
    return mLastState;
}

u32 ProjectionClientHttpsClient::GetHttpHandle() const
{
    return mHttpHandle;
}

// HTTP status of the last response read by GetBodyForNet or GetHttpResponseForNet. A redirect
// answer seen by GetBodyForNet does not change it, so clear it with InitReturnCode before a
// request to tell a new status from an old one.
u32 ProjectionClientHttpsClient::GetReturnCode() const
{
    return mReturnCode;
}

void ProjectionClientHttpsClient::InitReturnCode()
{
    mReturnCode = 0;
}

// Becomes 1 when receiving or processing fails. Connecting and sending do not clear it, so the
// owner resets it through SetEndFlag before the next request.
u32 ProjectionClientHttpsClient::GetEndFlag() const
{
    return mEndFlag;
}

void ProjectionClientHttpsClient::SetEndFlag(u32 value)
{
    mEndFlag = value;
}

/* ---- the work ---- */

u32 ProjectionClientHttpsClient::InitForNet()
{
    u32 ret = JQW_HTTPS_Init();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "Call JQW_HTTPS_Init return failed!ulRet = 0x%x\n", ret);
        return ret;
    }
    // The HTTP client is started on top of the TLS part. If it fails, the TLS part is shut down
    // again, so a failed Init leaves nothing to undo.
    ret = JQW_HTTP_ClientInit(nullptr);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "Call JQW_HTTP_ClientInit return failed!ulRet = 0x%x\n", ret);
        (void)JQW_HTTPS_Uninit();
        return ret;
    }
    return 0;
}

u32 ProjectionClientHttpsClient::UnInitForNet()
{
    (void)CloseClientSessionForNet();
    // Reverse order of InitForNet, and after the session is closed, because closing still calls
    // into both parts.
    JQW_HTTP_ClientUnInit();
    (void)JQW_HTTPS_Uninit();
    return 0;
}

u32 ProjectionClientHttpsClient::SubscribeEventForNet(u32 eventId, ProjectionCHttpEventCallback callback, void *user)
{
    // An id at or past PC_HTTPS_EVENT_NUM would write outside mEvents. Note the results: 0 here is
    // refusal and 1 below is success. A second subscription to the same event replaces the first.
    if (callback == nullptr || eventId >= PC_HTTPS_EVENT_NUM) {
        return 0;
    }
    mEvents[eventId].subscribed = 1;
    mEvents[eventId].callback = callback;
    mEvents[eventId].user = user;
    return 1;
}

// Builds the set in a local variable and stores it in mCtlPara only once it has been finalised, so
// the member holds either a complete set or null. A step that fails destroys the local set and
// returns the library's code.
u32 ProjectionClientHttpsClient::CreatCtlHandleForNet(u32 verify, const char *caFolder)
{
    if (mCtlPara != nullptr) {
        // A live session still refers to the old set, so replacing it is refused; without a
        // session the old set is simply destroyed.
        if (mHttpHandle != 0) {
            PC_LOG(PC_LOG_ERR, "TLS parameter set is still in use");
            return 1;
        }
        DestroyCtlHandle();
    }
    JQW_HTTPS_CtlPara *set = nullptr;
    u32 ret = JQW_HTTPS_CreateCtlPara(&set);
    if (ret != 0 || set == nullptr) {
        PC_LOG(PC_LOG_ERR, "Call JQW_HTTPS_CreateCtlPara return failed!ulRet = 0x%x\n", ret);
        return ret != 0 ? ret : 1u;
    }
    ret = JQW_HTTPS_SetSslVersion(set, kTlsVersionMask);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "Call JQW_HTTPS_SetSslVersion return failed!ulRet = 0x%x\n", ret);
        JQW_HTTPS_DestroyCtlPara(set);
        return ret;
    }
    // Peers are verified unless verification is turned off explicitly:
    // against the CA folder when one is given, else the system's CA store.
    // A folder that is missing or holds no ".pem" file trusts nothing of its
    // own, so the system store verifies then too, as on the control channel.
    u32 mode = verify != 0 ? JQW_HTTPS_VERIFY_PEER : JQW_HTTPS_VERIFY_NONE;
    if (mode == JQW_HTTPS_VERIFY_PEER && caFolder != nullptr && caFolder[0] != '\0') {
        ret = JQW_HTTPS_SetTrustCaFileListInDir(set, caFolder);
        // Only these two results fall back to the system store. Any other failure to load the
        // folder stops the creation.
        if (ret == JQW_HTTPS_ERR_CA_DIR || ret == JQW_HTTPS_ERR_CA_DIR_LIST) {
            PC_LOG(PC_LOG_WARN, "no CA certificate in the CA folder (0x%x), the system store verifies", ret);
            ret = 0;
        }
        if (ret != 0) {
            PC_LOG(PC_LOG_ERR, "Call JQW_HTTPS_SetTrustCaFileListInDir return failed!ulRet = 0x%x\n", ret);
            JQW_HTTPS_DestroyCtlPara(set);
            return ret;
        }
    }
    // The callback is picked here from mAcceptPins and stays with this set. Setting the mode is
    // skipped if the callback could not be installed, so both failures share one exit.
    ret = JQW_HTTPS_SetVerifyCallBackEx(set, mAcceptPins ? HttpsVerifyWithPins : HttpsVerifyCallBack);
    if (ret == 0) {
        ret = JQW_HTTPS_SetVerifyMode(set, mode);
    }
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "Call JQW_HTTPS_SetVerifyMode return failed!ulRet = 0x%x\n", ret);
        JQW_HTTPS_DestroyCtlPara(set);
        return ret;
    }
    {
        PcLockGuard<std::mutex> guard(g_cipherLock, PC_LOCK_HTTPS_CIPHER);
        UseDefaultCiphersLocked();
        // The library receives a pointer into the shared vector, so the lock stays held across the
        // call; another thread changing the list could otherwise move its storage.
        ret = JQW_HTTPS_SetCipherList(set, g_cipherList.data(), static_cast<u32>(g_cipherList.size()), nullptr);
    }
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "Call JQW_HTTPS_SetCipherList return failed!ulRet = 0x%x\n", ret);
        JQW_HTTPS_DestroyCtlPara(set);
        return ret;
    }
    // This call takes no parameter set, so the nine-second limit is not tied to this session
    // alone.
    ret = JQW_HTTPS_SetSslShakeHandTimeOut(kShakeHandSeconds);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "Call JQW_HTTPS_SetSslShakeHandTimeOut return failed!ulRet = 0x%x\n", ret);
        JQW_HTTPS_DestroyCtlPara(set);
        return ret;
    }
    ret = JQW_HTTPS_FinalCtlPara(set);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "Call JQW_HTTPS_FinalCtlPara return failed!ulRet = 0x%x\n", ret);
        JQW_HTTPS_DestroyCtlPara(set);
        return ret;
    }
    mCtlPara = set;
    return 0;
}

u32 ProjectionClientHttpsClient::CreatClientSessionForNet(u32 verify, const char *caFolder)
{
    // Anything left from an earlier session, even a lone parameter set, is closed first, so
    // calling this twice replaces the session.
    if (mHttpHandle != 0 || mCtlPara != nullptr) {
        (void)CloseClientSessionForNet();
    }
    u32 ret = CreatCtlHandleForNet(verify, caFolder);
    if (ret != 0) {
        return ret;
    }
    u32 handle = 0;
    // The instance's id goes along as the user value instead of its address; HttpCallback looks it
    // up in the registry.
    ret = JQW_HTTP_ClientCreat(&handle, HttpCallback, mId);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "Call JQW_HTTP_ClientCreat return failed!ulRet = 0x%x", ret);
        DestroyCtlHandle();
        return ret;
    }
    {
        PcLockGuard<std::mutex> guard(mCloseLock, PC_LOCK_HTTPS_CLOSE);
        // Reset before the handle is published. A value left true by the previous session would
        // let the next StopSessionAndWait return without waiting.
        mClosed = false;
    }
    mHttpHandle = handle;
    ret = JQW_HTTP_ClientSetSslCtrlHandle(handle, mCtlPara);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "Call JQW_HTTP_ClientSetSslCtrlHandle return failed!ulRet = 0x%x", ret);
        (void)CloseClientSessionForNet();
        return ret;
    }
    ret = JQW_HTTP_ClientSetTimeout(handle, kSessionTimeout);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "Call JQW_HTTP_ClientSetTimeout return failed!ulRet = 0x%x", ret);
        (void)CloseClientSessionForNet();
        return ret;
    }
    return 0;
}

// Returns 0 when the library is done with the session and 1 when that is not confirmed, in which
// case the parameter set must be kept. Do not call it with the dispatch lock held from outside a
// handler: the close event needs that lock and the wait would run out.
u32 ProjectionClientHttpsClient::StopSessionAndWait()
{
    // The exchange lets one caller take the handle. A second or concurrent stop sees 0 and returns
    // at once, so the library is not asked to stop the same session twice.
    u32 handle = mHttpHandle.exchange(0);
    if (handle == 0) {
        return 0;
    }
    u32 ret = JQW_HTTP_ClientStop(handle);
    PC_LOG(PC_LOG_INFO, "JQW_HTTP_ClientStop u_hHttpHandle: 0x%x", handle);
    mConnState = PC_HTTP_CONN_IDLE;
    if (ret != 0) {
        // No connection was open: the session is gone already.
        return 0;
    }
    if (t_inCallback != 0) {
        // The close is raised on this very thread after the handler returns.
        return 1;
    }
    PcLockHeld held(PC_LOCK_HTTPS_CLOSE, &mCloseLock);
    std::unique_lock<std::mutex> lock(mCloseLock);
    // The predicate covers a close event that came before the wait began, as well as spurious
    // wakeups. It is false only if five seconds pass without the event.
    return mCloseCond.wait_for(lock, kCloseWait, [this] { return mClosed; }) ? 0u : 1u;
}

void ProjectionClientHttpsClient::DestroyCtlHandle()
{
    if (mCtlPara != nullptr) {
        JQW_HTTPS_DestroyCtlPara(mCtlPara);
        PC_LOG(PC_LOG_INFO, "JQW_HTTPS_DestroyCtlPara");
        mCtlPara = nullptr;
    }
}

u32 ProjectionClientHttpsClient::CloseClientSessionForNet()
{
    // The session lets go of the parameter set before the set is destroyed.
    if (StopSessionAndWait() != 0) {
        PC_LOG(PC_LOG_ERR, "session not closed yet, TLS parameter set kept");
        // Dropping the pointer makes the DestroyCtlHandle call below do nothing. The set stays
        // allocated because the library may still read it.
        mCtlPara = nullptr;
    }
    DestroyCtlHandle();
    // Taken only now, after the wait: the close event is handled under this lock, so holding it
    // earlier would block the very event being waited for.
    PcLockGuard<std::recursive_mutex> guard(mDispatchLock, PC_LOCK_HTTPS_DISPATCH);
    WipeSendBuffer();
    return 0;
}

u32 ProjectionClientHttpsClient::StopForNet()
{
    (void)StopSessionAndWait();
    return 0;
}

// With waitMs 0 it returns as soon as the connect is started and the outcome comes only as an
// event. Otherwise it polls mConnState, which OnState sets on the library's thread. Called with a
// wait from an event handler, it would hold the dispatch lock that the connect event needs.
u32 ProjectionClientHttpsClient::ConnectForNet(const char *url, u32 urlLen, u32 waitMs)
{
    PC_LOG(PC_LOG_INFO, "Connect urlen %u", urlLen);
    static const char kMethod[] = "POST";
    static const char kProtocol[] = "HTTP/1.1";
    u32 ret = SetRequestLineForNet(kMethod, sizeof(kMethod) - 1, url, urlLen, kProtocol, sizeof(kProtocol) - 1);
    if (ret != 0) {
        return ret;
    }
    // Reset before the connect starts. Done afterwards, it could overwrite a result that the
    // library's thread had already stored.
    mConnState = PC_HTTP_CONN_IDLE;
    ret = JQW_HTTP_ClientConnectTo(mHttpHandle);
    PC_LOG(PC_LOG_INFO, "connect res: %d", static_cast<int>(ret));
    if (ret != 0) {
        return ret;
    }
    if (waitMs == 0) {
        return 0;
    }
    u32 sumTime = 0;
    // Time is counted in 10 ms steps, so the wait is rounded up: waitMs 25 sleeps at sums 0, 10
    // and 20 and ends with sumTime 30. A failed connect changes the state as well and ends the
    // loop early.
    while (mConnState == PC_HTTP_CONN_IDLE && sumTime < waitMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kConnectPollMs));
        sumTime += kConnectPollMs;
    }
    u32 state = mConnState;
    if (state != PC_HTTP_CONN_CONNECTED) {
        PC_LOG(PC_LOG_ERR, "enConnectionStatus is not success: %u, sumTime: %u", state, sumTime);
        mConnState = PC_HTTP_CONN_IDLE;
        return 1;
    }
    PC_LOG(PC_LOG_INFO, "enConnectionStatus is success: %u, sumTime: %u", state, sumTime);
    return 0;
}

// Drops a pending request and makes a stored response unreadable through Recv, but keeps the
// handle, so the session can connect again.
u32 ProjectionClientHttpsClient::DisConnectForNet()
{
    {
        PcLockGuard<std::recursive_mutex> guard(mDispatchLock, PC_LOCK_HTTPS_DISPATCH);
        WipeSendBuffer(); // clears body length, remaining and sent
        mRecvLength = 0;
    }
    mConnState = PC_HTTP_CONN_IDLE;
    return JQW_HTTP_ClientDisconnect(mHttpHandle);
}

u32 ProjectionClientHttpsClient::SetRequestLineForNet(const char *method, u32 methodLen, const char *url, u32 urlLen,
                                                      const char *protocol, u32 protocolLen)
{
    PC_LOG(PC_LOG_INFO, "iMethodLen : %u, iRequestUrlLen : %u, iProtocolLen : %u", methodLen, urlLen, protocolLen);
    if (method == nullptr || url == nullptr || protocol == nullptr) {
        return 1;
    }
    // Each text ends at its terminator or at its given length.
    const std::string methodText(method, strnlen(method, methodLen));
    const std::string urlText(url, strnlen(url, urlLen));
    const std::string protocolText(protocol, strnlen(protocol, protocolLen));
    u32 ret = JQW_HTTP_ClientSetRequestLine(mHttpHandle, methodText.c_str(), urlText.c_str(), protocolText.c_str());
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "Call JQW_HTTP_ClientSetRequestLine return failed!ulRet = 0x%x", ret);
    }
    return ret;
}

u32 ProjectionClientHttpsClient::DeleteAllHeaderForNet()
{
    JQW_HTTP_ClientDelAllHeader(mHttpHandle);
    return 0;
}

u32 ProjectionClientHttpsClient::SetHeaderForNet(const char *name, const char *value)
{
    return JQW_HTTP_ClientSetHeader(mHttpHandle, name, value);
}

u32 ProjectionClientHttpsClient::GetHeaderForNet(const char *name, u32 nameLen, char *out, u32 outLen)
{
    if (name == nullptr || out == nullptr) {
        return 1;
    }
    // The first header of that name in the response.
    const std::string nameText(name, strnlen(name, nameLen));
    return JQW_HTTP_ClientGetHeader(mHttpHandle, nameText.c_str(), 0, out, outLen);
}

// Deletes the headers set so far, so an owner's own headers must be added after this call. If one
// fails, those set before it stay.
u32 ProjectionClientHttpsClient::InitDefaultHeaderForNet()
{
    static const char *const kHeaders[][2] = {
        { "X-Requested-With", "XMLHttpRequest" },
        { "TermType", "AEROLUME" },
        { "Content-Type", "application/octet-stream" },
    };
    (void)DeleteAllHeaderForNet();
    for (const auto &header : kHeaders) {
        u32 ret = SetHeaderForNet(header[0], header[1]);
        if (ret != 0) {
            PC_LOG(PC_LOG_ERR, "Call JQW_HTTP_ClientSetHeader return ulRet = 0x%x\n", ret);
            return ret;
        }
    }
    return 0;
}

// Call it with the dispatch lock held. Only the first mBodyLength bytes are cleared, so that count
// must cover what was copied in. It also cancels a pending resend, which makes it the way to
// abandon a request.
void ProjectionClientHttpsClient::WipeSendBuffer()
{
    if (mSendBuf != nullptr && mBodyLength != 0) {
        (void)memset_s(mSendBuf, PC_HTTPS_SEND_BUF_LEN, 0, mBodyLength);
    }
    mBodyLength = 0;
    mRemaining = 0;
    mSent = 0;
    mResendAfterRedirect = false;
}

void ProjectionClientHttpsClient::WipeRecvBuffer()
{
    if (mRecvBuf != nullptr) {
        (void)memset_s(mRecvBuf, PC_HTTPS_RECV_BUF_LEN, 0, PC_HTTPS_RECV_BUF_LEN);
    }
    mRecvLength = 0;
}

// Copies the body and sends the head; the body itself follows from OnState when the library
// reports the head as sent. A result of 0 therefore means the request has started, not that it has
// arrived. A length of 0 sends the head alone.
u32 ProjectionClientHttpsClient::SendForNet(const void *body, u32 len)
{
    if (mSendBuf == nullptr) {
        PC_LOG(PC_LOG_ERR, "u_pcSendBuf is null");
        return 1;
    }
    if (len > PC_HTTPS_SEND_MAX) {
        PC_LOG(PC_LOG_ERR, "ulDataLength[%u] is over 1M , return err", len);
        return 1;
    }
    if (body == nullptr && len != 0) {
        return 1;
    }
    {
        // The body belongs to the library's thread once the head is sent.
        PcLockGuard<std::recursive_mutex> guard(mDispatchLock, PC_LOCK_HTTPS_DISPATCH);
        // The body must be in place before the head goes out, since the event that asks for it may
        // arrive on the library's thread before JQW_HTTP_ClientSendHead returns.
        WipeSendBuffer();
        if (len != 0 && memcpy_s(mSendBuf, PC_HTTPS_SEND_BUF_LEN, body, len) != 0) {
            return 1;
        }
        mBodyLength = len;
        mRemaining = len;
        mSent = 0;
    }
    u32 ret = JQW_HTTP_ClientSendHead(mHttpHandle);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "Call JQW_HTTP_ClientSendHead return failed!ulRet = 0x%x", ret);
        // The lock was released for the library call, so it is taken again here to discard the
        // body of a request that did not start.
        PcLockGuard<std::recursive_mutex> guard(mDispatchLock, PC_LOCK_HTTPS_DISPATCH);
        WipeSendBuffer();
    }
    return ret;
}

// Sends what is left and advances by what the library took. With 1000 bytes and 600 written, mSent
// becomes 600 and mRemaining 400; the next send event continues at offset 600. The caller holds
// the dispatch lock.
u32 ProjectionClientHttpsClient::SendBodyForNet()
{
    if (mSendBuf == nullptr || mRemaining == 0) {
        return 0;
    }
    u32 written = 0;
    u32 ret = JQW_HTTP_ClientSendBody(mHttpHandle, mSendBuf + mSent, mRemaining, &written);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "Call JQW_HTTP_ClientSendBody return failed!ulRet = 0x%x", ret);
        return ret;
    }
    // Keeps the unsigned subtraction below from wrapping and mSent from passing the body's end if
    // the library reports more than it was given.
    if (written > mRemaining) {
        written = mRemaining;
    }
    mSent += written;
    mRemaining -= written;
    // The body stays until its response is read: a redirect sends it again.
    return 0;
}

// Reads the response into the receive buffer and returns 0. Returns 1 for a redirect, having
// rewound the request body so that OnState can send it again once the library has connected to the
// new location.
u32 ProjectionClientHttpsClient::GetBodyForNet()
{
    if (mRecvBuf == nullptr) {
        return 1;
    }
    u32 handle = mHttpHandle;
    u32 status = 0;
    u32 ret = JQW_HTTP_ClientGetStatusLine(handle, nullptr, 0, &status, nullptr, 0);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "Call JQW_HTTP_ClientGetStatusLine return failed!ulRet = 0x%x", ret);
        return ret;
    }
    if (IsRedirect(status)) {
        // The stored body is still complete, so rewinding is enough: after 1000 sent bytes
        // mRemaining goes back from 0 to 1000 and mSent to 0.
        mRemaining = mBodyLength;
        mSent = 0;
        mResendAfterRedirect = true;
        PC_LOG(PC_LOG_INFO, "lStatus = 0x%x\n", status);
        return 1;
    }
    mReturnCode = status;
    // Only now, past the redirect test, is the request body no longer needed. Wiping it earlier
    // would leave a redirected request without its body.
    WipeSendBuffer();
    WipeRecvBuffer();
    u32 len = 0;
    ret = JQW_HTTP_ClientGetBody(handle, mRecvBuf, static_cast<i32>(PC_HTTPS_RECV_MAX), &len);
    if (ret == JQW_HTTP_ERR_BUF_SMALL) {
        // Longer than the buffer: the body is read whole and its start kept.
        u32 full = 0;
        // The length comes from the response, so it is bounded before memory is allocated. A
        // length that fits the receive buffer after all contradicts the error and is refused too.
        if (JQW_HTTP_ClientGetBodyLength(handle, &full) != 0 || full <= PC_HTTPS_RECV_MAX || full > kBodyScratchMax) {
            PC_LOG(PC_LOG_ERR, "response body length %u not readable", full);
            return ret;
        }
        std::vector<u8> scratch(full);
        ret = JQW_HTTP_ClientGetBody(handle, scratch.data(), static_cast<i32>(full), &len);
        if (ret == 0) {
            len = len < PC_HTTPS_RECV_MAX ? len : PC_HTTPS_RECV_MAX;
            (void)memcpy_s(mRecvBuf, PC_HTTPS_RECV_BUF_LEN, scratch.data(), len);
            PC_LOG(PC_LOG_WARN, "response body of %u bytes cut to %u", full, len);
        }
        (void)memset_s(scratch.data(), scratch.size(), 0, scratch.size());
    }
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "Call JQW_HTTP_ClientGetBody return failed!ulRet = 0x%x", ret);
        return ret;
    }
    len = len < PC_HTTPS_RECV_MAX ? len : PC_HTTPS_RECV_MAX;
    // The terminator lets the body be read as text. It needs PC_HTTPS_RECV_BUF_LEN to be greater
    // than PC_HTTPS_RECV_MAX, because len may equal the latter.
    mRecvBuf[len] = 0;
    mRecvLength = len;
    return 0;
}

// Copies from the start of the stored response without consuming it: with 500 bytes stored and
// size 200, each call gives the same first 200. Returns -1 when nothing is stored, which includes
// a response with an empty body, and 0 for size 0.
i32 ProjectionClientHttpsClient::RecvForNet(void *buffer, u32 size)
{
    u32 len = mRecvLength;
    if (buffer == nullptr || mRecvBuf == nullptr || len == 0) {
        return -1;
    }
    u32 n = size < len ? size : len;
    if (n != 0 && memcpy_s(buffer, size, mRecvBuf, n) != 0) {
        return -1;
    }
    return static_cast<i32>(n);
}

u32 ProjectionClientHttpsClient::GetHttpResponseForNet()
{
    u32 status = 0;
    u32 ret = JQW_HTTP_ClientGetStatusLine(mHttpHandle, nullptr, 0, &status, nullptr, 0);
    if (ret == 0) {
        mReturnCode = status;
    }
    return ret;
}

/* ---- library callbacks ---- */

void ProjectionClientHttpsClient::HttpCallback(u32 handle, u64 user, u32 state)
{
    ProjectionClientHttpsClient *client = nullptr;
    PcLockHeld dispatchHeld;
    std::unique_lock<std::recursive_mutex> dispatch;
    {
        PcLockGuard<std::recursive_mutex> guard(RegistryLock(), PC_LOCK_HTTPS_REGISTRY);
        auto it = Registry().find(user);
        if (it == Registry().end()) {
            return;
        }
        client = it->second;
        dispatchHeld.Take(PC_LOCK_HTTPS_DISPATCH, &client->mDispatchLock, true);
        // The dispatch lock is taken while the registry lock is still held. Otherwise the
        // destructor could erase the entry and finish between the lookup and the lock, leaving
        // client dangling. The registry lock is then released, so handlers run without it.
        dispatch = std::unique_lock<std::recursive_mutex>(client->mDispatchLock);
    }
    t_inCallback++;
    // Runs under the recursive dispatch lock, so a handler may call Send or DisConnect on the same
    // instance from this thread.
    client->OnState(handle, state);
    t_inCallback--;
}

void ProjectionClientHttpsClient::RaiseEvent(u32 eventId, u32 handle, u32 state)
{
    assert(eventId < PC_HTTPS_EVENT_NUM);
    const EventEntry &entry = mEvents[eventId];
    if (entry.subscribed != 0 && entry.callback != nullptr) {
        (void)entry.callback(handle, entry.user, static_cast<int>(state));
    }
}

// Turns library states into the connection state, the progress of the body and the owner's events.
// It runs on the library's thread with the dispatch lock held, so a slow handler delays this
// instance's further events.
void ProjectionClientHttpsClient::OnState(u32 handle, u32 state)
{
    mLastState = state;
    switch (state) {
    case JQW_HTTP_CLT_SEND_SUCCESS:
        mResendAfterRedirect = false;
        // This state follows the head as well as the body pieces. With 1000 bytes taken as 600 and
        // 400, the first two arrivals send the pieces and the third finds nothing left and raises
        // the completion event. An empty body completes on the first.
        if (mRemaining != 0) {
            if (mConnState == PC_HTTP_CONN_CONNECTED) {
                (void)SendBodyForNet();
            }
            return;
        }
        RaiseEvent(PC_HTTP_EVENT_SEND_COMPLETE, handle, state);
        return;
    case JQW_HTTP_CLT_RECV_SUCCESS:
        (void)GetBodyForNet();
        // Raised whatever GetBodyForNet returned, a redirect or a read error included, so the
        // handler has to check the status and Recv for what actually arrived.
        RaiseEvent(PC_HTTP_EVENT_RECEIVE, handle, state);
        return;
    case JQW_HTTP_CLT_AUTH_FAIL:
    case JQW_HTTP_CLT_PROXY_AUTH_FAIL:
        // A 401 or 407 the library does not answer itself ends the request
        // like any other response: its status and body reach the owner.
        (void)GetBodyForNet();
        RaiseEvent(PC_HTTP_EVENT_RECEIVE, handle, state);
        return;
    case JQW_HTTP_CLT_RECV_FAIL:
        PC_LOG(PC_LOG_ERR, "Call HttpCallback return state = %d\n", static_cast<int>(state));
        // The old request is wiped before the event, here and in the states below, because the
        // handler may start a new one with Send; wiping afterwards would erase the new body.
        WipeSendBuffer();
        RaiseEvent(PC_HTTP_EVENT_RECEIVE, handle, state);
        // Set after the handler has run, so the handler itself still sees the earlier value.
        mEndFlag = 1;
        return;
    case JQW_HTTP_CLT_CLOSE:
        PC_LOG(PC_LOG_INFO, "Call HttpCallback return state = %d\n", static_cast<int>(state));
        mConnState = PC_HTTP_CONN_IDLE;
        WipeSendBuffer();
        RaiseEvent(PC_HTTP_EVENT_CLOSE, handle, state);
        {
            // Comes after the owner's close handler, so a thread waiting in StopSessionAndWait
            // goes on only once that handler has returned. Setting the flag under the lock
            // prevents a wakeup lost between the waiter's check and its sleep.
            PcLockGuard<std::mutex> lock(mCloseLock, PC_LOCK_HTTPS_CLOSE);
            mClosed = true;
        }
        mCloseCond.notify_all();
        return;
    case JQW_HTTP_CLT_CONNECT_SUCCESS:
        mConnState = PC_HTTP_CONN_CONNECTED;
        RaiseEvent(PC_HTTP_EVENT_CONNECT_SUCCESS, handle, state);
        // Tested after the handler on purpose: a Send made there clears the flag through
        // WipeSendBuffer, so the head is not sent a second time.
        if (mResendAfterRedirect) {
            // The library reconnects to the new location without sending.
            mResendAfterRedirect = false;
            u32 ret = JQW_HTTP_ClientSendHead(handle);
            if (ret != 0) {
                PC_LOG(PC_LOG_ERR, "Call JQW_HTTP_ClientSendHead return failed!ulRet = 0x%x", ret);
            }
        }
        return;
    case JQW_HTTP_CLT_CONNECT_FAIL:
        PC_LOG(PC_LOG_ERR, "Call HttpCallback return state = %d\n", static_cast<int>(state));
        mConnState = PC_HTTP_CONN_FAILED;
        WipeSendBuffer();
        RaiseEvent(PC_HTTP_EVENT_CONNECT_FAIL, handle, state);
        return;
    case JQW_HTTP_CLT_CONNECT_INTERRUPT: {
        // Read first, because the calls that follow, logging included, may change errno.
        int err = errno;
        PC_LOG(PC_LOG_ERR, "Call HttpCallback return state:%d, errno:%d, errdesc:%s", static_cast<int>(state), err,
               std::strerror(err));
        mConnState = PC_HTTP_CONN_IDLE;
        WipeSendBuffer();
        RaiseEvent(PC_HTTP_EVENT_INTERRUPT, handle, state);
        return;
    }
    case JQW_HTTP_CLT_DISCONNECT:
        PC_LOG(PC_LOG_INFO, "Call HttpCallback return state = %d\n", static_cast<int>(state));
        mConnState = PC_HTTP_CONN_IDLE;
        WipeSendBuffer();
        RaiseEvent(PC_HTTP_EVENT_DISCONNECT, handle, state);
        return;
    case JQW_HTTP_CLT_PROCESS_FAIL:
        PC_LOG(PC_LOG_ERR, "Call HttpCallback return state = %d, hHttpClientModule = %#x\n", static_cast<int>(state),
               handle);
        (void)GetHttpResponseForNet();
        WipeSendBuffer();
        mEndFlag = 1;
        return;
    default:
        return;
    }
}

// The check for sessions that do not take pins: a failed chain on a verifying connection is
// refused even if its leaf is pinned.
int ProjectionClientHttpsClient::HttpsVerifyCallBack(int preverified, X509_STORE_CTX *storeContext)
{
    return VerifyCertificate(preverified, storeContext, false);
}

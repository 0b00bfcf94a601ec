/*
 * Event dispatch of the share-service facade: the projection client's notify
 * callback, the gate that keeps it off a destroyed controller, the sharing
 * flag, and the two tables that turn a notification into a call of the
 * application's IShareEventHandler (notify id to dispatch function, error
 * code to failure function).
 *
 * Every record handed to the handler is built here on the stack from the
 * notification body and lives only during the call. Texts are read out of
 * their fixed fields with bounded reads; free text bodies have a sane bound.
 *
 * Lock order: g_gateLock only; it is never held while a handler runs.
 */
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "pontivar_sdk_log.h"
#include "pontivar_types.h"
#include "secbnd.h"
#include "share_event_dispatch.h"
#include "share_notify_gate.h"
#include "share_service_controller.h"

namespace device {
namespace nuvi {

// Carries each notification of the projection client to the current controller and on to the
// application's handler, all on the thread that delivers it. ProcessNotifyCallback counts the
// dispatch in, NotifyCallback updates the sharing flag and finds the row of g_CallBackEvent, and
// that row's function turns the raw body into handler arguments. Error notifications take a second
// lookup, by code, in g_OnErrorEventHandle. mControllerInstance joins the two halves of the gate:
// while it is null notifications are logged and dropped, and CloseNotifyPath has to clear it
// before the controller it points to goes away.
std::atomic<ShareServiceController *> ShareServiceController::mControllerInstance{nullptr};

namespace {

/* Notify ids the projection client's header leaves unnamed. */
constexpr unsigned kNotifyServiceStatusChanged = 18u;
// Both numbers are used as keys in g_CallBackEvent next to the named ids. The lookup takes the
// first row that matches, so neither may equal an id that has a row of its own.
constexpr unsigned kNotifyNearbySearch = 27u;

/* Bound of a free text body (version, tool bar, device name, nearby list). */
constexpr size_t kTextBodyMax = 4096u;

std::mutex g_gateLock;
std::condition_variable g_gateIdle;
// Counts dispatches of all threads together, nested ones included. It rises under the same lock
// that reads mControllerInstance, so a dispatch that got a controller pointer is already counted
// when CloseNotifyPath looks.
unsigned g_dispatching = 0;             /* guarded by g_gateLock */
// Lets CloseNotifyPath tell whether its caller is itself inside a handler call. It is a depth and
// not a flag, because a handler may set off another notification on the same thread: the inner one
// ends with 1 left, and the thread still counts as dispatching.
thread_local unsigned t_dispatchDepth = 0; /* dispatches running on this thread */

}  // namespace

// Entry point for the client. The pointer is read and the count raised in one locked step. If they
// were apart, CloseNotifyPath could run between them, see a count of 0 and return while this
// thread still held a pointer to a controller about to be deleted.
void ProcessNotifyCallback(unsigned msgid, unsigned param1, unsigned param2, const void *data)
{
    ShareServiceController *controller = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_gateLock);
        controller = ShareServiceController::mControllerInstance.load();
        if (controller != nullptr) {
            ++g_dispatching;
        }
    }
    // Tested after the lock is released, so the log call does not run under g_gateLock. The count
    // was not raised on this path, so returning without lowering it keeps the two in balance.
    if (controller == nullptr) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "mControllerInstance is null so return");
        return;
    }
    ++t_dispatchDepth;
    // The lock is free here. A handler may therefore call back into code that takes g_gateLock,
    // CloseNotifyPath included, without blocking on itself.
    controller->NotifyCallback(msgid, param1, param2, data);
    // From here on only file-level state is touched, since the handler may have destroyed the
    // controller during the call.
    --t_dispatchDepth;
    std::lock_guard<std::mutex> lock(g_gateLock);
    // Only the step to 0 wakes the waiter. With two threads dispatching, the first to finish takes
    // the count from 2 to 1 and stays silent, and the second takes it to 0 and notifies.
    if (--g_dispatching == 0) {
        g_gateIdle.notify_all();
    }
}

namespace detail {

// Cuts the controller off from new notifications, then waits out those already running. For
// example, with one dispatch on another thread the count is 1: the pointer is cleared, later
// notifications find null and return, the running one ends, the count reaches 0 and the wait is
// over.
void CloseNotifyPath(ShareServiceController *controller)
{
    std::unique_lock<std::mutex> lock(g_gateLock);
    ShareServiceController *expected = controller;
    // Clears the pointer only if it still names this controller, so closing an older one leaves a
    // newer registration in place. A failed exchange writes the current value into expected, which
    // is not used again.
    ShareServiceController::mControllerInstance.compare_exchange_strong(expected, nullptr);
    /* Inside a dispatch the caller's own call is the last one to reach the
     * controller; waiting here would never end. */
    if (t_dispatchDepth > 0) {
        return;
    }
    // The wait gives up g_gateLock while it sleeps, which the finishing dispatches need to lower
    // the count. The condition is tested first, so with nothing running this returns at once.
    g_gateIdle.wait(lock, [] { return g_dispatching == 0; });
}

}  // namespace detail

// Works in a fixed order: sharing flag, ids that are dropped, then the table. The flag is already
// up to date when the handler runs.
void ShareServiceController::NotifyCallback(unsigned msgid, unsigned param1, unsigned param2, const void *data)
{
    // Read once, so one notification goes to one handler from start to end even if another is
    // stored meanwhile. With no handler the function leaves before the switch, so mIsSharing does
    // not follow notifications that arrive in that time.
    IShareEventHandler *handler = mEventHandler.load();
    if (handler == nullptr) {
        return;
    }
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "msgid = %u, param1 = %u, param2 = %u", msgid, param1, param2);

    switch (msgid) {
        case PONTIVAR_ON_DISCONNECT_RESULT:
        case PONTIVAR_ON_STOP_RESULT:
            // Ends the sharing run, which lets the next play result through again.
            mIsSharing.store(false);
            break;
        case PONTIVAR_ON_PLAY_RESULT:
            /* One OnSharePlayResult per sharing run. */
            if (mIsSharing.exchange(true)) {
                return;
            }
            break;
        case PONTIVAR_ON_SHARE_STATUS_CHANGED:
            // A status change can also end the run, without a stop or disconnect result. Other
            // status values leave the flag as it is, and either way the notification still goes on
            // to the handler.
            if (param1 == SHARE_STATUS_STOP_SHARE || param1 == SHARE_STATUS_DISCONNECT) {
                mIsSharing.store(false);
            }
            break;
        default:
            break;
    }

    // This id ends here after its log line, so a row added for it in g_CallBackEvent would have no
    // effect while this test stands.
    if (msgid == PONTIVAR_ON_MIRROR_SCREENSHOT_STATE) {
        return;
    }
    // OnMirrorControlStatusNotify makes the same null check through DataMissing. Here it comes
    // before the lookup, so on this path that second check does not fire.
    if (msgid == PONTIVAR_ON_MIRROR_CONTROL_STATUS_NOTIFY && data == nullptr) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "NUVI_SHARE_ON_MIRROR_CONTROL_STATUS_NOTIFY data is null.");
        return;
    }
    // A plain scan in which the first matching row wins. An id without a row reaches the end of
    // the loop and is ignored, with the info line above as its only trace.
    for (const CallBackNamespace::CallBackEventEntry &row : CallBackNamespace::g_CallBackEvent) {
        if (row.msgid == msgid) {
            /* The handler call is the last use of this object: a handler
             * may destroy the controller. */
            row.dispatch(msgid, param1, param2, data, *handler);
            return;
        }
    }
}

}  // namespace nuvi
}  // namespace device

namespace CallBackNamespace {

using device::nuvi::IShareEventHandler;
using device::nuvi::ShareAppErr;

namespace {

/* Text of a fixed field: up to its first zero byte, never past the field. */
std::string FieldText(const char *field, size_t size)
{
    // A field filled to its last byte with no zero in it is legal input and gives a string of
    // exactly size characters.
    return std::string(field, strnlen(field, size));
}

/* Text of a free text body, read up to kTextBodyMax bytes. */
std::string BodyText(const void *data)
{
    // The pointer must not be null, so callers go through DataMissing first. The body has to end
    // in a zero byte or be readable for the full bound, and longer text is cut at 4096 bytes
    // without a notice.
    const char *text = static_cast<const char *>(data);
    return std::string(text, strnlen(text, device::nuvi::kTextBodyMax));
}

/* Overwrites every byte the string owns, then empties it. */
void WipeText(std::string &text)
{
    // Growing to the full capacity brings the bytes behind the current end into reach, such as the
    // rest of a longer text held earlier. It does not reallocate, since the new size is not above
    // the capacity, so it is the same buffer that gets overwritten. The bounded set is used
    // because a plain memset on a string about to die may be dropped by the optimiser.
    text.resize(text.capacity());
    if (!text.empty()) {
        (void)memset_s(&text[0], text.size(), 0, text.size());
    }
    text.clear();
}

/* The body as the record it carries (copied: the body has no alignment promise). */
template <typename Record>
Record ReadRecord(const void *data)
{
    // Left uninitialised because the copy fills every byte. Record must be trivially copyable, and
    // the body must be non-null and hold at least sizeof(Record) bytes; no length comes with a
    // notification to check that against.
    Record record;
    std::memcpy(&record, data, sizeof(record));
    return record;
}

// The index counts 32-bit words, not bytes: index 1 reads bytes 4 to 7. Copying the bytes also
// works when the body is not aligned for a u32.
u32 ReadU32(const void *data, size_t index = 0)
{
    u32 value = 0;
    std::memcpy(&value, static_cast<const unsigned char *>(data) + index * sizeof(u32), sizeof(value));
    return value;
}

// Returns true when the caller has to stop. The handler is then not called at all, so the
// application sees neither a result nor an error for that notification.
bool DataMissing(const void *data, const char *name)
{
    if (data != nullptr) {
        return false;
    }
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "%s data is null.", name);
    return true;
}

// A bare cast with no range check: a number the enum has no name for passes through unchanged.
ShareAppErr Err(unsigned code)
{
    return static_cast<ShareAppErr>(code);
}

/* ---- failure functions ---- */

/* Log line, OnError, then the request's own failure operation. */
void ReportFailure(const char *name, ShareAppErr code, IShareEventHandler &handler,
                   void (IShareEventHandler::*failed)(ShareAppErr, std::string))
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "%s notify: %d", name, static_cast<int>(code));
    // The general report comes first and the request's own operation second, both on the same
    // handler object, so it has to stay alive through OnError. The text is always empty and the
    // extra pointer null here, which leaves the code as all the information given.
    handler.OnError(code, std::string(), nullptr);
    if (failed != nullptr) {
        (handler.*failed)(code, std::string());
    }
}

// The first argument names the generated function and its log line, the second the handler method
// it calls. The body pointer has no name in the generated function, so an error whose body matters
// needs a function written by hand, as OnTLSCheckFailed and OnSnapshotFailed are.
#define SHARE_FAILURE_FUNCTION(name, operation)                                  \
    void name(ShareAppErr code, const void *, IShareEventHandler &handler)      \
    {                                                                            \
        ReportFailure(#name, code, handler, &IShareEventHandler::operation);     \
    }

// In nearly all of these the two names are equal. DOVIRequetError differs from the method it
// calls, so a search for one spelling does not find the other.
SHARE_FAILURE_FUNCTION(OnDiscoverFailed, OnDiscoverFailed)
SHARE_FAILURE_FUNCTION(OnConnectFailed, OnConnectFailed)
SHARE_FAILURE_FUNCTION(OnDisconnectFailed, OnDisconnectFailed)
SHARE_FAILURE_FUNCTION(OnSharePlayFailed, OnSharePlayFailed)
SHARE_FAILURE_FUNCTION(OnShareStopFailed, OnShareStopFailed)
SHARE_FAILURE_FUNCTION(OnGetRemoteServiceStatusFailed, OnGetRemoteServiceStatusFailed)
SHARE_FAILURE_FUNCTION(OnSetRemoteMicMuteFailed, OnSetRemoteMicMuteFailed)
SHARE_FAILURE_FUNCTION(OnSetRemoteSpeakerVolumeFailed, OnSetRemoteSpeakerVolumeFailed)
SHARE_FAILURE_FUNCTION(OnSetRemoteSpeakerMuteFailed, OnSetRemoteSpeakerMuteFailed)
SHARE_FAILURE_FUNCTION(OnSetRemoteCameraMuteFailed, OnSetRemoteCameraMuteFailed)
SHARE_FAILURE_FUNCTION(OnSetLeaveConferenceFailed, OnSetLeaveConferenceFailed)
SHARE_FAILURE_FUNCTION(OnSetEndConferenceFailed, OnSetEndConferenceFailed)
SHARE_FAILURE_FUNCTION(OnGetSDKLatestVersionFailed, OnGetSDKLatestVersionFailed)
SHARE_FAILURE_FUNCTION(OnSetMouseShapeFailed, OnSetMouseShapeFailed)
SHARE_FAILURE_FUNCTION(OnEnhancementsFailed, OnEnhancementsFailed)
SHARE_FAILURE_FUNCTION(OnMirrorError, OnMirrorError)
SHARE_FAILURE_FUNCTION(DOVIRequetError, OnDOVIRequestError)

#undef SHARE_FAILURE_FUNCTION

void MediaCaptureError(ShareAppErr code, const void *, IShareEventHandler &handler)
{
    // The null operation makes this OnError only.
    ReportFailure("MediaCaptureError", code, handler, nullptr);
}

/* A notice, not a request's failure: only OnError. */
void ReverseCtrlUnavailable(ShareAppErr code, const void *, IShareEventHandler &handler)
{
    ReportFailure("ReverseCtrlUnavailable", code, handler, nullptr);
}

device::nuvi::CertTime CertDate(u32 year, u32 month, u32 day)
{
    // Starts zeroed, so whatever CertTime holds besides year, month and day reads as zero in the
    // handler.
    device::nuvi::CertTime time{};
    time.year = static_cast<int32_t>(year);
    time.month = static_cast<int32_t>(month);
    time.day = static_cast<int32_t>(day);
    return time;
}

// The one failure function that passes something in the extra argument of OnError: a CertInfo on
// this stack frame, which a handler must copy if it wants to keep it. It calls no second
// operation, and without a body it logs and does not call the handler.
void OnTLSCheckFailed(ShareAppErr code, const void *data, IShareEventHandler &handler)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "OnTLSCheckFailed notify: %d", static_cast<int>(code));
    if (data == nullptr) {
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "OnTLSCheckFailed extralInfo is null.");
        return;
    }
    const ProjectionClientCertfileIssuerInfo *issuer = static_cast<const ProjectionClientCertfileIssuerInfo *>(data);
    device::nuvi::CertInfo cert;
    cert.subject = FieldText(issuer->subjectCommonName, sizeof(issuer->subjectCommonName));
    cert.issuer = FieldText(issuer->issuerCommonName, sizeof(issuer->issuerCommonName));
    cert.validFrom = CertDate(issuer->startYear, issuer->startMonth, issuer->startDay);
    cert.validTo = CertDate(issuer->endYear, issuer->endMonth, issuer->endDay);
    cert.fingerprint = FieldText(issuer->fingerprint, sizeof(issuer->fingerprint));
    cert.address = FieldText(issuer->peerAddress, sizeof(issuer->peerAddress));
    handler.OnError(code, std::string(), &cert);
}

// Differs from ReportFailure because the second call also names the screen. A first body word of 0
// gives "0", any other value such as 2 gives "1", and a missing body gives an empty text, yet both
// handler calls are still made.
void OnSnapshotFailed(ShareAppErr code, const void *data, IShareEventHandler &handler)
{
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "OnSnapshotFailed notify: %d", static_cast<int>(code));
    handler.OnError(code, std::string(), nullptr);
    std::string screen;
    if (data != nullptr) {
        screen = (ReadU32(data) != 0) ? "1" : "0";
    }
    handler.OnSnapshotFailed(code, screen);
}

/* ---- dispatch functions ---- */

#define SHARE_DISPATCH_ARGS unsigned msgid, unsigned param1, unsigned param2, const void *data, \
                            IShareEventHandler &handler
// Placed in every dispatch function whether or not it uses the arguments. The shared signature
// leaves some of them idle, and the casts keep the compiler from warning about those.
#define SHARE_DISPATCH_UNUSED (void)msgid, (void)param1, (void)param2, (void)data

// Second stage of the lookup for error notifications: param1 is the error code and picks the
// failure function. Code 13 ends in OnConnectFailed and code 17 in OnTLSCheckFailed, while 43 has
// no row, so it is logged and the handler hears nothing.
void OnError(SHARE_DISPATCH_ARGS)
{
    SHARE_DISPATCH_UNUSED;
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_DEBUG, "OnError notify...");
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "OnError errcode = %d", static_cast<int>(param1));
    // The loop does not stop at a match, so a code listed in two rows would be reported twice.
    // Each code has one row today, and new rows have to keep it that way.
    for (const OnErrorEventEntry &row : g_OnErrorEventHandle) {
        if (static_cast<unsigned>(row.code) == param1) {
            row.failure(Err(param1), data, handler);
        }
    }
}

void OnConnectResult(SHARE_DISPATCH_ARGS)
{
    SHARE_DISPATCH_UNUSED;
    if (DataMissing(data, "OnConnectResult")) {
        return;
    }
    const PontivarConnectInfo *info = static_cast<const PontivarConnectInfo *>(data);
    device::nuvi::DeviceInfo device;
    device.address = FieldText(info->addr, sizeof(info->addr));
    device.siteName = FieldText(info->siteName, sizeof(info->siteName));
    device.isSupportRemote = static_cast<int32_t>(info->remoteSupport);
    device.terminalType = static_cast<int32_t>(info->terminalType);
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "connect result isSupportRemote = %d, terminalType = %d",
                     device.isSupportRemote, device.terminalType);
    handler.OnConnectResult(&device);
}

/* The discover record as the handler sees it; the password copies are wiped
 * once the handler returns. */
void HandDiscoverResult(const void *data, IShareEventHandler &handler,
                        void (IShareEventHandler::*operation)(device::nuvi::DiscoverResult *))
{
    // Shared by the discover and resolve results, which carry the same record; the member pointer
    // decides which handler method gets it.
    const PontivarDiscoverResult *record = static_cast<const PontivarDiscoverResult *>(data);
    device::nuvi::DiscoverResult result;
    // A result notification means success, so this is always 0. Failed discovery arrives as an
    // error code instead, for example 15, which leads to OnDiscoverFailed.
    result.status = 0;
    result.connPwd = FieldText(record->password, sizeof(record->password));
    u32 count = record->addrNum;
    // The count comes from the body. Without this limit a larger number would make the loop read
    // past the end of addrs.
    if (count > PONTIVAR_ADDR_MAX) {
        count = PONTIVAR_ADDR_MAX;
    }
    for (u32 i = 0; i < count; ++i) {
        result.addressList.push_back(FieldText(record->addrs[i], sizeof(record->addrs[i])));
    }
    (handler.*operation)(&result);
    // Has to come after the handler call, which reads this string through the pointer. It clears
    // the local copy only: text the handler copied, and the client's own record, are untouched.
    WipeText(result.connPwd);
}

void OnDiscoverResult(SHARE_DISPATCH_ARGS)
{
    SHARE_DISPATCH_UNUSED;
    if (DataMissing(data, "OnDiscoverResult")) {
        return;
    }
    HandDiscoverResult(data, handler, &IShareEventHandler::OnDiscoverResult);
}

void OnResolveIPResult(SHARE_DISPATCH_ARGS)
{
    SHARE_DISPATCH_UNUSED;
    if (DataMissing(data, "OnResolveIPResult")) {
        return;
    }
    HandDiscoverResult(data, handler, &IShareEventHandler::OnResolveIPResult);
}

void OnDisconnectResult(SHARE_DISPATCH_ARGS)
{
    SHARE_DISPATCH_UNUSED;
    handler.OnDisconnectResult(static_cast<int>(param1));
}

void OnSharePlayResult(SHARE_DISPATCH_ARGS)
{
    SHARE_DISPATCH_UNUSED;
    // NotifyCallback has already dropped repeats, so this runs once per sharing run and needs no
    // check of its own.
    handler.OnSharePlayResult();
}

void OnShareStopResult(SHARE_DISPATCH_ARGS)
{
    SHARE_DISPATCH_UNUSED;
    // Always 0, whatever param1 holds. A stop that failed comes as error code 4 and goes to
    // OnShareStopFailed.
    handler.OnShareStopResult(0);
}

void OnGetRemoteServiceStatusResult(SHARE_DISPATCH_ARGS)
{
    SHARE_DISPATCH_UNUSED;
    if (DataMissing(data, "OnGetRemoteServiceStatusResult")) {
        return;
    }
    const PontivarRemoteServiceStatus record = ReadRecord<PontivarRemoteServiceStatus>(data);
    // Zeroed because this body fills only six of the fields. Those that
    // OnMirrorControlStatusNotify sets in the same type, such as brightness and screenNum, stay 0
    // here and say nothing about the endpoint.
    device::nuvi::RemoteServiceStatus status{};
    status.isMute = static_cast<int32_t>(record.isMute);
    status.isCameraMute = static_cast<int32_t>(record.isCameraMute);
    status.volume = static_cast<int32_t>(record.volume);
    status.isSpeakerMute = static_cast<int32_t>(record.isSpeakerMute);
    status.isChairman = static_cast<int32_t>(record.isChairman);
    status.isBase = static_cast<int32_t>(record.isBase);
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO,
                     "status isMute=%d,isCameraMute=%d,volume=%d,isSpeakerMute=%d,isChairman=%d,isBase=%d",
                     status.isMute, status.isCameraMute, status.volume, status.isSpeakerMute, status.isChairman,
                     status.isBase);
    handler.OnGetRemoteServiceStatusResult(&status);
}

/* Results that carry one 32-bit value in the body. */
#define SHARE_VALUE_RESULT(name)                              \
    void name(SHARE_DISPATCH_ARGS)                            \
    {                                                         \
        SHARE_DISPATCH_UNUSED;                                \
        if (DataMissing(data, #name)) {                       \
            return;                                           \
        }                                                     \
        handler.name(static_cast<int>(ReadU32(data)));        \
    }

// The macro argument is both the function and the handler method, so the two names must match. A
// body word of 1 for the microphone becomes OnSetRemoteMicMuteResult(1). The failures of these six
// requests come separately, as error codes 6 to 11 in this same order.
SHARE_VALUE_RESULT(OnSetRemoteMicMuteResult)
SHARE_VALUE_RESULT(OnSetRemoteSpeakerVolumeResult)
SHARE_VALUE_RESULT(OnSetRemoteSpeakerMuteResult)
SHARE_VALUE_RESULT(OnSetRemoteCameraMuteResult)
SHARE_VALUE_RESULT(OnSetLeaveConferenceResult)
SHARE_VALUE_RESULT(OnSetEndConferenceResult)

#undef SHARE_VALUE_RESULT

/* One changed field of the endpoint's state; the others stay zero. */
void HandStatusChange(const void *data, const char *name, int32_t device::nuvi::RemoteServiceStatus::*field,
                      int mask, IShareEventHandler &handler)
{
    if (DataMissing(data, name)) {
        return;
    }
    device::nuvi::RemoteServiceStatus status{};
    // The member pointer selects the field and the mask tells the handler which one it is. A
    // volume update of 15 gives volume 15 with REMOTE_STATUS_VOLUME, and isMute is 0 only because
    // it was not reported. A handler must therefore read just the field the mask names.
    status.*field = static_cast<int32_t>(ReadU32(data));
    handler.OnRemoteServiceStatusChangedNotify(&status, mask);
}

// Field and mask have to belong together. The compiler does not notice a wrong pair, and the
// handler would then read a field that was left at zero.
#define SHARE_STATUS_CHANGE(name, field, mask)                                                        \
    void name(SHARE_DISPATCH_ARGS)                                                                    \
    {                                                                                                 \
        SHARE_DISPATCH_UNUSED;                                                                        \
        HandStatusChange(data, #name, &device::nuvi::RemoteServiceStatus::field, device::nuvi::mask, \
                         handler);                                                                    \
    }

SHARE_STATUS_CHANGE(OnRemoteMicMuteNotify, isMute, REMOTE_STATUS_MIC_MUTE)
SHARE_STATUS_CHANGE(OnRemoteCameraMuteNotify, isCameraMute, REMOTE_STATUS_CAMERA_MUTE)
SHARE_STATUS_CHANGE(OnRemoteSpeakerVolumeNotify, volume, REMOTE_STATUS_VOLUME)
SHARE_STATUS_CHANGE(OnRemoteSpeakerMuteNotify, isSpeakerMute, REMOTE_STATUS_SPEAKER_MUTE)
SHARE_STATUS_CHANGE(OnRemoteChairManNotify, isChairman, REMOTE_STATUS_CHAIRMAN)

#undef SHARE_STATUS_CHANGE

void OnDevConfStateNotify(SHARE_DISPATCH_ARGS)
{
    SHARE_DISPATCH_UNUSED;
    if (DataMissing(data, "OnDevConfStateNotify")) {
        return;
    }
    // Two words in a row, conference state first and auxiliary state second, so the body must hold
    // at least 8 bytes.
    handler.OnDevConfStateNotify(static_cast<device::nuvi::ConfSate>(ReadU32(data, 0)),
                                 static_cast<device::nuvi::AuxState>(ReadU32(data, 1)));
}

// Id 18 stops here with a log line and no handler call. Status values reach the application
// through OnGetRemoteServiceStatusResult and the single-field updates instead.
void OnRemoteServiceStatusNotify(SHARE_DISPATCH_ARGS)
{
    SHARE_DISPATCH_UNUSED;
    (void)handler;
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "OnRemoteServiceStatus changed Notify...");
}

void OnShareStatusChangedNotify(SHARE_DISPATCH_ARGS)
{
    SHARE_DISPATCH_UNUSED;
    // The one dispatch function that uses param2, as the reason. For a stop or disconnect status
    // NotifyCallback has already cleared mIsSharing.
    handler.OnShareStatusChangedNotify(static_cast<device::nuvi::ShareAppServerStatus>(param1), Err(param2));
}

void OnGetSDKLatestVersionResult(SHARE_DISPATCH_ARGS)
{
    SHARE_DISPATCH_UNUSED;
    if (DataMissing(data, "OnGetSDKLatestVersionResult")) {
        return;
    }
    handler.OnGetSDKLatestVersionResult(BodyText(data));
}

void OnMouseShapeNotify(SHARE_DISPATCH_ARGS)
{
    SHARE_DISPATCH_UNUSED;
    handler.OnMouseShapeNotify(static_cast<int>(param1));
}

void OnMouseSupportNotify(SHARE_DISPATCH_ARGS)
{
    SHARE_DISPATCH_UNUSED;
    handler.OnMouseSupportNotify(static_cast<int>(param1));
}

// The body is read straight into the handler's own type with no field-by-field mapping, so
// RemoteDeviceCapabilitys must keep the layout the client sends. A field added on one side only
// would shift the values after it.
void OnRemoteDeviceCapabilityNotify(SHARE_DISPATCH_ARGS)
{
    SHARE_DISPATCH_UNUSED;
    if (DataMissing(data, "OnRemoteDeviceCapabilityNotify")) {
        return;
    }
    /* A copy: the body is the client's, handed over read-only. */
    device::nuvi::RemoteDeviceCapabilitys caps = ReadRecord<device::nuvi::RemoteDeviceCapabilitys>(data);
    PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO,
                     "remote dev cap:hasCam is %d, hasMic is %d, supportDOVI is %d, maxvolum is %d, transcode is "
                     "%dDOVISwitchStatus is %d, DOVIDriverStatus is %d, ",
                     static_cast<int>(caps.hasCam), static_cast<int>(caps.hasMic),
                     static_cast<int>(caps.isSupportDOVI), static_cast<int>(caps.maxVolume),
                     static_cast<int>(caps.isSupportTranscode), static_cast<int>(caps.DOVISwitchStatus),
                     static_cast<int>(caps.DOVIDriverStatus));
    // Both fields are forced to 0 before the call, so the handler never sees mirror control
    // reported, whatever the body says. The log line above does not print them.
    caps.isSupportMirrorControl = 0;
    caps.mirrorControlStatus = 0;
    handler.OnRemoteDeviceCapabilityNotify(&caps);
}

void OnNearBySearchResult(SHARE_DISPATCH_ARGS)
{
    SHARE_DISPATCH_UNUSED;
    if (DataMissing(data, "OnNearBySearchResult")) {
        return;
    }
    // The text "A,B,C" gives the entries A and B and drops C. An entry cut off at the body bound
    // has no comma either and is dropped the same way. Two commas in a row give an entry with an
    // empty name, and an empty text still calls the handler, with an empty list.
    const std::string text = BodyText(data);
    std::vector<device::nuvi::RemoteDeviceInfo> list;
    device::nuvi::RemoteDeviceInfo current;
    /* Each item ends with a comma; text after the last one is no item. */
    for (char c : text) {
        if (c == ',') {
            list.push_back(current);
            // Only the name is reset, as it is the only field this loop ever sets; the others keep
            // their initial values in every entry.
            current.deviceName.clear();
        } else {
            current.deviceName.push_back(c);
        }
    }
    handler.OnNearBySearchResult(0, list);
}

void OnStartReverseShareingResult(SHARE_DISPATCH_ARGS)
{
    SHARE_DISPATCH_UNUSED;
    if (DataMissing(data, "OnStartReverseShareingResult")) {
        return;
    }
    device::nuvi::ViewSize size{};
    size.width = static_cast<int32_t>(ReadU32(data, 0));
    size.height = static_cast<int32_t>(ReadU32(data, 1));
    // The outcome comes from param1 and only the view size from the body. A null body therefore
    // suppresses the whole report, outcome included.
    handler.OnStartReverseShareingResult(static_cast<int>(param1), size);
}

/* Notifications that pass param1 on to one operation. */
#define SHARE_PARAM_NOTIFY(name, operation)                   \
    void name(SHARE_DISPATCH_ARGS)                            \
    {                                                         \
        SHARE_DISPATCH_UNUSED;                                \
        handler.operation(static_cast<int>(param1));          \
    }

// No body is read here, so a null one does not matter. The function name is the client's side and
// the second name the handler's, and most pairs differ: OnMirrorControlAuthNotify calls
// OnMirrorControlAuthResult.
SHARE_PARAM_NOTIFY(OnStopReverseSharingResult, OnStopReverseSharingResult)
SHARE_PARAM_NOTIFY(OnMirrorControlAuthNotify, OnMirrorControlAuthResult)
SHARE_PARAM_NOTIFY(OnMirrorStatusChangeNotify, OnMirrorStatusChanged)
SHARE_PARAM_NOTIFY(OnMirrorControlSetRemoteBrightnessNotify, OnMirrorControlSetRemoteBrightnessResult)
SHARE_PARAM_NOTIFY(OnMirrorControlSetRemoteAnnotationStateNotify, OnMirrorControlSetRemoteAnnotationResult)
SHARE_PARAM_NOTIFY(OnMirrorControlSetRemoteScreenSwitchNotify, OnMirrorControlSetRemoteScreenSwitchResult)

#undef SHARE_PARAM_NOTIFY

void OnMirrorControlStatusNotify(SHARE_DISPATCH_ARGS)
{
    SHARE_DISPATCH_UNUSED;
    if (DataMissing(data, "OnMirrorControlStatusNotify")) {
        return;
    }
    const PontivarMirrorDeviceStatus record = ReadRecord<PontivarMirrorDeviceStatus>(data);
    device::nuvi::RemoteServiceStatus status{};
    status.isMute = static_cast<int32_t>(record.micMute);
    status.isCameraMute = static_cast<int32_t>(record.cameraMute);
    status.volume = static_cast<int32_t>(record.volume);
    status.brightness = static_cast<int32_t>(record.brightness);
    status.screenNum = static_cast<int32_t>(record.screenCount);
    status.mirrorProjectScreen = static_cast<int32_t>(record.projectedScreen);
    status.annotationState = static_cast<int32_t>(record.annotationState);
    status.screenshotState = static_cast<int32_t>(record.screenshotState);
    status.homePageState = static_cast<int32_t>(record.homePageState);
    status.rollBackState = static_cast<int32_t>(record.rollBackState);
    // Limits the loop to the pairs the record has room for. screenNum above keeps the count as
    // received, so it can be larger than the number of entries filled in, and entries that were
    // not filled stay zero.
    u32 pairs = record.screenCount;
    if (pairs > PONTIVAR_MIRROR_SCREEN_PAIRS) {
        pairs = PONTIVAR_MIRROR_SCREEN_PAIRS;
    }
    for (u32 i = 0; i < pairs; ++i) {
        status.screenProperty[i].index = static_cast<int32_t>(record.screenProperty[i][0]);
        status.screenProperty[i].screenProperty = static_cast<int32_t>(record.screenProperty[i][1]);
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_DEBUG, "screenProperty[%u] index = %d, screenProperty = %d", i,
                         status.screenProperty[i].index, status.screenProperty[i].screenProperty);
    }
    handler.OnMirrorControlStatusResult(&status);
}

void OnScreenPlugStatusChange(SHARE_DISPATCH_ARGS)
{
    SHARE_DISPATCH_UNUSED;
    if (DataMissing(data, "OnScreenPlugStatusChange")) {
        return;
    }
    const PontivarScreenCaptureInfo record = ReadRecord<PontivarScreenCaptureInfo>(data);
    device::nuvi::ShareAppScreenInfo screen{};
    screen.linkState = static_cast<int32_t>(record.linkState);
    screen.x = static_cast<int32_t>(record.x);
    screen.y = static_cast<int32_t>(record.y);
    screen.width = static_cast<int32_t>(record.width);
    screen.height = static_cast<int32_t>(record.height);
    screen.screenType = static_cast<int32_t>(record.screenType);
    screen.screenTypeChoice = static_cast<int32_t>(record.screenTypeChoice);
    handler.OnScreenPlugStatusChange(screen);
}

void OnSnapshotFinish(SHARE_DISPATCH_ARGS)
{
    SHARE_DISPATCH_UNUSED;
    if (DataMissing(data, "OnSnapshotFinish")) {
        return;
    }
    const PontivarSnapshotData record = ReadRecord<PontivarSnapshotData>(data);
    device::nuvi::ShareAppSnapshot snapshot{};
    // The screen comes from param1, while everything else comes from the body.
    snapshot.screenType = static_cast<int32_t>(param1);
    snapshot.format = static_cast<int32_t>(record.format);
    snapshot.width = static_cast<int32_t>(record.width);
    snapshot.height = static_cast<int32_t>(record.height);
    snapshot.dataLen = static_cast<int32_t>(record.dataLen);
    // Only the pointer is passed on, not the pixels. Nothing here extends the life of that buffer,
    // so a handler that needs the image later has to copy dataLen bytes during the call.
    snapshot.data = record.data;
    handler.OnSnapshotFinish(&snapshot);
}

void OnUltrasoundScanResultNotify(SHARE_DISPATCH_ARGS)
{
    SHARE_DISPATCH_UNUSED;
    if (DataMissing(data, "OnUltrasoundScanResultNotify")) {
        return;
    }
    const PontivarUltrasoundScanResult *record = static_cast<const PontivarUltrasoundScanResult *>(data);
    std::string code = FieldText(record->projectionCode, sizeof(record->projectionCode));
    // The first word of the record is the result and the code is a fixed text field in it. The
    // local copy is wiped after the call, as the discover password is.
    handler.OnUltrasoundScanResultNotify(static_cast<int>(ReadU32(data)), code);
    WipeText(code);
}

void OnMirrorToolBarStatusChangeNotify(SHARE_DISPATCH_ARGS)
{
    SHARE_DISPATCH_UNUSED;
    if (DataMissing(data, "OnMirrorToolBarStatusChangeNotify")) {
        return;
    }
    handler.OnMirrorControlToolBarStatusNotify(BodyText(data));
}

void OnAudioDeviceChangedNotify(SHARE_DISPATCH_ARGS)
{
    SHARE_DISPATCH_UNUSED;
    if (DataMissing(data, "OnAudioDeviceChangedNotify")) {
        return;
    }
    // Any param1 other than 0 becomes true, so 2 and 1 look the same to the handler.
    handler.OnAudioDeviceChangedNotify(param1 != 0, BodyText(data));
}

}  // namespace

/* ---- dispatch functions no row uses ---- */

void OnSetTLSFailed(SHARE_DISPATCH_ARGS)
{
    SHARE_DISPATCH_UNUSED;
    if (data == nullptr) {
        return;
    }
    handler.OnSetTLSFailed(Err(param1), std::string());
}

void OnSetMouseShapeResult(SHARE_DISPATCH_ARGS)
{
    SHARE_DISPATCH_UNUSED;
    (void)handler;
}

void OnSetNetWorkModeResult(SHARE_DISPATCH_ARGS)
{
    SHARE_DISPATCH_UNUSED;
    (void)handler;
}

void OnEnableServicesResult(SHARE_DISPATCH_ARGS)
{
    SHARE_DISPATCH_UNUSED;
    (void)handler;
}

#undef SHARE_DISPATCH_UNUSED
#undef SHARE_DISPATCH_ARGS

// Row order matters only if an id appears twice, since the first match wins. The size is fixed by
// kCallBackEventRows: more rows than that do not compile, and fewer leave zeroed rows with id 0
// and a null function, so the constant has to change together with the table.
const CallBackEventEntry g_CallBackEvent[kCallBackEventRows] = {
    {PONTIVAR_ON_ERROR_NOTIFY, OnError},
    {PONTIVAR_ON_CONNECT_RESULT, OnConnectResult},
    {PONTIVAR_ON_DISCOVER_RESULT, OnDiscoverResult},
    {PONTIVAR_ON_RESOLVE_IP_RESULT, OnResolveIPResult},
    {PONTIVAR_ON_DISCONNECT_RESULT, OnDisconnectResult},
    {PONTIVAR_ON_PLAY_RESULT, OnSharePlayResult},
    {PONTIVAR_ON_STOP_RESULT, OnShareStopResult},
    {PONTIVAR_ON_REMOTE_SERVICE_STATUS, OnGetRemoteServiceStatusResult},
    {PONTIVAR_ON_REMOTE_MIC_MUTE_RESULT, OnSetRemoteMicMuteResult},
    {PONTIVAR_ON_REMOTE_SPEAKER_VOLUME_RESULT, OnSetRemoteSpeakerVolumeResult},
    {PONTIVAR_ON_REMOTE_SPEAKER_MUTE_RESULT, OnSetRemoteSpeakerMuteResult},
    {PONTIVAR_ON_REMOTE_CAMERA_MUTE_RESULT, OnSetRemoteCameraMuteResult},
    {PONTIVAR_ON_LEAVE_CONFERENCE_RESULT, OnSetLeaveConferenceResult},
    {PONTIVAR_ON_END_CONFERENCE_RESULT, OnSetEndConferenceResult},
    {PONTIVAR_ON_REMOTE_MIC_MUTE_UPDATE, OnRemoteMicMuteNotify},
    {PONTIVAR_ON_REMOTE_CAMERA_MUTE_UPDATE, OnRemoteCameraMuteNotify},
    {PONTIVAR_ON_REMOTE_SPEAKER_VOLUME_UPDATE, OnRemoteSpeakerVolumeNotify},
    {PONTIVAR_ON_REMOTE_SPEAKER_MUTE_UPDATE, OnRemoteSpeakerMuteNotify},
    {PONTIVAR_ON_CHAIRMAN_UPDATE, OnRemoteChairManNotify},
    {PONTIVAR_ON_CONFERENCE_STATE, OnDevConfStateNotify},
    {device::nuvi::kNotifyServiceStatusChanged, OnRemoteServiceStatusNotify},
    {PONTIVAR_ON_SHARE_STATUS_CHANGED, OnShareStatusChangedNotify},
    {PONTIVAR_ON_LATEST_VERSION_RESULT, OnGetSDKLatestVersionResult},
    {PONTIVAR_ON_SERVER_MOUSE_FEATURE_NOTIFY, OnMouseShapeNotify},
    {PONTIVAR_ON_SERVER_MOUSE_SUPPORT_NOTIFY, OnMouseSupportNotify},
    {PONTIVAR_ON_REMOTE_DEV_CAPABILITYS_NOTIFY, OnRemoteDeviceCapabilityNotify},
    {device::nuvi::kNotifyNearbySearch, OnNearBySearchResult},
    {PONTIVAR_ON_START_MIRROR_CONTROL, OnStartReverseShareingResult},
    {PONTIVAR_ON_STOP_MIRROR_CONTROL, OnStopReverseSharingResult},
    {PONTIVAR_ON_AUTHORIZE_NOTIFY, OnMirrorControlAuthNotify},
    {PONTIVAR_ON_MIRROR_CAST_STATUS_CHANGED, OnMirrorStatusChangeNotify},
    {PONTIVAR_ON_MIRROR_CONTROL_STATUS_NOTIFY, OnMirrorControlStatusNotify},
    {PONTIVAR_ON_MIRROR_BRIGHTNESS, OnMirrorControlSetRemoteBrightnessNotify},
    {PONTIVAR_ON_MIRROR_ANNOTATION_STATE, OnMirrorControlSetRemoteAnnotationStateNotify},
    {PONTIVAR_ON_MIRROR_SCREEN_SWITCHED, OnMirrorControlSetRemoteScreenSwitchNotify},
    {PONTIVAR_ON_SCREEN_STATE_CHANGED, OnScreenPlugStatusChange},
    {PONTIVAR_ON_SCREEN_SNAPSHOT_FINISHED, OnSnapshotFinish},
    {PONTIVAR_ON_ULTRASOUND_SCAN_RESULT, OnUltrasoundScanResultNotify},
    {PONTIVAR_ON_MIRROR_TOOLBAR_STATE, OnMirrorToolBarStatusChangeNotify},
    {PONTIVAR_ON_AUDIO_DEVICE_CHANGED, OnAudioDeviceChangedNotify},
};

// The cast is needed because the codes are written as plain numbers, which do not convert to the
// enum by themselves.
#define SHARE_ERR_ROW(code, failure) {static_cast<ShareAppErr>(code), failure}

// Several codes share one function, and the handler tells them apart by the code it is given: 0,
// 15, 27 and 28 all lead to OnDiscoverFailed. Rows are not sorted and neighbours can differ, as
// 427 goes to DOVIRequetError while 426 and 428 go to OnMirrorError, so search the whole list
// before adding a code. kOnErrorEventRows must change with the number of rows, because a zeroed
// row would match code 0 with a null function.
const OnErrorEventEntry g_OnErrorEventHandle[kOnErrorEventRows] = {
    SHARE_ERR_ROW(0, OnDiscoverFailed),
    SHARE_ERR_ROW(1, OnConnectFailed),
    SHARE_ERR_ROW(2, OnDisconnectFailed),
    SHARE_ERR_ROW(3, OnSharePlayFailed),
    SHARE_ERR_ROW(4, OnShareStopFailed),
    SHARE_ERR_ROW(5, OnGetRemoteServiceStatusFailed),
    SHARE_ERR_ROW(6, OnSetRemoteMicMuteFailed),
    SHARE_ERR_ROW(7, OnSetRemoteSpeakerVolumeFailed),
    SHARE_ERR_ROW(8, OnSetRemoteSpeakerMuteFailed),
    SHARE_ERR_ROW(9, OnSetRemoteCameraMuteFailed),
    SHARE_ERR_ROW(10, OnSetLeaveConferenceFailed),
    SHARE_ERR_ROW(11, OnSetEndConferenceFailed),
    SHARE_ERR_ROW(12, OnGetSDKLatestVersionFailed),
    SHARE_ERR_ROW(13, OnConnectFailed),
    SHARE_ERR_ROW(14, OnConnectFailed),
    SHARE_ERR_ROW(15, OnDiscoverFailed),
    SHARE_ERR_ROW(16, OnConnectFailed),
    SHARE_ERR_ROW(17, OnTLSCheckFailed),
    SHARE_ERR_ROW(18, OnConnectFailed),
    SHARE_ERR_ROW(19, OnConnectFailed),
    SHARE_ERR_ROW(20, OnConnectFailed),
    SHARE_ERR_ROW(21, OnConnectFailed),
    SHARE_ERR_ROW(22, OnSharePlayFailed),
    SHARE_ERR_ROW(23, OnSharePlayFailed),
    SHARE_ERR_ROW(24, OnSharePlayFailed),
    SHARE_ERR_ROW(25, OnSharePlayFailed),
    SHARE_ERR_ROW(37, OnSharePlayFailed),
    SHARE_ERR_ROW(38, OnSharePlayFailed),
    SHARE_ERR_ROW(39, OnSharePlayFailed),
    SHARE_ERR_ROW(40, OnSharePlayFailed),
    SHARE_ERR_ROW(41, OnSharePlayFailed),
    SHARE_ERR_ROW(26, OnSharePlayFailed),
    SHARE_ERR_ROW(27, OnDiscoverFailed),
    SHARE_ERR_ROW(28, OnDiscoverFailed),
    SHARE_ERR_ROW(29, OnSetMouseShapeFailed),
    SHARE_ERR_ROW(30, OnConnectFailed),
    SHARE_ERR_ROW(31, OnSharePlayFailed),
    SHARE_ERR_ROW(32, OnConnectFailed),
    SHARE_ERR_ROW(33, OnSnapshotFailed),
    SHARE_ERR_ROW(200, OnEnhancementsFailed),
    SHARE_ERR_ROW(201, OnEnhancementsFailed),
    SHARE_ERR_ROW(202, OnEnhancementsFailed),
    SHARE_ERR_ROW(404, OnMirrorError),
    SHARE_ERR_ROW(405, OnMirrorError),
    SHARE_ERR_ROW(406, OnMirrorError),
    SHARE_ERR_ROW(407, OnMirrorError),
    SHARE_ERR_ROW(408, OnMirrorError),
    SHARE_ERR_ROW(409, OnMirrorError),
    SHARE_ERR_ROW(410, OnMirrorError),
    SHARE_ERR_ROW(411, OnMirrorError),
    SHARE_ERR_ROW(412, OnMirrorError),
    SHARE_ERR_ROW(413, OnMirrorError),
    SHARE_ERR_ROW(414, OnMirrorError),
    SHARE_ERR_ROW(415, OnMirrorError),
    SHARE_ERR_ROW(416, OnMirrorError),
    SHARE_ERR_ROW(417, OnMirrorError),
    SHARE_ERR_ROW(418, OnMirrorError),
    SHARE_ERR_ROW(419, OnMirrorError),
    SHARE_ERR_ROW(420, OnMirrorError),
    SHARE_ERR_ROW(421, OnMirrorError),
    SHARE_ERR_ROW(422, OnMirrorError),
    SHARE_ERR_ROW(423, OnMirrorError),
    SHARE_ERR_ROW(424, OnMirrorError),
    SHARE_ERR_ROW(425, OnMirrorError),
    SHARE_ERR_ROW(429, OnMirrorError),
    SHARE_ERR_ROW(34, OnMirrorError),
    SHARE_ERR_ROW(35, DOVIRequetError),
    SHARE_ERR_ROW(36, DOVIRequetError),
    SHARE_ERR_ROW(426, OnMirrorError),
    SHARE_ERR_ROW(428, OnMirrorError),
    SHARE_ERR_ROW(427, DOVIRequetError),
    SHARE_ERR_ROW(439, MediaCaptureError),
    SHARE_ERR_ROW(42, ReverseCtrlUnavailable),
};

#undef SHARE_ERR_ROW

}  // namespace CallBackNamespace

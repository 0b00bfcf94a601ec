/*
 * The share-service controller: the one door through which a program drives
 * a projection session. Take the singleton with GetInstance, optionally
 * SetLog, then Create once (it brings the in-process services and the
 * projection client up), then any request. Requests that need the endpoint
 * are asynchronous: 0 means the projection client queued them, and the
 * outcome arrives as an event of the handler given to Create.
 *
 * Int results use ShareResultCode (0, 1, 2, 3, 4, 7) unless an operation
 * says it returns the projection client's code unchanged.
 */
#ifndef SHARE_SERVICE_CONTROLLER_H
#define SHARE_SERVICE_CONTROLLER_H

#include <atomic>
#include <list>
#include <string>
#include <vector>

#include "ishare_event_handler.h"
#include "nuvi_base.h"
#include "share_app_types.h"

/* The application's identity handed to Create. */
struct AppInfo {
    std::string appId;    /* 1 to 127 characters: the name the endpoint shows */
    std::string appParam; /* 1 to 128 characters; only its length is checked */
};

/* Abstract base of the facade. */
class NUVI_API IServiceController {
public:
    virtual int Create(const AppInfo &info, IEventHandler *handler) = 0;
    virtual int Destory() = 0;
    virtual ~IServiceController() = default;
    virtual std::string GetKitVersion() { return "v1.0.0"; }
    virtual bool HasFeature(std::string) { return true; }
};

/* Environment variable naming the install folder; the configuration root is
 * its "config/" folder. Unset or empty: the installed location below. */
#define PONTIVAR_INSTALL_ROOT_ENV "NUVI_INSTALL_ROOT"
#define PONTIVAR_DEFAULT_INSTALL_ROOT "/opt/apps/com.varnok.pontivar/files"
#define PONTIVAR_APPLICATION_ID "com.varnok.pontivar"

namespace device {
namespace nuvi {

/* True at load; chooses the screen ResetDisplayScreen sets. */
NUVI_API extern bool g_isPrimyScreen;

/* True when text holds "..", "|", ";", "&", "$", "<", ">", "!", a line feed or "`". */
NUVI_API bool IsFileNameIllegal(std::string text);
/* PontivarSetDisplayScreen(0 when g_isPrimyScreen, else 1); 0. */
NUVI_API int ResetDisplayScreen();
/* g_isPrimyScreen = true. */
NUVI_API void ResetGlobalVal();

/* The projection client's notify callback: hands the notification to the
 * controller, or drops it when there is none. */
NUVI_API void ProcessNotifyCallback(unsigned msgid, unsigned param1, unsigned param2, const void *data);

class NUVI_API ShareServiceController : public IServiceController {
public:
    /* Not synchronised: the first call comes before any other thread can
     * reach the facade. */
    static ShareServiceController *GetInstance();

    int Create(const AppInfo &info, IEventHandler *handler) override;
    int Destory() override;
    /* Stops the notify path first: returns once no event is being handed to
     * the handler; later notifications are dropped. */
    ~ShareServiceController() override;

    ShareServiceController(const ShareServiceController &) = delete;
    ShareServiceController &operator=(const ShareServiceController &) = delete;

    /* ---- connection ---- */
    /* On 4 and 7 the handler's OnError and OnDiscoverFailed run at once. */
    int Discover(std::string code, std::string address, int port);
    /* 4, or the projection client's code unchanged. */
    int ResolveIP(std::string text, std::string address, int port);
    /* 4, or the projection client's code unchanged; no password copy is
     * left in memory. */
    int Connect(std::list<std::string> addressList, int port, std::string password);
    int Disconnect();
    /* Accepts, with verification on, the certificate with this SHA-256
     * fingerprint (64 hex digits) at this endpoint address; an empty
     * fingerprint forgets the address's pin. */
    int SetTrustedCertificate(std::string address, std::string fingerprint);

    /* ---- sharing and local screens ---- */
    int SetPolicy(SharePolicy policy);
    int SetDisplayScreen(ShareAppScreenType screen);
    int SetSharingInfo(PontivarInfo info);
    int StartSharing();
    int StopSharing();
    /* 3 while free, 1 while sharing, 0 otherwise; 3 when nothing could be read. */
    int GetShareStatus();
    bool GetScreenInfo(std::vector<ShareAppScreenInfo> &screens);
    bool GetScreenThumnail(ShareAppScreenType type, ShareAppRawFormat format, unsigned width, unsigned height);

    /* ---- endpoint devices, conference and versions ---- */
    int GetRemoteServiceStatus();
    int SetRemoteMicMute(bool mute);
    int SetRemoteSpeakerVolume(int volume);
    int SetRemoteSpeakerMute(bool mute);
    int SetRemoteCameraMute(bool mute);
    int LeaveConference();
    int EndConference();
    int GetSDKLatestVersion();
    std::string GetSDKVersion();

    /* ---- settings of the projection client ---- */
    int SetLog(LogInfo info);
    int SetTLS(ShareTlsInfo info);
    int SetDeviceType(ShareDeviceType type);
    int SetMouseShape(ShareMouseShape shape);
    bool SetEncodeMode(ShareEncodeMode mode);
    bool IsSupportHardEncoder();
    bool IsSupportMouseShape();
    int GetNetworkMode();
    int NuviSetNetWorkMode(int mode);
    int NuviSetNearbySearch(std::vector<int> values);
    int NuviEnableServices(int services);
    int StartUltrasoundScan();
    int StopUltrasoundScan();
    int IsSupportUltrasoundScan();

    /* ---- application channel ---- */
    int ChannelRegisterApp(PontivarAppTableKey key, PontivarAppMsgCallback callback);
    int ChannelSendMsg(unsigned channelId, char *data, unsigned length);
    int ChannelUnRegisterApp(PontivarAppTableKey key);

    /* ---- not carried by this desktop build: log and return 0 ---- */
    int StartReverseShareing();
    int StopReverseShareing();
    int BindRender(unsigned long window);
    int UnBindRender(unsigned long window);
    int MirrorSwitchScreen(int screen);
    int MirrorRollback();
    int MirrorBackHomePage();
    int SetRemoteBrightness(int brightness);
    int PontivarMirrorTouchSwitch(bool on);
    int OpenPontivarMirrorAnnotation();
    int QueryPontivarDoviStatus();
    int SetCastAuth(unsigned first, int second, int third);
    int GetCastClientAuthList(std::vector<ShareAppCastClientInfo> &list);
    int GetHwnd(HwndInfo &info);

    /* ---- event dispatch ---- */
    /* Turns one notification into at most one handler call (or an OnError
     * and a failure call); runs on the projection client's notify thread. */
    void NotifyCallback(unsigned msgid, unsigned param1, unsigned param2, const void *data);
    /* The stored handler; null before a successful Create. */
    IShareEventHandler *EventHandler() const { return mEventHandler.load(); }
    bool IsSharing() const { return mIsSharing.load(); }

    /* The singleton; null before GetInstance and after its destruction. */
    static std::atomic<ShareServiceController *> mControllerInstance;

private:
    ShareServiceController() = default;

    std::atomic<IShareEventHandler *> mEventHandler{nullptr};
    std::atomic<bool> mIsSharing{false};
};

}  // namespace nuvi
}  // namespace device

#endif /* SHARE_SERVICE_CONTROLLER_H */

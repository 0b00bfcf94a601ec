// System adaptation of the media-process server, desktop form: thin socket
// and sleep wrappers, the platform's constants and the throttled report of
// failed sends. The transport (RTP stack) calls down into it; nothing here
// calls up.
#include "mp_sys_adaptation.h"

#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "media_process_log.h"
#include "om_log_client.h"

#define MP_LOG_SOURCE "media_process_system_adaptation"

u32 GetSocketBuffLen(void)
{
    return MP_SOCKET_SEND_BUFF_LEN;
}

u32 GetRevcSokcetBuffLen(void)
{
    return MP_SOCKET_RECV_BUFF_LEN;
}

u32 GetBandwidthDetectTime(void)
{
    return MP_BANDWIDTH_DETECT_TIME_MS;
}

u32 MediaProIsMultiProcess(void)
{
    return 0;
}

u32 MediaProIsNeedRecreateSocket(void)
{
    // Follows the process model: with MediaProIsMultiProcess answering 0, no socket needs
    // recreating.
    return MediaProIsMultiProcess();
}

u32 IsMultiCastBindAny(void)
{
    return 0;
}

u32 InitSocket(void)
{
    return 0;
}

const int *GetSigList(void)
{
    return nullptr;
}

int ProcessGetScoektName(int sock, struct sockaddr *addr, socklen_t *addrLen)
{
    return getsockname(sock, addr, addrLen);
}

int ProcessDeviceIoCtrl(int sock, i32 request, void *arg)
{
    // Widening through long sign-extends a request code with its top bit set, so on 64-bit
    // platforms the upper half is filled with ones.
    return ioctl(sock, static_cast<unsigned long>(static_cast<long>(request)), arg);
}

ssize_t ProcessSendTo(int sock, const void *data, i32 len, int flags, const struct sockaddr *addr, socklen_t addrLen)
{
    return sendto(sock, data, static_cast<size_t>(static_cast<ssize_t>(len)), flags, addr, addrLen);
}

int CloseSocket(int sock)
{
    (void)close(sock);
    // The result of close is dropped, so callers see 0 even when it fails.
    return 0;
}

int CycleDelayWaitTime(u32 us)
{
    return usleep(us);
}

bool CheckProcName(const char *procName, const char *ownName)
{
    (void)procName;
    (void)ownName;
    return true;
}

bool IsIpv6AddrZero(const void *nwAddr)
{
    // A missing address counts as zero, so callers need no null check of their own.
    if (nwAddr == nullptr) {
        return true;
    }
    static const u8 kZero[MP_NW_ADDR_IPV6_LEN] = {0};
    return memcmp(static_cast<const u8 *>(nwAddr) + MP_NW_ADDR_IPV6_OFFSET, kZero, sizeof(kZero)) == 0;
}

void PrintTxDropRet(u32 dropNum, i32 ret, int err)
{
    // Lets through counts that leave remainder 1: the first drop, then one per
    // MP_TX_DROP_REPORT_EVERY further drops. A count of 0 reports nothing.
    if (dropNum % MP_TX_DROP_REPORT_EVERY != 1) {
        return;
    }
    // The length leaves out the terminating NUL, giving 31 for this source name.
    NuviOmLogStormLogRecord(NUVI_OM_LOG_LEVEL_INFO, NUVI_OM_LOG_TYPE_DEBUG, MP_LOG_SOURCE,
                            static_cast<u8>(sizeof(MP_LOG_SOURCE) - 1), __LINE__, "drop Num %u, ret %d", dropNum, ret);
    char text[128];
    // The GNU strerror_r may return a static string and leave text unwritten, so only the returned
    // pointer is used. The error code comes in as a parameter, so the log call above cannot
    // disturb it through errno.
    const char *reason = strerror_r(err, text, sizeof(text));
    MP_STREAM_LOG(MP_LOG_ERROR, "send to error %s", reason);
}

/*
 * The endpoint's own devices: its device capability record (control message
 * 40004), conference control in both directions, the small requests the
 * client sends while connected (presentation mode, window move state,
 * annotation information, multicast detection), the reverse-control input
 * it receives (pc_devices.cpp); and the DOVI device requests (50001) with
 * the virtual camera's source (pc_dovi.cpp).
 *
 * Message handlers run on the control channel's receive thread; the API
 * handlers (requests 6 to 13 and 33) on the client task "process"; the DOVI
 * requests on the threads of the virtual devices.
 */
#ifndef PC_DEVICES_H
#define PC_DEVICES_H

#include <stddef.h>

#include "nuvi_base.h"
#include "pc_media.h"
#include "pontivar_types.h"

#ifdef __cplusplus
#include <json/value.h>
#endif

NUVI_EXTERN_C_BEGIN

/* Whether DOVI (bring your own meeting) is active: never on this platform. */
NUVI_API bool IsSupportDovi(void);


/* ---- pc_devices.cpp ---- */

#define PC_DEV_CAP_ROOT_TYPE_LEN 128u
#define PC_DEV_CAP_NAME_MAX 63u   /* "capbilityName" */
#define PC_DEV_CAP_SNR_MAX 31u    /* "SNR" characters kept */

/* Parse record of 40004: the root type, then the 92-byte device record. */
typedef struct {
    char rootType[PC_DEV_CAP_ROOT_TYPE_LEN];
    PontivarRemoteDeviceCapabilitys cap;
} PontivarRemoteDevCapParse;
NUVI_STATIC_ASSERT(sizeof(PontivarRemoteDevCapParse) == 220, "40004 parse record is 220 bytes");

/* Conference control types, the first word of 40001 sent. */
#define PC_CONF_CTRL_MIC_MUTE 0u
#define PC_CONF_CTRL_CAMERA_MUTE 1u
#define PC_CONF_CTRL_SPEAKER_VOLUME 2u
#define PC_CONF_CTRL_LEAVE 3u
#define PC_CONF_CTRL_SPEAKER_MUTE 4u
#define PC_CONF_CTRL_END 5u
#define PC_CONF_CTRL_SET_LEN 20u

/* Little-endian body of 40001 sent: type, 0, value, 0, 0. */
typedef struct {
    u32 type;
    u32 reserved0;
    u32 value;
    u32 reserved1;
    u32 reserved2;
} ProjectionClientConfCtrlSetBody;
NUVI_STATIC_ASSERT(sizeof(ProjectionClientConfCtrlSetBody) == PC_CONF_CTRL_SET_LEN, "40001 body is 20 bytes");

/* Fills record from a 40004 text; members missing from the text keep what
 * record held. 0, or 1 for a missing or empty text or a text not JSON. */
NUVI_API u32 ParseRemoteDevCapabilitysJsonString(const char *text, u32 length, PontivarRemoteDevCapParse *record);

/* The device record (remoteDevCap of the control-connection record) is
 * read and written under its own lock, only through the three functions
 * below and the 40004 handler: the receive thread merges each 40004 into it,
 * "process" clears it and sets the terminal type's devices, the media side,
 * the mirror and the API handlers read it. */

/* Copies the endpoint's serial number (from its last device record) into
 * buffer, cut to size - 1 bytes and terminated; its length, 0 when none has
 * arrived or buffer is null or size 0. Any thread. */
NUVI_API u32 ProjectionClientGetRemoteSerialNumber(char *buffer, u32 size);

/* Copies the whole device record into out; all zero without a
 * control-connection record. Any thread. */
NUVI_API void ProjectionClientGetRemoteDevCap(PontivarRemoteDeviceCapabilitys *out);

/* Runs edit(record, arg) with the device record's lock held; edit only
 * changes the record and takes no lock. Nothing happens without a
 * control-connection record. Any thread. */
typedef void (*ProjectionClientDevCapEdit)(PontivarRemoteDeviceCapabilitys *cap, void *arg);
NUVI_API void ProjectionClientEditRemoteDevCap(ProjectionClientDevCapEdit edit, void *arg);

/* Message handlers (body, length, p1, p2). */
NUVI_API void ProjectionClientTcpRemoteDevCapbility(const u8 *body, u32 length, u32 param1, u32 param2);   /* 40004 */
NUVI_API void ProjectionClientTcpConferenceUpdate(const u8 *body, u32 length, u32 param1, u32 param2);     /* 40001 */
NUVI_API void ProjectionClientTcpConferenceSetResult(const u8 *body, u32 length, u32 param1, u32 param2);  /* 40002 */
NUVI_API void ProjectionClientTcpConferenceQueryResult(const u8 *body, u32 length, u32 param1, u32 param2); /* 40003 */
NUVI_API void ProjectionClientTcpConferenceState(const u8 *body, u32 length, u32 param1, u32 param2);      /* 21014 */
NUVI_API void ProjectionClientTcpReverseCtrlData(const u8 *body, u32 length, u32 param1, u32 param2);      /* 36102 */

/* API 6 to 11: data is a u32; a length other than 4 sends nothing and
 * gives 0. Otherwise the send result (1 without a control-connection record). */
NUVI_API u32 ProjectionClientConferenceCtrlSet(u32 request, const void *data, u32 length);
/* API 12: sends 40002; the send result. */
NUVI_API u32 ProjectionClientConferenceQueryStatus(u32 request, const void *data, u32 length);
/* API 13: data is a u32 whose low 16 bits give the presentation mode; sends
 * 30003 while the session status is 3, 4 or 5, else 1. */
NUVI_API u32 ProjectionClientSharePpt(u32 request, const void *data, u32 length);
/* API 33: sends 20017; the send result. */
NUVI_API u32 ProjectionClientMulticastInspect(u32 request, const void *data, u32 length);
/* Sends 30004 with the move state as sub id while the status is 3, 4 or 5, else 1.
 * Called by the media side when the shared window starts or stops moving. */
NUVI_API u32 ProjectionClientSetMoveState(u32 state);
/* Sends 30006 with length + 1 bytes (text and its NUL) while the status is
 * 3, 4 or 5, else 1; text must hold a NUL at text[length]. */
NUVI_API u32 ProjectionClientAnnotInfo(const char *text, u32 length);

/* ---- pc_dovi.cpp ---- */

/* DOVI devices (cmdID of 50001). */
#define PC_DOVI_DEV_ALL 0u
#define PC_DOVI_DEV_CAMERA 1u
#define PC_DOVI_DEV_MIC 2u
#define PC_DOVI_DEV_SPEAKER 4u
#define PC_DOVI_REQ_OPEN 1u
#define PC_DOVI_REQ_CLOSE 0u
#define PC_DOVI_JSON_MAX 2046u        /* characters of the 50001 text */
#define PC_DOVI_BANDWIDTH_MAX 4096u
/* Stream kinds of the DOVI decode channels; kind 3 feeds the virtual camera. */
#define PC_DOVI_KIND_VIDEO 3u
#define PC_DOVI_KIND_AUDIO 4u
/* Sources of the virtual camera. */
#define PC_DOVI_CAM_SRC_NONE 0u
#define PC_DOVI_CAM_SRC_PICTURE 1u
#define PC_DOVI_CAM_SRC_DECODER 2u

/* The DOVI request record (ProjectionDoviReqInfo) is in pc_media.h. */

typedef void (*ProjectionDoviStatusCallback)(u32 status);

/* Asks the endpoint to open a device; 0 when the request was sent, else 1
 * or the failing step's code. Called by the virtual devices. */
NUVI_API u32 ProjectionDoviOpenDevice(u32 device, u32 width, u32 height);
/* Support and trust checks; 0 when the request may go out. */
NUVI_API u32 ProjectionDoviOpenDeviceTcp(u32 device);
/* Fills record for an open request; 1 when no media capability answer has arrived. */
NUVI_API u32 ProjectionDoviOpenDeviceConfig(u32 device, ProjectionDoviReqInfo *record, u32 width, u32 height);
/* Writes the compact 50001 text of record with its NUL into buffer; 0, or 1
 * when it does not fit (more than 2046 characters or beyond size). */
NUVI_API u32 ProjectionDoviMakeRequestJson(const ProjectionDoviReqInfo *record, u32 rtpPort, char *buffer, u32 size);
/* Asks the endpoint to close a device; the send result or 1. */
NUVI_API u32 ProjectionDoviCloseDevice(u32 device);
/* Virtual camera source: 0 on success or when already in place, 1 (or the
 * failing step's code) otherwise. */
NUVI_API u32 SwitchVirtualCamToPic(void);
NUVI_API u32 SwitchPicToVirtualCam(void);
/* Disables the virtual camera on a detached thread; 0 when the thread started. */
NUVI_API u32 ProjectionClientDisableCamera(void);
/* Stops the DOVI decode channel of a stream kind (3 or 4); 0 or 1. */
NUVI_API u32 CloseMediaDecoder(u32 kind);
/* Closes every DOVI device before a mirror cast: nothing on this platform. */
NUVI_API void ProjectionClientCloseAllDeviceForMirror(void);
/* Calls the registered DOVI status callback with status; 1 when none is registered. */
NUVI_API u32 ProjectionClientDoviCallStatusCb(u32 status);
/* The camera source now (PC_DOVI_CAM_SRC_*). */
NUVI_API u32 ProjectionClientDoviCameraSource(void);

NUVI_API u32 ProjectionClientInitDovi(void);
NUVI_API void ProjectionClientUninitDovi(void);
NUVI_API u32 ProjectionClientDoviRegitsterStatusCb(ProjectionDoviStatusCallback callback);
NUVI_API u32 ProjectionClientRequestDovi(void);
NUVI_API void ZirClientNotifyDoviStatus(u32 status);

NUVI_EXTERN_C_END

#ifdef __cplusplus
/* One item of the "deviceCap" array by its name; 0, or 1 for an unknown
 * name or a name whose length does not match. */
NUVI_API u32 ParseDeviceInfo(const Json::Value &item, const char *name, u32 length, PontivarRemoteDevCapParse *record);

/* Reader of the mirror's image-control section of a 40004 "controlCap"
 * object, registered by the mirror when the library loads. */
typedef u32 (*PcImageControlReader)(const Json::Value &controlCap, PontivarRemoteDevCapParse *record);
void PcDevicesSetImageControlReader(PcImageControlReader reader);
#endif

#endif /* PC_DEVICES_H */

// Bytes of the control channel: the outer frame (channel tag, little-endian
// payload length) that delimits messages on the TLS stream, and the client's
// inner message (magic "dddd", big-endian id, sub id and length, the
// transmission id field, the body). The connection (pc_tcp.cpp) frames what
// it sends and unwraps what it receives with these; the inner messages the
// endpoint sends are split by the dispatch.
#include <cstdio>
#include <cstring>

#include "nuvi_bytes.h"
#include "pc_channel.h"
#include "pc_log.h"
#include "secbnd.h"

namespace {

const u8 kClientMagic[PC_TCP_KIND_LEN] = {'d', 'd', 'd', 'd'};

}  // namespace

void ProjectionClientPaddingTlsCtrlMessage(u32 id, u32 subId, u32 bodyLen, const void *body, u8 *out, u32 n)
{
    tagProjectionCConnectCGlbMngrT *record = ProjectionClientGetTcpClientGlbMngr();
    if (record == nullptr) {
        PC_LOG(PC_LOG_ERR, "Get tcp param fail");
        return;
    }
    if (out == nullptr) {
        return;
    }
    u32 field = record->useStandEncrypt != 0 ? PC_TRANSMIT_FIELD_STD : PC_TRANSMIT_FIELD_PLAIN;
    if (n < field || n - field < bodyLen) {
        PC_LOG(PC_LOG_ERR, "secure func return fail!ret = %d", -1);
        return;
    }
    u32 cap = n + PC_INNER_HEAD_LEN + 1;  // the caller's n + 13 bytes
    (void)memset_s(out, cap, 0, cap);
    (void)memcpy_s(out, cap, kClientMagic, sizeof(kClientMagic));
    NuviStoreBe16(out + 4, static_cast<u16>(id));
    NuviStoreBe16(out + 6, static_cast<u16>(subId));
    NuviStoreBe32(out + 8, n);
    // The id is NUL-padded; one that fills the field has no terminator.
    size_t idLen = strnlen(record->transmitId, sizeof(record->transmitId));
    if (idLen > field) {
        idLen = field;
    }
    if (idLen > 0) {
        int ret = memcpy_s(out + PC_INNER_HEAD_LEN, cap - PC_INNER_HEAD_LEN, record->transmitId, idLen);
        if (ret != EOK) {
            PC_LOG(PC_LOG_ERR, "secure func return fail!ret = %d", ret);
            return;
        }
    }
    if (bodyLen != 0 && body != nullptr) {
        int ret = memcpy_s(out + PC_INNER_HEAD_LEN + field, cap - PC_INNER_HEAD_LEN - field, body, bodyLen);
        if (ret != EOK) {
            PC_LOG(PC_LOG_ERR, "secure func return fail!ret = %d", ret);
        }
    }
}

u32 GetEncodeLen(u32 n)
{
    return n + PC_FRAME_HEAD_LEN;
}

u32 GetDecodeLen(u32 n)
{
    return n > PC_FRAME_HEAD_LEN ? n - PC_FRAME_HEAD_LEN : 0;
}

u32 Encode(u32 serial, const u8 *src, u32 len, u8 *dst, u32 *inoutCap)
{
    if (src == nullptr || dst == nullptr || inoutCap == nullptr || len == 0) {
        return 1;
    }
    if (len > UINT32_MAX - PC_FRAME_HEAD_LEN || *inoutCap < len + PC_FRAME_HEAD_LEN) {
        return 1;
    }
    // "[%02u]" may run past four characters (serial 123 gives "[123]"): only four are sent.
    char tag[16] = {0};
    (void)snprintf(tag, sizeof(tag), "[%02u]", serial);
    (void)memcpy_s(dst, *inoutCap, tag, PC_FRAME_TAG_LEN);
    NuviByteWriter head(dst, *inoutCap);
    (void)head.PutLe32At(PC_FRAME_TAG_LEN, len);
    if (memcpy_s(dst + PC_FRAME_HEAD_LEN, *inoutCap - PC_FRAME_HEAD_LEN, src, len) != EOK) {
        return 1;
    }
    *inoutCap = len + PC_FRAME_HEAD_LEN;
    return 0;
}

u32 Decode(const u8 *src, u32 len, u32 *outTag, u8 *dst, u32 *inoutCap)
{
    if (src == nullptr || dst == nullptr || inoutCap == nullptr || len <= PC_FRAME_HEAD_LEN) {
        return 1;
    }
    u32 room = len - PC_FRAME_HEAD_LEN;
    if (*inoutCap < room) {
        return 1;
    }
    u32 payload = 0;
    NuviByteReader head(src, len);
    if (!head.Le32At(PC_FRAME_TAG_LEN, payload) || payload > room || payload > *inoutCap) {
        return 1;
    }
    // The tag is read and not used: only the length delimits a frame.
    char tag[PC_FRAME_TAG_LEN + 1] = {0};
    (void)memcpy_s(tag, sizeof(tag), src, PC_FRAME_TAG_LEN);
    unsigned tagValue = 0;
    if (sscanf(tag, "[%02u]", &tagValue) != 1) {
        tagValue = 0;
    }
    if (outTag != nullptr) {
        *outTag = tagValue;
    }
    if (payload > 0 && memcpy_s(dst, *inoutCap, src + PC_FRAME_HEAD_LEN, payload) != EOK) {
        return 1;
    }
    *inoutCap = payload;
    return 0;
}

bool ProjectionClientSendMsgFilter(u32 id, const void *record)
{
    if (id != PROJECTION_C_TCP_CLT_2_SRV_AUX_PARAMETER || record == nullptr) {
        return false;
    }
    u32 fifth = 0;
    (void)memcpy_s(&fifth, sizeof(fifth), static_cast<const u8 *>(record) + 4 * sizeof(u32), sizeof(fifth));
    return fifth == 0;
}

/*
 * The RS check packet's NAL unit: SEI header, size bytes, parity, the 7-byte
 * RS header and the trailing 0x80, emulation-prevented on the wire. Readers
 * check every length before they read, so a malformed check packet is refused
 * here and never reaches the decoder's group state.
 */
#include "ec_rs_code.h"

#include <cstring>

namespace {

constexpr uint8_t kH264SeiNal = 0x06;
constexpr uint8_t kH265SeiNal0 = 0x4E;
constexpr uint8_t kH265SeiNal1 = 0x00;
constexpr uint8_t kH264RsSeiType = 172;
constexpr uint8_t kH265RsSeiType = 173;
constexpr uint8_t kTrailing = 0x80;
constexpr uint32_t kMalformed = 0x84000000u;
constexpr uint32_t kBadGroupPktNum = 0x84000020u;
constexpr uint32_t kBadIdx = 1;

} // namespace

// Nibble fields are masked before packing, so a count or group number above 15 loses its high
// bits. With ucSentNum 3 and ucChkNum 5, byte 1 is 0x53; the length parity goes out high byte
// first.
void EcRsHeaderWrite(uint8_t *out, const EcRsHeader &h) {
    out[0] = h.ucMarkParity;
    out[1] = static_cast<uint8_t>((h.ucSentNum & 0x0F) | ((h.ucChkNum & 0x0F) << 4));
    out[2] = h.ucIdx;
    out[3] = static_cast<uint8_t>((h.bLast ? 1 : 0) | (h.bFrameEnd ? 2 : 0) | ((h.ucNalRefIdc & 3) << 2) |
                                  ((h.ucGroupNo & 0x0F) << 4));
    out[4] = static_cast<uint8_t>(h.usLenParity >> 8);
    out[5] = static_cast<uint8_t>(h.usLenParity & 0xFF);
    out[6] = h.ucGroupPktNum;
}

// Fields are stored before they are judged, so h is already overwritten when a nonzero code comes
// back. The index must be below the check count, which also refuses a count of 0.
uint32_t EcRsHeaderRead(const uint8_t *in, size_t len, EcRsHeader *h) {
    if (len < EC_RS_HEAD_LEN) {
        return kMalformed;
    }
    h->ucMarkParity = in[0];
    h->ucSentNum = in[1] & 0x0F;
    h->ucChkNum = static_cast<uint8_t>(in[1] >> 4);
    h->ucIdx = in[2];
    h->bLast = in[3] & 1;
    h->bFrameEnd = (in[3] >> 1) & 1;
    h->ucNalRefIdc = (in[3] >> 2) & 3;
    h->ucGroupNo = static_cast<uint8_t>(in[3] >> 4);
    h->usLenParity = static_cast<uint16_t>((in[4] << 8) | in[5]);
    h->ucGroupPktNum = in[6];
    if (h->ucIdx >= h->ucChkNum) {
        return kBadIdx;
    }
    if (h->ucGroupPktNum > EC_RS_MAX_DATA_NUM) {
        return kBadGroupPktNum;
    }
    return 0;
}

// Puts 0x03 before a byte of 0 to 3 that follows two zeros: 00 00 01 becomes 00 00 03 01. A return
// of 0 means the output did not fit, though empty input gives it too. The output can run ahead of
// the input, so the buffers must not overlap.
size_t EcRsEscape(uint8_t *out, size_t room, const uint8_t *in, size_t len) {
    size_t o = 0;
    unsigned zeros = 0;
    for (size_t i = 0; i < len; ++i) {
        if (zeros >= 2 && in[i] <= 3) {
            if (o == room) {
                return 0;
            }
            out[o++] = 0x03;
            zeros = 0;
        }
        if (o == room) {
            return 0;
        }
        out[o++] = in[i];
        zeros = in[i] == 0 ? zeros + 1 : 0;
    }
    return o;
}

// Works in place because the write index never passes the read index, so buf[i] still holds its
// value when the zero count looks at it.
size_t EcRsUnescape(uint8_t *buf, size_t len) {
    size_t o = 0;
    unsigned zeros = 0;
    for (size_t i = 0; i < len; ++i) {
        if (zeros >= 2 && buf[i] == 0x03) {
            zeros = 0;
            continue;
        }
        buf[o++] = buf[i];
        zeros = buf[i] == 0 ? zeros + 1 : 0;
    }
    return o;
}

size_t EcRsChkNalWrite(uint8_t *out, size_t room, bool h265, const uint8_t *parity, uint32_t parityLen,
                       const EcRsHeader &h) {
    if (parityLen > EC_RS_MAX_SYM_LEN) {
        return 0;
    }
    uint8_t body[EC_RS_MAX_SYM_LEN + 32];
    size_t n = 0;
    if (h265) {
        body[n++] = kH265SeiNal0;
        body[n++] = kH265SeiNal1;
        body[n++] = kH265RsSeiType;
    } else {
        body[n++] = kH264SeiNal;
        body[n++] = kH264RsSeiType;
    }
    uint32_t size = parityLen + EC_RS_HEAD_LEN;
    // A size of 300 is coded as 255, 45 and one of exactly 255 as 255, 0, because the reader goes
    // on until it meets a byte other than 255.
    for (; size >= 255; size -= 255) {
        body[n++] = 255;
    }
    body[n++] = static_cast<uint8_t>(size);
    memcpy(body + n, parity, parityLen);
    n += parityLen;
    EcRsHeaderWrite(body + n, h);
    n += EC_RS_HEAD_LEN;
    body[n++] = kTrailing;
    return EcRsEscape(out, room, body, n);
}

// Unescapes nal in place and stores the shorter length even when it then refuses the unit. On
// success parity points into nal, so it lives only as long as that buffer.
uint32_t EcRsChkNalRead(uint8_t *nal, uint32_t *nalLen, bool h265, const uint8_t **parity, uint32_t *parityLen,
                        EcRsHeader *h) {
    const uint32_t len = static_cast<uint32_t>(EcRsUnescape(nal, *nalLen));
    *nalLen = len;
    uint32_t pos = h265 ? 3 : 2; /* NAL header and payload type */
    uint32_t size = 0;
    for (;;) {
        if (pos >= len) {
            return kMalformed;
        }
        const uint8_t b = nal[pos++];
        size += b;
        if (b != 255) {
            break;
        }
    }
    /* the size covers everything up to the trailing byte */
    if (len - pos < 1 || size != len - pos - 1 || size < EC_RS_HEAD_LEN) {
        // Also taken when no trailing byte is left; that test comes first because len - pos - 1
        // would wrap at zero.
        return kMalformed;
    }
    *parity = nal + pos;
    *parityLen = size - EC_RS_HEAD_LEN;
    return EcRsHeaderRead(nal + pos + *parityLen, EC_RS_HEAD_LEN, h);
}

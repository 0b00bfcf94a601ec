// HidSender: frames control messages and media packets into the key's
// 1024-byte HID reports and reads the key's reports, through hidapi. Every
// write and read of all senders runs under one mutex.
#include <string.h>

#include "media_process_log.h"
#include "mp_hid_usb_control.h"
#include "os_thread.h"

#define MP_LOG_SOURCE "HidSender"

namespace {

// Stores the low 16 bits of value, low byte first: 1000 (0x3E8) becomes E8 03. Higher bits are cut
// off.
void PutU16(u8 *at, u32 value)
{
    at[0] = static_cast<u8>(value & 0xFFu);
    at[1] = static_cast<u8>((value >> 8) & 0xFFu);
}

}  // namespace

// The mutex is built on the first call, so it does not depend on the order in which static objects
// are set up. It is recursive because USBcontrol already holds it when it calls Push or Pull,
// which lock it again.
std::recursive_mutex &HidSender::IoMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// m_header and m_payload point into this object's own m_report, so a copied sender would write
// into the other one's buffer; copying is deleted for that reason.
HidSender::HidSender() : m_header(m_report + 1), m_payload(m_report + USB_REPORT_PAYLOAD_OFFSET)
{
    memset(m_report, 0, sizeof(m_report));
    m_report[0] = USB_REPORT_ID;
    PutU16(m_header, USB_MSG_ID_VIDEO_DATA);
    PutU16(m_header + 2, USB_SUB_ID_MEDIA);
}

// The lock is held for the whole call, so the two reports of one media packet go out with no other
// write or read between them.
u32 HidSender::Push(HidDeviceTag *dev, u8 *data, u32 length, bool isMsg, u32 mediaType)
{
    std::lock_guard<std::recursive_mutex> guard(IoMutex());
    if (!isMsg) {
        return PushMedia(dev, data, length, mediaType);
    }
    if (data == nullptr || length < USB_REPORT_LEN) {
        MP_LOG(MP_LOG_ERROR, "invalid msg len %u.", length);
        return 0;
    }
    // Message bytes 0..22 go to report bytes 1..23; byte 23 is not carried.
    memmove(data + 1, data, USB_REPORT_HEADER_LEN);
    // The shift made room for the report id in byte 0, and it leaves the caller's buffer changed.
    // The same buffer must not be pushed again as a message, or its header would move one byte
    // further.
    data[0] = USB_REPORT_ID;
    int ret = Write(dev, data, USB_REPORT_LEN);
    if (ret < 0) {
        MP_LOG(MP_LOG_ERROR, "Write error, ret:%d.", ret);
        return 0;
    }
    return static_cast<u32>(ret);
}

u32 HidSender::PushMedia(HidDeviceTag *dev, const u8 *data, u32 length, u32 mediaType)
{
    u32 msgId;
    if (mediaType == MP_SESSION_VIDEO) {
        msgId = USB_MSG_ID_VIDEO_DATA;
    } else if (mediaType == MP_SESSION_AUX) {
        msgId = USB_MSG_ID_AUX_DATA;
        if (length <= USB_RTP_HEADER_LEN) {
            return 0;
        }
        data += USB_RTP_HEADER_LEN;
        length -= USB_RTP_HEADER_LEN;
    } else {
        MP_LOG(MP_LOG_ERROR, "invalid media type %d.", static_cast<int>(mediaType));
        return 0;
    }
    if (data == nullptr || length == 0) {
        return 0;
    }
    // Two reports carry at most 2000 bytes; longer packets are refused whole
    // rather than cut.
    if (length > USB_MEDIA_MAX_LEN) {
        MP_LOG(MP_LOG_ERROR, "media len %u too long.", length);
        return 0;
    }
    // The short fragment goes first and the full one last. 1500 bytes give further = 1 and first =
    // 500, so the reports carry 500 and 1000 bytes; 1000 bytes give further = 0 and a single full
    // report. Subtracting 1 keeps exact multiples from gaining an empty report.
    const u32 further = (length - 1) / USB_REPORT_FRAGMENT_MAX;
    u32 first = length - USB_REPORT_FRAGMENT_MAX * further;
    u32 written = 0;
    u32 offset = 0;
    for (u32 index = 0; index <= further; index++) {
        const u32 fragLen = index == 0 ? first : USB_REPORT_FRAGMENT_MAX;
        PutU16(m_header, msgId);
        PutU16(m_header + 2, USB_SUB_ID_MEDIA);
        PutU16(m_header + 4, further);
        PutU16(m_header + 6, index);
        PutU16(m_header + 8, fragLen);
        // The five header words fill report bytes 1 to 10; the rest of the header up to the
        // payload is cleared.
        memset(m_report + 11, 0, USB_REPORT_PAYLOAD_OFFSET - 11);
        memcpy(m_payload, data + offset, fragLen);
        // m_report is reused, so without this a 500-byte fragment would be followed by 500 bytes
        // left over from an earlier packet.
        memset(m_payload + fragLen, 0, USB_REPORT_FRAGMENT_MAX - fragLen);
        int ret = Write(dev, m_report, USB_REPORT_LEN);
        if (ret < 0) {
            MP_LOG(MP_LOG_ERROR, "Write error, ret:%d.", ret);
            break;
        }
        written += static_cast<u32>(ret);
        offset += fragLen;
    }
    return written;
}

int HidSender::Pull(HidDeviceTag *dev, u8 *buffer, u32 length)
{
    std::lock_guard<std::recursive_mutex> guard(IoMutex());
    return Read(dev, buffer, length);
}

int HidSender::Write(HidDeviceTag *dev, const u8 *buffer, u32 length)
{
    if (buffer == nullptr) {
        MP_LOG(MP_LOG_ERROR, "usb write buff is null.");
        (void)OsSleepMs(USB_NULL_WRITE_SLEEP_MS);
        return -1;
    }
    if (dev == nullptr) {
        return -1;
    }
    int ret = hid_write(dev, buffer, length);
    if (ret < 0) {
        MP_LOG(MP_LOG_ERROR, "HidWrite erro");
    }
    return ret;
}

int HidSender::Read(HidDeviceTag *dev, u8 *buffer, u32 length)
{
    if (dev == nullptr) {
        return -1;
    }
    // The wait is kept to 1 ms because the caller holds the I/O mutex and writers are blocked
    // meanwhile. A result of 0 means no report arrived in that time.
    return hid_read_timeout(dev, buffer, length, USB_READ_TIMEOUT_MS);
}

// Shared by the video recovery tests and the NACK bench: a list of pool
// buffers in sequence order, each holding an RTP packet and, where given,
// its side information: the jitter buffer's data list as the recovery
// walks see it. No test framework here, so that the benches take it too.
#ifndef VID_SEC_LIST_H
#define VID_SEC_LIST_H

#include <string.h>

#include <vector>

#include "rtp_buffer.h"
#include "vid_channel.h"

namespace vidfix {

class SecInfoList {
public:
    SecInfoList() { RtpBufferListInit(&list_); }
    ~SecInfoList()
    {
        for (RTP_BUFFER *b : bufs_) {
            RtpBufferListUnlink(&list_, b);
            RtpFreeBuffer(b);
        }
    }
    SecInfoList(const SecInfoList &) = delete;
    SecInfoList &operator=(const SecInfoList &) = delete;

    // Appends a buffer holding packet with info as its side information
    // (none when info is null); null when the pool has no buffer or the
    // information is not written.
    RTP_BUFFER *Add(const std::vector<u8> &packet, const VidRecvSecInfo *info)
    {
        RTP_BUFFER *b = RtpAllocBufferType();
        if (b == nullptr) {
            return nullptr;
        }
        memcpy(b->pData, packet.data(), packet.size());
        b->dataLen = static_cast<u32>(packet.size());
        if (info != nullptr && VidWriteSecInfo(b, info) != 0) {
            RtpFreeBuffer(b);
            return nullptr;
        }
        RtpBufferListAppend(&list_, b);
        bufs_.push_back(b);
        return b;
    }
    RTP_BUFFER *First() const { return bufs_.empty() ? nullptr : bufs_.front(); }
    RTP_BUFFER *At(size_t i) const { return bufs_.at(i); }

private:
    RtpBufferList list_{};
    std::vector<RTP_BUFFER *> bufs_;
};

}  // namespace vidfix

#endif  // VID_SEC_LIST_H

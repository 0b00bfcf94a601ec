// The EC decoder's process entry under fuzzing, shared by the H.264 and the
// H.263 target. Input: a settings byte (bit 0 output mode 1, bit 1 FU-A
// merging, bit 2 scalable, bit 3 H.265 instead of H.264 on the H.264
// target), then records, each a little-endian u16 word and, for packets,
// that many bytes: words below 0x8000 are packets (the length the decoder is
// told; the buffer holds at most 2048 of them), 0x8000 | n a control step
// (n & 3: 0 reset, 1 output mode flipped, 2 switch off and on, 3 the
// protocol told again).
//
// Every input runs twice, the bytes behind each packet in its buffer filled
// with 0x00 and then 0xFF, and fresh buffers the same way: what the decoder
// hands on and gives back must not differ, so it never reads outside a
// packet or an unwritten part of its own buffers. Every buffer it takes comes
// back exactly once, nothing it hands on is longer than its buffer, and the
// pool is full after the channel is freed.
#ifndef EC_DEC_FUZZ_H
#define EC_DEC_FUZZ_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_common.h"
#include "vid_ec.h"

namespace ecfuzz {

constexpr u32 kBufLen = VID_EC_RTP_BUF_LEN;
constexpr size_t kPoolSize = 160;
constexpr u32 kChan = 7;

inline void Check(bool ok)
{
    if (!ok) {
        __builtin_trap();
    }
}

struct Out {
    std::vector<u8> bytes;
    u32 flag;
    bool sent;
};

struct World {
    std::unique_ptr<u8[]> bufs[kPoolSize];
    bool out[kPoolSize] = {};
    std::vector<Out> log;
    u8 fill = 0;

    int Index(const u8 *b) const
    {
        for (size_t i = 0; i < kPoolSize; ++i) {
            if (bufs[i].get() == b) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    u8 *Take()
    {
        for (size_t i = 0; i < kPoolSize; ++i) {
            if (!out[i]) {
                out[i] = true;
                std::memset(bufs[i].get(), fill, kBufLen);
                return bufs[i].get();
            }
        }
        return nullptr;
    }
    void Back(const u8 *b)
    {
        int i = Index(b);
        Check(i >= 0 && out[i]);
        out[i] = false;
    }
};

inline World *g_world = nullptr;

inline u32 Get(u32 chn, u8 **buf, u32 *size)
{
    Check(chn == kChan);
    u8 *b = g_world->Take();
    if (b == nullptr) {
        return 1;
    }
    *buf = b;
    *size = kBufLen;
    return 0;
}

inline u32 Rtn(u32 chn, u8 *buf, u32)
{
    Check(chn == kChan);
    g_world->Back(buf);
    g_world->log.push_back(Out{ {}, 0, false });
    return 0;
}

inline u32 Snd(u32 chn, u8 *rtp, u32 len, u32 flag)
{
    Check(chn == kChan && len <= kBufLen);
    g_world->log.push_back(Out{ std::vector<u8>(rtp, rtp + len), flag, true });
    g_world->Back(rtp);
    return 0;
}

/* One run of the input with the given fill; the log of what came out. */
inline std::vector<Out> Run(const uint8_t *data, size_t size, u32 ptl, u8 fill)
{
    World w;
    for (auto &b : w.bufs) {
        b.reset(new u8[kBufLen]);
    }
    w.fill = fill;
    g_world = &w;
    u8 settings = size > 0 ? data[0] : 0;
    tagEcDecInitParams p{};
    p.udwChanNo = kChan;
    p.udwOpenFlag = 1;
    p.udwVidPtl = ptl == VID_EC_PTL_H264 && (settings & 8) != 0 ? VID_EC_PTL_H265 : ptl;
    p.udwEcOutMode = settings & 1u;
    p.udwIsFUAProc = (settings >> 1) & 1u;
    p.udwIsSvc = (settings >> 2) & 1u;
    const tagEcDecFxns *f = VidEcDecGetIntfcFxnc();
    TagVidEcMemRec tab[VID_EC_DEC_MEM_RECS]{};
    Check(f->EcDecAlloc(&p, tab, VID_EC_DEC_MEM_RECS) == 0);
    std::vector<std::unique_ptr<u8[]>> mem;
    for (auto &r : tab) {
        mem.emplace_back(new u8[r.udwSize + r.udwAlignment]());
        uintptr_t a = reinterpret_cast<uintptr_t>(mem.back().get());
        r.pBaseAddr = mem.back().get();
        r.pAlignAddr = reinterpret_cast<void *>((a + r.udwAlignment - 1) / r.udwAlignment * r.udwAlignment);
    }
    void *h = tab[0].pAlignAddr;
    Check(f->EcDecInit(h, &p, tab, VID_EC_DEC_MEM_RECS) == 0);
    Check(f->EcDecSetRtpBufFunc(h, Get, Rtn, Snd) == 0);
    size_t pos = 1;
    while (pos + 2 <= size) {
        u32 word = data[pos] | static_cast<u32>(data[pos + 1]) << 8;
        pos += 2;
        if (word & 0x8000u) {
            tagEcDecInitParams c = p;
            switch (word & 3u) {
            case 0: Check(f->EcDecControl(h, ECDEC_SET_RESET, &c) == 0); break;
            case 1:
                p.udwEcOutMode ^= 1u;
                c.udwEcOutMode = p.udwEcOutMode;
                Check(f->EcDecControl(h, ECDEC_SET_OUT_MODE, &c) == 0);
                break;
            case 2:
                c.udwOpenFlag = 0;
                Check(f->EcDecControl(h, ECDEC_SET_EC_SWITCH, &c) == 0);
                c.udwOpenFlag = 1;
                Check(f->EcDecControl(h, ECDEC_SET_EC_SWITCH, &c) == 0);
                break;
            default: Check(f->EcDecControl(h, ECDEC_SET_VID_PROT, &c) == 0); break;
            }
            continue;
        }
        size_t n = word < size - pos ? word : size - pos;
        u8 *b = w.Take();
        if (b == nullptr) {
            break;
        }
        std::memcpy(b, data + pos, n < kBufLen ? n : kBufLen);
        pos += n;
        (void)f->EcDecProcess(h, b, static_cast<u32>(n));
    }
    TagVidEcMemRec back[VID_EC_DEC_MEM_RECS]{};
    Check(f->EcDecFree(h, back) == 0);
    for (bool o : w.out) {
        Check(!o);
    }
    g_world = nullptr;
    return std::move(w.log);
}

inline int TestOne(const uint8_t *data, size_t size, u32 ptl)
{
    std::vector<Out> a = Run(data, size, ptl, 0x00);
    std::vector<Out> b = Run(data, size, ptl, 0xFF);
    Check(a.size() == b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        Check(a[i].sent == b[i].sent && a[i].flag == b[i].flag && a[i].bytes == b[i].bytes);
    }
    return 0;
}

}  // namespace ecfuzz

#endif  // EC_DEC_FUZZ_H

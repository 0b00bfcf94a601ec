/*
 * Checked reads and writes of fixed-width integers in either byte order.
 *
 * A NuviByteReader is a view of [data, data + len) with a position; every
 * read checks the bytes that remain first. A read that does not fit fails:
 * it returns false, leaves its output and the position as they were, and
 * marks the reader failed, so a parser may run several reads and look once.
 * The ...At reads take an offset from the start and do not move. The
 * NuviByteWriter is the same over a buffer to fill. The NuviLoad... and
 * NuviStore... calls are the same loads and stores without the check.
 */
#ifndef NUVI_BYTES_H
#define NUVI_BYTES_H

#ifdef __cplusplus

#include <stddef.h>
#include <string.h>

#include "nuvi_base.h"

namespace nuvi_bytes_detail {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
inline u16 FromBe(u16 v) { return v; }
inline u32 FromBe(u32 v) { return v; }
inline u64 FromBe(u64 v) { return v; }
inline u16 FromLe(u16 v) { return __builtin_bswap16(v); }
inline u32 FromLe(u32 v) { return __builtin_bswap32(v); }
inline u64 FromLe(u64 v) { return __builtin_bswap64(v); }
#else
inline u16 FromBe(u16 v) { return __builtin_bswap16(v); }
inline u32 FromBe(u32 v) { return __builtin_bswap32(v); }
inline u64 FromBe(u64 v) { return __builtin_bswap64(v); }
inline u16 FromLe(u16 v) { return v; }
inline u32 FromLe(u32 v) { return v; }
inline u64 FromLe(u64 v) { return v; }
#endif

/* FromBe and FromLe are their own inverses, so the stores use them too. */
template <typename T>
inline T LoadBe(const void *p)
{
    T v;
    memcpy(&v, p, sizeof(T));
    return FromBe(v);
}

template <typename T>
inline T LoadLe(const void *p)
{
    T v;
    memcpy(&v, p, sizeof(T));
    return FromLe(v);
}

template <typename T>
inline void StoreBe(void *p, T v)
{
    v = FromBe(v);
    memcpy(p, &v, sizeof(T));
}

template <typename T>
inline void StoreLe(void *p, T v)
{
    v = FromLe(v);
    memcpy(p, &v, sizeof(T));
}

inline u8 LoadU8(const void *p) { return *static_cast<const u8 *>(p); }
inline void StoreU8(void *p, u8 v) { *static_cast<u8 *>(p) = v; }

}  // namespace nuvi_bytes_detail

/* Unchecked loads and stores of big- and little-endian integers at any
 * alignment, for callers that have checked the bytes they touch. */
inline u16 NuviLoadBe16(const void *p) { return nuvi_bytes_detail::LoadBe<u16>(p); }
inline u32 NuviLoadBe32(const void *p) { return nuvi_bytes_detail::LoadBe<u32>(p); }
inline u64 NuviLoadBe64(const void *p) { return nuvi_bytes_detail::LoadBe<u64>(p); }
inline u16 NuviLoadLe16(const void *p) { return nuvi_bytes_detail::LoadLe<u16>(p); }
inline u32 NuviLoadLe32(const void *p) { return nuvi_bytes_detail::LoadLe<u32>(p); }
inline u64 NuviLoadLe64(const void *p) { return nuvi_bytes_detail::LoadLe<u64>(p); }
inline void NuviStoreBe16(void *p, u16 v) { nuvi_bytes_detail::StoreBe<u16>(p, v); }
inline void NuviStoreBe32(void *p, u32 v) { nuvi_bytes_detail::StoreBe<u32>(p, v); }
inline void NuviStoreBe64(void *p, u64 v) { nuvi_bytes_detail::StoreBe<u64>(p, v); }
inline void NuviStoreLe16(void *p, u16 v) { nuvi_bytes_detail::StoreLe<u16>(p, v); }
inline void NuviStoreLe32(void *p, u32 v) { nuvi_bytes_detail::StoreLe<u32>(p, v); }
inline void NuviStoreLe64(void *p, u64 v) { nuvi_bytes_detail::StoreLe<u64>(p, v); }

class NuviByteReader {
public:
    NuviByteReader(const void *data, size_t len) : data_(static_cast<const u8 *>(data)), len_(data == nullptr ? 0 : len) {}

    size_t Pos() const { return pos_; }
    size_t Len() const { return len_; }
    size_t Remaining() const { return len_ - pos_; }
    /* True once a read or skip did not fit. */
    bool Failed() const { return failed_; }

    bool Skip(size_t n)
    {
        if (!Fits(pos_, n)) {
            return false;
        }
        pos_ += n;
        return true;
    }

    bool ReadU8(u8 &v) { return Read(v, &nuvi_bytes_detail::LoadU8); }
    bool ReadBe16(u16 &v) { return Read(v, &NuviLoadBe16); }
    bool ReadBe32(u32 &v) { return Read(v, &NuviLoadBe32); }
    bool ReadBe64(u64 &v) { return Read(v, &NuviLoadBe64); }
    bool ReadLe16(u16 &v) { return Read(v, &NuviLoadLe16); }
    bool ReadLe32(u32 &v) { return Read(v, &NuviLoadLe32); }
    bool ReadLe64(u64 &v) { return Read(v, &NuviLoadLe64); }
    bool ReadBytes(void *out, size_t n)
    {
        if (!Fits(pos_, n)) {
            return false;
        }
        if (n > 0) {
            memcpy(out, data_ + pos_, n);
        }
        pos_ += n;
        return true;
    }

    bool U8At(size_t at, u8 &v) { return ReadAt(at, v, &nuvi_bytes_detail::LoadU8); }
    bool Be16At(size_t at, u16 &v) { return ReadAt(at, v, &NuviLoadBe16); }
    bool Be32At(size_t at, u32 &v) { return ReadAt(at, v, &NuviLoadBe32); }
    bool Be64At(size_t at, u64 &v) { return ReadAt(at, v, &NuviLoadBe64); }
    bool Le16At(size_t at, u16 &v) { return ReadAt(at, v, &NuviLoadLe16); }
    bool Le32At(size_t at, u32 &v) { return ReadAt(at, v, &NuviLoadLe32); }
    bool Le64At(size_t at, u64 &v) { return ReadAt(at, v, &NuviLoadLe64); }

private:
    bool Fits(size_t at, size_t n)
    {
        if (at > len_ || n > len_ - at) {
            failed_ = true;
            return false;
        }
        return true;
    }
    template <typename T>
    bool Read(T &v, T (*load)(const void *))
    {
        if (!ReadAt(pos_, v, load)) {
            return false;
        }
        pos_ += sizeof(T);
        return true;
    }
    template <typename T>
    bool ReadAt(size_t at, T &v, T (*load)(const void *))
    {
        if (!Fits(at, sizeof(T))) {
            return false;
        }
        v = load(data_ + at);
        return true;
    }

    const u8 *data_;
    size_t len_;
    size_t pos_ = 0;
    bool failed_ = false;
};

class NuviByteWriter {
public:
    NuviByteWriter(void *data, size_t len) : data_(static_cast<u8 *>(data)), len_(data == nullptr ? 0 : len) {}

    size_t Pos() const { return pos_; }
    size_t Remaining() const { return len_ - pos_; }
    /* True once a write did not fit; nothing of that write was stored. */
    bool Failed() const { return failed_; }

    bool WriteU8(u8 v) { return Write(v, &nuvi_bytes_detail::StoreU8); }
    bool WriteBe16(u16 v) { return Write(v, &NuviStoreBe16); }
    bool WriteBe32(u32 v) { return Write(v, &NuviStoreBe32); }
    bool WriteBe64(u64 v) { return Write(v, &NuviStoreBe64); }
    bool WriteLe16(u16 v) { return Write(v, &NuviStoreLe16); }
    bool WriteLe32(u32 v) { return Write(v, &NuviStoreLe32); }
    bool WriteLe64(u64 v) { return Write(v, &NuviStoreLe64); }

    bool PutU8At(size_t at, u8 v) { return WriteAt(at, v, &nuvi_bytes_detail::StoreU8); }
    bool PutBe16At(size_t at, u16 v) { return WriteAt(at, v, &NuviStoreBe16); }
    bool PutBe32At(size_t at, u32 v) { return WriteAt(at, v, &NuviStoreBe32); }
    bool PutBe64At(size_t at, u64 v) { return WriteAt(at, v, &NuviStoreBe64); }
    bool PutLe16At(size_t at, u16 v) { return WriteAt(at, v, &NuviStoreLe16); }
    bool PutLe32At(size_t at, u32 v) { return WriteAt(at, v, &NuviStoreLe32); }
    bool PutLe64At(size_t at, u64 v) { return WriteAt(at, v, &NuviStoreLe64); }

private:
    template <typename T>
    bool Write(T v, void (*store)(void *, T))
    {
        if (!WriteAt(pos_, v, store)) {
            return false;
        }
        pos_ += sizeof(T);
        return true;
    }
    template <typename T>
    bool WriteAt(size_t at, T v, void (*store)(void *, T))
    {
        if (at > len_ || sizeof(T) > len_ - at) {
            failed_ = true;
            return false;
        }
        store(data_ + at, v);
        return true;
    }

    u8 *data_;
    size_t len_;
    size_t pos_ = 0;
    bool failed_ = false;
};

#endif /* __cplusplus */

#endif /* NUVI_BYTES_H */

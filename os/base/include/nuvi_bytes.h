/*
 * Checked reads and writes of fixed-width integers in either byte order.
 *
 * A NuviByteReader is a view of [data, data + len) with a position; every
 * read checks the bytes that remain first. A read that does not fit fails:
 * it returns false, leaves its output and the position as they were, and
 * marks the reader failed, so a parser may run several reads and look once.
 * The ...At reads take an offset from the start and do not move. The
 * NuviByteWriter is the same over a buffer to fill.
 */
#ifndef NUVI_BYTES_H
#define NUVI_BYTES_H

#ifdef __cplusplus

#include <stddef.h>
#include <string.h>

#include "nuvi_base.h"

namespace nuvi_bytes_detail {

template <typename T>
inline T LoadBe(const u8 *p)
{
    T v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
        v = static_cast<T>((v << 8) | p[i]);
    }
    return v;
}

template <typename T>
inline T LoadLe(const u8 *p)
{
    T v = 0;
    for (size_t i = sizeof(T); i > 0; --i) {
        v = static_cast<T>((v << 8) | p[i - 1]);
    }
    return v;
}

template <typename T>
inline void StoreBe(u8 *p, T v)
{
    for (size_t i = sizeof(T); i > 0; --i) {
        p[i - 1] = static_cast<u8>(v);
        v = static_cast<T>(v >> 8);
    }
}

template <typename T>
inline void StoreLe(u8 *p, T v)
{
    for (size_t i = 0; i < sizeof(T); ++i) {
        p[i] = static_cast<u8>(v);
        v = static_cast<T>(v >> 8);
    }
}

}  // namespace nuvi_bytes_detail

#ifndef NUVI_BYTES_PLAIN_DEFINED
#define NUVI_BYTES_PLAIN_DEFINED
/* Plain loads and stores for bytes the caller has already length-checked. */
inline uint16_t NuviLoadBe16(const u8 *p) { return nuvi_bytes_detail::LoadBe<uint16_t>(p); }
inline uint32_t NuviLoadBe32(const u8 *p) { return nuvi_bytes_detail::LoadBe<uint32_t>(p); }
inline uint64_t NuviLoadBe64(const u8 *p) { return nuvi_bytes_detail::LoadBe<uint64_t>(p); }
inline void NuviStoreBe16(u8 *p, uint16_t v) { nuvi_bytes_detail::StoreBe<uint16_t>(p, v); }
inline void NuviStoreBe32(u8 *p, uint32_t v) { nuvi_bytes_detail::StoreBe<uint32_t>(p, v); }
inline void NuviStoreBe64(u8 *p, uint64_t v) { nuvi_bytes_detail::StoreBe<uint64_t>(p, v); }
#endif /* NUVI_BYTES_PLAIN_DEFINED */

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

    bool ReadU8(u8 &v) { return Read(v, &nuvi_bytes_detail::LoadBe<u8>); }
    bool ReadBe16(u16 &v) { return Read(v, &nuvi_bytes_detail::LoadBe<u16>); }
    bool ReadBe32(u32 &v) { return Read(v, &nuvi_bytes_detail::LoadBe<u32>); }
    bool ReadBe64(u64 &v) { return Read(v, &nuvi_bytes_detail::LoadBe<u64>); }
    bool ReadLe16(u16 &v) { return Read(v, &nuvi_bytes_detail::LoadLe<u16>); }
    bool ReadLe32(u32 &v) { return Read(v, &nuvi_bytes_detail::LoadLe<u32>); }
    bool ReadLe64(u64 &v) { return Read(v, &nuvi_bytes_detail::LoadLe<u64>); }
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

    bool U8At(size_t at, u8 &v) { return ReadAt(at, v, &nuvi_bytes_detail::LoadBe<u8>); }
    bool Be16At(size_t at, u16 &v) { return ReadAt(at, v, &nuvi_bytes_detail::LoadBe<u16>); }
    bool Be32At(size_t at, u32 &v) { return ReadAt(at, v, &nuvi_bytes_detail::LoadBe<u32>); }
    bool Be64At(size_t at, u64 &v) { return ReadAt(at, v, &nuvi_bytes_detail::LoadBe<u64>); }
    bool Le16At(size_t at, u16 &v) { return ReadAt(at, v, &nuvi_bytes_detail::LoadLe<u16>); }
    bool Le32At(size_t at, u32 &v) { return ReadAt(at, v, &nuvi_bytes_detail::LoadLe<u32>); }
    bool Le64At(size_t at, u64 &v) { return ReadAt(at, v, &nuvi_bytes_detail::LoadLe<u64>); }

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
    bool Read(T &v, T (*load)(const u8 *))
    {
        if (!ReadAt(pos_, v, load)) {
            return false;
        }
        pos_ += sizeof(T);
        return true;
    }
    template <typename T>
    bool ReadAt(size_t at, T &v, T (*load)(const u8 *))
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

    bool WriteU8(u8 v) { return Write(v, &nuvi_bytes_detail::StoreBe<u8>); }
    bool WriteBe16(u16 v) { return Write(v, &nuvi_bytes_detail::StoreBe<u16>); }
    bool WriteBe32(u32 v) { return Write(v, &nuvi_bytes_detail::StoreBe<u32>); }
    bool WriteBe64(u64 v) { return Write(v, &nuvi_bytes_detail::StoreBe<u64>); }
    bool WriteLe16(u16 v) { return Write(v, &nuvi_bytes_detail::StoreLe<u16>); }
    bool WriteLe32(u32 v) { return Write(v, &nuvi_bytes_detail::StoreLe<u32>); }
    bool WriteLe64(u64 v) { return Write(v, &nuvi_bytes_detail::StoreLe<u64>); }

    bool PutU8At(size_t at, u8 v) { return WriteAt(at, v, &nuvi_bytes_detail::StoreBe<u8>); }
    bool PutBe16At(size_t at, u16 v) { return WriteAt(at, v, &nuvi_bytes_detail::StoreBe<u16>); }
    bool PutBe32At(size_t at, u32 v) { return WriteAt(at, v, &nuvi_bytes_detail::StoreBe<u32>); }
    bool PutBe64At(size_t at, u64 v) { return WriteAt(at, v, &nuvi_bytes_detail::StoreBe<u64>); }
    bool PutLe16At(size_t at, u16 v) { return WriteAt(at, v, &nuvi_bytes_detail::StoreLe<u16>); }
    bool PutLe32At(size_t at, u32 v) { return WriteAt(at, v, &nuvi_bytes_detail::StoreLe<u32>); }
    bool PutLe64At(size_t at, u64 v) { return WriteAt(at, v, &nuvi_bytes_detail::StoreLe<u64>); }

private:
    template <typename T>
    bool Write(T v, void (*store)(u8 *, T))
    {
        if (!WriteAt(pos_, v, store)) {
            return false;
        }
        pos_ += sizeof(T);
        return true;
    }
    template <typename T>
    bool WriteAt(size_t at, T v, void (*store)(u8 *, T))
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

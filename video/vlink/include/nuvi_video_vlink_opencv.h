/*
 * The image wrapper as the video link reaches it: loaded once, by path from
 * the library's own folder, on the first call of any entry; each entry is a
 * process-wide callable with the entry's signature that resolves its name
 * once. A wrapper that did not load, or an entry it lacks, is remembered:
 * the callable then answers its failure value (null, 0, false) and calls
 * nothing.
 */
#ifndef NUVI_VIDEO_VLINK_OPENCV_H
#define NUVI_VIDEO_VLINK_OPENCV_H

#include <atomic>
#include <cstring>
#include <string>

#include "nuvi_base.h"

#define VLINK_OPENCV_LIBRARY "libnuvi_video_opencv_wrapper.so"

struct CMat;
struct CSize;
struct CRect;
struct CPoint2f;
struct CScalar;

/* The absolute path of file in the folder this library was loaded from;
 * empty when that folder is unknown. */
std::string VlinkLibraryPath(const char *file);
/* The wrapper's handle, null when it did not load (then and ever after). */
void *GetOpencvHandle();
/* The address of the wrapper's name, null when missing. */
void *VlinkOpencvResolve(const char *name);

/* The cached address of one wrapper name, resolved on first use. */
class CVCallBase {
public:
    explicit constexpr CVCallBase(const char *name) : m_name(name) {}
    CVCallBase(const CVCallBase &) = delete;
    CVCallBase &operator=(const CVCallBase &) = delete;

protected:
    void *Address() const
    {
        void *addr = m_cache.load(std::memory_order_acquire);
        if (addr == nullptr && !m_missing.load(std::memory_order_acquire)) {
            addr = VlinkOpencvResolve(m_name);
            if (addr == nullptr) {
                m_missing.store(true, std::memory_order_release);
            } else {
                m_cache.store(addr, std::memory_order_release);
            }
        }
        return addr;
    }

private:
    const char *m_name;
    mutable std::atomic<void *> m_cache{nullptr};
    mutable std::atomic<bool> m_missing{false};
};

template <typename Sig>
class CVCall;

template <typename R, typename... A>
class CVCall<R(A...)> : public CVCallBase {
public:
    explicit constexpr CVCall(const char *name) : CVCallBase(name) {}

    R operator()(A... args) const
    {
        using Fn = R (*)(A...);
        void *addr = Address();
        if (addr == nullptr) {
            return R();
        }
        Fn fn;
        static_assert(sizeof(fn) == sizeof(addr), "function and object pointers differ in size");
        std::memcpy(&fn, &addr, sizeof(fn));
        return fn(args...);
    }
};

/* A wrapper constant: its int value, 0 when missing. */
template <>
class CVCall<int> : public CVCallBase {
public:
    explicit constexpr CVCall(const char *name) : CVCallBase(name) {}

    int operator()() const
    {
        void *addr = Address();
        return addr != nullptr ? *static_cast<const int *>(addr) : 0;
    }
};

#define VLINK_OPENCV_ENTRIES(X)                                                     \
    X(C_IMREAD_COLOR, int)                                                          \
    X(C_INTER_LINEAR, int)                                                          \
    X(C_CV_32FC1, int)                                                              \
    X(C_CV_32F, int)                                                                \
    X(C_CV_8UC4, int)                                                               \
    X(C_CV_8UC3, int)                                                               \
    X(C_CV_8UC1, int)                                                               \
    X(CFlip, void(CMat *, CMat *, int))                                             \
    X(CResize, void(CMat *, CMat *, CSize *))                                       \
    X(CGaussianBlur, void(CMat *, CMat *, CSize *, double))                         \
    X(CMatGetRoi, CMat *(CMat *, CRect *))                                          \
    X(CImwrite, int(const char *, CMat *))                                          \
    X(CWarpAffine, CMat *(CMat *, CMat *, int))                                     \
    X(CGetRotationMatrix2d, CMat *(CPoint2f *, double, double))                     \
    X(CMatCopyData, void(CMat *, unsigned char *, int))                             \
    X(CMatCopy, void(CMat *, CMat *))                                               \
    X(CMatMultiplyScalar, CMat *(CMat *, double))                                   \
    X(CMatPow, CMat *(CMat *, double))                                              \
    X(CMatConvertTo, void(CMat *, CMat *, int, double, double))                     \
    X(CMatRows, int(CMat *))                                                        \
    X(CMatCols, int(CMat *))                                                        \
    X(CMatChannels, int(CMat *))                                                    \
    X(CMatStep, unsigned int(CMat *))                                               \
    X(CMatData, unsigned char *(CMat *))                                            \
    X(CMatEmpty, bool(CMat *))                                                      \
    X(CImread, CMat *(const char *, int))                                           \
    X(CSizeDestroy, void(CSize *))                                                  \
    X(CSizeCreate, CSize *(int, int))                                               \
    X(CRectDestroy, void(CRect *))                                                  \
    X(CRectCreate, CRect *(int, int, int, int))                                     \
    X(CPoint2fDestroy, void(CPoint2f *))                                            \
    X(CPoint2fCreate, CPoint2f *(double, double))                                   \
    X(CScalarDestroy, void(CScalar *))                                              \
    X(CScalarCreate, CScalar *(double, double, double, double))                     \
    X(CMatDestroy, void(CMat *))                                                    \
    X(CMatCreateFromScalar, CMat *(int, int, int, CScalar *))                       \
    X(CMatCreateFromDataStep, CMat *(int, int, int, void *, int))                   \
    X(CMatCreateFromData, CMat *(int, int, int, void *))                            \
    X(CMatCreateEmpty, CMat *())                                                    \
    X(CMatCreate, CMat *(int, int, int))

namespace vlinkcv {
#define VLINK_OPENCV_DECLARE(name, sig) extern const CVCall<sig> name;
VLINK_OPENCV_ENTRIES(VLINK_OPENCV_DECLARE)
#undef VLINK_OPENCV_DECLARE
}  // namespace vlinkcv

#endif /* NUVI_VIDEO_VLINK_OPENCV_H */

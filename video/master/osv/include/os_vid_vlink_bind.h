/*
 * The engine's only path into the video link library. The library is loaded
 * from the engine's own library folder by the first bound call and unloaded
 * when the engine ends (OsvVlinkUnload); each
 * function is reached through its callable Call<&Fn>, a std::function with
 * Fn's own signature that resolves Fn's exported name on its first use and
 * keeps the address. A name the library lacks, or a library that did not
 * load, makes the call answer 1 (of Fn's result type) without calling
 * anything. Handle and addresses are atomic: racing first calls are safe.
 */
#ifndef OS_VID_VLINK_BIND_H
#define OS_VID_VLINK_BIND_H

#include <atomic>
#include <cstring>
#include <functional>
#include <utility>

#include "nuvi_base.h"
#include "nuvi_video_vlink_api.h"

/* The library's handle, loading it on the first call; null when the load
 * failed (then, or at any earlier call: a failed load is not retried). */
extern "C" NUVI_API void *GetSoHandle(void);

/* The address of the library's export name, or null. */
extern "C" NUVI_API void *OsvVlinkResolve(const char *name);

/* Unloads the library (the engine's end): every callable forgets what it
 * resolved, and the next bound call loads the library again. */
extern "C" NUVI_API void OsvVlinkUnload(void);

/* Has forget run at the next unload (each callable, at its first call). */
extern "C" NUVI_API void OsvVlinkForgetAtUnload(void (*forget)(void));

/* The bound function's exported name, one specialisation per function. */
template <auto Fn>
struct OsvVlinkName;
#define OSV_VLINK_NAME(name, result, params, exported) \
    template <>                                        \
    struct OsvVlinkName<&name> {                       \
        static constexpr const char *value = #name;    \
    };
NUVI_VIDEO_VLINK_FUNCS(OSV_VLINK_NAME)
#undef OSV_VLINK_NAME

template <auto Fn, typename P = decltype(Fn)>
struct OsvVlinkCallable;

template <auto Fn, typename R, typename... A>
struct OsvVlinkCallable<Fn, R (*)(A...)> {
    using Pointer = R (*)(A...);

    // Resolved on first use and kept; every user of Fn shares it. A name
    // the library lacks is looked up once, then answered 1 at once.
    static std::atomic<Pointer> address;
    static std::atomic<bool> missing;
    static std::atomic<bool> listed;

    static void Forget()
    {
        address.store(nullptr, std::memory_order_release);
        missing.store(false, std::memory_order_release);
    }

    static R Invoke(A... args)
    {
        Pointer fn = address.load(std::memory_order_acquire);
        if (fn == nullptr) {
            if (missing.load(std::memory_order_acquire)) {
                return static_cast<R>(1);
            }
            if (!listed.exchange(true)) {
                OsvVlinkForgetAtUnload(&Forget);
            }
            void *found = OsvVlinkResolve(OsvVlinkName<Fn>::value);
            if (found == nullptr) {
                missing.store(GetSoHandle() != nullptr, std::memory_order_release);
                return static_cast<R>(1);
            }
            static_assert(sizeof(fn) == sizeof(found), "function and object pointers differ in size");
            std::memcpy(&fn, &found, sizeof(fn));
            address.store(fn, std::memory_order_release);
        }
        return fn(std::forward<A>(args)...);
    }
};

template <auto Fn, typename R, typename... A>
std::atomic<typename OsvVlinkCallable<Fn, R (*)(A...)>::Pointer> OsvVlinkCallable<Fn, R (*)(A...)>::address{nullptr};
template <auto Fn, typename R, typename... A>
std::atomic<bool> OsvVlinkCallable<Fn, R (*)(A...)>::missing{false};
template <auto Fn, typename R, typename... A>
std::atomic<bool> OsvVlinkCallable<Fn, R (*)(A...)>::listed{false};

template <typename P>
struct OsvVlinkFunction;
template <typename R, typename... A>
struct OsvVlinkFunction<R (*)(A...)> {
    using Type = std::function<R(A...)>;
};

/* The callable of the bound function Fn: Call<&NuviVideoShowMouse>(id, param). */
template <auto Fn>
inline const typename OsvVlinkFunction<decltype(Fn)>::Type Call{&OsvVlinkCallable<Fn>::Invoke};

#endif /* OS_VID_VLINK_BIND_H */

/*
 * The video link library's named parameter container: text keys to type-
 * erased values, one container per node. The library owns the class-wide
 * table (GetInstance, ReleaseInstance); the engine reaches a container by
 * its address and changes it only through Access, under the container's own
 * lock, because the library reads it on other threads.
 */
#ifndef NUVI_VIDEO_DATA_CONTAINER_H
#define NUVI_VIDEO_DATA_CONTAINER_H

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "jvqv_any.h"

class DataContainer {
public:
    using Map = std::map<std::string, JvqvAny>;

    DataContainer() = default;
    DataContainer(const DataContainer &) = delete;
    DataContainer &operator=(const DataContainer &) = delete;

    // The container of that name, created empty and entered when absent.
    static std::shared_ptr<DataContainer> GetInstance(const std::string &name);
    // 0, or 1 when no container has that name.
    static int ReleaseInstance(const std::string &name);

    // Runs fn on the map under the container's lock and returns its result.
    template <typename F>
    auto Access(F &&fn)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return fn(m_data);
    }

    // 0 with the value of key when it holds a T, else 1 with value untouched.
    template <typename T>
    int GetDataByString(const std::string &key, T &value)
    {
        return Access([&](Map &map) {
            auto it = map.find(key);
            T *held = it != map.end() ? AnyCast<T>(&it->second) : nullptr;
            if (held == nullptr) {
                return 1;
            }
            value = *held;
            return 0;
        });
    }

private:
    Map m_data;         // guarded by m_lock
    std::mutex m_lock;
};

#endif /* NUVI_VIDEO_DATA_CONTAINER_H */

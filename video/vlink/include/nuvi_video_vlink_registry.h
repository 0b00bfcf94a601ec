/*
 * The node registry: every node of the process under its unique id, with
 * the tag of the class it was created as. A lookup as another class than
 * the one it was made as (other than the base) finds nothing, never a
 * pointer of the wrong class. One lock over all buckets; nodes are built
 * under it, so a constructor must not call back into the registry.
 */
#ifndef NUVI_VIDEO_VLINK_REGISTRY_H
#define NUVI_VIDEO_VLINK_REGISTRY_H

#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "jvqv_any.h"

template <typename Base>
class InstanceManager {
public:
    // (key, (class tag, node)).
    using Entry = std::pair<JvqvAny, std::pair<uint64_t, std::shared_ptr<Base>>>;

    InstanceManager() = default;
    InstanceManager(const InstanceManager &) = delete;
    InstanceManager &operator=(const InstanceManager &) = delete;

    // Node destructors drain their work: they run after the lock is let go.
    ~InstanceManager()
    {
        std::unordered_map<uint64_t, std::list<Entry>> gone;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            gone.swap(m_buckets);
        }
    }

    // The node under key if made as T; empty if key holds another class;
    // else a new T(arg).
    template <typename T, typename K, typename A>
    std::optional<std::shared_ptr<Base>> CreateInstance(const K &key, const A &arg)
    {
        static_assert(std::is_base_of<Base, T>::value, "registry entries derive from the base");
        std::lock_guard<std::mutex> hold(m_lock);
        std::list<Entry> &bucket = m_buckets[BucketKey(key)];
        Entry *found = Find(bucket, key);
        if (found != nullptr) {
            if (found->second.first == JvqvTypeInfo::HashCode<T>()) {
                return found->second.second;
            }
            return std::nullopt;
        }
        std::shared_ptr<Base> node(new T(arg), [](Base *p) { delete p; });
        bucket.emplace_back(JvqvAny(K(key)), std::make_pair(JvqvTypeInfo::HashCode<T>(), node));
        return node;
    }

    template <typename T, typename K>
    std::optional<std::shared_ptr<T>> GetInstance(const K &key)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto bucket = m_buckets.find(BucketKey(key));
        if (bucket == m_buckets.end()) {
            return std::nullopt;
        }
        Entry *found = Find(bucket->second, key);
        if (found == nullptr || found->second.second == nullptr) {
            return std::nullopt;
        }
        if (!std::is_same<T, Base>::value && found->second.first != JvqvTypeInfo::HashCode<T>()) {
            return std::nullopt;
        }
        return std::static_pointer_cast<T>(found->second.second);
    }

    // 0 removed, 1 not found. The node itself is left as it is.
    template <typename K>
    int DeleteInstance(const K &key)
    {
        std::shared_ptr<Base> dropped;  // released after the lock
        std::lock_guard<std::mutex> hold(m_lock);
        auto bucket = m_buckets.find(BucketKey(key));
        if (bucket == m_buckets.end()) {
            return 1;
        }
        return EraseKeyInList(key, bucket->second, dropped);
    }

private:
    template <typename K>
    static uint64_t BucketKey(const K &key)
    {
        return static_cast<uint64_t>(key);
    }

    template <typename K>
    static Entry *Find(std::list<Entry> &bucket, const K &key)
    {
        for (Entry &entry : bucket) {
            K *held = AnyCast<K>(&entry.first);
            if (held != nullptr && *held == key) {
                return &entry;
            }
        }
        return nullptr;
    }

    template <typename K>
    static int EraseKeyInList(const K &key, std::list<Entry> &bucket, std::shared_ptr<Base> &dropped)
    {
        for (auto it = bucket.begin(); it != bucket.end(); ++it) {
            K *held = AnyCast<K>(&it->first);
            if (held != nullptr && *held == key) {
                dropped = std::move(it->second.second);
                bucket.erase(it);
                return 0;
            }
        }
        return 1;
    }

    std::unordered_map<uint64_t, std::list<Entry>> m_buckets;  // guarded by m_lock
    std::mutex m_lock;
};

#endif /* NUVI_VIDEO_VLINK_REGISTRY_H */

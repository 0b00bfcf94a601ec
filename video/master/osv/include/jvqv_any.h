/*
 * Type-erased values of the node parameter containers. The engine writes
 * them and the video link library reads them, so a type's identity is a hash
 * of the compiler's own text for a function naming it, not run-time type
 * information: both libraries build this header with the same compiler and
 * agree on every identity.
 */
#ifndef JVQV_ANY_H
#define JVQV_ANY_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

struct JvqvTypeInfo {
    template <typename T>
    static constexpr const char *NameDetail()
    {
        return __PRETTY_FUNCTION__;
    }

    template <typename T>
    static uint64_t HashCode()
    {
        return std::hash<std::string_view>()(std::string_view(NameDetail<T>()));
    }
};

class JvqvAny {
public:
    JvqvAny() = default;

    template <typename T, typename D = std::decay_t<T>,
              typename = std::enable_if_t<!std::is_same<D, JvqvAny>::value && !std::is_const<std::remove_reference_t<T>>::value>>
    JvqvAny(T &&value) : m_holder(std::make_shared<AnyTypeDervied<D>>(std::forward<T>(value)))
    {
    }

    // A copy clones the holder: copies never share a value.
    JvqvAny(const JvqvAny &other) : m_holder(other.m_holder != nullptr ? other.m_holder->Clone() : nullptr) {}
    JvqvAny(JvqvAny &&other) noexcept = default;
    JvqvAny &operator=(JvqvAny other) noexcept
    {
        m_holder.swap(other.m_holder);
        return *this;
    }
    ~JvqvAny() = default;

    uint64_t Type() const { return m_holder != nullptr ? m_holder->Type() : JvqvTypeInfo::HashCode<void>(); }

    // Exchanges the holders; the engine's typed write replaces a stored value so.
    void Swap(JvqvAny &other) noexcept { m_holder.swap(other.m_holder); }

    template <typename T>
    friend T *AnyCast(JvqvAny *any);

private:
    struct AnyTypeBase {
        virtual ~AnyTypeBase() = default;
        virtual uint64_t Type() const = 0;
        virtual std::shared_ptr<AnyTypeBase> Clone() const = 0;
    };

    template <typename T>
    struct AnyTypeDervied : AnyTypeBase {
        template <typename U>
        explicit AnyTypeDervied(U &&v) : value(std::forward<U>(v))
        {
        }
        uint64_t Type() const override { return JvqvTypeInfo::HashCode<T>(); }
        std::shared_ptr<AnyTypeBase> Clone() const override { return std::make_shared<AnyTypeDervied<T>>(value); }
        T value;
    };

    std::shared_ptr<AnyTypeBase> m_holder;
};

// The held value's address, or null when any is null or holds another type.
template <typename T>
T *AnyCast(JvqvAny *any)
{
    if (any == nullptr || any->Type() != JvqvTypeInfo::HashCode<T>()) {
        return nullptr;
    }
    return &static_cast<JvqvAny::AnyTypeDervied<T> *>(any->m_holder.get())->value;
}

// The held value, or a value-initialised T when any holds another type.
template <typename T>
T AnyCast(JvqvAny &any)
{
    T *p = AnyCast<T>(&any);
    return p != nullptr ? *p : T();
}

#endif /* JVQV_ANY_H */

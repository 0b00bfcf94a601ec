/*
 * One-line rendering of plain records for traces and the debug log: the
 * members in declaration order between braces, separated by '-', nested
 * records recursively. Members are counted and split at compile time, so
 * no record needs a hand-written printer. Not for the frame path.
 */
#ifndef JVQV_PRINT_STRUCT_H
#define JVQV_PRINT_STRUCT_H

#include <cstddef>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Jvqv {
namespace detail {

template <std::size_t>
struct AnyMember {
    template <typename U>
    operator U() const;  // only named in unevaluated probes
};

template <typename T, typename Seq, typename = void>
struct BraceInit : std::false_type {};
// Each {x} initializes exactly one member, an array member included.
template <typename T, std::size_t... I>
struct BraceInit<T, std::index_sequence<I...>, std::void_t<decltype(T{{AnyMember<I>{}}...})>> : std::true_type {};

template <typename T, std::size_t N>
constexpr std::size_t CountFrom()
{
    if constexpr (N > 64) {
        return 0;
    } else if constexpr (BraceInit<T, std::make_index_sequence<N + 1>>::value) {
        return CountFrom<T, N + 1>();
    } else {
        return N;
    }
}

template <typename T>
struct IsSharedPtr : std::false_type {};
template <typename T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

}  // namespace detail

/* Members of an aggregate record; 0 for anything else. */
template <typename T>
constexpr std::size_t CountStructMember()
{
    if constexpr (std::is_class_v<T> && std::is_aggregate_v<T> && !std::is_union_v<T>) {
        return detail::CountFrom<T, 0>();
    } else {
        return 0;
    }
}

namespace detail {

/* The text of a character array member, cut at the array's end. */
struct CharText {
    const char *text;
    std::size_t length;
};

template <typename M, bool IsChars = std::is_array_v<M> && std::is_same_v<std::remove_extent_t<M>, char>>
struct Decorate {
    static M Get(const M &m) { return m; }
};
template <typename M>
struct Decorate<M, true> {
    static CharText Get(const M &m) { return {m, strnlen(m, std::extent_v<M>)}; }
};

template <typename V>
std::string PrintObj(const V &v);

#define JVQV_BIND_1 m1
#define JVQV_BIND_2 JVQV_BIND_1, m2
#define JVQV_BIND_3 JVQV_BIND_2, m3
#define JVQV_BIND_4 JVQV_BIND_3, m4
#define JVQV_BIND_5 JVQV_BIND_4, m5
#define JVQV_BIND_6 JVQV_BIND_5, m6
#define JVQV_BIND_7 JVQV_BIND_6, m7
#define JVQV_BIND_8 JVQV_BIND_7, m8
#define JVQV_BIND_9 JVQV_BIND_8, m9
#define JVQV_BIND_10 JVQV_BIND_9, m10
#define JVQV_BIND_11 JVQV_BIND_10, m11
#define JVQV_BIND_12 JVQV_BIND_11, m12
#define JVQV_BIND_13 JVQV_BIND_12, m13
#define JVQV_BIND_14 JVQV_BIND_13, m14
#define JVQV_BIND_15 JVQV_BIND_14, m15
#define JVQV_BIND_16 JVQV_BIND_15, m16
#define JVQV_BIND_17 JVQV_BIND_16, m17
#define JVQV_BIND_18 JVQV_BIND_17, m18
#define JVQV_BIND_19 JVQV_BIND_18, m19
#define JVQV_BIND_20 JVQV_BIND_19, m20
#define JVQV_BIND_21 JVQV_BIND_20, m21
#define JVQV_BIND_22 JVQV_BIND_21, m22
#define JVQV_BIND_23 JVQV_BIND_22, m23
#define JVQV_BIND_24 JVQV_BIND_23, m24

#define JVQV_DECO(m) Decorate<std::remove_cv_t<std::remove_reference_t<decltype(m)>>>::Get(m)
#define JVQV_SPLIT(n, ...)                                        \
    if constexpr (N == n) {                                       \
        const auto &[JVQV_BIND_##n] = rec;                        \
        return std::make_tuple(__VA_ARGS__);                      \
    }

template <typename T, std::size_t N = CountStructMember<T>()>
auto Split(const T &rec)
{
    static_assert(N >= 1 && N <= 24, "records of 1 to 24 members are printed");
    JVQV_SPLIT(1, JVQV_DECO(m1))
    JVQV_SPLIT(2, JVQV_DECO(m1), JVQV_DECO(m2))
    JVQV_SPLIT(3, JVQV_DECO(m1), JVQV_DECO(m2), JVQV_DECO(m3))
    JVQV_SPLIT(4, JVQV_DECO(m1), JVQV_DECO(m2), JVQV_DECO(m3), JVQV_DECO(m4))
    JVQV_SPLIT(5, JVQV_DECO(m1), JVQV_DECO(m2), JVQV_DECO(m3), JVQV_DECO(m4), JVQV_DECO(m5))
    JVQV_SPLIT(6, JVQV_DECO(m1), JVQV_DECO(m2), JVQV_DECO(m3), JVQV_DECO(m4), JVQV_DECO(m5), JVQV_DECO(m6))
#define JVQV_D6 JVQV_DECO(m1), JVQV_DECO(m2), JVQV_DECO(m3), JVQV_DECO(m4), JVQV_DECO(m5), JVQV_DECO(m6)
#define JVQV_D12 JVQV_D6, JVQV_DECO(m7), JVQV_DECO(m8), JVQV_DECO(m9), JVQV_DECO(m10), JVQV_DECO(m11), JVQV_DECO(m12)
#define JVQV_D18 \
    JVQV_D12, JVQV_DECO(m13), JVQV_DECO(m14), JVQV_DECO(m15), JVQV_DECO(m16), JVQV_DECO(m17), JVQV_DECO(m18)
    JVQV_SPLIT(7, JVQV_D6, JVQV_DECO(m7))
    JVQV_SPLIT(8, JVQV_D6, JVQV_DECO(m7), JVQV_DECO(m8))
    JVQV_SPLIT(9, JVQV_D6, JVQV_DECO(m7), JVQV_DECO(m8), JVQV_DECO(m9))
    JVQV_SPLIT(10, JVQV_D6, JVQV_DECO(m7), JVQV_DECO(m8), JVQV_DECO(m9), JVQV_DECO(m10))
    JVQV_SPLIT(11, JVQV_D6, JVQV_DECO(m7), JVQV_DECO(m8), JVQV_DECO(m9), JVQV_DECO(m10), JVQV_DECO(m11))
    JVQV_SPLIT(12, JVQV_D12)
    JVQV_SPLIT(13, JVQV_D12, JVQV_DECO(m13))
    JVQV_SPLIT(14, JVQV_D12, JVQV_DECO(m13), JVQV_DECO(m14))
    JVQV_SPLIT(15, JVQV_D12, JVQV_DECO(m13), JVQV_DECO(m14), JVQV_DECO(m15))
    JVQV_SPLIT(16, JVQV_D12, JVQV_DECO(m13), JVQV_DECO(m14), JVQV_DECO(m15), JVQV_DECO(m16))
    JVQV_SPLIT(17, JVQV_D12, JVQV_DECO(m13), JVQV_DECO(m14), JVQV_DECO(m15), JVQV_DECO(m16), JVQV_DECO(m17))
    JVQV_SPLIT(18, JVQV_D18)
    JVQV_SPLIT(19, JVQV_D18, JVQV_DECO(m19))
    JVQV_SPLIT(20, JVQV_D18, JVQV_DECO(m19), JVQV_DECO(m20))
    JVQV_SPLIT(21, JVQV_D18, JVQV_DECO(m19), JVQV_DECO(m20), JVQV_DECO(m21))
    JVQV_SPLIT(22, JVQV_D18, JVQV_DECO(m19), JVQV_DECO(m20), JVQV_DECO(m21), JVQV_DECO(m22))
    JVQV_SPLIT(23, JVQV_D18, JVQV_DECO(m19), JVQV_DECO(m20), JVQV_DECO(m21), JVQV_DECO(m22), JVQV_DECO(m23))
    JVQV_SPLIT(24, JVQV_D18, JVQV_DECO(m19), JVQV_DECO(m20), JVQV_DECO(m21), JVQV_DECO(m22), JVQV_DECO(m23),
               JVQV_DECO(m24))
#undef JVQV_D18
#undef JVQV_D12
#undef JVQV_D6
}

#undef JVQV_SPLIT
#undef JVQV_DECO

/* Breaks rec into its decorated members and hands each to visit, in order. */
template <typename T, typename Visit>
void ForeachStruct(const T &rec, Visit &&visit)
{
    std::apply([&](const auto &...m) { (visit(m), ...); }, Split(rec));
}

template <typename V>
std::string PrintScalar(const V &v)
{
    std::ostringstream out;
    if constexpr (std::is_same_v<V, CharText>) {
        out << '"';
        out.write(v.text, static_cast<std::streamsize>(v.length));
        out << '"';
    } else if constexpr (std::is_same_v<V, bool>) {
        out << (v ? "1" : "0");
    } else if constexpr (std::is_pointer_v<V> || std::is_member_pointer_v<V>) {
        out << (v != nullptr ? "1" : "0");
    } else if constexpr (std::is_enum_v<V>) {
        out << static_cast<long long>(v);
    } else if constexpr (std::is_same_v<V, char> || std::is_same_v<V, signed char> ||
                         std::is_same_v<V, unsigned char>) {
        out << static_cast<int>(v);
    } else {
        out << v;
    }
    return out.str();
}

template <typename V>
std::string PrintObj(const V &v)
{
    if constexpr (!std::is_same_v<V, CharText> && CountStructMember<V>() > 0) {
        std::string text = "{";
        bool sep = false;
        ForeachStruct(v, [&](const auto &m) {
            if (sep) {
                text += "-";
            }
            sep = true;
            text += PrintObj(m);
        });
        return text + "}";
    } else {
        static_assert(!IsSharedPtr<V>::value && !std::is_union_v<V>, "shared pointers and unions are not printed");
        return PrintScalar(v);
    }
}

}  // namespace detail

/* The rendering of rec, for instance {1-0-3-8-{0-1-2-1920-1080-60-8-1-1-0-1-1-0}-4}. */
template <typename T, bool Flat = true>
std::string PrintStruct(const T &rec)
{
    static_assert(Flat, "only the one-line form is made");
    return detail::PrintObj(rec);
}

}  // namespace Jvqv

#endif /* JVQV_PRINT_STRUCT_H */

/*
 * MediaJson: a forgiving access layer over a jsoncpp value tree.
 *
 * Each MediaJson has a holder that points at the Json::Value it stands for
 * (its own for a root, a node of an ancestor's tree for a child) and caches
 * one child MediaJson per member and element. Parsing and assignment rebuild
 * the caches eagerly, so read-only access never touches the tree's maps and
 * never allocates. jsoncpp keeps members and elements in std::map nodes,
 * which do not move when siblings are added, so cached children stay valid.
 *
 * Conversion rules (the contract callers rely on):
 *   AsBool    an integral number that fits u32, then one that fits i32:
 *             true when non-zero; a boolean: its value; else false.
 *   AsInt     fits u32: taken as i32 (2^31 and up wrap); fits i32: itself;
 *             else 0.
 *   AsUInt    fits i32: taken as u32 (-1 -> 4294967295); fits u32: itself;
 *             else 0.
 *   AsUInt64  fits i32: sign-extended; u64: itself; i64 >= 0: itself; a
 *             real in [0, 2^64): truncated; boolean: 1/0; else 0.
 *   AsInt64   fits u32: itself; i64: itself; u64 up to 2^63-1: itself; a
 *             real in [-2^63, 2^63): truncated; boolean: 1/0; else 0.
 *   AsString  a string's bytes; every other kind "".
 *
 * Allocation of children uses the non-raising forms; when memory runs out a
 * writable accessor returns the object itself.
 */
#include "media_json.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <tuple>

#include "media_json_internal.h"

namespace {

/* The shared empty value: no holder, never written; never destroyed, since
 * the server task may still use it while the process exits. */
const MediaJson& g_emptyJson = *new MediaJson;

/* Real bounds of the 64-bit integer ranges, exact as doubles. */
const double kTwoPow63 = 9223372036854775808.0;
const double kTwoPow64 = 18446744073709551616.0;

} /* namespace */

MediaJson::MediaJson() : holder_(nullptr) {}

MediaJson::MediaJson(bool value) : holder_(nullptr)
{
    if (MakeRoot()) {
        *holder_->value = Json::Value(value);
    }
}

MediaJson::MediaJson(int value) : holder_(nullptr)
{
    if (MakeRoot()) {
        *holder_->value = Json::Value(static_cast<Json::Int>(value));
    }
}

MediaJson::MediaJson(unsigned int value) : holder_(nullptr)
{
    if (MakeRoot()) {
        *holder_->value = Json::Value(static_cast<Json::UInt>(value));
    }
}

MediaJson::MediaJson(unsigned long value) : holder_(nullptr)
{
    static_assert(sizeof(unsigned long) == 8, "unsigned long is 64 bits");
    if (MakeRoot()) {
        *holder_->value = Json::Value(static_cast<Json::UInt64>(value));
    }
}

MediaJson::MediaJson(const char* value) : holder_(nullptr)
{
    if (MakeRoot()) {
        *holder_->value = Json::Value(value != nullptr ? value : "");
    }
}

MediaJson::MediaJson(const std::string& value) : holder_(nullptr)
{
    if (MakeRoot()) {
        *holder_->value = Json::Value(value);
    }
}

MediaJson::MediaJson(const MediaJson& other) : holder_(nullptr)
{
    *this = other;
}

MediaJson::~MediaJson()
{
    ClearCaches();
    if (holder_ != nullptr && holder_->IsRoot()) {
        delete holder_;
    }
}

bool MediaJson::MakeRoot()
{
    holder_ = new (std::nothrow) MediaJsonRoot(this);
    return holder_ != nullptr;
}

/* A child wrapper for a node of this value's tree, or none without memory;
 * with slot, made there (a slot of a group). */
static MediaJson* MakeChild(Json::Value* node, void* slot = nullptr);
/* Room for count children made together, or none (they are made one by one). */
static void* MakeGroup(size_t count);
/* The slot of the index-th child in group, or none without a group. */
static void* GroupSlot(void* group, size_t index);

void MediaJson::ClearCaches()
{
    for (auto& member : members_) {
        MediaJsonHolder::DestroyChild(member.second);
    }
    members_.clear();
    for (MediaJson* element : elements_) {
        MediaJsonHolder::DestroyChild(element);
    }
    elements_.clear();
    ::operator delete(group_);
    group_ = nullptr;
}

MediaJson& MediaJson::operator=(const MediaJson& other)
{
    /* Copy first: other may be one of the children cleared below. */
    Json::Value copy;
    try {
        if (other.holder_ != nullptr) {
            copy = *other.holder_->value;
        }
    } catch (const std::exception&) {
        return *this;
    }
    if (holder_ != nullptr) {
        ClearCaches();
    } else if (!MakeRoot()) {
        return *this;
    }
    holder_->value->swap(copy);
    RebuildCaches();
    return *this;
}

int32_t MediaJson::Deserialize(const std::string& text)
{
    if (holder_ != nullptr) {
        ClearCaches();
    } else if (!MakeRoot()) {
        return -1;
    }
    Json::Value parsed;
    bool ok = false;
    try {
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        ok = reader->parse(text.data(), text.data() + text.size(), &parsed, &errors);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) {
        /* Drop whatever the parser left half-built: the value is null and
         * matches its empty caches. */
        *holder_->value = Json::Value();
        return -1;
    }
    holder_->value->swap(parsed);
    RebuildCaches();
    return 0;
}

int32_t GetJsonValue(const std::string& text, MediaJson& json)
{
    return json.Deserialize(text);
}

/* Called with empty caches (after a clear, or on a fresh child): each
 * member and element gets its wrapper, as the writable accessors make them. */
void MediaJson::RebuildCaches()
{
    Json::Value* value = holder_->value;
    if (value->isObject()) {
        try {
            members_.reserve(value->size());
            group_ = MakeGroup(value->size());
            size_t made = 0;
            const auto end = value->end();
            for (auto it = value->begin(); it != end; ++it) {
                MediaJson* child = MakeChild(&*it, GroupSlot(group_, made++));
                if (child == nullptr) {
                    continue;
                }
                const char* nameEnd = nullptr;
                const char* name = it.memberName(&nameEnd);
                try {
                    members_.emplace_back(std::piecewise_construct,
                                          std::forward_as_tuple(name, static_cast<size_t>(nameEnd - name)),
                                          std::forward_as_tuple(child));
                } catch (const std::exception&) {
                    MediaJsonHolder::DestroyChild(child);
                    throw;
                }
                child->RebuildCaches();
            }
        } catch (const std::exception&) {
            /* Out of memory: the members made so far stay cached. */
        }
        /* The tree's members come in its own key order; lookups need byte order. */
        auto byName = [](const std::pair<std::string, MediaJson*>& a, const std::pair<std::string, MediaJson*>& b) {
            return a.first < b.first;
        };
        if (!std::is_sorted(members_.begin(), members_.end(), byName)) {
            std::sort(members_.begin(), members_.end(), byName);
        }
    } else if (value->isArray()) {
        Json::ArrayIndex size = value->size();
        try {
            elements_.reserve(size); /* one allocation, not one per doubling */
        } catch (const std::exception&) {
            /* Out of memory: the elements grow one by one below. */
        }
        /* The tree's elements in index order; a gap (left by a copied sparse
         * array) is filled through the writable accessor, as before. */
        group_ = MakeGroup(size);
        const auto end = value->end();
        for (auto it = value->begin(); it != end && elements_.size() < size; ++it) {
            while (elements_.size() < it.index()) {
                MediaJson& gap = (*this)[static_cast<int32_t>(elements_.size())];
                if (&gap == this) {
                    return;
                }
            }
            MediaJson* child = MakeChild(&*it, GroupSlot(group_, elements_.size()));
            if (child == nullptr) {
                return;
            }
            try {
                elements_.push_back(child);
            } catch (const std::exception&) {
                MediaJsonHolder::DestroyChild(child);
                return;
            }
            child->RebuildCaches();
        }
    }
}

static MediaJson* MakeChild(Json::Value* node, void* slot)
{
    MediaJsonChild* block = slot != nullptr ? new (slot) MediaJsonChild(node) : new (std::nothrow) MediaJsonChild(node);
    if (block == nullptr) {
        return nullptr;
    }
    block->inGroup = slot != nullptr;
    MediaJsonHolder::Attach(block->json, block);
    return &block->json;
}

static void* MakeGroup(size_t count)
{
    if (count == 0 || count > SIZE_MAX / sizeof(MediaJsonChild)) {
        return nullptr;
    }
    return ::operator new(count * sizeof(MediaJsonChild), std::nothrow);
}

static void* GroupSlot(void* group, size_t index)
{
    return group != nullptr ? static_cast<char*>(group) + index * sizeof(MediaJsonChild) : nullptr;
}

void MediaJsonHolder::DestroyChild(MediaJson* child)
{
    if (child == nullptr) {
        return;
    }
    MediaJsonHolder* holder = child->holder_;
    if (holder->inGroup) {
        holder->~MediaJsonHolder(); /* the parent frees the group */
    } else {
        delete holder;
    }
}

void MediaJsonHolder::Attach(MediaJson& json, MediaJsonHolder* holder)
{
    json.holder_ = holder;
}

/* ---- readers ---- */

bool MediaJson::AsBool() const
{
    if (holder_ == nullptr) {
        return false;
    }
    const Json::Value& v = *holder_->value;
    if (v.isUInt()) {
        return v.asUInt() != 0;
    }
    if (v.isInt()) {
        return v.asInt() != 0;
    }
    if (v.isBool()) {
        return v.asBool();
    }
    return false;
}

int32_t MediaJson::AsInt() const
{
    if (holder_ == nullptr) {
        return 0;
    }
    const Json::Value& v = *holder_->value;
    if (v.isUInt()) {
        return static_cast<int32_t>(v.asUInt());
    }
    if (v.isInt()) {
        return v.asInt();
    }
    return 0;
}

uint32_t MediaJson::AsUInt() const
{
    if (holder_ == nullptr) {
        return 0;
    }
    const Json::Value& v = *holder_->value;
    if (v.isInt()) {
        return static_cast<uint32_t>(v.asInt());
    }
    if (v.isUInt()) {
        return v.asUInt();
    }
    return 0;
}

uint64_t MediaJson::AsUInt64() const
{
    if (holder_ == nullptr) {
        return 0;
    }
    const Json::Value& v = *holder_->value;
    if (v.isInt()) {
        return static_cast<uint64_t>(static_cast<int64_t>(v.asInt()));
    }
    switch (v.type()) {
    case Json::uintValue:
        return v.asUInt64();
    case Json::intValue:
        return v.asInt64() >= 0 ? static_cast<uint64_t>(v.asInt64()) : 0;
    case Json::realValue: {
        double d = v.asDouble();
        return d >= 0.0 && d < kTwoPow64 ? static_cast<uint64_t>(d) : 0;
    }
    case Json::booleanValue:
        return v.asBool() ? 1 : 0;
    default:
        return 0;
    }
}

int64_t MediaJson::AsInt64() const
{
    if (holder_ == nullptr) {
        return 0;
    }
    const Json::Value& v = *holder_->value;
    if (v.isUInt()) {
        return static_cast<int64_t>(v.asUInt());
    }
    switch (v.type()) {
    case Json::intValue:
        return v.asInt64();
    case Json::uintValue:
        return v.asUInt64() <= static_cast<uint64_t>(INT64_MAX) ? static_cast<int64_t>(v.asUInt64()) : 0;
    case Json::realValue: {
        double d = v.asDouble();
        return d >= -kTwoPow63 && d < kTwoPow63 ? static_cast<int64_t>(d) : 0;
    }
    case Json::booleanValue:
        return v.asBool() ? 1 : 0;
    default:
        return 0;
    }
}

std::string MediaJson::AsString() const
{
    if (holder_ == nullptr || !holder_->value->isString()) {
        return std::string();
    }
    return holder_->value->asString();
}

bool MediaJson::IsMember(const char* name) const
{
    return holder_ != nullptr && name != nullptr && holder_->value->isObject() && holder_->value->isMember(name);
}

bool MediaJson::IsArray() const
{
    return holder_ != nullptr && holder_->value->isArray();
}

bool MediaJson::IsString() const
{
    return holder_ != nullptr && holder_->value->isString();
}

uint32_t MediaJson::Size() const
{
    if (holder_ == nullptr || !holder_->value->isArray()) {
        return 0;
    }
    return holder_->value->size();
}

std::vector<std::string> MediaJson::GetMemberNames() const
{
    if (holder_ == nullptr || !holder_->value->isObject()) {
        return std::vector<std::string>();
    }
    return holder_->value->getMemberNames();
}

std::string MediaJson::ToStyledString() const
{
    if (holder_ == nullptr) {
        return std::string();
    }
    return holder_->value->toStyledString();
}

bool MediaJson::operator==(const MediaJson& other) const
{
    if (holder_ == nullptr || other.holder_ == nullptr) {
        return false;
    }
    return *holder_->value == *other.holder_->value;
}

const MediaJson& MediaJson::operator[](const std::string& name) const
{
    if (holder_ == nullptr) {
        return g_emptyJson;
    }
    const MediaJson* child = FindMember(name);
    return child != nullptr ? *child : g_emptyJson;
}

MediaJson* MediaJson::FindMember(const std::string& name) const
{
    auto it = std::lower_bound(members_.begin(), members_.end(), name,
                               [](const std::pair<std::string, MediaJson*>& m, const std::string& n) {
                                   return m.first < n;
                               });
    return it != members_.end() && it->first == name ? it->second : nullptr;
}

const MediaJson& MediaJson::operator[](int32_t index) const
{
    if (holder_ == nullptr || index < 0 || static_cast<size_t>(index) >= elements_.size() ||
        elements_[static_cast<size_t>(index)] == nullptr) {
        return g_emptyJson;
    }
    return *elements_[static_cast<size_t>(index)];
}

/* ---- writers ---- */

MediaJson& MediaJson::operator[](const std::string& name)
{
    if (holder_ == nullptr && !MakeRoot()) {
        return *this;
    }
    Json::Value* value = holder_->value;
    if (!value->isNull() && !value->isObject()) {
        return *this;
    }
    MediaJson* found = FindMember(name);
    if (found != nullptr) {
        return *found;
    }
    try {
        MediaJson* child = MakeChild(&(*value)[name]);
        if (child == nullptr) {
            return *this;
        }
        try {
            auto at = std::lower_bound(members_.begin(), members_.end(), name,
                                       [](const std::pair<std::string, MediaJson*>& m, const std::string& n) {
                                           return m.first < n;
                                       });
            members_.emplace(at, name, child);
        } catch (const std::exception&) {
            MediaJsonHolder::DestroyChild(child);
            return *this;
        }
        return *child;
    } catch (const std::exception&) {
        return *this;
    }
}

MediaJson& MediaJson::operator[](int32_t index)
{
    /* A negative index is a caller error: nothing is created. */
    if (index < 0) {
        return *this;
    }
    if (holder_ == nullptr && !MakeRoot()) {
        return *this;
    }
    Json::Value* value = holder_->value;
    if (!value->isNull() && !value->isArray()) {
        return *this;
    }
    size_t slot = static_cast<size_t>(index);
    if (slot < elements_.size() && elements_[slot] != nullptr) {
        return *elements_[slot];
    }
    try {
        Json::Value* node = &(*value)[static_cast<Json::ArrayIndex>(index)];
        if (elements_.size() < slot + 1) {
            elements_.resize(slot + 1, nullptr);
        }
        MediaJson* child = MakeChild(node);
        if (child == nullptr) {
            return *this;
        }
        elements_[slot] = child;
        return *child;
    } catch (const std::exception&) {
        return *this;
    }
}

MediaJson& MediaJson::Append(const MediaJson& item)
{
    MediaJson& element = (*this)[static_cast<int32_t>(elements_.size())];
    element = item;
    return element;
}

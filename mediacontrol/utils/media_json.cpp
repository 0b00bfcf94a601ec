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
#include <cstring>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>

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
 * with slot, made there (a slot of a group); without, in a block of its own
 * that also holds a copy of name when one is given. */
static MediaJson* MakeChild(Json::Value* node, void* slot = nullptr, const std::string* name = nullptr);
/* Room for count children made together and an index of count entries of
 * entrySize bytes after them, or none (they are made one by one then). */
static void* MakeGroup(size_t count, size_t entrySize);
/* The slot of the index-th child in group, or none without a group. */
static void* GroupSlot(void* group, size_t index);
/* The index after count children in group. */
static void* GroupIndex(void* group, size_t count);

void MediaJson::ClearCaches()
{
    for (uint32_t i = 0; i < memberCount_; ++i) {
        MediaJsonHolder::DestroyChild(members_[i].child);
    }
    if (!membersInGroup_) {
        ::operator delete(members_);
    }
    members_ = nullptr;
    memberCount_ = memberCapacity_ = 0;
    for (uint32_t i = 0; i < elementCount_; ++i) {
        MediaJsonHolder::DestroyChild(elements_[i]);
    }
    if (!elementsInGroup_) {
        ::operator delete(elements_);
    }
    elements_ = nullptr;
    elementCount_ = elementCapacity_ = 0;
    membersInGroup_ = elementsInGroup_ = false;
    ::operator delete(group_);
    group_ = nullptr;
}

bool MediaJson::GrowMembers()
{
    if (memberCount_ < memberCapacity_) {
        return true;
    }
    uint32_t capacity = memberCapacity_ != 0 ? memberCapacity_ * 2 : 4;
    if (capacity <= memberCapacity_) {
        return false;
    }
    auto* grown = static_cast<Member*>(::operator new(capacity * sizeof(Member), std::nothrow));
    if (grown == nullptr) {
        return false;
    }
    std::copy(members_, members_ + memberCount_, grown);
    if (!membersInGroup_) {
        ::operator delete(members_);
    }
    members_ = grown;
    memberCapacity_ = capacity;
    membersInGroup_ = false;
    return true;
}

bool MediaJson::GrowElements(uint32_t count)
{
    if (count <= elementCapacity_) {
        return true;
    }
    uint32_t capacity = std::max(count, elementCapacity_ != 0 ? elementCapacity_ * 2 : 4);
    if (capacity < count || capacity > UINT32_MAX / 2) {
        return false;
    }
    auto* grown = static_cast<MediaJson**>(::operator new(capacity * sizeof(MediaJson*), std::nothrow));
    if (grown == nullptr) {
        return false;
    }
    std::copy(elements_, elements_ + elementCount_, grown);
    if (!elementsInGroup_) {
        ::operator delete(elements_);
    }
    elements_ = grown;
    elementCapacity_ = capacity;
    elementsInGroup_ = false;
    return true;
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
        /* One reader per thread: making one builds its settings every time. */
        thread_local std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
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
 * member and element gets its wrapper, as the writable accessors make them.
 * The children and their index share one block; without memory for it they
 * are made one by one. */
void MediaJson::RebuildCaches()
{
    Json::Value* value = holder_->value;
    if (value->isObject()) {
        const size_t size = value->size();
        group_ = MakeGroup(size, sizeof(Member));
        if (group_ != nullptr) {
            members_ = static_cast<Member*>(GroupIndex(group_, size));
            memberCapacity_ = static_cast<uint32_t>(size);
            membersInGroup_ = true;
        }
        size_t made = 0;
        bool sorted = true;
        const auto end = value->end();
        for (auto it = value->begin(); it != end; ++it) {
            if (!GrowMembers()) {
                break; /* out of memory: the members made so far stay cached */
            }
            MediaJson* child = MakeChild(&*it, GroupSlot(group_, made++));
            if (child == nullptr) {
                continue;
            }
            /* The name stays the tree's: its key does not move while the member lives. */
            const char* nameEnd = nullptr;
            const char* name = it.memberName(&nameEnd);
            Member& member = members_[memberCount_];
            member = Member{ name, static_cast<size_t>(nameEnd - name), child };
            if (memberCount_ > 0) {
                const Member& last = members_[memberCount_ - 1];
                sorted = sorted && std::string_view(last.name, last.length) < std::string_view(name, member.length);
            }
            ++memberCount_;
            child->RebuildCaches();
        }
        /* The tree's members come in its own key order; lookups need byte order. */
        if (!sorted) {
            std::sort(members_, members_ + memberCount_, [](const Member& a, const Member& b) {
                return std::string_view(a.name, a.length) < std::string_view(b.name, b.length);
            });
        }
    } else if (value->isArray()) {
        const Json::ArrayIndex size = value->size();
        group_ = MakeGroup(size, sizeof(MediaJson*));
        if (group_ != nullptr) {
            elements_ = static_cast<MediaJson**>(GroupIndex(group_, size));
            elementCapacity_ = size;
            elementsInGroup_ = true;
        }
        /* The tree's elements in index order; a gap (left by a copied sparse
         * array) is filled through the writable accessor, as before. */
        const auto end = value->end();
        for (auto it = value->begin(); it != end && elementCount_ < size; ++it) {
            while (elementCount_ < it.index()) {
                MediaJson& gap = (*this)[static_cast<int32_t>(elementCount_)];
                if (&gap == this) {
                    return;
                }
            }
            if (!GrowElements(elementCount_ + 1)) {
                return;
            }
            MediaJson* child = MakeChild(&*it, GroupSlot(group_, elementCount_));
            if (child == nullptr) {
                return;
            }
            elements_[elementCount_++] = child;
            child->RebuildCaches();
        }
    }
}

static MediaJson* MakeChild(Json::Value* node, void* slot, const std::string* name)
{
    if (slot == nullptr) {
        const size_t extra = name != nullptr ? name->size() + 1 : 0;
        slot = ::operator new(sizeof(MediaJsonChild) + extra, std::nothrow);
        if (slot == nullptr) {
            return nullptr;
        }
        MediaJsonChild* block = new (slot) MediaJsonChild(node);
        if (name != nullptr) {
            std::memcpy(block->OwnName(), name->c_str(), extra);
        }
        MediaJsonHolder::Attach(block->json, block);
        return &block->json;
    }
    MediaJsonChild* block = new (slot) MediaJsonChild(node);
    block->inGroup = true;
    MediaJsonHolder::Attach(block->json, block);
    return &block->json;
}

static void* MakeGroup(size_t count, size_t entrySize)
{
    if (count == 0 || count > UINT32_MAX || count > SIZE_MAX / (sizeof(MediaJsonChild) + entrySize)) {
        return nullptr;
    }
    static_assert(sizeof(MediaJsonChild) % alignof(void*) == 0, "the index after the children is aligned");
    return ::operator new(count * (sizeof(MediaJsonChild) + entrySize), std::nothrow);
}

static void* GroupSlot(void* group, size_t index)
{
    return group != nullptr ? static_cast<char*>(group) + index * sizeof(MediaJsonChild) : nullptr;
}

static void* GroupIndex(void* group, size_t count)
{
    return static_cast<char*>(group) + count * sizeof(MediaJsonChild);
}

void MediaJsonHolder::DestroyChild(MediaJson* child)
{
    if (child == nullptr) {
        return;
    }
    auto* block = static_cast<MediaJsonChild*>(child->holder_);
    const bool inGroup = block->inGroup;
    block->~MediaJsonChild();
    if (!inGroup) {
        ::operator delete(block); /* a group is freed by its parent */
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

MediaJson::Member* MediaJson::LowerMember(const std::string& name) const
{
    return std::lower_bound(members_, members_ + memberCount_, std::string_view(name),
                            [](const Member& m, std::string_view n) { return std::string_view(m.name, m.length) < n; });
}

MediaJson* MediaJson::FindMember(const std::string& name) const
{
    Member* it = LowerMember(name);
    return it != members_ + memberCount_ && std::string_view(it->name, it->length) == name ? it->child : nullptr;
}

const MediaJson& MediaJson::operator[](int32_t index) const
{
    if (holder_ == nullptr || index < 0 || static_cast<uint32_t>(index) >= elementCount_ ||
        elements_[index] == nullptr) {
        return g_emptyJson;
    }
    return *elements_[index];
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
    if (!GrowMembers()) {
        return *this;
    }
    try {
        MediaJson* child = MakeChild(&(*value)[name], nullptr, &name);
        if (child == nullptr) {
            return *this;
        }
        Member* at = LowerMember(name);
        std::copy_backward(at, members_ + memberCount_, members_ + memberCount_ + 1);
        *at = Member{ static_cast<MediaJsonChild*>(child->holder_)->OwnName(), name.size(), child };
        ++memberCount_;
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
    const uint32_t slot = static_cast<uint32_t>(index);
    if (slot < elementCount_ && elements_[slot] != nullptr) {
        return *elements_[slot];
    }
    try {
        Json::Value* node = &(*value)[static_cast<Json::ArrayIndex>(index)];
        if (!GrowElements(slot + 1)) {
            return *this;
        }
        MediaJson* child = MakeChild(node);
        if (child == nullptr) {
            return *this;
        }
        std::fill(elements_ + elementCount_, elements_ + std::max(elementCount_, slot + 1), nullptr);
        elementCount_ = std::max(elementCount_, slot + 1);
        elements_[slot] = child;
        return *child;
    } catch (const std::exception&) {
        return *this;
    }
}

MediaJson& MediaJson::Append(const MediaJson& item)
{
    MediaJson& element = (*this)[static_cast<int32_t>(elementCount_)];
    element = item;
    return element;
}

/*
 * MediaJson: the JSON value of media control.
 *
 * Every request, notification and parameter record of media control is built
 * and read as a MediaJson and travels as text (ToStyledString to write,
 * GetJsonValue to read). The value tree is jsoncpp's; this class adds a
 * forgiving access layer on top of it:
 *   - reads never fail: anything missing or of the wrong kind reads as the
 *     shared empty value, 0, false or an empty string;
 *   - writes create members and elements on demand;
 *   - every child reached through operator[] is a MediaJson of its own,
 *     cached in its parent, so a chain of accesses returns references that
 *     stay valid while the parent lives (until the parent is assigned to,
 *     deserialised into or destroyed).
 *
 * Read-only accessors look only at the caches; parsing, assignment and the
 * writable accessors keep the caches equal to the tree.
 *
 * Not safe for concurrent use; the shared empty value may be read by any
 * thread and is never written.
 */
#ifndef MEDIA_JSON_H
#define MEDIA_JSON_H

#include <stdint.h>

#include <string>
#include <vector>

#include "nuvi_base.h"

class MediaJsonHolder;

/* A private member that stays inside the library. */
#define MEDIA_JSON_LOCAL __attribute__((visibility("hidden")))

class NUVI_API MediaJson {
public:
    /* Holds no value until the first write, assignment or Deserialize. */
    MediaJson();
    MediaJson(bool value);                 /* boolean */
    MediaJson(int value);                  /* signed integer */
    MediaJson(unsigned int value);         /* unsigned integer */
    MediaJson(unsigned long value);        /* unsigned integer (64 bits) */
    MediaJson(const char* value);          /* string: the C string (none reads as "") */
    MediaJson(const std::string& value);   /* string: all bytes */
    /* Deep copy; a source without a value copies as null. */
    MediaJson(const MediaJson& other);
    ~MediaJson();

    /* Deep copy of other's value over this one's (for a child: over the node
     * in the ancestor's tree); this value's cached children end. Assigning a
     * descendant of this value, or this value itself, is allowed. */
    MediaJson& operator=(const MediaJson& other);

    /* Parses the whole text. 0 on success; -1 on any parse error, after which
     * this value is null and has no children. Cached children end either way. */
    int32_t Deserialize(const std::string& text);

    /* Conversions; see the rules in media_json.cpp. None of them fails. */
    bool AsBool() const;
    int32_t AsInt() const;
    uint32_t AsUInt() const;
    uint64_t AsUInt64() const;
    int64_t AsInt64() const;
    std::string AsString() const;

    bool IsMember(const char* name) const;
    bool IsArray() const;
    bool IsString() const;
    /* Elements of an array; 0 for every other kind. */
    uint32_t Size() const;
    /* Member names of an object in ascending byte order; empty otherwise. */
    std::vector<std::string> GetMemberNames() const;
    /* jsoncpp's Json::Value::toStyledString(); "" when there is no value. */
    std::string ToStyledString() const;

    /* jsoncpp equality (kinds must match: signed 5 != unsigned 5); false
     * when either side holds no value. */
    bool operator==(const MediaJson& other) const;

    /* Read-only access: the cached child, or the shared empty value. */
    const MediaJson& operator[](const std::string& name) const;
    const MediaJson& operator[](int32_t index) const;

    /* Writable access: creates what is missing. On a value that is neither
     * null nor an object (array), or when memory runs out, returns *this. */
    MediaJson& operator[](const std::string& name);
    MediaJson& operator[](int32_t index);

    /* Copies item into a new last element and returns it; on a value that is
     * neither null nor an array the whole value becomes a copy of item and
     * *this is returned. */
    MediaJson& Append(const MediaJson& item);

private:
    friend class MediaJsonHolder;

    /* A cached member: its name (the tree's own key, or the child's copy
     * for a member made by a writer) and its child. */
    struct Member {
        const char* name;
        size_t length;
        MediaJson* child;
    };

    void ClearCaches();
    void RebuildCaches();
    bool MakeRoot();

    /* The cached child of a member, or none. */
    MediaJson* FindMember(const std::string& name) const;
    /* The first member whose name is not below name. */
    MEDIA_JSON_LOCAL Member* LowerMember(const std::string& name) const;
    /* Room for one more member or element; false without memory. */
    MEDIA_JSON_LOCAL bool GrowMembers();
    MEDIA_JSON_LOCAL bool GrowElements(uint32_t count);

    /* Owned children with their member names, in ascending byte order. */
    Member* members_ = nullptr;
    uint32_t memberCount_ = 0;
    uint32_t memberCapacity_ = 0;
    /* Owned children by array position; a slot may be empty. */
    MediaJson** elements_ = nullptr;
    uint32_t elementCount_ = 0;
    uint32_t elementCapacity_ = 0;
    /* None: no value. Root holder: owns the tree. Child holder: a node inside
     * an ancestor's tree. */
    MediaJsonHolder* holder_;
    /* The block RebuildCaches made for the children and their index, or
     * null; an index that outgrows it moves to a heap array of its own. */
    void* group_ = nullptr;
    bool membersInGroup_ = false;
    bool elementsInGroup_ = false;
};

/* Parses text into json (MediaJson::Deserialize); non-zero: malformed. */
NUVI_API int32_t GetJsonValue(const std::string& text, MediaJson& json);

#endif /* MEDIA_JSON_H */

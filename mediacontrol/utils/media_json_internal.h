/*
 * The holder behind a MediaJson: shared by media_json.cpp only.
 *
 * A root holder (MediaJsonRoot) owns its value, so its owner owns the whole
 * tree; a child holder (MediaJsonChild) points at a node inside an
 * ancestor's tree and carries the child MediaJson in the same block.
 */
#ifndef MEDIA_JSON_INTERNAL_H
#define MEDIA_JSON_INTERNAL_H

#include <json/json.h>

#include "media_json.h"

class MediaJsonHolder {
public:
    virtual ~MediaJsonHolder() = default;

    MediaJsonHolder(const MediaJsonHolder&) = delete;
    MediaJsonHolder& operator=(const MediaJsonHolder&) = delete;

    /* Gives a fresh MediaJson its child holder. */
    static void Attach(MediaJson& json, MediaJsonHolder* holder);
    /* Ends a child made by MakeChild, with its block (null is ignored). */
    static void DestroyChild(MediaJson* child);

    /* A root holder is the MediaJson's own to delete; a child holder lives
     * in the child's block and ends with it. */
    bool IsRoot() const { return isRoot; }

    MediaJson* const owner;
    Json::Value* const value;
    const bool isRoot;
    bool inGroup = false; /* a child in its parent's group_, ended there */

protected:
    MediaJsonHolder(MediaJson* owner, Json::Value* node, bool isRoot) : owner(owner), value(node), isRoot(isRoot) {}
};

/* Root holder: value points at ownValue. */
class MediaJsonRoot final : public MediaJsonHolder {
public:
    explicit MediaJsonRoot(MediaJson* owner) : MediaJsonHolder(owner, &ownValue, true) {}

    Json::Value ownValue;
};

/* A cached child and its holder in one allocation (with the member's name
 * after it when a writer made it), or in one slot of its parent's group.
 * The holder is the base, so it outlives the MediaJson's destructor. Made
 * by MakeChild and ended by DestroyChild only. */
class MediaJsonChild final : public MediaJsonHolder {
public:
    explicit MediaJsonChild(Json::Value* node) : MediaJsonHolder(&json, node, false) {}

    /* The copy of a writer-made member's name, right after the block. */
    char* OwnName() { return reinterpret_cast<char*>(this + 1); }

    MediaJson json;
};

#endif /* MEDIA_JSON_INTERNAL_H */

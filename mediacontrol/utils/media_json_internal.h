/*
 * The holder behind a MediaJson: shared by media_json.cpp only.
 *
 * A root holder points at its own value, so its owner owns the whole tree; a
 * child holder points at a node inside an ancestor's tree and leaves its own
 * value null.
 */
#ifndef MEDIA_JSON_INTERNAL_H
#define MEDIA_JSON_INTERNAL_H

#include <json/json.h>

#include "media_json.h"

class MediaJsonHolder {
public:
    /* Root holder: value points at ownValue. */
    explicit MediaJsonHolder(MediaJson* owner) : owner(owner), value(&ownValue) {}
    /* Child holder: value points at a node of an ancestor's tree. */
    MediaJsonHolder(MediaJson* owner, Json::Value* node) : owner(owner), value(node) {}
    virtual ~MediaJsonHolder() = default;

    MediaJsonHolder(const MediaJsonHolder&) = delete;
    MediaJsonHolder& operator=(const MediaJsonHolder&) = delete;

    /* Gives a fresh MediaJson its child holder. */
    static void Attach(MediaJson& json, MediaJsonHolder* holder);

    MediaJson* const owner;
    Json::Value ownValue;
    Json::Value* const value;
};

#endif /* MEDIA_JSON_INTERNAL_H */

// Fuzz target of MediaJson's parse API: the text of a media-control request,
// answer or notification as GetJsonValue and Deserialize read it.
//
// A text that parses is walked through the read-only accessors (members by
// name, elements by index, every conversion) and must read the same through
// its copy and an assignment, and its styled text must read back (the same
// once read back: bytes that are not UTF-8 are written as U+FFFD); a text that
// does not parse leaves a null value with no children. A parse over a value
// that was read before (its children cached) must not leave any of them
// behind, and assigning a child to its own parent must hold. Members and
// elements written on a parsed value read back beside those it had.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "media_json.h"

namespace {

constexpr int kMaxDepth = 64;
constexpr u32 kMaxWalk = 4096;

// Reads every node below json through the read-only accessors; the count of
// nodes seen (bounded). Each node's children read as the kinds they are.
u32 Walk(const MediaJson &json, int depth, u32 budget)
{
    if (budget == 0 || depth > kMaxDepth) {
        return 0;
    }
    (void)json.AsBool();
    (void)json.AsInt();
    (void)json.AsUInt();
    (void)json.AsUInt64();
    (void)json.AsInt64();
    const std::string text = json.AsString();
    if (!json.IsString() && !text.empty()) {
        __builtin_trap();  // only a string reads as text
    }
    u32 seen = 1;
    const std::vector<std::string> names = json.GetMemberNames();
    for (const std::string &name : names) {
        if (seen >= budget) {
            return seen;
        }
        if (name.find('\0') == std::string::npos && !json.IsMember(name.c_str())) {
            __builtin_trap();  // a listed member that is not one
        }
        seen += Walk(json[name], depth + 1, budget - seen);
    }
    if (json.IsArray()) {
        if (!names.empty()) {
            __builtin_trap();
        }
        const u32 size = json.Size();
        for (u32 i = 0; i < size && seen < budget; ++i) {
            seen += Walk(json[static_cast<int32_t>(i)], depth + 1, budget - seen);
        }
        // Past the end reads as the empty value.
        if (json[static_cast<int32_t>(size)].ToStyledString() != "" || json[-1].ToStyledString() != "") {
            __builtin_trap();
        }
    } else if (json.Size() != 0) {
        __builtin_trap();
    }
    return seen;
}

}  // namespace

NUVI_FUZZ_INITIALIZE_WITH_SET_UP()

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text;
    if (!nuvi::fuzz::InputText(data, size, &text)) {
        return 0;
    }

    // Over a value read before: its cached children end with the parse.
    MediaJson json;
    if (json.Deserialize("{\"a\":[1,{\"b\":\"c\"}],\"d\":{\"e\":2}}") != 0) {
        __builtin_trap();
    }
    (void)json["a"][1]["b"].AsString();
    const int32_t ret = GetJsonValue(text, json);
    if (ret != 0) {
        if (ret != -1 || json.ToStyledString() != "null\n" || json.IsMember("a") || json.Size() != 0 ||
            !json.GetMemberNames().empty()) {
            __builtin_trap();  // a failed parse leaves a null value and nothing cached
        }
        return 0;
    }
    (void)Walk(json, 0, kMaxWalk);

    // A copy and an assignment read the same; the styled text reads back.
    const MediaJson copy(json);
    MediaJson assigned;
    assigned = json;
    if (!(copy == json) || !(assigned == json)) {
        __builtin_trap();
    }
    // The styled text reads back. Bytes that are not UTF-8 are written as
    // U+FFFD, so only the value read back must then stay what it is.
    MediaJson again;
    MediaJson third;
    if (GetJsonValue(json.ToStyledString(), again) != 0 || GetJsonValue(again.ToStyledString(), third) != 0 ||
        !(third == again)) {
        __builtin_trap();  // its own text does not read back
    }

    // A child assigned over its parent: the parent becomes the child's value.
    const std::vector<std::string> names = json.GetMemberNames();
    if (!names.empty()) {
        const MediaJson child(json[names.front()]);
        assigned = assigned[names.front()];
        if (!(assigned == child)) {
            __builtin_trap();
        }
        (void)Walk(assigned, 0, kMaxWalk);
    } else if (json.IsArray() && json.Size() != 0) {
        const MediaJson child(json[0]);
        assigned = assigned[0];
        if (!(assigned == child)) {
            __builtin_trap();
        }
        (void)Walk(assigned, 0, kMaxWalk);
    }

    // Writes on the parsed value: a new member or element reads back.
    MediaJson written(copy);
    MediaJson &slot = written.IsArray() ? written.Append(MediaJson(7)) : written["fuzz-new"];
    if (&slot != &written) {
        slot = MediaJson("v");
        if (written.IsArray() ? written[static_cast<int32_t>(written.Size() - 1)].AsString() != "v"
                              : written["fuzz-new"].AsString() != "v") {
            __builtin_trap();
        }
        // A second, longer name moves an index out of the parse's block: every
        // member read before still reads the same.
        if (!written.IsArray()) {
            written["fuzz-new-member-with-a-long-name"] = MediaJson(8);
            for (const std::string &name : names) {
                if (name != "fuzz-new" && name != "fuzz-new-member-with-a-long-name" &&
                    !(written[name] == copy[name])) {
                    __builtin_trap();
                }
            }
        }
    }
    return 0;
}

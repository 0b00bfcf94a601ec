// Fuzz target of the inspection server's request texts: the input is a group
// payload, request texts each ended by its NUL (a single request is a
// payload of one text). Each text's "name" and "cmd" members are read as the
// handlers read them (JsonGetValue, strict JSON), and the group of the
// request list is looked up.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "inspect_server_internal.h"

namespace {

void CheckMember(const std::string &text, const char *key, u32 size)
{
    std::vector<char> buf(size, '#');
    const std::vector<char> untouched = buf;
    u32 rc = JsonGetValue(text.c_str(), key, buf.data(), size);
    if (rc == 0) {
        if (strnlen(buf.data(), size) >= size) {
            __builtin_trap(); /* a value is handed out terminated inside the buffer */
        }
    } else if (buf != untouched) {
        __builtin_trap(); /* a refused text leaves the buffer alone */
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    // The texts of a group payload up to an empty one or the payload's end,
    // as the server splits it.
    std::vector<std::string> texts;
    const char *p = reinterpret_cast<const char *>(data);
    size_t pos = 0;
    while (pos < size && texts.size() < 64) {
        size_t n = strnlen(p + pos, size - pos);
        if (n == 0) {
            break;
        }
        texts.emplace_back(p + pos, n);
        pos += n + 1;
    }
    for (const std::string &text : texts) {
        CheckMember(text, INSPECT_REQ_KEY_NAME, INSPECT_NAME_LEN);
        CheckMember(text, INSPECT_REQ_KEY_CMD, INSPECT_TEXT_LEN);
        CheckMember(text, "", 4);
    }
    const std::string group = GetGroupName(texts);
    const std::vector<std::string> groups = GetGroupList();
    if (std::find(groups.begin(), groups.end(), group) == groups.end()) {
        __builtin_trap();
    }
    return 0;
}

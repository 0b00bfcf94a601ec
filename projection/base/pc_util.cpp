// Small helpers shared by every source of the projection client: typed
// JSON getters, masking of addresses and projection codes before they reach
// a log line, address checks, the check of a received text and a
// text-to-integer conversion. Nothing here reads past a length it is given.
#include "pc_util.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <json/reader.h>
#include <json/writer.h>

#include "pc_log.h"
#include "secbnd.h"

namespace {

constexpr u32 kMaxJsonText = 8192;
constexpr u32 kCastCodeMax = 8;
constexpr u32 kCastCodeMasked = 4;
constexpr u32 kIpv4Octets = 4;
constexpr u32 kIpv4OctetDigits = 3;
constexpr u32 kIpv4OctetMax = 255;
constexpr u32 kIpv6Groups = 8;
constexpr u32 kIpv6GroupDigits = 4;
constexpr u32 kIpv6MaskedColons = 5;
// Longest address text GetIPAddressType looks at; longer texts are no address.
constexpr size_t kAddressTextMax = 128;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The member named key of an object, null when absent or when value is no object.
const Json::Value *Member(const Json::Value &object, const char *key)
{
    if (!object.isObject()) {
        return nullptr;
    }
    return object.find(key, key + std::strlen(key));
}

void CheckKeyLength(const char *key, u32 keyLen)
{
    if (keyLen < std::strlen(key)) {
        PC_LOG(PC_LOG_WARN, "keyLen fail");
    }
}

// True when text holds exactly length characters before its terminator;
// reads at most length + 1 bytes.
bool HasLength(const char *text, u32 length)
{
    return strnlen(text, static_cast<size_t>(length) + 1) == length;
}

// The masking functions change text in place only when length is its
// length and the text fits its buffer.
bool MaskableText(const char *text, u32 length, u32 size)
{
    return text != nullptr && length < size && HasLength(text, length);
}

}  // namespace

u32 JsonGetStr(const Json::Value &object, const char *key, u32 keyLen, char *buffer, u32 bufferSize)
{
    if (key == nullptr || buffer == nullptr) {
        return 1;
    }
    CheckKeyLength(key, keyLen);
    const Json::Value *member = Member(object, key);
    if (member == nullptr || !member->isString()) {
        PC_LOG(PC_LOG_ERR, "get key fail = %s", key);
        return 1;
    }
    if (bufferSize == 0 || strcpy_s(buffer, bufferSize, member->asCString()) != 0) {
        PC_LOG(PC_LOG_ERR, "securc func cpy str fail");
        return 1;
    }
    return 0;
}

u32 JsonGetUint32(const Json::Value &object, const char *key, u32 keyLen, u32 *out)
{
    if (key == nullptr || out == nullptr) {
        PC_LOG(PC_LOG_ERR, "input param error");
        return 1;
    }
    CheckKeyLength(key, keyLen);
    const Json::Value *member = Member(object, key);
    // Only integer members count: jsoncpp also calls an integral real "UInt".
    if (member == nullptr || (member->type() != Json::intValue && member->type() != Json::uintValue) ||
        !member->isUInt()) {
        PC_LOG(PC_LOG_ERR, "get int %s fail", key);
        return 1;
    }
    *out = member->asUInt();
    return 0;
}

u32 JsonGetBool(const Json::Value &object, const char *key, u32 keyLen, u32 *out)
{
    if (key == nullptr || out == nullptr) {
        PC_LOG(PC_LOG_ERR, "input param error");
        return 1;
    }
    CheckKeyLength(key, keyLen);
    const Json::Value *member = Member(object, key);
    if (member == nullptr || !member->isBool()) {
        PC_LOG(PC_LOG_ERR, "get bool %s fail", key);
        return 1;
    }
    *out = member->asBool() ? 1u : 0u;
    return 0;
}

bool JsonParseStrict(const char *text, size_t len, Json::Value *root)
{
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text, text + len, root, &errors);
}

bool JsonParseReceivedObject(const u8 *body, u32 length, Json::Value *root)
{
    const size_t len = body != nullptr ? strnlen(reinterpret_cast<const char *>(body), length) : 0;
    if (len == 0) {
        PC_LOG(PC_LOG_ERR, "json string is null");
        return false;
    }
    if (!JsonParseStrict(reinterpret_cast<const char *>(body), len, root) || !root->isObject()) {
        PC_LOG(PC_LOG_ERR, "json parse failed");
        return false;
    }
    return true;
}

const Json::Value *JsonPresentMember(const Json::Value &object, const char *key)
{
    const Json::Value *m = Member(object, key);
    return m != nullptr && !m->isNull() ? m : nullptr;
}

std::string JsonCompactText(const Json::Value &root)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, root);
}

// jsoncpp marks the styled writer deprecated in favour of another layout.
std::string JsonStyledText(const Json::Value &root)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    return writer.write(root);
#pragma GCC diagnostic pop
}

u32 GetIPAddressType(const char *text)
{
    if (text == nullptr) {
        return PC_IP_TYPE_BAD;
    }
    size_t len = strnlen(text, kAddressTextMax + 1);
    if (len > kAddressTextMax) {
        return PC_IP_TYPE_BAD;
    }
    if (std::memchr(text, '.', len) != nullptr) {
        return JudgeIPV4(text, static_cast<u32>(len));
    }
    return JudgeIPV6(text, static_cast<u32>(len));
}

u32 JudgeIPV4(const char *text, u32 length)
{
    if (text == nullptr) {
        return PC_IP_TYPE_BAD;
    }
    u32 pos = 0;
    for (u32 octet = 0; octet < kIpv4Octets; octet++) {
        if (octet != 0) {
            if (pos >= length || text[pos] != '.') {
                return PC_IP_TYPE_BAD;
            }
            pos++;
        }
        u32 start = pos;
        u32 value = 0;
        while (pos < length && IsDigit(text[pos]) && pos - start < kIpv4OctetDigits) {
            value = value * 10u + static_cast<u32>(text[pos] - '0');
            pos++;
        }
        u32 digits = pos - start;
        if (digits == 0 || value > kIpv4OctetMax || (digits > 1 && text[start] == '0')) {
            return PC_IP_TYPE_BAD;
        }
    }
    return pos == length ? PC_IP_TYPE_V4 : PC_IP_TYPE_BAD;
}

u32 JudgeIPV6(const char *text, u32 length)
{
    if (text == nullptr) {
        return PC_IP_TYPE_BAD;
    }
    u32 pos = 0;
    for (u32 group = 0; group < kIpv6Groups; group++) {
        if (group != 0) {
            if (pos >= length || text[pos] != ':') {
                return PC_IP_TYPE_BAD;
            }
            pos++;
        }
        u32 start = pos;
        while (pos < length && IsHexDigit(text[pos]) && pos - start < kIpv6GroupDigits) {
            pos++;
        }
        if (pos == start) {
            return PC_IP_TYPE_BAD;
        }
    }
    return pos == length ? PC_IP_TYPE_V6 : PC_IP_TYPE_BAD;
}

u32 MarkIpString(const char *text, u32 length, char *buffer, u32 bufferSize)
{
    if (text == nullptr || buffer == nullptr || length >= PC_MASK_BUF_LEN || length >= bufferSize ||
        !HasLength(text, length)) {
        return 1;
    }
    if (memcpy_s(buffer, bufferSize, text, length) != 0) {
        return 1;
    }
    buffer[length] = '\0';
    switch (GetIPAddressType(buffer)) {
    case PC_IP_TYPE_V4:
        MarkIpv4(buffer, length, bufferSize);
        break;
    case PC_IP_TYPE_V6:
        MarkIpv6(buffer, length, bufferSize);
        break;
    default:
        MarkHalf(buffer, length, bufferSize);
        break;
    }
    return 0;
}

void MarkIpv4(char *text, u32 length, u32 size)
{
    if (!MaskableText(text, length, size)) {
        return;
    }
    for (u32 i = 0; i < length && text[i] != '.'; i++) {
        text[i] = '*';
    }
    for (u32 i = length; i > 0 && text[i - 1] != '.'; i--) {
        text[i - 1] = '*';
    }
}

void MarkIpv6(char *text, u32 length, u32 size)
{
    if (!MaskableText(text, length, size)) {
        return;
    }
    u32 colons = 0;
    for (u32 i = length; i > 1; i--) {
        if (text[i - 1] == ':') {
            if (++colons == kIpv6MaskedColons) {
                break;
            }
        } else {
            text[i - 1] = '*';
        }
    }
}

void MarkHalf(char *text, u32 length, u32 size)
{
    if (!MaskableText(text, length, size)) {
        return;
    }
    if (length == 1) {
        text[0] = '*';
        return;
    }
    for (u32 i = 0; i < length / 2; i++) {
        text[i] = '*';
    }
}

u32 MarkCastCode(const char *code, u32 length, char *buffer, u32 bufferSize)
{
    if (code == nullptr || buffer == nullptr || length > kCastCodeMax || length >= bufferSize ||
        !HasLength(code, length)) {
        return 1;
    }
    if (memcpy_s(buffer, bufferSize, code, length) != 0) {
        return 1;
    }
    buffer[length] = '\0';
    for (u32 i = 0; i < length && i < kCastCodeMasked; i++) {
        buffer[i] = '*';
    }
    return 0;
}

bool CheckValidString(const char *text, u32 length)
{
    if (text == nullptr) {
        PC_LOG(PC_LOG_ERR, "str is nullptr");
        return false;
    }
    if (length > kMaxJsonText) {
        PC_LOG(PC_LOG_ERR, "json string lenth[%u] error!", length);
        return false;
    }
    return std::memchr(text, '\0', length) != nullptr;
}

u32 CAST_StrToInt32(const char *text, i32 *out)
{
    if (text == nullptr || out == nullptr) {
        return 1;
    }
    char *end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 0);
    if (end == text) {
        return 1;
    }
    if (errno == ERANGE) {
        errno = 0;
        return 1;
    }
    *out = static_cast<i32>(static_cast<u32>(static_cast<unsigned long>(value)));
    return 0;
}

void PcWipe(void *buffer, size_t size)
{
    if (buffer != nullptr && size != 0) {
        (void)memset_s(buffer, size, 0, size);
    }
}

std::mutex &PcXConnectionLock()
{
    static std::mutex lock;
    return lock;
}

/*
 * Projection codes: the local decoding of the codes an endpoint shows, the
 * handler of the discover request (API message 0) and the synchronous
 * resolve behind PontivarResolveIP. When the request names a lookup server
 * the work goes to the lookup in pc_zwu.cpp instead.
 *
 * Every decode lands in the code-match manager (pc_zwu.cpp owns it); the
 * password always goes there, also for a resolve, whose addresses go to the
 * caller's record. The manager's lock (ProjectionClientCodeMatchLock) is held
 * by every entry point that writes the manager, so a discover on the message
 * task and a resolve on the caller's thread never interleave.
 */
#include "pc_code.h"

#include <cstdio>
#include <cstring>

#include "pc_log.h"
#include "pc_notify.h"
#include "pc_util.h"
#include "secbnd.h"
#include "pc_media_face.h"

namespace {

constexpr u32 kPwdTextLen = 16;       // password text under construction: at most 15 digits
constexpr u32 kDigitPwdWidth = 3;
constexpr u32 kAlphaPwdWidth = 6;
constexpr u32 kEightCodeLen = 8;
constexpr u32 kSixCodeLen = 6;
constexpr u32 kPairCount = 4;
constexpr u32 kLetterBase = 26;
constexpr u32 kSimilarBase = 25;
constexpr u64 kAlphaPwdMask = 0x3F;
constexpr int kAlphaPwdShift = 32;
constexpr int kDigitPwdShift = 24;

bool AllDigits(const char *code, u32 length)
{
    for (u32 i = 0; i < length; ++i) {
        if (code[i] < '0' || code[i] > '9') {
            return false;
        }
    }
    return true;
}

bool AllCapitals(const char *code, u32 length)
{
    for (u32 i = 0; i < length; ++i) {
        if (code[i] < 'A' || code[i] > 'Z') {
            return false;
        }
    }
    return true;
}

void CopyText(char *dest, size_t destMax, const char *src)
{
    int ret = strcpy_s(dest, destMax, src);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "secure func return fail!ret = %d", ret);
    }
}

void ClearResult(PontivarDiscoverResult *result)
{
    (void)memset_s(result, sizeof(*result), 0, sizeof(*result));
}

// Value of one character of a six-character code in the 25-letter alphabet:
// a capital letter counts as its small letter, a digit as its own value.
i32 SixCodeDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return TransferSimilarBase25(static_cast<char>(c - 'A' + 'a'));
}

// Length of a code text that the request guarantees NUL-terminated.
u32 CodeLength(const char *code)
{
    return static_cast<u32>(strnlen(code, PONTIVAR_CODE_LEN));
}

bool TextInField(const char *field, size_t size)
{
    return std::memchr(field, '\0', size) != nullptr;
}

void LogAddresses(const PontivarDiscoverResult *result)
{
    PC_LOG(PC_LOG_INFO, "projection code addrnum[%u]", result->addrNum);
    for (u32 i = 0; i < result->addrNum && i < PONTIVAR_ADDR_MAX; ++i) {
        char masked[PC_MASK_BUF_LEN] = {0};
        const char *addr = result->addrs[i];
        if (MarkIpString(addr, static_cast<u32>(strnlen(addr, PONTIVAR_ADDR_LEN)), masked, sizeof(masked)) != 0) {
            masked[0] = '\0';
        }
        PC_LOG(PC_LOG_INFO, "App searched [%s]", masked);
    }
}

}  // namespace

char *LongIp2StringIp(u32 value, char *buffer, u32 size)
{
    if (buffer == nullptr || size == 0) {
        return buffer;
    }
    int n = std::snprintf(buffer, size, "%lu.%lu.%lu.%lu", static_cast<unsigned long>(value & 0xFF),
                          static_cast<unsigned long>((value >> 8) & 0xFF),
                          static_cast<unsigned long>((value >> 16) & 0xFF),
                          static_cast<unsigned long>((value >> 24) & 0xFF));
    if (n < 0) {
        buffer[0] = '\0';
    }
    return buffer;
}

void ParseConnPwd(char *text, u32 width)
{
    if (text == nullptr) {
        return;
    }
    u32 len = static_cast<u32>(strnlen(text, kPwdTextLen));
    if (width >= kPwdTextLen) {
        width = kPwdTextLen - 1;
    }
    if (len > width) {
        text[width] = '\0';
    } else {
        // Pad with zeros to the width, then reverse: most significant digit first.
        while (len < width) {
            text[len++] = '0';
        }
        text[len] = '\0';
        for (u32 i = 0; i < len / 2; ++i) {
            char t = text[i];
            text[i] = text[len - 1 - i];
            text[len - 1 - i] = t;
        }
    }
    ProjectionClientCodeMatchMngr *mngr = ProjectionClientGetCodeMatchGlbMngr();
    if (mngr == nullptr) {
        PC_LOG(PC_LOG_ERR, "code match manager is null");
        return;
    }
    CopyText(mngr->result.password, sizeof(mngr->result.password), text);
}

void GetConnectedTextCode(u32 value, u32 width)
{
    char text[kPwdTextLen] = {0};
    u32 len = 0;
    if (value != 0) {
        // Base-2 digits, least significant first.
        while (value != 1 && len < kPwdTextLen - 2) {
            text[len++] = static_cast<char>('0' + (value & 1));
            value >>= 1;
        }
        text[len++] = '1';
    }
    ParseConnPwd(text, width);
    (void)memset_s(text, sizeof(text), 0, sizeof(text));
}

i32 TransferSimilarBase25(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return u < 'o' ? static_cast<i32>(u) - 'a' : static_cast<i32>(u) - 'b';
}

u32 ParseLocalEightDigitProjectionCode(const char *code, PontivarDiscoverResult *result)
{
    if (code == nullptr || result == nullptr) {
        return PC_CODE_FAIL;
    }
    char locals[PONTIVAR_ADDR_MAX][PC_LOCAL_IP_LEN] = {};
    u32 count = GetLocalIpList(locals, PONTIVAR_ADDR_MAX);
    if (count == 0) {
        PC_LOG(PC_LOG_ERR, "no local ipv4 address");
        return PC_CODE_FAIL;
    }
    u32 v = 0;
    for (u32 i = 0; i < kEightCodeLen; ++i) {
        v = v * 10 + static_cast<u32>(code[i] - '0');
    }
    char dotted[PONTIVAR_ADDR_LEN] = {0};
    (void)LongIp2StringIp(v << 8, dotted, sizeof(dotted));
    const char *tail = std::strchr(dotted, '.');
    GetConnectedTextCode(v >> kDigitPwdShift, kDigitPwdWidth);

    for (u32 i = 0; i < count && i < PONTIVAR_ADDR_MAX; ++i) {
        const char *dot = std::strchr(locals[i], '.');
        if (dot == nullptr || tail == nullptr) {
            result->addrs[i][0] = '\0';
            continue;
        }
        int n = std::snprintf(result->addrs[i], sizeof(result->addrs[i]), "%.*s%s",
                              static_cast<int>(dot - locals[i]), locals[i], tail);
        if (n < 0 || static_cast<size_t>(n) >= sizeof(result->addrs[i])) {
            PC_LOG(PC_LOG_ERR, "secure func return fail!ret = %d", n);
            result->addrs[i][0] = '\0';
        }
    }
    result->addrNum = count;
    return PC_CODE_OK;
}

u32 ParseLocalEightAlphaProjectionCode(const char *code, PontivarDiscoverResult *result)
{
    if (code == nullptr || result == nullptr) {
        return PC_CODE_FAIL;
    }
    u64 x = 0;
    for (u32 i = 0; i < kEightCodeLen; ++i) {
        x = x * kLetterBase + static_cast<u64>(code[i] - 'A');
    }
    (void)LongIp2StringIp(static_cast<u32>(x), result->addrs[0], sizeof(result->addrs[0]));
    GetConnectedTextCode(static_cast<u32>((x >> kAlphaPwdShift) & kAlphaPwdMask), kAlphaPwdWidth);
    result->addrNum = 1;
    return PC_CODE_OK;
}

u32 ParseLocalEightProjectionCode(const char *code, u32 length, PontivarDiscoverResult *result)
{
    if (code == nullptr || result == nullptr || length != kEightCodeLen) {
        return PC_CODE_BAD_FORMAT;
    }
    if (AllDigits(code, length)) {
        return ParseLocalEightDigitProjectionCode(code, result);
    }
    if (AllCapitals(code, length)) {
        return ParseLocalEightAlphaProjectionCode(code, result);
    }
    PC_LOG(PC_LOG_ERR, "projection code has wrong characters");
    return PC_CODE_BAD_FORMAT;
}

/*
 * Six characters, all digits or all capital letters. Each pair of characters
 * gives one byte of the address value, T(first) * 25 + T(second) kept to its
 * low eight bits, the first pair the least significant; the characters of the
 * missing fourth pair read as the byte 0. Capital letters count as their
 * small letters in the 25-letter alphabet, digits as their own value.
 * Characters beyond the eighth would be the password; a six-character code
 * has none, so the password is left empty.
 */
u32 ParseLocalSixProjectionCode(const char *code, u32 length, PontivarDiscoverResult *result)
{
    if (code == nullptr || result == nullptr || length < kSixCodeLen) {
        return PC_CODE_BAD_FORMAT;
    }
    if (!AllDigits(code, length) && !AllCapitals(code, length)) {
        PC_LOG(PC_LOG_ERR, "projection code has wrong characters");
        return PC_CODE_BAD_FORMAT;
    }
    u32 value = 0;
    for (u32 pair = 0; pair < kPairCount; ++pair) {
        u32 first = pair * 2;
        u32 byte = 0;
        if (first + 1 < length) {
            i32 hi = SixCodeDigit(code[first]);
            i32 lo = SixCodeDigit(code[first + 1]);
            byte = static_cast<u32>(hi * static_cast<i32>(kSimilarBase) + lo) & 0xFF;
        }
        value |= byte << (8 * pair);
    }
    (void)LongIp2StringIp(value, result->addrs[0], sizeof(result->addrs[0]));

    ProjectionClientCodeMatchMngr *mngr = ProjectionClientGetCodeMatchGlbMngr();
    if (mngr != nullptr) {
        (void)memset_s(mngr->result.password, sizeof(mngr->result.password), 0, sizeof(mngr->result.password));
        if (length > kEightCodeLen) {
            u32 n = length - kEightCodeLen;
            if (n >= sizeof(mngr->result.password)) {
                n = sizeof(mngr->result.password) - 1;
            }
            (void)memcpy_s(mngr->result.password, sizeof(mngr->result.password), code + kEightCodeLen, n);
        }
    }
    result->addrNum = 1;
    return PC_CODE_OK;
}

u32 ParseLocalProjectionCode(const char *code)
{
    if (code == nullptr) {
        PC_LOG(PC_LOG_ERR, "inputProjectionCode is null.");
        return PC_CODE_FAIL;
    }
    ProjectionClientCodeMatchMngr *mngr = ProjectionClientGetCodeMatchGlbMngr();
    if (mngr == nullptr) {
        PC_LOG(PC_LOG_ERR, "code match manager is null");
        return PC_CODE_FAIL;
    }
    u32 length = CodeLength(code);
    if (length == kEightCodeLen) {
        return ParseLocalEightProjectionCode(code, length, &mngr->result);
    }
    if (length == kSixCodeLen) {
        return ParseLocalSixProjectionCode(code, length, &mngr->result);
    }
    PC_LOG(PC_LOG_ERR, "projection code length %u is wrong", length);
    return PC_CODE_BAD_FORMAT;
}

u32 UpdateProjectionCode(const char *code)
{
    ProjectionClientCodeMatchLock();
    u32 ret = ParseLocalProjectionCode(code);
    ProjectionClientCodeMatchUnlock();
    return ret;
}

u32 ProjectionClientSearchCode(u32 msgId, const void *body, u32 bodyLen)
{
    (void)msgId;
    ProjectionClientCodeMatchLock();
    ProjectionClientSearchCodeReset();
    const auto *request = static_cast<const PontivarDiscoverInfo *>(body);
    if (request == nullptr || bodyLen < sizeof(PontivarDiscoverInfo) ||
        !TextInField(request->code, sizeof(request->code)) || !TextInField(request->addr, sizeof(request->addr))) {
        PC_LOG(PC_LOG_ERR, "invalid input");
        (void)ProjectionClientNotifySearchCodeRst(0, nullptr, PONTIVAR_ON_ERROR_NOTIFY);
        ProjectionClientCodeMatchUnlock();
        return 0;
    }
    if (request->addr[0] != '\0') {
        ParseZwuProjectionCode(request);
        ProjectionClientCodeMatchUnlock();
        return 0;
    }
    char masked[PONTIVAR_CODE_LEN] = {0};
    if (MarkCastCode(request->code, CodeLength(request->code), masked, sizeof(masked)) != 0) {
        masked[0] = '\0';
    }
    PC_LOG(PC_LOG_INFO, "User input code[%s]", masked);

    u32 ret = ParseLocalProjectionCode(request->code);
    ProjectionClientCodeMatchMngr *mngr = ProjectionClientGetCodeMatchGlbMngr();
    if (ret != PC_CODE_OK || mngr == nullptr) {
        PC_LOG(PC_LOG_ERR, "parse local code fail[%u]", ret);
        u32 status = ret == PC_CODE_BAD_FORMAT ? static_cast<u32>(PONTIVAR_CODE_NOT_FOUND) : 0u;
        (void)ProjectionClientNotifySearchCodeRst(status, nullptr, PONTIVAR_ON_ERROR_NOTIFY);
        ProjectionClientCodeMatchUnlock();
        return 0;
    }
    LogAddresses(&mngr->result);
    (void)ProjectionClientNotifySearchCodeRst(0, &mngr->result, PONTIVAR_ON_DISCOVER_RESULT);
    ProjectionClientCodeMatchUnlock();
    return 0;
}

u32 ProjectionClientResolveCodeIP(const PontivarDiscoverInfo *request, PontivarDiscoverResult *result)
{
    if (request == nullptr || result == nullptr || !TextInField(request->code, sizeof(request->code)) ||
        !TextInField(request->addr, sizeof(request->addr))) {
        PC_LOG(PC_LOG_ERR, "invalid input");
        (void)ProjectionClientNotifySearchCodeRst(PC_CODE_FAIL, nullptr, PONTIVAR_ON_RESOLVE_IP_RESULT);
        return PC_CODE_FAIL;
    }
    ProjectionClientCodeMatchLock();
    u32 ret;
    if (request->addr[0] != '\0') {
        ret = ParseZwuProjectionCodeIP(request, result);
        ProjectionClientCodeMatchUnlock();
        return ret;
    }
    ClearResult(result);
    u32 length = CodeLength(request->code);
    if (length == kEightCodeLen) {
        ret = ParseLocalEightProjectionCode(request->code, length, result);
    } else if (length == kSixCodeLen) {
        ret = ParseLocalSixProjectionCode(request->code, length, result);
    } else {
        PC_LOG(PC_LOG_ERR, "projection code length %u is wrong", length);
        ret = PC_CODE_FAIL;
    }
    (void)ProjectionClientNotifySearchCodeRst(ret, result, PONTIVAR_ON_RESOLVE_IP_RESULT);
    ProjectionClientCodeMatchUnlock();
    return ret;
}

void ProjectionClientSearchCodeReset(void)
{
    ProjectionClientCodeMatchLock();
    ProjectionClientCodeMatchMngr *mngr = ProjectionClientGetCodeMatchGlbMngr();
    if (mngr != nullptr) {
        ClearResult(&mngr->result);
    }
    ProjectionClientCodeMatchUnlock();
}

u32 AddP2PConnectAddr(void)
{
    ProjectionClientCodeMatchLock();
    ProjectionClientCodeMatchMngr *mngr = ProjectionClientGetCodeMatchGlbMngr();
    if (mngr == nullptr) {
        PC_LOG(PC_LOG_ERR, "code match manager is null");
        ProjectionClientCodeMatchUnlock();
        return PC_CODE_FAIL;
    }
    PC_LOG(PC_LOG_INFO, "p2p connect addrnum[%u]", mngr->result.addrNum);
    u32 ret = ProjectionClientNotifySearchCodeRst(0, &mngr->result, PONTIVAR_ON_DISCOVER_RESULT);
    ProjectionClientCodeMatchUnlock();
    return ret;
}

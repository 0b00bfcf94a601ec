/*
 * Item model of the configuration server: the range syntax of a key and the
 * check it selects, the notify list, and the resolution of a key text into
 * item and instance. The XML reader fills these records, the manager owns
 * them, and every read, write and import checks values through them.
 */
#include "config_item.h"

#include <arpa/inet.h>
#include <string.h>

#include "nuvi_socket.h"
#include "om_config_server_common.h"

namespace {

const char kFile[] = "config_item.cpp";

#define ITEM_DEBUG_ERR(...) \
    ConfigDebugLog(CONFIG_LOG_ERROR, kFile, (u8)(sizeof(kFile) - 1), __LINE__, __VA_ARGS__)

const int kYearLow = 1970;
const int kYearHigh = 2100;
const int kMonthLow = 1;
const int kMonthHigh = 12;
const int kHourHigh = 23;
const int kMinuteHigh = 59;
const int kAfInet = 2;

const char kIpv4Any[] = "0.0.0.0";
const char kIpv6Any[] = "::";
const char kIpv6AnyLong[] = "0000:0000:0000:0000:0000:0000:0000:0000";

struct Keyword {
    const char *text;
    ConfigCheckFn fn;
};

const Keyword kKeywords[] = {
    { "BOOL", &CConfigInfo::CheckBool },
    { "YEAR", &CConfigInfo::CheckYear },
    { "MONTH", &CConfigInfo::CheckMonth },
    { "HOUR", &CConfigInfo::CheckHour },
    { "MINUTE", &CConfigInfo::CheckMinute },
    { "SECOND", &CConfigInfo::CheckSecond },
    { "IPV4", &CConfigInfo::CheckIpv4 },
    { "IPV6", &CConfigInfo::CheckIpv6 },
    { "IPV4ORIPV6", &CConfigInfo::CheckIpv4OrIpv6 },
    { "IPV4OREMPTY", &CConfigInfo::CheckIpv4OrEmpty },
    { "IPV6OREMPTY", &CConfigInfo::CheckIpv6OrEmpty },
    { "IPV4ORIPV6OREMPTY", &CConfigInfo::CheckIpv4OrIpv6OrEmpty },
};

// The single-text interval checks, told apart from their overloads.
const ConfigCheckFn kDigClose = static_cast<ConfigCheckFn>(&CConfigInfo::CheckDigClose);
const ConfigCheckFn kDigRightOpen = static_cast<ConfigCheckFn>(&CConfigInfo::CheckDigRightOpen);
const ConfigCheckFn kDigLeftOpen = static_cast<ConfigCheckFn>(&CConfigInfo::CheckDigLeftOpen);
const ConfigCheckFn kDigOpen = static_cast<ConfigCheckFn>(&CConfigInfo::CheckDigOpen);

bool Brackets(const std::string &t, const char *open, const char *close)
{
    return t.size() >= strlen(open) + strlen(close) && Startswith(t, open) && Endswith(t, close);
}

// The text between one opening and one closing character.
std::string Inner(const std::string &t, size_t each)
{
    return t.substr(each, t.size() - 2 * each);
}

bool PtonIs(int family, const std::string &v)
{
    unsigned char addr[sizeof(struct in6_addr)];
    return PLOV_Inet_Pton(family, v.c_str(), addr) == 1;
}

}  // namespace

CConfigInfo::CConfigInfo(std::string itemName, std::string rangeText, int itemCount, E_RW itemAccess)
    : name(GetUpper(itemName)), access(itemAccess), count(itemCount)
{
    ParseRange(rangeText);
}

void CConfigInfo::ParseRange(std::string rangeText)
{
    check = nullptr;
    rangeItems.clear();
    rangeNumbers.clear();
    range = RmConfigSpace(rangeText);
    if (range.empty()) {
        return;
    }
    std::string t = GetUpper(range);
    // The first form that matches decides; any other text selects no check.
    (void)(SpecialCheck(t) || CheckDiscreteRange(t) || CheckStringRange(t) || CheckCloseRange(t) ||
           CheckCloseLeftRange(t) || CheckCloseRightRange(t) || CheckOpenRange(t));
}

bool CConfigInfo::SpecialCheck(std::string t)
{
    for (const Keyword &k : kKeywords) {
        if (t == k.text) {
            check = k.fn;
            return true;
        }
    }
    return false;
}

bool CConfigInfo::CheckDiscreteRange(std::string t)
{
    if (!Brackets(t, "[[", "]]")) {
        return false;
    }
    StringSplit(Inner(t, 2), ",", rangeItems);
    check = &CConfigInfo::CheckWith;
    return true;
}

bool CConfigInfo::CheckStringRange(std::string t)
{
    if (!Brackets(t, "{", "}")) {
        return false;
    }
    StringSplit(Inner(t, 1), ",", rangeItems);
    // Both bounds are needed; further numbers are ignored.
    if (String2Int(rangeItems, rangeNumbers) && rangeNumbers.size() >= 2) {
        check = &CConfigInfo::CheckLength;
    }
    return true;
}

bool CConfigInfo::SelectInterval(const std::string &t, ConfigCheckFn fn)
{
    StringSplit(Inner(t, 1), ",", rangeItems);
    if (String2Int(rangeItems, rangeNumbers) && rangeNumbers.size() == 2) {
        check = fn;
    }
    return true;
}

bool CConfigInfo::CheckCloseRange(std::string t)
{
    return Brackets(t, "[", "]") && SelectInterval(t, kDigClose);
}

bool CConfigInfo::CheckCloseLeftRange(std::string t)
{
    return Brackets(t, "[", ")") && SelectInterval(t, kDigRightOpen);
}

bool CConfigInfo::CheckCloseRightRange(std::string t)
{
    return Brackets(t, "(", "]") && SelectInterval(t, kDigLeftOpen);
}

bool CConfigInfo::CheckOpenRange(std::string t)
{
    return Brackets(t, "(", ")") && SelectInterval(t, kDigOpen);
}

void CConfigInfo::ParseNotify(std::string notify)
{
    notify = RmConfigSpace(notify);
    if (notify.empty()) {
        return;
    }
    std::vector<std::string> parts;
    StringSplit(notify, "|", parts);
    notifyModules.clear();
    for (const std::string &p : parts) {
        notifyModules.insert(GetUpper(p));
    }
    notifyModules.insert(CONFIG_NMS_MODULE);
}

bool CConfigInfo::CheckValue(std::string v)
{
    return check != nullptr && (this->*check)(std::move(v));
}

std::string CConfigInfo::GetAccessStr() const
{
    return access != E_RW_READWRITE ? "RO" : "RW";
}

std::string CConfigInfo::GetNotifyStr() const
{
    std::string text;
    for (const std::string &m : notifyModules) {
        if (!text.empty()) {
            text += "|";
        }
        text += m;
    }
    return text;
}

// ---- keyword checks ----

bool CConfigInfo::CheckBool(std::string v)
{
    std::string u = GetUpper(v);
    return u == "TRUE" || u == "FALSE";
}

bool CConfigInfo::CheckYear(std::string v)
{
    return CheckDigClose(v, kYearLow, kYearHigh);
}

bool CConfigInfo::CheckMonth(std::string v)
{
    return CheckDigClose(v, kMonthLow, kMonthHigh);
}

bool CConfigInfo::CheckHour(std::string v)
{
    return CheckDigClose(v, 0, kHourHigh);
}

bool CConfigInfo::CheckMinute(std::string v)
{
    return CheckDigClose(v, 0, kMinuteHigh);
}

bool CConfigInfo::CheckSecond(std::string v)
{
    return CheckMinute(v);
}

bool CConfigInfo::CheckIpv4(std::string v)
{
    return PtonIs(kAfInet, v) && v != kIpv4Any;
}

bool CConfigInfo::CheckIpv6(std::string v)
{
    return PtonIs(FQZ_Socket_Get_AF_INET6(), v) && v != kIpv6Any && v != kIpv6AnyLong;
}

bool CConfigInfo::CheckIpv4OrIpv6(std::string v)
{
    return CheckIpv4(v) || CheckIpv6(v);
}

bool CConfigInfo::CheckIpv4OrEmpty(std::string v)
{
    return v.empty() || CheckIpv4(v);
}

bool CConfigInfo::CheckIpv6OrEmpty(std::string v)
{
    return v.empty() || CheckIpv6(v);
}

bool CConfigInfo::CheckIpv4OrIpv6OrEmpty(std::string v)
{
    return v.empty() || CheckIpv4OrIpv6(v);
}

// ---- list, length and intervals ----

bool CConfigInfo::CheckWith(std::string v)
{
    for (const std::string &item : rangeItems) {
        if (item == v) {
            return true;
        }
    }
    return false;
}

bool CConfigInfo::CheckLength(std::string v)
{
    if (rangeNumbers.size() < 2) {
        return false;
    }
    return CheckDigClose(IntToString(static_cast<int>(strlen(v.c_str()))), rangeNumbers[0], rangeNumbers[1]);
}

bool CConfigInfo::CheckDig(std::string v, int low, int high, bool lowIncluded, bool highIncluded)
{
    int n = 0;
    if (!String2Int(v, n)) {
        return false;
    }
    bool aboveLow = lowIncluded ? low <= n : low < n;
    bool belowHigh = highIncluded ? n <= high : n < high;
    return aboveLow && belowHigh;
}

bool CConfigInfo::CheckDigClose(std::string v, int low, int high)
{
    return CheckDig(std::move(v), low, high, true, true);
}

bool CConfigInfo::CheckDigRightOpen(std::string v, int low, int high)
{
    return CheckDig(std::move(v), low, high, true, false);
}

bool CConfigInfo::CheckDigLeftOpen(std::string v, int low, int high)
{
    return CheckDig(std::move(v), low, high, false, true);
}

bool CConfigInfo::CheckDigOpen(std::string v, int low, int high)
{
    return CheckDig(std::move(v), low, high, false, false);
}

bool CConfigInfo::CheckDigClose(std::string v)
{
    return rangeNumbers.size() >= 2 && CheckDigClose(std::move(v), rangeNumbers[0], rangeNumbers[1]);
}

bool CConfigInfo::CheckDigRightOpen(std::string v)
{
    return rangeNumbers.size() >= 2 && CheckDigRightOpen(std::move(v), rangeNumbers[0], rangeNumbers[1]);
}

bool CConfigInfo::CheckDigLeftOpen(std::string v)
{
    return rangeNumbers.size() >= 2 && CheckDigLeftOpen(std::move(v), rangeNumbers[0], rangeNumbers[1]);
}

bool CConfigInfo::CheckDigOpen(std::string v)
{
    return rangeNumbers.size() >= 2 && CheckDigOpen(std::move(v), rangeNumbers[0], rangeNumbers[1]);
}

// ---- key resolution ----

CinfoBrief::CinfoBrief(std::string keyText, std::string valueText, const ConfigItemMap &items)
    : key(GetUpper(keyText)), value(std::move(valueText)), fullKey(key), index(-1)
{
    if (items.count(fullKey) != 0) {
        index = 0;
        return;
    }
    size_t dot = fullKey.rfind('.');
    std::string prefix = dot == std::string::npos ? fullKey : fullKey.substr(0, dot);
    std::string suffix = dot == std::string::npos ? std::string() : fullKey.substr(dot + 1);
    auto it = items.find(prefix);
    if (it == items.end()) {
        if (prefix != CONFIG_DB_VERSION_KEY) {
            ITEM_DEBUG_ERR("cannot find in defaultconfig: %s,%s", fullKey.c_str(), prefix.c_str());
        }
        return;
    }
    key = prefix;
    int n = 0;
    if (String2Int(suffix, n) && static_cast<u32>(n) <= CONFIG_MAX_INSTANCE) {
        index = n;
    }
    if (it->second == nullptr || it->second->count <= index) {
        index = -1;
    }
}

std::string ConfigInstanceKey(const CConfigInfo &item, size_t i)
{
    return item.count > 1 ? item.name + "." + std::to_string(i) : item.name;
}

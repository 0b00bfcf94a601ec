/*
 * Item model of the configuration server: one CConfigInfo per key of the
 * default file, with its access mode, flags, instance values, notify list
 * and the validity check its range text selects; CinfoBrief resolves a key
 * text (plain or instance key) into item and instance; ConfigCheckerMsg is
 * the address of a custom checker. Shared by the sources of the server only.
 */
#ifndef CONFIG_ITEM_H
#define CONFIG_ITEM_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "nuvi_base.h"

/* Instance numbers run from 0 to this bound. */
#define CONFIG_MAX_INSTANCE 499
/* Highest count a default file may give an item. */
#define CONFIG_MAX_COUNT 500
/* Module that every non-empty notify attribute includes. */
#define CONFIG_NMS_MODULE "NMS"
/* The store's version row; it names no item. */
#define CONFIG_DB_VERSION_KEY "DB_VERSION"

enum E_RW : i32 {
    E_RW_READWRITE = 0,
    E_RW_READONLY = 1,
};

/* One instance: the default text and the current text. */
struct VALUES {
    std::string defaultValue;
    std::string value;

    VALUES() = default;
    explicit VALUES(const std::string &text) : defaultValue(text), value(text) {}
};

class CConfigInfo;
/* A check selected by ParseRange; true when the value passes. */
using ConfigCheckFn = bool (CConfigInfo::*)(std::string value);

class CConfigInfo {
public:
    CConfigInfo() = default;
    CConfigInfo(std::string itemName, std::string rangeText, int itemCount, E_RW itemAccess);

    /* Stores the trimmed range text and selects its check (none when no form matches). */
    void ParseRange(std::string rangeText);
    /* Replaces notifyModules by the '|'-separated names, upper case, plus "NMS";
     * an empty (or blank) text leaves the set as it is. */
    void ParseNotify(std::string notify);
    bool HasCheck() const { return check != nullptr; }
    /* Runs the selected check; callers test HasCheck first. */
    bool CheckValue(std::string v);
    std::string GetAccessStr() const;
    std::string GetNotifyStr() const;

    /* Keyword checks. */
    bool CheckBool(std::string v);
    bool CheckYear(std::string v);
    bool CheckMonth(std::string v);
    bool CheckHour(std::string v);
    bool CheckMinute(std::string v);
    bool CheckSecond(std::string v);
    bool CheckIpv4(std::string v);
    bool CheckIpv6(std::string v);
    bool CheckIpv4OrIpv6(std::string v);
    bool CheckIpv4OrEmpty(std::string v);
    bool CheckIpv6OrEmpty(std::string v);
    bool CheckIpv4OrIpv6OrEmpty(std::string v);
    /* Discrete list and length range. */
    bool CheckWith(std::string v);
    bool CheckLength(std::string v);
    /* Numeric intervals. */
    bool CheckDig(std::string v, int low, int high, bool lowIncluded, bool highIncluded);
    bool CheckDigClose(std::string v, int low, int high);
    bool CheckDigRightOpen(std::string v, int low, int high);
    bool CheckDigLeftOpen(std::string v, int low, int high);
    bool CheckDigOpen(std::string v, int low, int high);
    /* The same with the bounds rangeNumbers[0] and rangeNumbers[1]. */
    bool CheckDigClose(std::string v);
    bool CheckDigRightOpen(std::string v);
    bool CheckDigLeftOpen(std::string v);
    bool CheckDigOpen(std::string v);

    /* Range-form tests of ParseRange; each takes the upper-cased, trimmed text. */
    bool CheckDiscreteRange(std::string t);
    bool CheckStringRange(std::string t);
    bool CheckCloseRange(std::string t);
    bool CheckCloseLeftRange(std::string t);
    bool CheckCloseRightRange(std::string t);
    bool CheckOpenRange(std::string t);
    /* True (and the keyword's check selected) when t is one of the keywords. */
    bool SpecialCheck(std::string t);

    std::string name;
    E_RW access = E_RW_READWRITE;
    bool encrypted = false;
    bool reserved = false;
    bool backup = false;
    bool exportable = true;
    i32 count = 1;
    std::set<std::string> notifyModules;
    std::vector<VALUES> values;
    std::string range;
    std::string group;
    ConfigCheckFn check = nullptr;
    std::vector<std::string> rangeItems;
    std::vector<i32> rangeNumbers;

private:
    /* Splits the text between the brackets into rangeItems/rangeNumbers and
     * keeps fn selected only for exactly two integer bounds. */
    bool SelectInterval(const std::string &t, ConfigCheckFn fn);
};

using ConfigItemMap = std::map<std::string, CConfigInfo *>;

/* A key resolved against an item table. */
struct CinfoBrief {
    std::string key;      /* item name: the upper-cased key, or its part before the last '.' */
    std::string value;    /* the value a request carries */
    std::string fullKey;  /* the whole key, upper case */
    i32 index = -1;       /* instance number; -1 when the key is invalid */

    CinfoBrief() = default;
    CinfoBrief(std::string keyText, std::string valueText, const ConfigItemMap &items);
};

/* Where a custom checker answers. */
struct ConfigCheckerMsg {
    std::string procName;
    std::string taskName;
};

/* Instance key of value i of an item: the name for a one-value item, else name.i. */
std::string ConfigInstanceKey(const CConfigInfo &item, size_t i);

#endif /* CONFIG_ITEM_H */

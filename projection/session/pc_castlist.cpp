// The list of clients connecting or connected to an endpoint that guards who
// may cast to it. The endpoint sends the list in JSON pages (31010, handled in
// pc_trust.cpp); the pages are collected here until one closes the list, and
// the complete list, sorted by rank, goes to the application as notify 308.
// The disconnect and quit paths and the authorisation indication report the
// empty list through the same entry.
#include "pc_trust.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/json.h>

#include "pc_lock_order.h"
#include "pc_log.h"
#include "pc_msg.h"
#include "pc_session.h"
#include "pc_util.h"
#include "pontivar_types.h"

namespace {

// Bounds on what an endpoint can make the client hold: entries over all the
// pages of one list, and the bytes of one client name.
constexpr size_t kMaxClients = 64;
constexpr size_t kMaxClientName = 255;

constexpr u32 kLastPage = 1;

// The list and its list-complete flag, guarded by g_listLock: the receive
// thread, the client task (disconnect) and the key app all reach them.
std::mutex g_listLock;
std::vector<PontivarCastAuth> g_clientList;
bool g_listComplete = false;

bool IsUnsigned(const Json::Value &v)
{
    return (v.type() == Json::intValue || v.type() == Json::uintValue) && v.isUInt();
}

bool IsSigned(const Json::Value &v)
{
    return (v.type() == Json::intValue || v.type() == Json::uintValue) && v.isInt();
}

// One element of "clients"; false when a required member is missing or
// mistyped, or the name is too long.
bool ReadClient(const Json::Value &element, PontivarCastAuth *entry)
{
    if (!element.isObject()) {
        return false;
    }
    const Json::Value *id = element.find("clientID", "clientID" + std::strlen("clientID"));
    const Json::Value *name = element.find("clientName", "clientName" + std::strlen("clientName"));
    const Json::Value *type = element.find("clientType", "clientType" + std::strlen("clientType"));
    const Json::Value *auth = element.find("castAuthValue", "castAuthValue" + std::strlen("castAuthValue"));
    if (id == nullptr || name == nullptr || type == nullptr || auth == nullptr) {
        return false;
    }
    if (!IsUnsigned(*id) || !name->isString() || !IsSigned(*type) || !IsSigned(*auth)) {
        return false;
    }
    const char *begin = nullptr;
    const char *end = nullptr;
    if (!name->getString(&begin, &end) || static_cast<size_t>(end - begin) > kMaxClientName) {
        return false;
    }
    entry->clientID = id->asUInt();
    entry->clientName.assign(begin, end);
    entry->clientType = type->asInt();
    entry->castAuthValue = auth->asInt();
    const Json::Value *status = element.find("serviceStatus", "serviceStatus" + std::strlen("serviceStatus"));
    entry->serviceStatus = status != nullptr && IsUnsigned(*status) ? status->asUInt() : 0;
    return true;
}

// Reads one page into the list (g_listLock held).
void ReadPage(const Json::Value &root)
{
    if (!root.isMember("count")) {
        PC_LOG(PC_LOG_ERR, "no member count");
        return;
    }
    const Json::Value &status = root["status"];
    if (!IsUnsigned(status)) {
        PC_LOG(PC_LOG_ERR, "no member status");
        return;
    }
    g_listComplete = status.asUInt() == kLastPage;
    const Json::Value &clients = root["clients"];
    if (!clients.isArray()) {
        PC_LOG(PC_LOG_ERR, "clients member invalid");
        return;
    }
    for (Json::ArrayIndex i = 0; i < clients.size(); ++i) {
        PontivarCastAuth entry;
        if (!ReadClient(clients[i], &entry)) {
            PC_LOG(PC_LOG_ERR, "client info invalid");
            return;
        }
        if (g_clientList.size() >= kMaxClients) {
            PC_LOG(PC_LOG_ERR, "client list full (%u)", static_cast<u32>(kMaxClients));
            return;
        }
        g_clientList.push_back(std::move(entry));
    }
}

std::string ListText(const std::vector<PontivarCastAuth> &list)
{
    Json::Value root(Json::objectValue);
    root["count"] = static_cast<Json::UInt64>(list.size());
    root["status"] = 1;
    if (!list.empty()) {
        Json::Value clients(Json::arrayValue);
        for (const PontivarCastAuth &e : list) {
            Json::Value c(Json::objectValue);
            c["clientID"] = e.clientID;
            c["clientName"] = e.clientName;
            c["clientType"] = e.clientType;
            c["castAuthValue"] = static_cast<u32>(e.castAuthValue);
            c["serviceStatus"] = e.serviceStatus;
            clients.append(c);
        }
        root["clients"] = clients;
    }
    return JsonStyledText(root);
}

}  // namespace

u32 CastAuthRank(const PontivarCastAuth &entry)
{
    if ((static_cast<u32>(entry.castAuthValue) & 0x4u) != 0) {
        return 0;
    }
    if ((entry.serviceStatus & 0x1u) != 0) {
        return 1;
    }
    if ((entry.serviceStatus & 0x4u) != 0) {
        return 2;
    }
    if ((entry.serviceStatus & 0x2u) != 0) {
        return 3;
    }
    return 4;
}

void SortClientList(std::vector<PontivarCastAuth> &list)
{
    std::stable_sort(list.begin(), list.end(), [](const PontivarCastAuth &a, const PontivarCastAuth &b) {
        return CastAuthRank(a) < CastAuthRank(b);
    });
}

u32 NotifyProjectionConnectingClientList(const char *text, u32 length)
{
    if (ProjectionClientGetTcpClientGlbMngr() == nullptr) {
        PC_LOG(PC_LOG_ERR, "get pstHttpGlbMngr err");
        return 1;
    }
    PcLockGuard<std::mutex> guard(g_listLock, PC_LOCK_CAST_LIST);
    Json::Value root;
    size_t textLen = text != nullptr ? strnlen(text, length) : 0;
    if (text == nullptr || !JsonParseStrict(text, textLen, &root) || !root.isObject()) {
        PC_LOG(PC_LOG_ERR, "json parse failed");
    } else {
        if (g_listComplete) {
            PC_LOG(PC_LOG_INFO, "clear list");
            g_clientList.clear();
        }
        ReadPage(root);
    }
    if (!g_listComplete) {
        return 0;
    }
    PC_LOG(PC_LOG_INFO, "clientList size %u", static_cast<u32>(g_clientList.size()));
    SortClientList(g_clientList);
    // The report must fit one client message: the entries of the lowest
    // ranks that do not fit are left out of it.
    std::vector<PontivarCastAuth> report(g_clientList);
    std::string list = ListText(report);
    while (list.size() + 1 > PC_MSG_BODY_MAX && !report.empty()) {
        report.pop_back();
        list = ListText(report);
    }
    if (report.size() != g_clientList.size()) {
        PC_LOG(PC_LOG_ERR, "client list cut to %u of %u entries", static_cast<u32>(report.size()),
               static_cast<u32>(g_clientList.size()));
    }
    u32 bodyLen = static_cast<u32>(list.size() + 1);
    u32 ret = ProjectionClientMsgSend(PONTIVAR_ON_CAST_AUTH_LIST, 0, bodyLen, 0, 0, list.c_str(), bodyLen,
                                      PC_TASK_NOTIFY, 0, PC_TASK_NOTIFY, 0, PC_MSG_RESERVED, 0, 1);
    PC_LOG(PC_LOG_INFO, "ntf client list %s", list.c_str());
    PC_LOG(PC_LOG_INFO, "ntf client list data len %u, ret %d", bodyLen, static_cast<int>(ret));
    return ret;
}

u32 ProjectionClientReportEmptyClientList(void)
{
    Json::Value page(Json::objectValue);
    page["count"] = 0;
    page["status"] = 1;
    std::string text = JsonStyledText(page);
    return NotifyProjectionConnectingClientList(text.c_str(), static_cast<u32>(text.size() + 1));
}

// Fuzz target of the endpoint's connecting-client list (31010): the input is
// a run of pages, each a 16-bit little-endian length and then that many
// bytes (cut at the input's end), handed one by one to the 31010 handler as
// the control channel hands a body over, with its own length.
//
// The list is the one piece of state the parser keeps from page to page
// until a page closes it; every input starts from a closed empty list, so
// nothing is kept from one input to the next.
//
// The reports (notify 308) are caught where the client posts them to its
// message system: this program's OsMsgAsynSend stands in for the system's
// and keeps a copy of each 308 body. Each must be one terminated JSON text
// that fits a client message, with count matching its entries, at most 64
// entries, names of at most 255 characters, sorted by rank.
#include <cstring>
#include <string>
#include <vector>

#include <json/json.h>

#include "fuzz_common.h"
#include "os_msg.h"
#include "pc_msg.h"
#include "pc_session.h"
#include "pc_trust.h"
#include "pontivar_types.h"

namespace {

constexpr size_t kMaxClients = 64;
constexpr size_t kMaxClientName = 255;

std::vector<std::string> g_reports;  // 308 bodies of the current input

u32 Rank(u32 castAuth, u32 service)
{
    if ((castAuth & 0x4u) != 0) {
        return 0;
    }
    if ((service & 0x1u) != 0) {
        return 1;
    }
    if ((service & 0x4u) != 0) {
        return 2;
    }
    return (service & 0x2u) != 0 ? 3 : 4;
}

// Characters of a UTF-8 text. The report writes each byte of a name that is
// no UTF-8 as one replacement character, so a name of at most 255 bytes
// comes back as at most 255 characters.
size_t CodePoints(const std::string &text)
{
    size_t n = 0;
    for (unsigned char ch : text) {
        n += (ch & 0xC0u) != 0x80u ? 1 : 0;
    }
    return n;
}

void CheckReport(const std::string &body)
{
    if (body.empty() || body.back() != '\0' || body.size() > PC_MSG_BODY_MAX ||
        std::memchr(body.data(), '\0', body.size() - 1) != nullptr) {
        __builtin_trap();  // one terminated text that fits a client message
    }
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(body.data(), body.data() + body.size() - 1, &root, &errors) || !root.isObject() ||
        !root["count"].isUInt() || !root["status"].isInt() || root["status"].asInt() != 1) {
        __builtin_trap();
    }
    const Json::Value &clients = root["clients"];
    const u32 count = root["count"].asUInt();
    if (count > kMaxClients || (count == 0 && !clients.isNull()) ||
        (count != 0 && (!clients.isArray() || clients.size() != count))) {
        __builtin_trap();
    }
    u32 last = 0;
    for (Json::ArrayIndex i = 0; i < count; ++i) {
        const Json::Value &c = clients[i];
        if (!c.isObject() || !c["clientName"].isString() || CodePoints(c["clientName"].asString()) > kMaxClientName ||
            !c["castAuthValue"].isUInt() || !c["serviceStatus"].isUInt()) {
            __builtin_trap();
        }
        u32 rank = Rank(c["castAuthValue"].asUInt(), c["serviceStatus"].asUInt());
        if (rank < last) {
            __builtin_trap();  // out of rank order
        }
        last = rank;
    }
}

}  // namespace

// The message system's send, as far as this program needs it: 308 bodies are
// kept, every post is taken.
extern "C" u32 OsMsgAsynSend(TagMsgBlock *block)
{
    if (block == nullptr || block->data == nullptr || block->dataLen < PC_MSG_HEAD_LEN) {
        return 1;
    }
    ProjectionClientMsg head;
    std::memcpy(&head, block->data, sizeof(head));
    if (head.msgId == PONTIVAR_ON_CAST_AUTH_LIST) {
        if (head.bodyLen > block->dataLen - PC_MSG_HEAD_LEN || head.param1 != head.bodyLen) {
            __builtin_trap();
        }
        const char *body = static_cast<const char *>(block->data) + PC_MSG_HEAD_LEN;
        g_reports.emplace_back(body, head.bodyLen);
    }
    return 0;
}

int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    if (ProjectionClientTcpInit() != 0) {
        __builtin_trap();
    }
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    // A closed empty list: the first page starts a new one.
    (void)ProjectionClientReportEmptyClientList();
    g_reports.clear();

    nuvi::fuzz::Input in(data, size);
    while (in.Left() != 0) {
        size_t len = in.Byte();
        len |= static_cast<size_t>(in.Byte()) << 8;
        len = len < in.Left() ? len : in.Left();
        // A block of exactly the page's size, as the channel's copy.
        std::vector<u8> page(in.Rest(), in.Rest() + len);
        in.Skip(len);
        ProjectionClientConnectingClientList(page.empty() ? nullptr : page.data(), static_cast<u32>(page.size()), 0,
                                             0);
    }
    for (const std::string &report : g_reports) {
        CheckReport(report);
    }
    g_reports.clear();
    return 0;
}

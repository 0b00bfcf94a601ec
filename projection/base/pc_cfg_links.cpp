// The configuration setters' calls up into the app channel and the media side.
#include "pc_cfg_links.h"

#include <atomic>

#include "pc_links.h"

namespace {

// Set once at load, read from every thread.
std::atomic<const ProjectionClientCfgLinks *> g_links{nullptr};

// The registered entry, or null after the error line.
template <typename Fn>
Fn Entry(Fn ProjectionClientCfgLinks::*member, const char *name)
{
    return PcLinkEntry(g_links, member, "config", name);
}

}  // namespace

void ProjectionClientSetCfgLinks(const ProjectionClientCfgLinks *links)
{
    g_links.store(links, std::memory_order_release);
}

u32 PcCfgUpdateCa(u32 verifyMode, const char *caFolder, u32 length)
{
    auto fn = Entry(&ProjectionClientCfgLinks::updateCa, "NuviChannelUpdateCa");
    return fn != nullptr ? fn(verifyMode, caFolder, length) : 1;
}

u32 PcCfgUpdateDisplayScreen(void)
{
    auto fn = Entry(&ProjectionClientCfgLinks::updateDisplayScreen, "UpdateDisplayScreen");
    return fn != nullptr ? fn() : 1;
}

/* A record of functions that an upper layer registers with a lower one at
 * load, and the look-up of one of its entries. */
#ifndef PC_LINKS_H
#define PC_LINKS_H

#include <atomic>

#include "pc_log.h"

// The registered entry of record, or null after the error line
// "<side>: no <name> registered".
template <typename Record, typename Fn>
Fn PcLinkEntry(const std::atomic<const Record *> &record, Fn Record::*member, const char *side, const char *name)
{
    const Record *links = record.load(std::memory_order_acquire);
    Fn fn = links != nullptr ? links->*member : nullptr;
    if (fn == nullptr) {
        PC_LOG(PC_LOG_ERR, "%s: no %s registered", side, name);
    }
    return fn;
}

#endif /* PC_LINKS_H */

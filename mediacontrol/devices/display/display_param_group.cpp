/*
 * DisplayParamGroup: the view table of one display control. View ids come
 * from one counter shared by every group of the library; the recency
 * counter of each view (order) ranks views that share a place.
 */
#include "display_control.h"

#include <new>

#include "media_logger.h"

#define GROUP_LOG(level, ...) MediaLogger::LogPrint(MediaLogger::level, __func__, "DisplayParamGroup", __LINE__, __VA_ARGS__)

namespace {

const uint32_t kMostRecent = 0xFFFFFFFFu;

/* Shared by every group; only grows. Server task only. */
uint32_t g_viewCounter = 0;

} // namespace

unsigned DisplayParamGroup::GenerateParamId(unsigned base)
{
    const unsigned high = base & 0xFFFF0000u;
    unsigned candidate;
    do {
        ++g_viewCounter;
        candidate = high | (g_viewCounter & 0xFFFFu);
    } while (views_.find(candidate) != views_.end());
    return candidate;
}

unsigned DisplayParamGroup::RequestParamId(unsigned base)
{
    const unsigned id = GenerateParamId(base);
    std::unique_ptr<DisplayViewParam> view(new (std::nothrow) DisplayViewParam());
    if (view == nullptr) {
        GROUP_LOG(LEVEL_ERROR, "id[%#x] alloc failed!", id);
        return DISPLAY_FAILED;
    }
    views_[id] = std::move(view);
    return id;
}

bool DisplayParamGroup::CheckParamIdValid(unsigned id) const { return views_.find(id) != views_.end(); }

void DisplayParamGroup::FreeParamId(unsigned id) { views_.erase(id); }

void DisplayParamGroup::SetParam(unsigned id, const DisplayViewParam& view)
{
    auto entry = views_.find(id);
    if (entry == views_.end()) {
        GROUP_LOG(LEVEL_ERROR, "id[%#x] no exist!", id);
        return;
    }
    view.CopyTo(*entry->second);
    UpdatePriority(id);
}

void DisplayParamGroup::UpdatePriority(unsigned id)
{
    for (auto& entry : views_) {
        DisplayViewParam& view = *entry.second;
        if (entry.first == id) {
            view.priorityOrder = kMostRecent;
        } else if (view.priorityOrder != 0) {
            --view.priorityOrder;
        }
    }
}

void DisplayParamGroup::ClearDisplayParam() { views_.clear(); }

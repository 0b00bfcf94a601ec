/*
 * MediaDeviceInPolicy: which of several input ports is the current choice,
 * after plug, resolution and user-policy changes.
 */
#include <algorithm>

#include "media_capability.h"
#include "media_control.h"
#include "media_device_in.h"
#include "media_logger.h"
#include "media_module_interfaces.h"
#include "media_stream.h"

// Keeps a list of candidate ports and one current choice, m_curChoice. Plug and resolution events
// may move the choice directly, while a policy change, a recommendation or most unplug events
// re-sort the whole list and take its front. Before and JudgePriorityWithSameState supply the sort
// rules, from the user's port down to the lowest port number. While the user has fixed a port,
// plug and unplug events change nothing.
#define POLICY_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "MediaDeviceInPolicy", __LINE__, __VA_ARGS__)
#define POLICY_TRACE(level, ...) \
    MediaLogger::TracePrint(MediaLogger::level, __func__, "MediaDeviceInPolicy", __LINE__, __VA_ARGS__)

namespace {

// These two values share m_userPolicy with real video port numbers; any other value names the port
// the user picked.
const unsigned kUserPolicyWaitResolution = 254;
const unsigned kUserPolicyAuto = 255;
const unsigned kLinkUp = 1;
const unsigned kLinkDown = 0;
const unsigned kLinkNoSignal = 6;
const unsigned kStreamMain = 0;
const unsigned kStreamAux = 1;

unsigned LinkOf(const PortInfo* port) { return static_cast<unsigned>(port->GetLinkState()); }
unsigned StreamOf(const PortInfo* port) { return static_cast<unsigned>(port->GetStreamType()); }

} // namespace

// The capability is queried at construction, not at each plug event, and selects the operable or
// the viewable handlers.
MediaDeviceInPolicy::MediaDeviceInPolicy(PolicyType type)
    : m_policyType(type), m_isOperable(MediaGetCapability("is_support_ui_select_aux") == 1)
{
}

MediaDeviceInPolicy::~MediaDeviceInPolicy() = default;

bool MediaDeviceInPolicy::IsAutoPolicy() const
{
    return m_userPolicy == kUserPolicyWaitResolution || m_userPolicy == kUserPolicyAuto;
}

// Stores the address, not a copy, so the port must outlive its entry. A second port with the same
// device id is ignored and the first pointer stays.
void MediaDeviceInPolicy::AddCandidateDevice(PortInfo& port)
{
    for (PortInfo* candidate : m_candidates) {
        if (candidate->GetDeviceId() == port.GetDeviceId()) {
            return;
        }
    }
    m_candidates.push_back(&port);
}

// Matches by device id, so the argument need not be the object that was added. Returning right
// after erase matters, because erase invalidates the iterator.
void MediaDeviceInPolicy::DelCandidataDevice(PortInfo& port)
{
    for (auto it = m_candidates.begin(); it != m_candidates.end(); ++it) {
        if ((*it)->GetDeviceId() == port.GetDeviceId()) {
            m_candidates.erase(it);
            return;
        }
    }
}

void MediaDeviceInPolicy::OnPlugin(PortInfo& port)
{
    if (!IsAutoPolicy()) {
        return;
    }
    if (m_isOperable) {
        HandleOperableProductPlugin(port);
    } else {
        HandleViewableProductPlugin(port);
    }
}

void MediaDeviceInPolicy::OnPlugout(const PortInfo& port)
{
    if (!IsAutoPolicy()) {
        return;
    }
    if (m_isOperable) {
        HandleOperableProductPlugout(port);
    } else {
        HandleViewableProductPlugout(port);
    }
}

void MediaDeviceInPolicy::HandleOperableProductPlugin(PortInfo& port)
{
    HandlePlugin(port, "operable PLUGIN m_curChoice is nullptr");
}

void MediaDeviceInPolicy::HandleViewableProductPlugin(PortInfo& port)
{
    HandlePlugin(port, "PLUGIN m_curChoice is nullptr");
}

// Moves the choice without sorting. It needs an existing choice, so a plug event before the first
// TriggerForcedUpdate or TriggerUpdateWithRecommand selects nothing.
void MediaDeviceInPolicy::HandlePlugin(PortInfo& port, const char* noChoiceText)
{
    if (m_curChoice == nullptr) {
        POLICY_LOG(LEVEL_ERROR, "%s", noChoiceText);
        return;
    }
    // Zero means no device is awaited; a new plug event drops an earlier wait.
    m_waitResolutionDevice = 0;
    // Any state but link down is enough here, so a priority device without signal still wins over
    // the new port.
    if (m_priorityDevice != nullptr && LinkOf(m_priorityDevice) != kLinkDown) {
        m_curChoice = m_priorityDevice;
        return;
    }
    // Under policy 254 the switch is put off: only the id is kept, and OnResolution completes it.
    if (m_userPolicy == kUserPolicyWaitResolution) {
        m_waitResolutionDevice = port.GetDeviceId();
        POLICY_LOG(LEVEL_INFO, "plugin device %#x wait for resolution", port.GetDeviceId());
        return;
    }
    if (m_policyType == NO_PREFERENCE || m_policyType == MAIN_PREFERRED) {
        m_curChoice = &port;
    }
}

// With AUX_PREFERRED an unplug leaves the choice as it is. Otherwise the sort reads link states
// from the ports themselves, so they must already show the unplug.
void MediaDeviceInPolicy::HandleOperableProductPlugout(const PortInfo&)
{
    if (m_policyType != AUX_PREFERRED) {
        TriggerForcedUpdate(false);
    }
}

void MediaDeviceInPolicy::HandleViewableProductPlugout(const PortInfo&) { TriggerForcedUpdate(false); }

void MediaDeviceInPolicy::OnResolution(PortInfo& port)
{
    if (m_userPolicy != kUserPolicyWaitResolution) {
        return;
    }
    // A report without signal leaves the wait pending, so a later report from the same device can
    // still complete the switch.
    if (port.GetDeviceId() == m_waitResolutionDevice && LinkOf(&port) != kLinkNoSignal &&
        (m_policyType == NO_PREFERENCE || m_policyType == MAIN_PREFERRED)) {
        m_curChoice = &port;
        m_waitResolutionDevice = 0;
        POLICY_LOG(LEVEL_INFO, "OnResolution update device %#x", port.GetDeviceId());
    }
}

void MediaDeviceInPolicy::OnUserPolicyChange(unsigned policy)
{
    POLICY_TRACE(LEVEL_INFO, "policy change from %u to %u", m_userPolicy, policy);
    if (policy != m_userPolicy) {
        // Must be stored before the sort, since Before reads m_userPolicy.
        m_userPolicy = policy;
        TriggerForcedUpdate(false);
    }
}

// The port becomes the previous choice for the sort, so it wins only among ports of equal rank: if
// its link is down and another candidate's is up, the other is chosen. With no candidates the
// recommended port simply stays.
void MediaDeviceInPolicy::TriggerUpdateWithRecommand(PortInfo& port)
{
    m_curChoice = &port;
    TriggerForcedUpdate(false);
}

// Reorders m_candidates itself, so ports that tie keep their order from the last sort. With
// keepOrder true the previous choice gets no advantage; with false it holds its place against
// equals. An empty list leaves the choice untouched.
void MediaDeviceInPolicy::TriggerForcedUpdate(bool keepOrder)
{
    if (m_candidates.empty()) {
        return;
    }
    PortInfo* previous = m_curChoice;
    /* the rules need not form a strict order; a merge sort stays inside the
     * vector whatever they answer */
    std::stable_sort(m_candidates.begin(), m_candidates.end(),
              [this, previous, keepOrder](PortInfo* a, PortInfo* b) { return Before(a, b, previous, keepOrder); });
    m_curChoice = m_candidates.front();
}

// Answers whether a goes ahead of b. The user's port is tested before the link, so with policy 2
// port 2 comes first even when its link is down.
bool MediaDeviceInPolicy::Before(PortInfo* a, PortInfo* b, PortInfo* previous, bool keepOrder)
{
    if (a->GetVideoPort() == m_userPolicy) {
        return b->GetVideoPort() != m_userPolicy; /* a strict order: equals never go first */
    }
    if (b->GetVideoPort() == m_userPolicy) {
        return false;
    }
    // Only under policy 254 does a USB input outrank other device types, whatever the link states.
    if (m_userPolicy == kUserPolicyWaitResolution && a->GetDeviceType() != b->GetDeviceType()) {
        if (a->GetDeviceType() == DEVICE_USB_IN) {
            return true;
        }
        if (b->GetDeviceType() == DEVICE_USB_IN) {
            return false;
        }
    }
    const unsigned linkA = LinkOf(a);
    const unsigned linkB = LinkOf(b);
    // Link rank is up, then other states, then no signal, then down. For example 1 beats 6, 3
    // beats 6 and 6 beats 0, while 3 against 4 is undecided and falls through to the next rules.
    if (linkA != linkB) {
        if (linkA == kLinkUp || linkB == kLinkUp) {
            return linkA == kLinkUp;
        }
        if (linkA == kLinkDown || linkB == kLinkDown) {
            return linkB == kLinkDown;
        }
        if (linkA == kLinkNoSignal || linkB == kLinkNoSignal) {
            return linkB == kLinkNoSignal;
        }
    }
    return JudgePriorityWithSameState(a, b, previous, keepOrder);
}

// Breaks ties in turn by priority device, previous choice, preferred stream type and lowest port
// number.
bool MediaDeviceInPolicy::JudgePriorityWithSameState(PortInfo* a, PortInfo* b, PortInfo* previous, bool keepOrder)
{
    if (m_priorityDevice != nullptr) {
        const unsigned id = m_priorityDevice->GetDeviceId();
        if (a->GetDeviceId() == id || b->GetDeviceId() == id) {
            // Two entries with the same id give false both ways, so neither goes ahead of the
            // other.
            return a->GetDeviceId() == id && b->GetDeviceId() != id;
        }
    }
    if (previous != nullptr && !keepOrder) {
        const unsigned id = previous->GetDeviceId();
        if (a->GetDeviceId() == id || b->GetDeviceId() == id) {
            return a->GetDeviceId() == id && b->GetDeviceId() != id;
        }
    }
    const unsigned streamA = StreamOf(a);
    const unsigned streamB = StreamOf(b);
    // Example: port 5 on stream 0 beats port 2 on stream 1 under MAIN_PREFERRED; with
    // NO_PREFERENCE port 2 wins by its number.
    if (m_policyType == MAIN_PREFERRED && streamA != streamB && (streamA == kStreamMain || streamB == kStreamMain)) {
        return streamA == kStreamMain;
    }
    if (m_policyType == AUX_PREFERRED && streamA != streamB && (streamA == kStreamAux || streamB == kStreamAux)) {
        return streamA == kStreamAux;
    }
    return a->GetVideoPort() < b->GetVideoPort();
}

// Looks up the media object for the choice's device type and walks its controllers for that device
// id; the first non-null stream settles the answer. No choice or no media object counts as not in
// use.
bool MediaDeviceInPolicy::IsCurChoiceUsing()
{
    if (m_curChoice == nullptr) {
        return false;
    }
    ZOriza* media = ZOriza::GetMedia(static_cast<int>(m_curChoice->GetDeviceType()));
    if (media == nullptr) {
        POLICY_LOG(LEVEL_ERROR, "get media failed!");
        return false;
    }
    for (ZOrizaControl* control : media->GetControllerByDeviceId(m_curChoice->GetDeviceId())) {
        MediaControl* mediaControl = dynamic_cast<MediaControl*>(control);
        // Controllers that are not a MediaControl have no stream list to ask and are passed over.
        if (mediaControl == nullptr) {
            continue;
        }
        for (MediaStream* stream : mediaControl->GetOrignalStream()) {
            if (stream != nullptr) {
                POLICY_LOG(LEVEL_INFO, "device %#x is used in stream %#x", m_curChoice->GetDeviceId(),
                           stream->StreamId());
                return true;
            }
        }
    }
    POLICY_LOG(LEVEL_INFO, "no one use!");
    return false;
}

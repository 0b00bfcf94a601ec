// GetCompoundInfo: the prompt-tone state in three pages, the fixed tone
// entries, their play counters and the flash tones with their nodes. Every
// page is a snapshot read while the playback task plays. And one silent
// frame posted to the echo canceller's reference queue.
#include <cstring>
#include <initializer_list>

#include "aud_debug_cmds.h"
#include "aud_debug_util.h"
#include "aud_tone.h"
#include "acm_queue.h"
#include "auds_queue.h"

using auddbg::SendBuff;
using auddbg::Text;

namespace {

// The fixed tones keep no silence part.
constexpr u32 kSilence = 0;

const char *TypeName(u32 type)
{
    return AudGetCompoundTypeName(type);
}

const char *RateName(u32 index)
{
    // Indexes from 9 up share entry 8, which keeps the lookup within the first nine names: 3 gives
    // entry 3, 12 gives entry 8.
    return g_acSampleStr[index < 9 ? index : 8];
}

u32 NodeWord(const u32 &word)
{
    return __atomic_load_n(&word, __ATOMIC_RELAXED);
}

// The flash node k of the copied flash record, read word by word.
AudFlashNode Node(const AudFlashInfo &flash, u32 k)
{
    AudFlashNode node = {};
    // The record is a copy but its nodes pointer is not followed by that copy, so these reads
    // reach the nodes themselves. Each word is whole, yet the six may belong to different moments
    // of play.
    const AudFlashNode &at = flash.nodes[k];
    node.toneId = NodeWord(at.toneId);
    node.rateIndex = NodeWord(at.rateIndex);
    node.inUse = NodeWord(at.inUse);
    node.active = NodeWord(at.active);
    node.length = NodeWord(at.length);
    node.remaining = NodeWord(at.remaining);
    return node;
}

u32 NodeCount(const AudFlashInfo &flash)
{
    // A record without a node array counts as having none, whatever its capacity says. Every loop
    // over the nodes takes its bound from here, so none follows a null pointer.
    return flash.nodes != nullptr ? flash.capacity : 0u;
}

u32 MainPage(AudStrBuff *t)
{
    AudCompoundInfo info;
    AudFlashInfo flash;
    u32 ret = AudGetCompoundInfo(&info, sizeof(info));
    // Both snapshots are taken before any text is written, so a failure of either leaves the page
    // empty.
    if (ret == 0) {
        ret = AudGetFlashInfo(&flash, sizeof(flash));
    }
    if (ret != 0) {
        return ret;
    }
    // Adds the enabled fixed tones and the active flash nodes: two enabled entries and one active
    // node print 3. The node states are read live, so the total may differ from what the flash
    // page shows a moment later.
    u32 enabled = 0;
    for (u32 i = 0; i < AUD_COMPOUND_TYPE_NUM; i++) {
        enabled += info.enable[i] == 1 ? 1u : 0u;  // no silence part to count
    }
    for (u32 k = 0; k < NodeCount(flash); k++) {
        enabled += Node(flash, k).active == 1 ? 1u : 0u;
    }
    AudStrBuffAppend(t, "************Compound_Info_start*************\r\n\n");
    AudStrBuffAppend(t, "CompoundEnableFlag : %-u\r\n", info.playing);
    AudStrBuffAppend(t, "CompoundEnableNum  : %-u\r\n\n", enabled);
    AudStrBuffAppend(t, "-------Compound Info-------\r\n");
    AudStrBuffAppend(t, "Compound                 CompTotalLen SilcTotalLen Samples\r\n");
    for (u32 i = 0; i < AUD_COMPOUND_TYPE_NUM; i++) {
        AudStrBuffAppend(t, "%-22s: ", TypeName(info.slot[i].type));
        AudStrBuffAppend(t, " %-12u", info.length[i]);
        AudStrBuffAppend(t, " %-12u", kSilence);
        AudStrBuffAppend(t, " %-s\r\n", RateName(AUD_COMPOUND_SLOT_RATE_INDEX));
    }
    return 0;
}

u32 NodePage(AudStrBuff *t)
{
    AudCompoundInfo info;
    const u32 ret = AudGetCompoundInfo(&info, sizeof(info));
    if (ret != 0) {
        return ret;
    }
    AudStrBuffAppend(t, "\nCompound                 CompEnableFlag SilcEnableFlag CompLeftLen  SilcLeftLen\r\n");
    for (u32 i = 0; i < AUD_COMPOUND_TYPE_NUM; i++) {
        AudStrBuffAppend(t, "%-22s: ", TypeName(info.slot[i].type));
        AudStrBuffAppend(t, " %-14u", info.enable[i]);
        AudStrBuffAppend(t, " %-14u", kSilence);
        // This is the length kept in the play slot, shown as what is left, while the first page
        // prints the entry's total from info.length.
        AudStrBuffAppend(t, " %-12u", info.slot[i].length);
        AudStrBuffAppend(t, " %-14u\r\n", kSilence);
    }
    return 0;
}

u32 FlashPage(AudStrBuff *t)
{
    AudFlashInfo flash;
    AudLastFlashInfo last;
    u32 ret = AudGetFlashInfo(&flash, sizeof(flash));
    if (ret == 0) {
        ret = AudGetLastFlashInfo(&last, sizeof(last));
    }
    if (ret != 0) {
        return ret;
    }
    // Taken once, so the node number in the summary line always equals the number of rows below
    // it.
    const u32 count = NodeCount(flash);
    AudStrBuffAppend(t, "\n--------Flash Info-------\r\n");
    AudStrBuffAppend(t, "FlashType NodeNum UsedNum LastIndex LastType\r\n");
    AudStrBuffAppend(t, "%-9u %-7u %-10u %-10u %-7u\r\n", flash.flashType, count, flash.used, last.toneId, last.state);
    AudStrBuffAppend(t, "Num ulIndex Sample bUsed bEnable ulTotalLen ulLeftLen \r\n");
    for (u32 k = 0; k < count; k++) {
        // The node is copied before its row is written, so the six columns come from one pass over
        // it.
        const AudFlashNode node = Node(flash, k);
        AudStrBuffAppend(t, "%-3u", k);
        AudStrBuffAppend(t, " %-7u", node.toneId);
        AudStrBuffAppend(t, " %-6u", node.rateIndex);
        AudStrBuffAppend(t, " %-5u", node.inUse);
        AudStrBuffAppend(t, " %-7u", node.active);
        AudStrBuffAppend(t, " %-10u", node.length);
        AudStrBuffAppend(t, " %-9u\r\n", node.remaining);
    }
    AudStrBuffAppend(t, "\n************Compound_Info_End**************\r\n");
    return 0;
}

}  // namespace

extern "C" {

i32 AudDbgGetCompoundInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (AudsCheckArgsRet(static_cast<i32>(argc), 0, wordA, wordB) != 0) {
        return auddbg::Fail();
    }
    Text text;
    if (!auddbg::Have(text, wordA, wordB)) {
        return auddbg::Fail();
    }
    // The pages share one buffer, cleared before each and sent after it. A page that fails ends
    // the command with its own code, and the pages sent before it stay sent. Each page takes its
    // own snapshot, so the values can move on between pages.
    for (u32 (*page)(AudStrBuff *) : {MainPage, NodePage, FlashPage}) {
        AudStrBuffReset(text.get());
        const u32 ret = page(text.get());
        if (ret != 0) {
            return static_cast<i32>(ret);
        }
        SendBuff(wordA, wordB, text.get());
    }
    return 0;
}

// One silent reference frame of a free 16 KB node; a node that cannot be
// filled or posted goes back to its pool.
i32 AudDbgPostRefNode(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    constexpr u32 kSilentBytes = 9216;
    constexpr u32 kNoNodeErr = 0xE0000020u;
    if (AudsCheckArgsRet(static_cast<i32>(argc), 0, wordA, wordB) != 0) {
        return auddbg::Fail();
    }
    u32 err = kNoNodeErr;
    AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), Q_DATA_16K_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return auddbg::Fail();
    }
    // The silence is written behind the header, so the node must hold the header and all 9216
    // bytes; otherwise the clearing below would run past its end.
    if (node->stride < ACM_QUE_HEADER_SIZE + kSilentBytes) {
        (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
        return auddbg::Fail();
    }
    // Only the payload is cleared. The header in front of it belongs to the queue and is needed
    // for posting or returning the node.
    memset(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE, 0, kSilentBytes);
    // On success the node passes to the reference queue and must not be touched or returned here
    // any more; only a refused post leaves it with this function, which then gives it back.
    if (AcmQuePostEx(AudsQueHandlePtr(), node, Q_REF_DATA_3A_F) != 0) {
        (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
        return auddbg::Fail();
    }
    auddbg::Send(wordA, wordB, "post 2 node \r\n");
    return 0;
}

}  // extern "C"

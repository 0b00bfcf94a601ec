/*
 * AcmMatrix (acm_matrix.h): ports, routing table, per-frame fill, mix and
 * delivery. A matrix is one allocation: the head, the mix scratch buffer and
 * the input FIFOs. Inputs at unity gain are summed straight from their FIFO
 * or zero-copy buffer; only the others pass through the scratch buffer.
 */
#include "acm_matrix.h"

#include <math.h>
#include <stdarg.h>
#include <string.h>

#include <atomic>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "acm_trace.h"
#include "auds_sf_data.h"

// As with other variadic calls, the arguments are evaluated before AcmMatrixTracePrintf tests the
// level switch.
#define MTX_ERR(...) AcmMatrixTracePrintf(ACM_TRACE_ERR, __FILE__, __LINE__, __VA_ARGS__)
#define MTX_WARN(...) AcmMatrixTracePrintf(ACM_TRACE_WARN, __FILE__, __LINE__, __VA_ARGS__)
#define MTX_INFO(...) AcmMatrixTracePrintf(ACM_TRACE_INFO, __FILE__, __LINE__, __VA_ARGS__)

namespace {

/* The routing words: set by the task that routes a stream, read by the
 * owner's mix on its own task. */
inline u32 MapLoad(const u32 *word)
{
    // Relaxed order is enough because each word stands alone: a reader gets the old or the new
    // value whole. It may still see a row with some words already new and others old.
    return __atomic_load_n(word, __ATOMIC_RELAXED);
}
inline void MapStore(u32 *word, u32 value)
{
    __atomic_store_n(word, value, __ATOMIC_RELAXED);
}

/* Module state: set once by AcmMatrixRegCallback, read by every matrix on
 * its owner's task; the switches are set from the debug commands. */
std::atomic<AcmMallocFn> g_pfnMatrixMalloc{nullptr};
// Stored ahead of the malloc hook, which marks the set as complete.
std::atomic<AcmFreeFn> g_pfnMatrixFree{nullptr};
std::atomic<AcmTraceFn> g_pfnMatrixTrace{nullptr};
// Shared by every matrix of the module, one switch per trace level, all silent at the start.
std::atomic<u32> m_abAcmMatrixTraceOn[ACM_TRACE_LEVELS] = {{0}, {0}, {0}};

// Gains are fixed point with 13 fraction bits: 8192 is a gain of 1.0 and 4096 a gain of one half.
const i32 kQ13Shift = 13;
// The last product that still divides down to 32767: 268435455 / 8192 is 32767.99, while one more
// gives 32768.
const i64 kGainClampHigh = 268435455;  /* above: the product exceeds 32767 in Q13 */
// The division drops the fraction toward zero, so this limit reaches almost to -32769: -268443647
// / 8192 is -32768.99 and still gives -32768.
const i64 kGainClampLow = -268443647;  /* below: under -32768 */

// A bare cast with no check of its own: the interface functions test the handle for null before
// they use it.
ACM_S_MATRIX *AsMatrix(void *handle)
{
    return static_cast<ACM_S_MATRIX *>(handle);
}

i16 Clamp16(i64 v)
{
    if (v > 32767) {
        return 32767;
    }
    if (v < -32768) {
        return -32768;
    }
    return static_cast<i16>(v);
}

/* floor toward zero of 10^((base + level) / 20) * 8192, saturated to i32. */
i32 GainValOf(i32 baseLevel, float level)
{
    // The levels are in dB. A sum of 0 gives 8192, and -20 gives 819.2, stored as 819. The result
    // is never negative.
    double v = pow(10.0, (static_cast<double>(baseLevel) + static_cast<double>(level)) / 20.0) * 8192.0;
    // A NaN level would pass the comparison below and reach an undefined cast. It becomes gain 0,
    // which is silence.
    if (isnan(v)) {
        return 0;
    }
    if (v >= 2147483647.0) {
        return 2147483647;
    }
    return static_cast<i32>(v);
}

/* A name of at most 63 characters, always terminated. */
void CopyName(char *dst, const char *src)
{
    // strnlen stops at the limit, so a longer or unterminated source is cut there and not read
    // further.
    size_t len = strnlen(src, ACM_MATRIX_NAME_LEN - 1u);
    memcpy(dst, src, len);
    dst[len] = '\0';
}

// Being in use comes from creation, configured from the CONFIG_PORT command, and enable can change
// at run time. Mute is deliberately absent from the test: a muted input still takes data and uses
// it up frame by frame, so it does not resume with old sound.
bool InPortActive(const ACM_S_MATRIX_INPORT *in)
{
    return in->ulInUse != 0 && in->ulConfigured != 0 && in->ulEnable != 0;
}

void *AcmMatrix_Malloc(u32 size)
{
    AcmMallocFn fn = g_pfnMatrixMalloc.load(std::memory_order_acquire);
    if (fn == nullptr) {
        MTX_ERR("ACM Matrix Malloc Func Is Null, Malloc Failed!");
        return nullptr;
    }
    return fn(size);
}

// Unlike the malloc wrapper this one reports a code, which AcmMatrixDelete hands on to its caller.
u32 AcmMatrix_Free(void *mem)
{
    if (mem == nullptr) {
        MTX_WARN("pvMem Is Null, can't Free!!!");
        return ACM_MATRIX_ERR_NULL;
    }
    AcmFreeFn fn = g_pfnMatrixFree.load(std::memory_order_acquire);
    if (fn == nullptr) {
        MTX_ERR("ACM Matrix Free Func Is Null, Free Failed!");
        return ACM_MATRIX_ERR_NULL;
    }
    fn(mem);
    return ACM_MATRIX_OK;
}

/* The record carrying index, first by its position, else by search; null
 * for the free-record index or when none carries it. */
ACM_S_MATRIX_INPORT *AcmMatrix_GetInPortNode(ACM_S_MATRIX *m, u32 index)
{
    // Unused records all carry the free index, so searching for it would return an empty slot as
    // if it were a port.
    if (index == ACM_MATRIX_FREE_INDEX) {
        return nullptr;
    }
    // When ports sit at the slot of their own number this avoids the search. It also decides
    // between duplicates: the slot whose position equals the index wins over an earlier one.
    if (index < ACM_MATRIX_MAX_INPORT && m->astInPort[index].ulInPortIndex == index) {
        return &m->astInPort[index];
    }
    for (u32 k = 0; k < ACM_MATRIX_MAX_INPORT; k++) {
        if (m->astInPort[k].ulInPortIndex == index) {
            return &m->astInPort[k];
        }
    }
    return nullptr;
}

/* The output record carrying index, or null; its row is its position. */
ACM_S_MATRIX_OUTPORT *AcmMatrix_GetOutPortNode(ACM_S_MATRIX *m, u32 index, u32 *row)
{
    if (index == ACM_MATRIX_FREE_INDEX) {
        return nullptr;
    }
    for (u32 k = 0; k < ACM_MATRIX_MAX_OUTPORT; k++) {
        if (m->astOutPort[k].ulOutPortIndex == index) {
            // The row is the position in astOutPort and selects the line of aulMap for this
            // output. Callers that don't need the routing pass null.
            if (row != nullptr) {
                *row = k;
            }
            return &m->astOutPort[k];
        }
    }
    return nullptr;
}

/* Whether a port or configuration record is of the type wanted. */
bool PortTypeIs(u32 type, u32 wanted)
{
    if (type != wanted) {
        MTX_ERR("Invalid Port Type, enPortType[%d]", static_cast<int>(type));
        return false;
    }
    return true;
}

/* An input's counts, FIFO and delivery as a fresh port has them. */
void RestartInPort(ACM_S_MATRIX_INPORT *in)
{
    in->ulFillCnt = 0;
    in->ulOverflowCnt = 0;
    in->ulUnderflowCnt = 0;
    in->ulMixCnt = 0;
    // Drops the pointer into the FIFO along with its contents, so no frame chosen before the
    // restart is mixed after it.
    in->pwCurData = nullptr;
    /* The FIFO empties as a whole: its fill and its readable count move together. */
    in->ulWritePos = 0;
    in->ulReadableNum = 0;
    in->ulDelivery = ACM_MATRIX_DELIVERY_DEFAULT;
}

// The type is tested before anything is written, so a refused port leaves its slot free.
// ulConfigured is not set here: the port stays out of the mix until CONFIG_PORT reaches it.
u32 AcmMatrix_SetInPort(ACM_S_MATRIX_INPORT *in, const ACM_S_MATRIX_PORT *port)
{
    if (!PortTypeIs(port->enPortType, ACM_MATRIX_PORT_IN)) {
        return ACM_MATRIX_ERR_PARAM;
    }
    in->ulInPortIndex = port->ulPortIndex;
    in->ulEnable = port->ulEnable;
    in->ulMute = port->ulInMute;
    in->lBaseLevel = 0;
    in->lGainLevel = port->lGainLevel;
    // The mix uses lGainVal, not the level, so the two must change together.
    in->lGainVal = GainValOf(in->lBaseLevel, in->lGainLevel);
    CopyName(in->acName, port->acName);
    in->ulInUse = 1;
    in->ulMuteOverride = 0;
    in->pvReleaseCtx = nullptr;
    RestartInPort(in);
    return ACM_MATRIX_OK;
}

// Follows the same pattern as the input side: refusal before the first write, and no configured
// mark yet.
u32 AcmMatrix_SetOutPort(ACM_S_MATRIX_OUTPORT *out, const ACM_S_MATRIX_PORT *port)
{
    if (!PortTypeIs(port->enPortType, ACM_MATRIX_PORT_OUT)) {
        return ACM_MATRIX_ERR_PARAM;
    }
    out->ulOutPortIndex = port->ulPortIndex;
    out->ulEnable = port->ulEnable;
    out->lBaseLevel = 0;
    out->lGainLevel = port->lGainLevel;
    out->lGainVal = GainValOf(out->lBaseLevel, out->lGainLevel);
    out->ulMute = port->ulOutMute;
    CopyName(out->acName, port->acName);
    out->pfnPortGetOutPortBuf = port->pfnPortGetOutPortBuf;
    out->pfnPortSendData = port->pfnPortSendData;
    // Missing callbacks are no reason to refuse the port. AcmMatrix_ProPortMix passes over an
    // output that lacks either of them.
    if (out->pfnPortGetOutPortBuf == nullptr) {
        MTX_WARN("Out Port[%s] pfnPortGetOutPortBuf Is Null!!!", out->acName);
    }
    if (out->pfnPortSendData == nullptr) {
        MTX_WARN("Out Port[%s] pfnPortSendData Is Null!!!", out->acName);
    }
    out->ulSendCnt = 0;
    out->ulInUse = 1;
    return ACM_MATRIX_OK;
}

/* ---- commands ---- */

u32 AcmMatrix_SetMapTable(void *handle, void *arg)
{
    // Replaces whole routing rows. An output that the argument doesn't list keeps its row; in a
    // listed row, an input without a pair is switched off.
    ACM_S_MATRIX *m = AsMatrix(handle);
    const ACM_S_MATRIX_OUTMAP *map = static_cast<const ACM_S_MATRIX_OUTMAP *>(arg);
    MTX_INFO("Begin Set Matrix Map Table...");
    MTX_INFO("ulOutPortNum[%d] ", static_cast<int>(map->ulOutPortNum));
    if (map->ulOutPortNum > ACM_MATRIX_MAX_OUTPORT) {
        MTX_ERR("ulOutPortNum[%d] Out Of Range, Set Map Table Failed!", static_cast<int>(map->ulOutPortNum));
        return ACM_MATRIX_ERR_PARAM;
    }
    // A count of 0 needs no list: such a call changes no row but still marks the table as set.
    if (map->ulOutPortNum > 0 && map->pstOutMap == nullptr) {
        return ACM_MATRIX_ERR_NULL;
    }
    /* Every entry is checked before the table changes. */
    for (u32 e = 0; e < map->ulOutPortNum; e++) {
        if (map->pstOutMap[e].ulInPortNum > ACM_MATRIX_MAX_INPORT) {
            MTX_ERR("ulInPortNum[%d] Out Of Range, Set Map Table Failed!",
                    static_cast<int>(map->pstOutMap[e].ulInPortNum));
            return ACM_MATRIX_ERR_PARAM;
        }
    }
    // The slots of the ports in use, in slot order: a pair goes to the first
    // slot of its port index.
    u32 used[ACM_MATRIX_MAX_INPORT];
    u32 usedNum = 0;
    for (u32 k = 0; k < ACM_MATRIX_MAX_INPORT; k++) {
        // Free slots are left out, so a pair can't be matched against a record that holds no port.
        if (m->astInPort[k].ulInUse != 0) {
            used[usedNum++] = k;
        }
    }
    for (u32 e = 0; e < map->ulOutPortNum; e++) {
        const ACM_S_MATRIX_OUTMAP_ENTRY *entry = &map->pstOutMap[e];
        u32 row = 0;
        // An output index that no record carries is passed over, and the remaining entries still
        // apply.
        if (AcmMatrix_GetOutPortNode(m, entry->ulOutPortIndex, &row) == nullptr) {
            continue;
        }
        // The new row is made aside and published word by word: the mix of
        // another task never sees the row cleared half way.
        u32 next[ACM_MATRIX_MAX_INPORT] = {0};
        for (u32 p = 0; p < entry->ulInPortNum; p++) {
            const ACM_S_MATRIX_MAP_PAIR *pair = &entry->astPair[p];
            for (u32 i = 0; i < usedNum; i++) {
                if (m->astInPort[used[i]].ulInPortIndex == pair->ulInPortIndex) {
                    // The row is indexed by slot, not by port index: with port 7 in slot 2, the
                    // pair (7, value) lands in next[2]. A later pair for the same port replaces
                    // the earlier value, and a pair for a port not in use is dropped.
                    next[used[i]] = pair->ulValue;
                    break;
                }
            }
        }
        for (u32 k = 0; k < ACM_MATRIX_MAX_INPORT; k++) {
            MapStore(&m->aulMap[row][k], next[k]);
        }
    }
    // From now on filling and processing are accepted. ClearAllMap zeroes the routing words but
    // leaves this mark set.
    MapStore(&m->ulMapSet, 1);
    MTX_INFO("End Set Matrix Map Table!!!");
    return ACM_MATRIX_OK;
}

/* The setters' lookup: a port of side ("In", "Out") that is in use and
 * configured; port is the record found for index, or null. */
template <typename Port>
Port *SettablePort(Port *port, const char *side, u32 index)
{
    // Takes the lookup's result as it is, null included, so the two wrappers below can chain the
    // calls and the failure is traced in one place.
    if (port == nullptr) {
        MTX_ERR("Invalid %s Port Index, Get %s Port Node Failed! ul%sPortIndex[%d]", side, side, side,
                static_cast<int>(index));
        return nullptr;
    }
    if (port->ulInUse == 0) {
        MTX_ERR("%s Port[%d] No Init, Can't Set!!!", side, static_cast<int>(index));
        return nullptr;
    }
    // Creation alone is not enough: the setters are refused until CONFIG_PORT has reached the
    // port.
    if (port->ulConfigured == 0) {
        MTX_ERR("%s Port[%d] No Config, Can't Set!!!", side, static_cast<int>(index));
        return nullptr;
    }
    return port;
}

ACM_S_MATRIX_INPORT *SettableInPort(ACM_S_MATRIX *m, u32 index)
{
    return SettablePort(AcmMatrix_GetInPortNode(m, index), "In", index);
}

ACM_S_MATRIX_OUTPORT *SettableOutPort(ACM_S_MATRIX *m, u32 index)
{
    return SettablePort(AcmMatrix_GetOutPortNode(m, index, nullptr), "Out", index);
}

/* A port's switch word set, with the line "<what> Port[name] <word>[old]-->[new]". */
template <typename Port>
u32 SetPortWord(Port *port, u32 Port::*field, u32 value, const char *what, const char *word)
{
    // Null means that SettablePort refused the port and has already traced why, so no second
    // message is printed.
    if (port == nullptr) {
        return ACM_MATRIX_ERR_PARAM;
    }
    // Traced before the store, while the old value is still there to print.
    MTX_INFO("%s Port[%s] %s[%d]-->[%d]", what, port->acName, word, static_cast<int>(port->*field),
             static_cast<int>(value));
    port->*field = value;
    return ACM_MATRIX_OK;
}

// Reads the index and the level from the status record and ignores its other fields. The new gain
// applies in full from the next mix; inputs have no ramp.
u32 AcmMatrix_SetInPortGain(void *handle, void *arg)
{
    const ACM_S_MATRIX_INPORT_STATUS *st = static_cast<const ACM_S_MATRIX_INPORT_STATUS *>(arg);
    ACM_S_MATRIX_INPORT *in = SettableInPort(AsMatrix(handle), st->ulInPortIndex);
    if (in == nullptr) {
        return ACM_MATRIX_ERR_PARAM;
    }
    in->lGainLevel = st->lGainLevel;
    in->lGainVal = GainValOf(in->lBaseLevel, in->lGainLevel);
    return ACM_MATRIX_OK;
}

// Changes the gain through a ramp: the current value is kept as the start, and
// AcmMatrixOutportDigitGain moves from it to the new value over one frame.
u32 AcmMatrix_SetOutPortGain(void *handle, void *arg)
{
    const ACM_S_MATRIX_OUTPORT_STATUS *st = static_cast<const ACM_S_MATRIX_OUTPORT_STATUS *>(arg);
    ACM_S_MATRIX_OUTPORT *out = SettableOutPort(AsMatrix(handle), st->ulOutPortIndex);
    if (out == nullptr) {
        return ACM_MATRIX_ERR_PARAM;
    }
    // Must be copied before the new level overwrites it, or the ramp would start at its own end
    // and the gain would jump.
    out->lPrevGainVal = out->lGainVal;
    out->lPrevGainLevel = out->lGainLevel;
    out->lGainLevel = st->lGainLevel;
    out->lGainVal = GainValOf(out->lBaseLevel, out->lGainLevel);
    MTX_INFO("Set Out Port[%s] Gain: [level:%.2f, val:%d]->[level:%.2f, val:%d]", out->acName,
             static_cast<double>(out->lPrevGainLevel), static_cast<int>(out->lPrevGainVal),
             static_cast<double>(out->lGainLevel), static_cast<int>(out->lGainVal));
    return ACM_MATRIX_OK;
}

// A muted input is left out of every sum, but its frames are still consumed.
u32 AcmMatrix_SetInPortMute(void *handle, void *arg)
{
    const ACM_S_MATRIX_INPORT_STATUS *st = static_cast<const ACM_S_MATRIX_INPORT_STATUS *>(arg);
    return SetPortWord(SettableInPort(AsMatrix(handle), st->ulInPortIndex), &ACM_S_MATRIX_INPORT::ulMute, st->ulMute,
                       "In", "Mute");
}

// A muted output still asks for a buffer and sends it. It holds silence, except for inputs whose
// mute override is 1.
u32 AcmMatrix_SetOutPortMute(void *handle, void *arg)
{
    const ACM_S_MATRIX_OUTPORT_STATUS *st = static_cast<const ACM_S_MATRIX_OUTPORT_STATUS *>(arg);
    return SetPortWord(SettableOutPort(AsMatrix(handle), st->ulOutPortIndex), &ACM_S_MATRIX_OUTPORT::ulMute,
                       st->ulMute, "Set Out", "Mute");
}

// While an input is disabled, copied data offered to it is ignored and what its FIFO already holds
// stays there.
u32 AcmMatrix_SetInPortEnable(void *handle, void *arg)
{
    const ACM_S_MATRIX_INPORT_STATUS *st = static_cast<const ACM_S_MATRIX_INPORT_STATUS *>(arg);
    return SetPortWord(SettableInPort(AsMatrix(handle), st->ulInPortIndex), &ACM_S_MATRIX_INPORT::ulEnable,
                       st->ulEnable, "Set In", "Enable");
}

// A disabled output is passed over entirely: neither of its callbacks runs and its send count
// stands still.
u32 AcmMatrix_SetOutPortEnable(void *handle, void *arg)
{
    const ACM_S_MATRIX_OUTPORT_STATUS *st = static_cast<const ACM_S_MATRIX_OUTPORT_STATUS *>(arg);
    return SetPortWord(SettableOutPort(AsMatrix(handle), st->ulOutPortIndex), &ACM_S_MATRIX_OUTPORT::ulEnable,
                       st->ulEnable, "Set Out", "Enable");
}

// The index in the argument is the key and the rest of the record is the answer. The plain lookup
// is used, so a port can be queried before it is configured.
u32 AcmMatrix_GetInPortStatus(void *handle, void *arg)
{
    ACM_S_MATRIX_INPORT_STATUS *st = static_cast<ACM_S_MATRIX_INPORT_STATUS *>(arg);
    const ACM_S_MATRIX_INPORT *in = AcmMatrix_GetInPortNode(AsMatrix(handle), st->ulInPortIndex);
    if (in == nullptr) {
        MTX_ERR("Invalid In Port Index, Get In Port Node Failed! ulInPortIndex[%d]",
                static_cast<int>(st->ulInPortIndex));
        return ACM_MATRIX_ERR_PARAM;
    }
    st->ulInUse = in->ulInUse;
    st->ulConfigured = in->ulConfigured;
    st->ulEnable = in->ulEnable;
    st->ulMute = in->ulMute;
    st->ulFillCnt = in->ulFillCnt;
    st->ulOverflowCnt = in->ulOverflowCnt;
    st->ulUnderflowCnt = in->ulUnderflowCnt;
    st->ulMixCnt = in->ulMixCnt;
    st->lGainVal = in->lGainVal;
    st->lGainLevel = in->lGainLevel;
    st->ulWritePos = in->ulWritePos;
    st->ulReadableNum = in->ulReadableNum;
    CopyName(st->acName, in->acName);
    return ACM_MATRIX_OK;
}

// Same exchange as for inputs; the answer also carries the port's two callbacks.
u32 AcmMatrix_GetOutPortStatus(void *handle, void *arg)
{
    ACM_S_MATRIX_OUTPORT_STATUS *st = static_cast<ACM_S_MATRIX_OUTPORT_STATUS *>(arg);
    const ACM_S_MATRIX_OUTPORT *out = AcmMatrix_GetOutPortNode(AsMatrix(handle), st->ulOutPortIndex, nullptr);
    if (out == nullptr) {
        MTX_ERR("Invalid Out Port Index, Get Out Port Node Failed! ulOutPortIndex[%d]",
                static_cast<int>(st->ulOutPortIndex));
        return ACM_MATRIX_ERR_PARAM;
    }
    st->ulInUse = out->ulInUse;
    st->ulConfigured = out->ulConfigured;
    st->ulEnable = out->ulEnable;
    st->ulSendCnt = out->ulSendCnt;
    st->lGainVal = out->lGainVal;
    st->lGainLevel = out->lGainLevel;
    st->ulMute = out->ulMute;
    CopyName(st->acName, out->acName);
    st->pfnPortGetOutPortBuf = out->pfnPortGetOutPortBuf;
    st->pfnPortSendData = out->pfnPortSendData;
    return ACM_MATRIX_OK;
}

u32 AcmMatrix_GetMatrixStatus(void *, void *)
{
    return ACM_MATRIX_OK;
}

// The caller fills in the output indexes and receives the pairs. Unlike SetMapTable, an unknown
// output ends the call with an error, and the entries before it are already filled.
u32 AcmMatrix_GetOutPortMap(void *handle, void *arg)
{
    ACM_S_MATRIX *m = AsMatrix(handle);
    ACM_S_MATRIX_OUTMAP *map = static_cast<ACM_S_MATRIX_OUTMAP *>(arg);
    if (map->ulOutPortNum > ACM_MATRIX_MAX_OUTPORT) {
        MTX_ERR("ulOutPortNum[%d] Out Of Range, Get OutportMap Failed!", static_cast<int>(map->ulOutPortNum));
        return ACM_MATRIX_ERR_PARAM;
    }
    if (map->ulOutPortNum > 0 && map->pstOutMap == nullptr) {
        return ACM_MATRIX_ERR_NULL;
    }
    for (u32 e = 0; e < map->ulOutPortNum; e++) {
        ACM_S_MATRIX_OUTMAP_ENTRY *entry = &map->pstOutMap[e];
        u32 row = 0;
        if (AcmMatrix_GetOutPortNode(m, entry->ulOutPortIndex, &row) == nullptr) {
            MTX_ERR("ACM Matrix Get OutportMap Failed! ulOutPortIndex[%d]", static_cast<int>(entry->ulOutPortIndex));
            return ACM_MATRIX_ERR_PARAM;
        }
        for (u32 k = 0; k < ACM_MATRIX_MAX_INPORT; k++) {
            const ACM_S_MATRIX_INPORT *in = &m->astInPort[k];
            if (in->ulInUse != 0) {
                // Pairs are written by slot, so position k in the answer is slot k of the matrix,
                // free slots included.
                entry->astPair[k].ulInPortIndex = in->ulInPortIndex;
                entry->astPair[k].ulValue = MapLoad(&m->aulMap[row][k]);
            } else {
                entry->astPair[k].ulInPortIndex = ACM_MATRIX_FREE_INDEX;
                entry->astPair[k].ulValue = 0;
            }
        }
        // The count covers free slots too and is within the limit that SetMapTable accepts.
        entry->ulInPortNum = ACM_MATRIX_MAX_INPORT;
    }
    return ACM_MATRIX_OK;
}

// Unroutes every input from every output. The matrix keeps running: outputs still fetch and send
// their buffers, now filled with silence.
u32 AcmMatrix_ClearAllMap(void *handle, void *)
{
    ACM_S_MATRIX *m = AsMatrix(handle);
    for (auto &row : m->aulMap) {
        for (u32 &word : row) {
            MapStore(&word, 0);
        }
    }
    MTX_INFO("Clear All Map Success!!!");
    return ACM_MATRIX_OK;
}

/* The checks before a port record takes cfg: the type, the record's index
 * (nodeIndex) and that the record is in use. */
bool ConfigFits(const ACM_S_MATRIX_PORT_CFG *cfg, u32 type, u32 nodeIndex, u32 inUse)
{
    // The tests run before the caller changes the record, so a refused configuration leaves it as
    // it was.
    if (!PortTypeIs(cfg->enPortType, type)) {
        return false;
    }
    if (cfg->ulPortIndex != nodeIndex) {
        MTX_ERR("Invalid Port Index, ConfigIndex[0x%x] NodeIndex[0x%x]", cfg->ulPortIndex, nodeIndex);
        return false;
    }
    if (inUse == 0) {
        MTX_ERR("Port Isn't In Use, Can't Config");
        return false;
    }
    return true;
}

u32 AcmMatrix_ConfigInPort(ACM_S_MATRIX_INPORT *in, const ACM_S_MATRIX_PORT_CFG *cfg)
{
    if (!ConfigFits(cfg, ACM_MATRIX_PORT_IN, in->ulInPortIndex, in->ulInUse)) {
        return ACM_MATRIX_ERR_PARAM;
    }
    // This mark lets the port take part in the mix and makes the setters accept it.
    in->ulConfigured = 1;
    in->ulEnable = cfg->ulEnable;
    in->ulMute = cfg->ulInMute;
    in->ulMuteOverride = cfg->ulMuteOverride;
    // Configuring a running input again discards the samples it has queued and restarts its
    // counts. The gain survives.
    RestartInPort(in);
    return ACM_MATRIX_OK;
}

// Leaves the gain, the callbacks and the routing row alone; the send count starts over.
u32 AcmMatrix_ConfigOutPort(ACM_S_MATRIX_OUTPORT *out, const ACM_S_MATRIX_PORT_CFG *cfg)
{
    if (!ConfigFits(cfg, ACM_MATRIX_PORT_OUT, out->ulOutPortIndex, out->ulInUse)) {
        return ACM_MATRIX_ERR_PARAM;
    }
    out->ulConfigured = 1;
    out->ulEnable = cfg->ulEnable;
    out->ulMute = cfg->ulOutMute;
    out->ulSendCnt = 0;
    return ACM_MATRIX_OK;
}

u32 AcmMatrix_ConfigPort(void *handle, void *arg)
{
    ACM_S_MATRIX *m = AsMatrix(handle);
    const ACM_S_MATRIX_CFG *cfg = static_cast<const ACM_S_MATRIX_CFG *>(arg);
    MTX_INFO("Begin Set Port Config...");
    MTX_INFO("ulInPortNum[%d] ulOutPortNum[%d]", static_cast<int>(cfg->ulInPortNum),
             static_cast<int>(cfg->ulOutPortNum));
    if (cfg->ulInPortNum > ACM_MATRIX_MAX_INPORT || cfg->ulOutPortNum > ACM_MATRIX_MAX_OUTPORT) {
        MTX_ERR("Port Num Out Of Range, Config Port Failed!");
        return ACM_MATRIX_ERR_PARAM;
    }
    if (cfg->ulInPortNum > 0 && cfg->pstInPortConfig == nullptr) {
        MTX_ERR("InPort Cfg List Is NULL, ulInPortNum[%d]!", static_cast<int>(cfg->ulInPortNum));
        return ACM_MATRIX_ERR_PARAM;
    }
    if (cfg->ulOutPortNum > 0 && cfg->pstOutPortConfig == nullptr) {
        MTX_ERR("OutPort Cfg List Is NULL, ulOutPortNum[%d]!", static_cast<int>(cfg->ulOutPortNum));
        return ACM_MATRIX_ERR_PARAM;
    }
    // One refused port doesn't stop the others: the loops go on and the error is reported at the
    // end. An index that no record carries is skipped without an error.
    u32 ret = ACM_MATRIX_OK;
    for (u32 k = 0; k < cfg->ulInPortNum; k++) {
        const ACM_S_MATRIX_PORT_CFG *pc = &cfg->pstInPortConfig[k];
        ACM_S_MATRIX_INPORT *in = AcmMatrix_GetInPortNode(m, pc->ulPortIndex);
        if (in != nullptr && AcmMatrix_ConfigInPort(in, pc) != ACM_MATRIX_OK) {
            ret = ACM_MATRIX_ERR_PARAM;
        }
    }
    for (u32 k = 0; k < cfg->ulOutPortNum; k++) {
        const ACM_S_MATRIX_PORT_CFG *pc = &cfg->pstOutPortConfig[k];
        ACM_S_MATRIX_OUTPORT *out = AcmMatrix_GetOutPortNode(m, pc->ulPortIndex, nullptr);
        if (out != nullptr && AcmMatrix_ConfigOutPort(out, pc) != ACM_MATRIX_OK) {
            ret = ACM_MATRIX_ERR_PARAM;
        }
    }
    MTX_INFO("End Set Port Config...");
    return ret;
}

/* Commands that take no argument. */
bool CmdWithoutArg(u32 cmd)
{
    // AcmMatrixControl lets a null argument through for these two. The other handlers read their
    // argument without a test, so a new command belongs here only if its handler never touches it.
    return cmd == ACM_MATRIX_CMD_GET_MATRIX_STATUS || cmd == ACM_MATRIX_CMD_CLEAR_ALL_MAP;
}

/* ---- the frame ---- */

void AcmMatrix_GetPortMixData(ACM_S_MATRIX *m)
{
    // Picks each input's frame once, before the first output is mixed, so all outputs of this
    // round hear the same samples.
    for (u32 k = 0; k < m->ulInPortNum; k++) {
        ACM_S_MATRIX_INPORT *in = &m->astInPort[k];
        // Cleared before the activity test, so an inactive input can't keep an earlier frame's
        // pointer.
        in->pwCurData = nullptr;
        if (!InPortActive(in)) {
            continue;
        }
        if (in->ulDelivery != ACM_MATRIX_DELIVERY_COPY) {
            // This may be null, when no frame arrived or the one given was too short. That counts
            // as an underflow below.
            in->pwCurData = in->pwZeroCopyData;
        } else if (in->ulReadableNum >= m->ulFrameLen) {
            // The oldest sample is at the start of the FIFO because consumed samples are moved out
            // after each frame. With fewer samples than a frame the input sits this round out and
            // its samples wait.
            in->pwCurData = in->pwFifo;
        }
        if (in->pwCurData != nullptr) {
            in->ulMixCnt++;
        } else {
            in->ulUnderflowCnt++;
        }
    }
}

// Mixes output by output, in the order fetch buffer, clear, sum the routed inputs, apply output
// gain, send. An output that fails is traced and the next one still runs, so one bad device
// doesn't silence the rest.
u32 AcmMatrix_ProPortMix(ACM_S_MATRIX *m)
{
    if (m->MixInBuf == nullptr) {
        MTX_ERR("Matrix[%s] MixInBuf Is Null", m->acName);
        return ACM_MATRIX_ERR_NULL;
    }
    const u32 n = m->ulFrameLen;
    const u32 inNum = m->ulInPortNum < ACM_MATRIX_MAX_INPORT ? m->ulInPortNum : ACM_MATRIX_MAX_INPORT;
    // Read once per call, so all outputs of a frame agree on the mode even if it changes
    // meanwhile.
    const bool sfMode = __atomic_load_n(&GetSfData()->state, __ATOMIC_ACQUIRE) != 0;  // a test owns the signals
    for (u32 o = 0; o < m->ulOutPortNum && o < ACM_MATRIX_MAX_OUTPORT; o++) {
        ACM_S_MATRIX_OUTPORT *out = &m->astOutPort[o];
        if (out->ulInUse == 0 || out->ulConfigured == 0 || out->ulEnable == 0 || out->pfnPortGetOutPortBuf == nullptr ||
            out->pfnPortSendData == nullptr) {
            continue;
        }
        // Starts as null to catch a callback that reports success without supplying a buffer.
        i16 *buf = nullptr;
        u32 ret = out->pfnPortGetOutPortBuf(out->ulOutPortIndex, &buf, n);
        if (ret != 0 || buf == nullptr) {
            MTX_ERR("Out Port[%s] GetOutPortBuf Failed! lRet[0x%x]", out->acName, ret);
            continue;
        }
        // The sums accumulate in this buffer, so it must start as silence. With no routed input
        // that silence is what gets sent.
        memset(buf, 0, n * sizeof(i16));
        const bool sfOut =
            sfMode && (out->ulOutPortIndex == ACM_MATRIX_SF_OUTPORT_A || out->ulOutPortIndex == ACM_MATRIX_SF_OUTPORT_B);
        const u32 *row = m->aulMap[o];
        for (u32 k = 0; k < inNum; k++) {
            // Routing needs exactly this value; a pair stored with another value leaves the input
            // off.
            if (MapLoad(&row[k]) != ACM_MATRIX_MAP_ON) {
                continue;
            }
            const ACM_S_MATRIX_INPORT *in = &m->astInPort[k];
            // A muted output admits just the inputs whose override is 1. In test mode the two
            // outputs named above admit just the test's input, whatever else is routed to them.
            if (!InPortActive(in) || in->ulMute != 0 || in->pwCurData == nullptr ||
                (out->ulMute != 0 && in->ulMuteOverride != 1) || (sfOut && in->ulInPortIndex != ACM_MATRIX_SF_INPORT)) {
                continue;
            }
            if (in->lGainVal != ACM_MATRIX_UNITY_GAIN) {
                // The gain is applied to a copy because the source is shared: another output may
                // still read the same frame, and a zero-copy buffer belongs to whoever supplied
                // it.
                memcpy(m->MixInBuf, in->pwCurData, n * sizeof(i16));
                AcmMatrix_DigitGain(m->MixInBuf, n, in->lGainVal);
                AcmMatrix_Sum(buf, buf, m->MixInBuf, n);
            } else {
                AcmMatrix_Sum(buf, buf, in->pwCurData, n);
            }
        }
        // In test mode an output gain at or below unity is not applied to these two outputs, so
        // the test signal is not attenuated. A gain above unity still is.
        if (!sfOut || out->lGainVal > ACM_MATRIX_UNITY_GAIN) {
            AcmMatrixOutportDigitGain(buf, n, out);
        }
        ret = out->pfnPortSendData(out->ulOutPortIndex, buf, n);
        if (ret != 0) {
            MTX_ERR("Out Port[%s] Send Data Failed! lRet[0x%x]", out->acName, ret);
        }
        // Counts attempts: a send that the callback reports as failed is included.
        out->ulSendCnt++;
    }
    return ACM_MATRIX_OK;
}

// Closes the frame. It must run after the last output is mixed, since it gives zero-copy buffers
// back and moves the FIFO contents that pwCurData points into.
u32 AcmMatrix_UpdatePortMixData(ACM_S_MATRIX *m)
{
    if (MapLoad(&m->ulMapSet) == 0) {
        MTX_ERR("Map Table No Set, Update Mix Data Failed!");
        return ACM_MATRIX_ERR_NO_MAP;
    }
    const u32 n = m->ulFrameLen;
    // Visits every slot rather than just the first ulInPortNum.
    for (u32 k = 0; k < ACM_MATRIX_MAX_INPORT; k++) {
        ACM_S_MATRIX_INPORT *in = &m->astInPort[k];
        if (in->ulDelivery != ACM_MATRIX_DELIVERY_COPY) {
            if (in->pfnRelease != nullptr) {
                // Here the supplier gets its buffer back; until this call the memory must stay
                // valid and unchanged. The data pointer is null if the frame was too short or the
                // port inactive, so the context is what identifies the buffer then.
                in->pfnRelease(in->ulInPortIndex, in->ulDelivery, in->pwZeroCopyData, n, in->pvReleaseCtx);
            }
            // Without this the next round would mix a buffer that has already been handed back.
            in->pwZeroCopyData = nullptr;
            in->pvReleaseCtx = nullptr;
        } else if (in->pwCurData != nullptr && in->ulReadableNum >= n) {
            // Moves what remains to the front. With 500 samples queued and a frame of 480, 20 stay
            // and the next fill goes in behind them. The ranges can overlap, hence memmove.
            // ulWritePos equals ulReadableNum at all times, so the subtraction can't wrap.
            memmove(in->pwFifo, in->pwFifo + n, (in->ulWritePos - n) * sizeof(i16));
            in->ulWritePos -= n;
            in->ulReadableNum -= n;
        }
        in->pwCurData = nullptr;
    }
    return ACM_MATRIX_OK;
}

}  // namespace

/* ---- sample arithmetic ---- */

void AcmMatrix_Sum(i16 *dst, const i16 *a, const i16 *b, u32 n)
{
    u32 i = 0;
#if defined(__SSE2__)
    // Eight samples per step with unaligned loads, so the buffers need no alignment. A block is
    // loaded before it is stored, which lets dst be the same buffer as a, the way the mix calls
    // it.
    for (; i + 8u <= n; i += 8u) {
        __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i));
        __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
        // The saturating add gives the same result as Clamp16 in the tail: 30000 + 10000 becomes
        // 32767 instead of wrapping to a negative sample.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), _mm_adds_epi16(va, vb));
    }
#endif
    // The last n % 8 samples, or all of them without SSE2.
    for (; i < n; i++) {
        dst[i] = Clamp16(static_cast<i32>(a[i]) + b[i]);
    }
}

void AcmMatrix_DigitGain(i16 *buf, u32 n, i32 gain)
{
    // Unity would multiply and divide by the same number, so the samples are left untouched.
    if (gain == ACM_MATRIX_UNITY_GAIN || n == 0) {
        return;
    }
    u32 i = 0;
#if defined(__SSE2__)
    /* 16-bit gains: exact 32-bit products, divided toward zero, packed with
     * saturation (the same as the clamps below). */
    if (gain >= -32768 && gain <= 32767) {
        const __m128i g = _mm_set1_epi16(static_cast<i16>(gain));
        // An arithmetic shift rounds down, while the division in the scalar loop rounds toward
        // zero. Adding 8191 to negative products makes up for it: -1 >> 13 is -1, but (-1 + 8191)
        // >> 13 is 0.
        const __m128i bias = _mm_set1_epi32((1 << kQ13Shift) - 1);
        for (; i + 8u <= n; i += 8u) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(buf + i));
            __m128i lo = _mm_mullo_epi16(x, g);
            __m128i hi = _mm_mulhi_epi16(x, g);
            // Joins the low and high halves of each product into full 32-bit values, four in each
            // register.
            __m128i p0 = _mm_unpacklo_epi16(lo, hi);
            __m128i p1 = _mm_unpackhi_epi16(lo, hi);
            p0 = _mm_srai_epi32(_mm_add_epi32(p0, _mm_and_si128(_mm_srai_epi32(p0, 31), bias)), kQ13Shift);
            p1 = _mm_srai_epi32(_mm_add_epi32(p1, _mm_and_si128(_mm_srai_epi32(p1, 31), bias)), kQ13Shift);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(buf + i), _mm_packs_epi32(p0, p1));
        }
    }
#endif
    // Handles the tail and, for a gain above 32767, the whole buffer, because such a gain doesn't
    // fit the 16-bit multiply.
    for (; i < n; i++) {
        i64 p = static_cast<i64>(buf[i]) * gain;
        // Limits are tested on the product, before the division. Sample 20000 at gain 16384 gives
        // 327680000, which is over the limit and becomes 32767. At gain 4096, sample -3 gives
        // -12288 and then -1.
        if (p > kGainClampHigh) {
            buf[i] = 32767;
        } else if (p < kGainClampLow) {
            buf[i] = -32768;
        } else {
            buf[i] = static_cast<i16>(p / ACM_MATRIX_UNITY_GAIN);
        }
    }
}

// Ramps linearly from the previous gain to the current one across the frame, so a change made
// between frames is not heard as a step. Once the previous gain has caught up, the same loop
// applies a constant gain.
void AcmMatrixOutportDigitGain(i16 *buf, u32 n, ACM_S_MATRIX_OUTPORT *output)
{
    if (buf == nullptr || output == nullptr || output->lGainVal == ACM_MATRIX_UNITY_GAIN) {
        return;
    }
    // Zero until a gain has been set or ramped, because creation clears the record. A port created
    // with a gain other than unity therefore fades in over its first frame.
    const i64 g0 = output->lPrevGainVal;
    const i64 step = static_cast<i64>(output->lGainVal) - g0;
    const float scale = 1.0f / 8192.0f;
    for (u32 i = 0; i < n; i++) {
        // Multiplying before dividing, in 64 bits, lands exactly on both ends: i = 0 gives g0 and
        // i = n - 1 the new gain. From 8192 to 4096 over 480 samples, i = 240 gives 8192 - 2052 =
        // 6140. A single sample has no span to divide by and takes g0.
        i64 g = (n == 1) ? g0 : g0 + (static_cast<i64>(i) * step) / static_cast<i64>(n - 1);
        float v = static_cast<float>(g) * static_cast<float>(buf[i]) * scale;
        // The range is tested in float first, since casting a value beyond the integer range would
        // be undefined.
        if (v >= 32767.0f) {
            buf[i] = 32767;
        } else if (v <= -32768.0f) {
            buf[i] = -32768;
        } else {
            buf[i] = static_cast<i16>(static_cast<i32>(v));
        }
    }
    // Marks the ramp as done; without it every frame would repeat the same fade.
    output->lPrevGainVal = output->lGainVal;
    output->lPrevGainLevel = output->lGainLevel;
}

void AcmMatrixTracePrintf(u32 level, const char *file, u32 line, const char *format, ...)
{
    // The bound is tested first because level indexes the switches.
    if (level >= ACM_TRACE_LEVELS || m_abAcmMatrixTraceOn[level].load(std::memory_order_relaxed) == 0) {
        return;
    }
    va_list args;
    va_start(args, format);
    AcmTraceLine(g_pfnMatrixTrace.load(std::memory_order_acquire), level, "AcmMatrix", file, line, format, args);
    va_end(args);
}

/* ---- interface ---- */

u32 AcmMatrixRegCallback(AcmMallocFn pfnMalloc, AcmFreeFn pfnFree, AcmTraceFn pfnTrace)
{
    // The hooks are accepted as a full set or not at all.
    if (pfnMalloc == nullptr || pfnFree == nullptr || pfnTrace == nullptr) {
        return ACM_MATRIX_ERR_NULL;
    }
    // A registered malloc hook means the set is in place; a second set is refused and the first
    // stays in force.
    if (g_pfnMatrixMalloc.load(std::memory_order_acquire) != nullptr) {
        MTX_ERR("Acm Matrix Callback Has Reg!!!");
        return ACM_MATRIX_ERR_PARAM;
    }
    // The malloc hook is published last, so a task that loads it with acquire and can create a
    // matrix also sees the free and trace hooks.
    g_pfnMatrixFree.store(pfnFree, std::memory_order_release);
    g_pfnMatrixTrace.store(pfnTrace, std::memory_order_release);
    g_pfnMatrixMalloc.store(pfnMalloc, std::memory_order_release);
    MTX_INFO("Acm Matrix Callback Reg Success!!!");
    return ACM_MATRIX_OK;
}

// Lays out and fills one block. The handle is written to the caller's pointer only on success. The
// new matrix refuses data and processing until a map table is set, and its ports stay inactive
// until they are configured.
u32 AcmMatrixCreate(void **matrixPtrPtr, const ACM_S_MATRIX_PARAM *matrixParamPtr)
{
    if (matrixPtrPtr == nullptr || matrixParamPtr == nullptr) {
        return ACM_MATRIX_ERR_NULL;
    }
    const ACM_S_MATRIX_PARAM *p = matrixParamPtr;
    if (p->enSampleRate != ACM_MATRIX_SAMPLE_RATE) {
        MTX_ERR("Bad Sample Rate, default Support 48K, enSampleRate[%d]", static_cast<int>(p->enSampleRate));
        return ACM_MATRIX_ERR_FORMAT;
    }
    // The scratch buffer has room for exactly this many samples, so no other frame length is
    // accepted.
    if (p->ulFrameLen != ACM_MATRIX_FRAME_LEN) {
        MTX_ERR("Bad ulFrameLen, default Support 10ms, ulFrameLen[%d]", static_cast<int>(p->ulFrameLen));
        return ACM_MATRIX_ERR_FORMAT;
    }
    if (p->ulInPortNum > ACM_MATRIX_MAX_INPORT || p->ulOutPortNum > ACM_MATRIX_MAX_OUTPORT) {
        MTX_ERR("Bad Port Num, InputNum[%d] OutputNum[%d]", static_cast<int>(p->ulInPortNum),
                static_cast<int>(p->ulOutPortNum));
        return ACM_MATRIX_ERR_PARAM;
    }
    const u32 size = static_cast<u32>(ACM_MATRIX_MEM_SIZE);
    ACM_S_MATRIX *m = static_cast<ACM_S_MATRIX *>(AcmMatrix_Malloc(size));
    if (m == nullptr) {
        MTX_ERR("Malloc Mem Failed! udwMemSize[%d]", static_cast<int>(size));
        return ACM_MATRIX_ERR_MALLOC;
    }
    // Zero is the starting state that the rest relies on: ports unused and unconfigured, routing
    // off, command slots null.
    memset(m, 0, size);
    // The scratch buffer begins right behind the head and the FIFOs right behind the scratch
    // buffer. ACM_MATRIX_MEM_SIZE has to cover all three, so a change to this layout must change
    // it too.
    m->MixInBuf = reinterpret_cast<i16 *>(m + 1);
    i16 *fifo = m->MixInBuf + ACM_MATRIX_FRAME_LEN;
    for (u32 k = 0; k < ACM_MATRIX_MAX_INPORT; k++) {
        // Every slot gets the free index and its own FIFO first, and the ports are filled in
        // afterwards. In the other order this loop would erase their indexes.
        m->astInPort[k].ulInPortIndex = ACM_MATRIX_FREE_INDEX;
        m->astInPort[k].pwFifo = fifo + k * ACM_MATRIX_FIFO_SAMPLES;
    }
    // The result is ignored: a port of the wrong type leaves its slot free and the matrix is still
    // created.
    for (u32 k = 0; k < p->ulInPortNum; k++) {
        (void)AcmMatrix_SetInPort(&m->astInPort[k], &p->astInPort[k]);
    }
    for (u32 k = 0; k < ACM_MATRIX_MAX_OUTPORT; k++) {
        m->astOutPort[k].ulOutPortIndex = ACM_MATRIX_FREE_INDEX;
    }
    for (u32 k = 0; k < p->ulOutPortNum; k++) {
        (void)AcmMatrix_SetOutPort(&m->astOutPort[k], &p->astOutPort[k]);
    }
    m->enSampleRate = p->enSampleRate;
    m->ulFrameLen = p->ulFrameLen;
    m->ulInPortNum = p->ulInPortNum;
    m->ulOutPortNum = p->ulOutPortNum;
    CopyName(m->acName, p->acName);
    MapStore(&m->ulMapSet, 0);
    // The table is indexed by command number. A command without a line here keeps a null entry,
    // which AcmMatrixControl refuses.
    m->apfnCmd[ACM_MATRIX_CMD_SET_MAP_TABLE] = AcmMatrix_SetMapTable;
    m->apfnCmd[ACM_MATRIX_CMD_SET_INPORT_GAIN] = AcmMatrix_SetInPortGain;
    m->apfnCmd[ACM_MATRIX_CMD_SET_OUTPORT_GAIN] = AcmMatrix_SetOutPortGain;
    m->apfnCmd[ACM_MATRIX_CMD_SET_INPORT_MUTE] = AcmMatrix_SetInPortMute;
    m->apfnCmd[ACM_MATRIX_CMD_SET_OUTPORT_MUTE] = AcmMatrix_SetOutPortMute;
    m->apfnCmd[ACM_MATRIX_CMD_SET_INPORT_ENABLE] = AcmMatrix_SetInPortEnable;
    m->apfnCmd[ACM_MATRIX_CMD_SET_OUTPORT_ENABLE] = AcmMatrix_SetOutPortEnable;
    m->apfnCmd[ACM_MATRIX_CMD_GET_INPORT_STATUS] = AcmMatrix_GetInPortStatus;
    m->apfnCmd[ACM_MATRIX_CMD_GET_OUTPORT_STATUS] = AcmMatrix_GetOutPortStatus;
    m->apfnCmd[ACM_MATRIX_CMD_GET_MATRIX_STATUS] = AcmMatrix_GetMatrixStatus;
    m->apfnCmd[ACM_MATRIX_CMD_GET_OUTPORT_MAP] = AcmMatrix_GetOutPortMap;
    m->apfnCmd[ACM_MATRIX_CMD_CLEAR_ALL_MAP] = AcmMatrix_ClearAllMap;
    m->apfnCmd[ACM_MATRIX_CMD_CONFIG_PORT] = AcmMatrix_ConfigPort;
    *matrixPtrPtr = m;
    MTX_INFO("Create Matrix Success!!!!");
    return ACM_MATRIX_OK;
}

// One free is enough because the scratch buffer and the FIFOs lie in the same block. The handle
// must not be in use on another task.
u32 AcmMatrixDelete(void *matrixPtr)
{
    if (matrixPtr == nullptr) {
        return ACM_MATRIX_ERR_NULL;
    }
    u32 ret = AcmMatrix_Free(matrixPtr);
    if (ret == ACM_MATRIX_OK) {
        MTX_INFO("Del Matrix Success!!!!");
    }
    return ret;
}

// Takes one batch of input frames, copied into a FIFO or lent as zero-copy buffers, for the next
// AcmMatrix_Process. An unknown port or a null frame is skipped and the batch goes on; a zero-copy
// entry without a release callback ends it with an error.
u32 AcmMatrixFillData(void *pMatrixPtr, const ACM_S_MATRIX_INDATA *inParamPtr)
{
    if (pMatrixPtr == nullptr || inParamPtr == nullptr) {
        return ACM_MATRIX_ERR_NULL;
    }
    ACM_S_MATRIX *m = AsMatrix(pMatrixPtr);
    if (MapLoad(&m->ulMapSet) == 0) {
        MTX_ERR("Map Table No Set, Can't Fill Data!");
        return ACM_MATRIX_ERR_NO_MAP;
    }
    // This bound also protects handled, which receives at most one record per entry.
    if (inParamPtr->ulInportNum > ACM_MATRIX_MAX_INPORT) {
        MTX_ERR("ulInportNum Out Of Range, ulInportNum[%d]", static_cast<int>(inParamPtr->ulInportNum));
        return ACM_MATRIX_ERR_PARAM;
    }
    /* The records this call reached, so a refused entry can undo them. */
    ACM_S_MATRIX_INPORT *handled[ACM_MATRIX_MAX_INPORT];
    u32 handledNum = 0;
    for (u32 e = 0; e < inParamPtr->ulInportNum; e++) {
        const ACM_S_MATRIX_INDATA_ENTRY *entry = &inParamPtr->astInData[e];
        ACM_S_MATRIX_INPORT *in = AcmMatrix_GetInPortNode(m, entry->ulInPortIndex);
        if (in == nullptr) {
            MTX_ERR("Invalid PortIndex[%d] Get Inport Node Failed!", static_cast<int>(entry->ulInPortIndex));
            continue;
        }
        if (entry->pwData == nullptr) {
            MTX_WARN("Input Data Is Null, ulPortIndex[%d]", static_cast<int>(entry->ulInPortIndex));
            continue;
        }
        if (entry->ulDelivery != ACM_MATRIX_DELIVERY_COPY) {
            if (entry->pfnRelease == nullptr) {
                // Undoes the loans made earlier in this batch: with the callback dropped, the
                // matrix will neither read nor release those buffers, and they remain the
                // caller's. Samples already copied into a FIFO stay there.
                for (u32 h = 0; h < handledNum; h++) {
                    handled[h]->pfnRelease = nullptr;
                    handled[h]->pvReleaseCtx = nullptr;
                    handled[h]->pwZeroCopyData = nullptr;
                    handled[h]->ulOverflowCnt++;
                }
                MTX_ERR("Acm Inport FillData Failed, the InputPort Has Bad Param!");
                return ACM_MATRIX_ERR_PARAM;
            }
            // Recorded even for an inactive port, so the buffer's context still goes back through
            // the callback at the end of the next frame. A port holds one loan at a time, so lend
            // it one frame per processing round.
            in->ulDelivery = entry->ulDelivery;
            in->pfnRelease = entry->pfnRelease;
            in->pvReleaseCtx = entry->pvReleaseCtx;
            in->ulFillCnt++;
            /* The frame is read in place for a whole frame: a shorter one
             * is released without being mixed. */
            in->pwZeroCopyData =
                (InPortActive(in) && entry->ulSampleNum >= m->ulFrameLen) ? entry->pwData : nullptr;
        } else if (InPortActive(in)) {
            // Going back to copies clears what an earlier zero-copy entry left, so the end of the
            // frame treats this port as a FIFO again.
            in->ulDelivery = ACM_MATRIX_DELIVERY_COPY;
            in->pfnRelease = nullptr;
            in->pvReleaseCtx = nullptr;
            in->pwZeroCopyData = nullptr;
            // Compares with the free space instead of adding to the write position, so a huge
            // sample count can't wrap the sum. A block goes in whole or not at all: with 100
            // places free, 101 samples are dropped and counted as an overflow.
            if (entry->ulSampleNum > ACM_MATRIX_FIFO_SAMPLES - in->ulWritePos) {
                in->ulOverflowCnt++;
                MTX_WARN("In Port[%s] Buf Is Full, WritePos[%d] ulInDataSampleNum[%d]", in->acName,
                         static_cast<int>(in->ulWritePos), static_cast<int>(entry->ulSampleNum));
            } else {
                memcpy(in->pwFifo + in->ulWritePos, entry->pwData, entry->ulSampleNum * sizeof(i16));
                in->ulFillCnt++;
                // Both counters advance together; the end of the frame relies on their being
                // equal.
                in->ulWritePos += entry->ulSampleNum;
                in->ulReadableNum += entry->ulSampleNum;
            }
        }
        handled[handledNum++] = in;
    }
    return ACM_MATRIX_OK;
}

// Runs one frame in a fixed order: choose each input's samples, mix and send every output, then
// consume or release what was read. Call it once per frame period, after the inputs have been
// filled.
u32 AcmMatrix_Process(void *pMatrixHandle)
{
    if (pMatrixHandle == nullptr) {
        return ACM_MATRIX_ERR_NULL;
    }
    ACM_S_MATRIX *m = AsMatrix(pMatrixHandle);
    // Counts calls, including those refused below for a missing map table.
    m->ulProcCnt++;
    if (MapLoad(&m->ulMapSet) == 0) {
        MTX_ERR("Map Table No Set, Proc Failed!");
        return ACM_MATRIX_ERR_NO_MAP;
    }
    AcmMatrix_GetPortMixData(m);
    u32 ret = AcmMatrix_ProPortMix(m);
    // Runs even if the mix failed, so that lent buffers are returned and the FIFOs don't fill up
    // with old samples. The mix's error takes precedence in the result.
    u32 upd = AcmMatrix_UpdatePortMixData(m);
    return ret != ACM_MATRIX_OK ? ret : upd;
}

// Dispatches a command through the matrix's own table and returns the handler's code. The handlers
// rely on the checks made here and do not test the handle themselves.
u32 AcmMatrixControl(void *matrixPtr, u32 enMatrixCmd, void *pvCmdStatus)
{
    if (matrixPtr == nullptr) {
        return ACM_MATRIX_ERR_NULL;
    }
    // The bound comes first because the command number indexes apfnCmd.
    if (enMatrixCmd >= ACM_MATRIX_CMD_BUTT) {
        MTX_ERR("Invalid Matrix Cmd, enMatrixCmd[%d]", static_cast<int>(enMatrixCmd));
        return ACM_MATRIX_ERR_PARAM;
    }
    if (pvCmdStatus == nullptr && !CmdWithoutArg(enMatrixCmd)) {
        return ACM_MATRIX_ERR_NULL;
    }
    ACM_S_MATRIX *m = AsMatrix(matrixPtr);
    AcmMatrixCmdFn fn = m->apfnCmd[enMatrixCmd];
    if (fn == nullptr) {
        return ACM_MATRIX_ERR_PARAM;
    }
    return fn(m, pvCmdStatus);
}

// Acts on the whole module rather than one matrix, which is why it takes no handle. A nonzero
// value turns the level on.
u32 AcmMatrixSetDebugCmd(u32 level, u32 on)
{
    if (level >= ACM_TRACE_LEVELS) {
        MTX_ERR("Invalid Trace CMD, enType[0x%x]", level);
        return ACM_MATRIX_ERR_PARAM;
    }
    m_abAcmMatrixTraceOn[level].store(on, std::memory_order_relaxed);
    return ACM_MATRIX_OK;
}

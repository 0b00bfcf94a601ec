// The playback matrix pages: its summary with the decode sites' delays, its
// configured input and output ports, ten rows to a piece, and its routing
// map. The pages read with the playback task's lock held; the routing words
// the decode task stores are read as atomics.
#include <cstdio>
#include <cstring>

#include "acm_matrix.h"
#include "aud_debug_cmds.h"
#include "aud_debug_util.h"
#include "auds_aotask_info.h"

using auddbg::Fail;
using auddbg::Row;
using auddbg::Send;
using auddbg::SendBuff;
using auddbg::Text;

namespace {

// The playback task's record and matrix held still while a page reads them;
// the decode task's routing words are read as atomics.
using TaskHeld = auddbg::Held<AudAoLockTask, AudAoUnlockTask>;

#define AUD_MATRIX_NO_HANDLE "Invalid AO Matrix Handle\r\n"
// Expands to a format string followed by its fifteen titles, so it can only stand as the tail of
// an AudStrBuffAppend call. The widths repeat those in InPortRow; change both together or the
// columns stop lining up.
#define AUD_MATRIX_IN_COLUMNS                                                                                          \
    "%-2s %-15s %-6s %-6s %-4s %-7s %-11s %-11s %-12s %-8s %-8s %-7s %-11s %-5s %-9s\n", "ID", "InPortName", "Config", \
        "Enable", "Mute", "HoldMix", "DefGain(dB)", "UsrGain(dB)", "GainVal(Q13)", "WritePos", "TotalLen", "InPutOk",  \
        "InPutFailed", "GetOk", "GetFailed"
// Two of these titles, GainDB(Def|Usr) and vol(DBu|Dsp), each stand over a pair of values that
// OutPortRow prints around a bar, so eleven titles head thirteen values.
#define AUD_MATRIX_OUT_COLUMNS                                                                                         \
    "%-2s %-19s %-4s %-4s %-6s %-6s %-4s %-11s %-12s %-9s %-9s\n", "ID", "OutPortName", "Map", "Used", "Config",      \
        "Enable", "Mute", "GainDB(Def|Usr)", "GainVal(Q13)", "vol(DBu|Dsp)", "OutputCnt"
constexpr u32 kRowsPerPiece = 10;

// Relaxed order keeps a single word from being read half written, but gives no order between
// words: the numbers of one row may come from slightly different moments.
template <typename T> T Word(const T &word)
{
    return __atomic_load_n(&word, __ATOMIC_RELAXED);
}

// The _n form of the atomic load takes integers and pointers only, so a float goes through the
// generic form, which writes its result through a pointer.
float FloatWord(const float &word)
{
    float value = 0;
    __atomic_load(&word, &value, __ATOMIC_RELAXED);
    return value;
}

// The acquire load keeps the later reads through the pointer from moving ahead of the load of the
// pointer itself. The result may be null, and each page tests it before use.
const ACM_S_MATRIX *Matrix()
{
    return static_cast<const ACM_S_MATRIX *>(__atomic_load_n(&g_aoInfo.acmMatrixPtr, __ATOMIC_ACQUIRE));
}

// The matrix of a page command; null with its refusal or its text sent.
const ACM_S_MATRIX *PageMatrix(u32 argc, u32 wordA, u32 wordB)
{
    // The argument check comes first, so a wrong call is turned away before the matrix is looked
    // at. It is given the two reply words, and the callers add no text of their own when they get
    // null.
    if (AudsCheckArgsRet(static_cast<i32>(argc), 0, wordA, wordB) != 0) {
        return nullptr;
    }
    const ACM_S_MATRIX *matrix = Matrix();
    if (matrix == nullptr) {
        Send(wordA, wordB, AUD_MATRIX_NO_HANDLE);
    }
    return matrix;
}

// The precision on the name stops the read at ACM_MATRIX_NAME_LEN, so a name that fills its array
// needs no closing zero. A name longer than the 15 columns is not cut there and pushes the rest of
// its row to the right.
void InPortRow(AudStrBuff *t, const ACM_S_MATRIX_INPORT &in)
{
    AudStrBuffAppend(t, "%-2u %-15.*s %-6u %-6u %-4u %-7u %-11d %-11.2f %-12d %-8u %-8u %-7u %-11u %-5u %-9u\r\n",
                     in.ulInPortIndex, static_cast<int>(ACM_MATRIX_NAME_LEN), in.acName, Word(in.ulConfigured),
                     Word(in.ulEnable), Word(in.ulMute), Word(in.ulMuteOverride), Word(in.lBaseLevel),
                     static_cast<double>(FloatWord(in.lGainLevel)), Word(in.lGainVal), Word(in.ulWritePos),
                     Word(in.ulReadableNum), Word(in.ulFillCnt), Word(in.ulOverflowCnt), Word(in.ulMixCnt),
                     Word(in.ulUnderflowCnt));
}

void OutPortRow(AudStrBuff *t, const ACM_S_MATRIX_OUTPORT &out)
{
    // The volume and map getters are asked by the port's own stored index, not by its place in the
    // array or the row number on the page.
    const u32 id = out.ulOutPortIndex;
    AudStrBuffAppend(t, "%-2u %-20.*s %-4u %-4u %-6u %-6u %-4u %2d |%3.0f %13d %12d | %-6d %-9u\n", id,
                     static_cast<int>(ACM_MATRIX_NAME_LEN), out.acName, AudAOGetAOMapbUsed(id), AudAOGetAOMapbEnable(id),
                     Word(out.ulConfigured), Word(out.ulEnable), Word(out.ulMute), Word(out.lBaseLevel),
                     static_cast<double>(FloatWord(out.lGainLevel)), Word(out.lGainVal), AudAoGetMainOutVolDbu(id),
                     static_cast<int>(AudAoGetMainOutVol(id)), Word(out.ulSendCnt));
}

// Heads the columns of the routing map with the output port indexes. Each index takes three
// characters, two for the number and a blank, which matches the three characters of a map cell.
// With ports 0 and 3 configured the list reads "0  3  ".
void MapColumns(AudStrBuff *t, const ACM_S_MATRIX &m)
{
    AudStrBuffAppend(t, " * output_equip_id:  ");
    for (u32 j = 0; j < ACM_MATRIX_MAX_OUTPORT; j++) {
        if (Word(m.astOutPort[j].ulConfigured) == 1) {
            AudStrBuffAppend(t, "%-2d ", static_cast<int>(j));
        }
    }
    AudStrBuffAppend(t, "\r\n");
}

}  // namespace

extern "C" {

i32 AudDbgGetAOMatrixInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    // Declared before the matrix is fetched, so the lock covers the pointer load, every read
    // through it and the sending of the page, and is released on each return path.
    const TaskHeld held;
    (void)argv;
    const ACM_S_MATRIX *m = PageMatrix(argc, wordA, wordB);
    if (m == nullptr) {
        return Fail();
    }
    Text text;
    if (!text) {
        Send(wordA, wordB, "AudsMalloc Mem Fail\r\n");
        return Fail();
    }
    AudStrBuff *t = text.get();
    // Read once and kept, so the number and the rate name printed beside it come from the same
    // value even if the word changes meanwhile.
    const u32 rate = Word(m->enSampleRate);
    AudStrBuffAppend(t, "************AO Matrix Info************\r\n");
    AudStrBuffAppend(t, "| %-20s : %.*s\r\n", "MatrixName", static_cast<int>(ACM_MATRIX_NAME_LEN), m->acName);
    AudStrBuffAppend(t, "| %-20s : [%-7u] %s\r\n", "enProSampleRate", rate, Row(g_acSampleStr, rate));
    // The values are loaded as the table is built, before the loop prints any of them. A further
    // counter of the matrix needs only one more entry here.
    const struct {
        const char *label;
        u32 value;
    } lines[] = {{"ulFrameLen", Word(m->ulFrameLen)},
                 {"ulInPortNum", Word(m->ulInPortNum)},
                 {"ulOutPortNum", Word(m->ulOutPortNum)},
                 {"bEnableMapTable", Word(m->ulMapSet)},
                 {"ulProcessTimes", Word(m->ulProcCnt)}};
    for (const auto &line : lines) {
        AudStrBuffAppend(t, "| %-20s : %-7u\r\n", line.label, line.value);
    }
    // These delays come from g_aoInfo, not from the matrix, and are the words the decode task
    // writes without this lock, hence the atomic reads.
    for (u32 s = 0; s < AUD_AO_DEC_SITE_NUM; s++) {
        const AudAoDecSiteInfo &site = g_aoInfo.decSiteInfo[s];
        AudStrBuffAppend(t, "dec site[%u] time[%u] delayCnt[%u]\r\n", s, Word(site.time), Word(site.delayCnt));
    }
    SendBuff(wordA, wordB, t);
    return 0;
}

i32 AudDbgGetAOMatrixInPortInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const TaskHeld held;
    (void)argv;
    // The page body is handed over as a lambda that fills the buffer it is given and returns the
    // command's result; the allocation failure's text and result are passed beside it.
    return auddbg::NoArgPage(argc, wordA, wordB, "Malloc Mem Fail\r\n", Fail(), [&](AudStrBuff *t) {
        const ACM_S_MATRIX *m = Matrix();
        if (m == nullptr) {
            Send(wordA, wordB, AUD_MATRIX_NO_HANDLE);
            return Fail();
        }
        AudStrBuffAppend(t, "**---------------------AO Matrix In Port Info----------------------------------------------**"
                            "\r\n");
        AudStrBuffAppend(t, AUD_MATRIX_IN_COLUMNS);
        u32 rows = 0;
        for (u32 i = 0; i < ACM_MATRIX_MAX_INPORT; i++) {
            if (Word(m->astInPort[i].ulConfigured) != 1) {
                continue;
            }
            InPortRow(t, m->astInPort[i]);
            // A full piece goes out right after its tenth row and the next one opens with the
            // column titles. With 12 configured ports, rows 1 to 10 are sent here, and rows 11 and
            // 12 are still in the buffer when the lambda returns 0.
            if (++rows % kRowsPerPiece == 0) {
                SendBuff(wordA, wordB, t);
                AudStrBuffReset(t);
                AudStrBuffAppend(t, AUD_MATRIX_IN_COLUMNS);
            }
        }
        return 0;
    });
}

i32 AudDbgGetAOMatrixOutPortInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const TaskHeld held;
    (void)argv;
    return auddbg::NoArgPage(argc, wordA, wordB, "Malloc Mem Fail\r\n", Fail(), [&](AudStrBuff *t) {
        const ACM_S_MATRIX *m = Matrix();
        if (m == nullptr) {
            Send(wordA, wordB, AUD_MATRIX_NO_HANDLE);
            return Fail();
        }
        AudStrBuffAppend(t, "**---------------------AO Matrix Out Port Info----------------------------------------------**"
                            "\n");
        // The title goes out as a piece of its own, which leaves the buffer empty for the first
        // row's test below.
        SendBuff(wordA, wordB, t);
        AudStrBuffReset(t);
        u32 rows = 0;
        for (u32 j = 0; j < ACM_MATRIX_MAX_OUTPORT; j++) {
            if (Word(m->astOutPort[j].ulConfigured) != 1) {
                continue;
            }
            // Unlike the input page, the break comes before a row, so titles are written only when
            // a row follows them. With 12 ports it fires at row counts 0 and 10, and the last two
            // rows remain in the buffer on return.
            if (rows % kRowsPerPiece == 0) {
                // At the first row the buffer is still empty after the title was sent, and this
                // test avoids sending an empty piece.
                if (AudStrBufLen(t) != 0) {
                    SendBuff(wordA, wordB, t);
                }
                AudStrBuffReset(t);
                AudStrBuffAppend(t, AUD_MATRIX_OUT_COLUMNS);
            }
            OutPortRow(t, m->astOutPort[j]);
            rows++;
        }
        return 0;
    });
}

i32 AudDbgGetAOMatrixMapInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const TaskHeld held;
    (void)argv;
    const ACM_S_MATRIX *m = PageMatrix(argc, wordA, wordB);
    if (m == nullptr) {
        return Fail();
    }
    {
        // The inner scope ends this text object before the second one is created, so the two never
        // exist together.
        Text names;
        if (!names) {
            Send(wordA, wordB, "AudsMalloc Mem Fail\r\n");
            Send(wordA, wordB, "GetAoMatrixOutPortInfo Failed\r\n");
            return Fail();
        }
        AudStrBuff *t = names.get();
        AudStrBuffAppend(t, "**---------------------AO Matrix MAP Info----------------------------**\r\n");
        u32 shown = 0;
        for (u32 j = 0; j < ACM_MATRIX_MAX_OUTPORT; j++) {
            if (Word(m->astOutPort[j].ulConfigured) != 1) {
                continue;
            }
            AudStrBuffAppend(t, "[%-2d]:%-17.*s ", static_cast<int>(j), static_cast<int>(ACM_MATRIX_NAME_LEN),
                             m->astOutPort[j].acName);
            // Four names to a line: six configured ports give a line of four and a line of two,
            // which the break after the loop closes.
            if (++shown % 4 == 0) {
                AudStrBuffAppend(t, "\r\n");
            }
        }
        AudStrBuffAppend(t, "\r\n");
        SendBuff(wordA, wordB, t);
    }
    Text text;
    if (!text) {
        Send(wordA, wordB, "AudsMalloc Mem Fail\r\n");
        return 0;
    }
    AudStrBuff *t = text.get();
    u32 rows = 0;
    for (u32 i = 0; i < ACM_MATRIX_MAX_INPORT; i++) {
        if (Word(m->astInPort[i].ulConfigured) == 0) {
            continue;
        }
        // The counter is tested before it grows, so the output indexes are repeated above rows 0,
        // 10, 20 and so on. It counts configured inputs, not array positions.
        if (rows++ % kRowsPerPiece == 0) {
            MapColumns(t, *m);
        }
        AudStrBuffAppend(t, "[%-2d]%-15.*s  ", static_cast<int>(i), static_cast<int>(ACM_MATRIX_NAME_LEN),
                         m->astInPort[i].acName);
        // The map is indexed by output first and input second. Skipping unconfigured outputs keeps
        // the cells under the indexes that MapColumns printed.
        for (u32 j = 0; j < ACM_MATRIX_MAX_OUTPORT; j++) {
            if (Word(m->astOutPort[j].ulConfigured) != 0) {
                AudStrBuffAppend(t, "%s", Word(m->aulMap[j][i]) == 1 ? "X  " : ".  ");
            }
        }
        AudStrBuffAppend(t, "\r\n");
        // Each input row is sent by itself, together with the index line when there is one, so the
        // buffer never holds more than one row.
        SendBuff(wordA, wordB, t);
        AudStrBuffReset(t);
    }
    SendBuff(wordA, wordB, t);
    return 0;
}

}  // extern "C"

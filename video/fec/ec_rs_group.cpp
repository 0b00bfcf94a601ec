/*
 * One RS group's code words on both sides: the encoder codes each data
 * packet's payload, length and marker bit into the group's check symbols as
 * it is sent; the decoder rebuilds a group's lost packets from what arrived,
 * length and marker first, so a group whose rebuilt lengths cannot be right
 * is refused before its payloads are touched.
 */
#include "ec_rs_code.h"

#include <cstring>

namespace {

void Le32(uint8_t *out, uint32_t v) {
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t FromLe32(const uint8_t *in) {
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
           static_cast<uint32_t>(in[3]) << 24;
}

} // namespace

uint32_t EcRsChkSendNum(uint32_t twoT, uint32_t isOdd, uint32_t groupPktNum, uint32_t dataNum) {
    uint32_t s = twoT - (isOdd ? 1u : 0u);
    if (dataNum > 0 && groupPktNum + 1 < dataNum) {
        s = s * groupPktNum / dataNum + 1;
    }
    return s;
}

uint32_t EcRsEncGroupStart(EcRsEncGroup *g, uint32_t twoT, uint8_t *const *chk) {
    memset(g, 0, sizeof(*g));
    if (EcRsGenPolyLogs(twoT, g->aswGen) != 0) {
        return 1;
    }
    g->udwTwoT = twoT;
    for (uint32_t j = 0; j < twoT; ++j) {
        /* the whole symbol: L may grow to any payload length */
        memset(chk[j], 0, EC_RS_MAX_SYM_LEN);
        g->apChk[j] = chk[j];
        g->apWord[j] = g->aaucWord[j];
    }
    return 0;
}

void EcRsEncGroupAdd(EcRsEncGroup *g, const uint8_t *payload, uint32_t len, uint32_t marker) {
    if (len > g->udwMaxLen) {
        g->udwMaxLen = len;
    }
    uint8_t word[2 * EC_RS_LEN_WORD];
    EcRsEncodeStep(g->apChk, g->udwTwoT, g->aswGen, payload, len, g->udwMaxLen);
    Le32(word, len);
    Le32(word + EC_RS_LEN_WORD, marker);
    EcRsEncodeStep(g->apWord, g->udwTwoT, g->aswGen, word, sizeof(word), sizeof(word));
    ++g->udwGroupPktNum;
}

const uint8_t *EcRsEncGroupParity(const EcRsEncGroup *g, uint32_t j, uint16_t *lenParity, uint8_t *markParity) {
    *lenParity = static_cast<uint16_t>(g->apWord[j][0] | g->apWord[j][1] << 8);
    *markParity = g->apWord[j][EC_RS_LEN_WORD];
    return g->apChk[j];
}

uint32_t EcRsDecGroupRecover(EcRsDecWord *word, uint32_t groupPktNum, uint32_t twoT, uint32_t maxLen,
                             uint8_t *const *out) {
    const uint32_t n = groupPktNum + twoT;
    if (groupPktNum == 0 || n > EC_RS_MAX_SYM_NUM || maxLen > EC_RS_MAX_SYM_LEN) {
        return 1;
    }
    int32_t lost[EC_RS_MAX_SYM_NUM];
    uint32_t lostNum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (word[i].pucPayload == nullptr) {
            if (lostNum == twoT) {
                return 1;
            }
            lost[lostNum++] = static_cast<int32_t>(i);
        }
    }
    if (lostNum == 0) {
        return 0;
    }
    EcRsSolve solve;
    if (EcRsSolveBuild(&solve, n, twoT, lost, lostNum) != 0) {
        return 1;
    }
    /* length and marker words: of a check only its sent low bytes */
    uint8_t len[EC_RS_MAX_SYM_NUM][EC_RS_LEN_WORD], mark[EC_RS_MAX_SYM_NUM][EC_RS_LEN_WORD];
    uint8_t *lenPtr[EC_RS_MAX_SYM_NUM], *markPtr[EC_RS_MAX_SYM_NUM];
    for (uint32_t i = 0; i < n; ++i) {
        const bool check = i >= groupPktNum;
        Le32(len[i], check ? (word[i].udwLen & 0xFFFFu) : word[i].udwLen);
        Le32(mark[i], check ? (word[i].udwMark & 0xFFu) : word[i].udwMark);
        lenPtr[i] = len[i];
        markPtr[i] = mark[i];
    }
    EcRsSolveApplyTable(&solve, lenPtr, EC_RS_LEN_WORD);
    EcRsSolveApplyTable(&solve, markPtr, EC_RS_LEN_WORD);
    for (uint32_t l = 0; l < lostNum; ++l) {
        const uint32_t i = static_cast<uint32_t>(lost[l]);
        if (i < groupPktNum && (FromLe32(len[i]) > maxLen || FromLe32(mark[i]) > 1)) {
            return 1;
        }
    }
    uint8_t *payload[EC_RS_MAX_SYM_NUM];
    for (uint32_t i = 0; i < n; ++i) {
        payload[i] = word[i].pucPayload != nullptr ? word[i].pucPayload : out[i];
    }
    EcRsSolveApply(&solve, payload, maxLen);
    for (uint32_t l = 0; l < lostNum; ++l) {
        const uint32_t i = static_cast<uint32_t>(lost[l]);
        word[i].pucPayload = out[i];
        word[i].udwLen = FromLe32(len[i]);
        word[i].udwMark = FromLe32(mark[i]);
    }
    return 0;
}

// What the playback task's tests share: a matrix map with every port
// enabled that routes the given (in-port, out-port) pairs, and the engine
// XML's local CPU.
#ifndef AUDS_AOTASK_TEST_SUPPORT_H
#define AUDS_AOTASK_TEST_SUPPORT_H

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "acm_matrix.h"
#include "aud_xml_cfg.h"
#include "auds_aotask_info.h"

// The engine XML's terminal on CPU 0x10, the decoder there when dec is 1;
// the result of the configuration calls.
inline u32 SetLocalCpu(u32 dec)
{
    AudSysXmlInfo xml = {};
    const u32 ret = AudmGetSysXmlCfg(&xml);
    if (ret != 0) {
        return ret;
    }
    xml.terminal.localCpu = 0x10;
    snprintf(xml.cpuInfo[0].idText, sizeof(xml.cpuInfo[0].idText), "0x10");
    xml.cpuInfo[0].id = 0x10;
    xml.cpuInfo[0].dec = dec;
    return AudmSetSysXmlCfg(&xml);
}

// Every port enabled; the map routes (in-port, out-port) pairs.
struct MatrixMap {
    std::vector<AcmStMatrixCfgNode> in;
    std::vector<AcmStMatrixCfgNode> out;
    std::vector<AcmStMatrixOutportMap> maps;
    AudAoMatrixCfg cfg{};

    explicit MatrixMap(const std::vector<std::pair<u32, u32>> &routes)
    {
        for (u32 i = 0; i < AUD_AO_INPORT_NUM; i++) {
            in.push_back({AUD_AO_MATRIX_PORT_IN, i, 1, 0, 0, 0});
        }
        for (u32 j = 0; j < AUD_AO_OUTPUT_NUM; j++) {
            out.push_back({AUD_AO_MATRIX_PORT_OUT, j, 1, 0, 0, 0});
        }
        maps.resize(AUD_AO_OUTPUT_NUM);
        for (u32 j = 0; j < AUD_AO_OUTPUT_NUM; j++) {
            memset(&maps[j], 0, sizeof(maps[j]));
            maps[j].outPortIndex = j;
            maps[j].inPortNum = AUD_AO_INPORT_NUM;
            for (u32 i = 0; i < AUD_AO_INPORT_NUM; i++) {
                maps[j].inports[i].equip = i;
            }
        }
        for (const auto &r : routes) {
            maps[r.second].inports[r.first].enable = ACM_MATRIX_MAP_ON;
        }
        cfg = {static_cast<u32>(in.size()), static_cast<u32>(out.size()), in.data(), out.data(), maps.data(),
               static_cast<u32>(maps.size())};
    }
};

#endif

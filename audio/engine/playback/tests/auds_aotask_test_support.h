// What the playback task's tests share: a matrix map with every port
// enabled that routes the given (in-port, out-port) pairs.
#ifndef AUDS_AOTASK_TEST_SUPPORT_H
#define AUDS_AOTASK_TEST_SUPPORT_H

#include <cstring>
#include <utility>
#include <vector>

#include "acm_matrix.h"
#include "auds_aotask_info.h"

// Every port enabled; the map routes (in-port, out-port) pairs.
struct MatrixMap {
    std::vector<ACM_S_MATRIX_PORT_CFG> in;
    std::vector<ACM_S_MATRIX_PORT_CFG> out;
    std::vector<ACM_S_MATRIX_OUTMAP_ENTRY> maps;
    AudAoMatrixCfg cfg{};

#endif

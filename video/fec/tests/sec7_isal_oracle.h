// Parity rows of the sliding-window matrix code computed with ISA-L's
// ec_encode_data: parity j of a frame in section s covers information row
// i of the frame d back with G[s*r + j][d*k + i], G the Cauchy matrix
// 1 / (row XOR (120 + col)) over GF(2^8) (polynomial 0x11D, as ISA-L's).
#ifndef SEC7_ISAL_ORACLE_H
#define SEC7_ISAL_ORACLE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sec7oracle {

uint8_t Coef(unsigned row, unsigned col);

// info[d * k + i]: information row i of the frame d back (null reads as
// zeros), d < ws. Writes parity rows 0..out.size()-1 of section `section`,
// len bytes each.
void Parity(unsigned ws, unsigned k, unsigned r, unsigned section, const std::vector<const uint8_t *> &info,
            size_t len, const std::vector<uint8_t *> &out);

} // namespace sec7oracle

#endif

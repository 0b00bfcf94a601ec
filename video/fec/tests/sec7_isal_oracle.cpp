// ISA-L oracle of the matrix code's parity rows.
#include "sec7_isal_oracle.h"

#include <isa-l/erasure_code.h>

namespace sec7oracle {

// Computes reference parity through ISA-L: Coef gives one matrix element, and Parity gathers a row
// of them per output, expands them into tables and encodes all rows in one call.
uint8_t Coef(unsigned row, unsigned col) { return gf_inv(static_cast<unsigned char>(row ^ (120u + col))); }

void Parity(unsigned ws, unsigned k, unsigned r, unsigned section, const std::vector<const uint8_t *> &info,
            size_t len, const std::vector<uint8_t *> &out)
{
    const int kin = static_cast<int>(ws * k);
    const int rows = static_cast<int>(out.size());
    if (rows == 0 || len == 0) {
        return;
    }
    std::vector<uint8_t> coefs(static_cast<size_t>(kin * rows));
    for (int j = 0; j < rows; ++j) {
        for (int x = 0; x < kin; ++x) {
            // Stored row by row, ws * k entries each: with r = 4, parity row 1 of section 2 uses
            // matrix row 9.
            coefs[static_cast<size_t>(j * kin + x)] = Coef(section * r + static_cast<unsigned>(j), static_cast<unsigned>(x));
        }
    }
    // ISA-L needs 32 table bytes for each coefficient.
    std::vector<uint8_t> tbls(static_cast<size_t>(32 * kin * rows));
    ec_init_tables(kin, rows, coefs.data(), tbls.data());
    std::vector<uint8_t> zeros(len, 0);
    std::vector<uint8_t *> src(static_cast<size_t>(kin));
    for (int x = 0; x < kin; ++x) {
        // Null or missing rows read as zeros and so add nothing to the parity.
        const uint8_t *p = static_cast<size_t>(x) < info.size() ? info[static_cast<size_t>(x)] : nullptr;
        src[static_cast<size_t>(x)] = const_cast<uint8_t *>(p != nullptr ? p : zeros.data());
    }
    std::vector<uint8_t *> dst(out.begin(), out.end());
    ec_encode_data(static_cast<int>(len), kin, rows, tbls.data(), src.data(), dst.data());
}

} // namespace sec7oracle

// Fuzz target of the stored H.265 stream reader: a mode byte (cut only, or
// cut and hand to the H.265 encoder output path, here of an encoder that does
// not exist), then the stream. The stream is read through call by call: each
// call gives at least one byte and never reaches past the stream, and the
// frames tile it exactly; the next call starts over.
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "fuzz_common.h"
#include "jvqv_codec_h265_stm.h"
#include "jvqv_trace.h"

namespace {

void Check(bool ok)
{
    if (!ok) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    JVQV_SetVideoTracLevel(JVQV_TRACE_OFF);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > (1u << 20)) {
        return 0;
    }
    std::vector<u8> stream(data + 1, data + size);
    JVQV_CODEC_RAW_STM_INFO_S s = {};
    s.mode = (data[0] & 1u) != 0 ? JVQV_RAW_STM_MODE_CUT : JVQV_RAW_STM_MODE_SEND;
    s.encIdx = 99;
    s.proto = JVQV_RAW_STM_PROTO_H265;
    s.stmBuf = stream.data();
    s.stmLength = static_cast<u32>(stream.size());
    u32 first = 0;
    for (u32 calls = 0; calls <= s.stmLength && s.usedBytes < s.stmLength; calls++) {
        const u32 before = s.usedBytes;
        JVQV_CodecReadH265Stm(&s);
        Check(s.usedBytes > before && s.usedBytes <= s.stmLength);
        if (calls == 0) {
            first = s.usedBytes;
        }
    }
    Check(s.usedBytes == s.stmLength);
    JVQV_CodecReadH265Stm(&s);
    Check(s.usedBytes == first);
    return 0;
}

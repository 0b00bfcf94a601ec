// A 3A library that exports only the float block scaling the fence's gain
// uses.
#include "nuvi_base.h"

extern "C" NUVI_API void ApaFloatMulA(float *out, const float *in, u32 count, float factor)
{
    for (u32 i = 0; i < count; i++) {
        out[i] = in[i] * factor;
    }
}

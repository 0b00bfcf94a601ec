/*
 * Loaded by the table loader's tests: exports a query and a load entry and
 * no unload entry, so one library shows a complete table, a missing
 * optional entry and a missing required one.
 */
#include "nuvi_base.h"

NUVI_API int DLibraryTestQuery(void);
NUVI_API int DLibraryTestLoad(int value);

int DLibraryTestQuery(void)
{
    return 7;
}

int DLibraryTestLoad(int value)
{
    return value + 1;
}

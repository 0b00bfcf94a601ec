/*
 * What the mouse dump (show 15) reads and the mouse state brings: its copy.
 * Until the mouse state lands there is none, and show 15 answers as for a
 * missing mouse record. The part that lands removes its entry here.
 */
#include "vio_debug_cmd.h"

bool VioMouseCopyForDump(VioMouseDumpCopy *)
{
    return false;
}

/*
 * Test-only stand-in of the video link library (libnuvi_video_vlink.so, the
 * real one is video/vlink), for the engine's tests that record what the
 * engine asks of the link. It exports what the library's C interface
 * exports, hands out node function tables keyed by video link node type,
 * records every call with its record bytes, keeps the set of bound
 * (child, parent) nodes and fails any call a test names. A test links it to
 * read and steer it; the engine loads the same file by its path.
 */
#ifndef VLINK_STANDIN_H
#define VLINK_STANDIN_H

#include <cstddef>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "nuvi_base.h"

/* One call as the stand-in saw it. Table functions are named "Create",
 * "Destroy", "Bind", "Unbind", "Update" and "Dump"; exports by their names. */
struct VlinkStandinCall {
    std::string name;
    u32 linkType = 0;        // node type of a table function (the child's for Bind, Unbind)
    u32 parentType = 0;      // the parent's link type for Bind and Unbind
    std::vector<u64> args;   // the integer and pointer arguments, in order
    std::vector<u8> bytes;   // the record an argument points to, where the stand-in knows its size
    int result = 0;
};

/* Every call since the last reset, in order. */
NUVI_API std::vector<VlinkStandinCall> VlinkStandinCalls();
/* The calls of one name, in order. */
NUVI_API std::vector<VlinkStandinCall> VlinkStandinCallsOf(const std::string &name);
/* Forgets calls, binds, failures and record sizes (the containers stay). */
NUVI_API void VlinkStandinReset();
/* Every later call of name answers result (non-zero) and changes nothing. */
NUVI_API void VlinkStandinFail(const std::string &name, int result = 1);
/* The call of name answers again as it would. */
NUVI_API void VlinkStandinUnfail(const std::string &name);
/* The (child, parent) engine node ids bound now. */
NUVI_API std::set<std::pair<u32, u32>> VlinkStandinBinds();
/* Bytes of the component record that Create and Update of linkType copy. */
NUVI_API void VlinkStandinSetRecordSize(u32 linkType, size_t bytes);
/* Calls the window-report callable last handed in, as the library does for a
 * display window; 1 when none was. */
struct NuviVideoDisplayWinInfo;
NUVI_API int VlinkStandinReportWindow(NuviVideoDisplayWinInfo &info);

#endif /* VLINK_STANDIN_H */

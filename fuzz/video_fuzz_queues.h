// The engine's buffer pools for a video fuzz target: a one-chip terminal and
// the given memory-queue file, staged in the target's scratch folder and read
// as the engine reads them at boot.
#ifndef NUVI_FUZZ_VIDEO_FUZZ_QUEUES_H
#define NUVI_FUZZ_VIDEO_FUZZ_QUEUES_H

#include <string>

#include "fuzz_common.h"
#include "jvqv_base.h"

namespace nuvi::fuzz {

inline bool CreateVideoQueues(const std::string &scratch, const std::string &queuesXml)
{
    static const char kTerminal[] = "<terminal terminal=\"10\"><chip isMaster=\"true\">1</chip></terminal>";
    const std::string dir = ScratchDir(scratch);
    const std::string path = dir + "/nuvi_video_memory_queue.xml";
    return WriteScratchFile(dir + "/nuvi_video_terminal_info.xml", kTerminal, sizeof(kTerminal) - 1) &&
           WriteScratchFile(path, queuesXml.data(), queuesXml.size()) && InitVideoConfigPath(dir.c_str()) == 0 &&
           NuviVideoInitTerminalInfo() == 0 &&
           NuviVideoInitMemQueue(path.c_str(), static_cast<u32>(path.size() + 1)) == 0 && JVQV_CreateQueue() == 0;
}

}  // namespace nuvi::fuzz

#endif

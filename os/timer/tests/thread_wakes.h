// The timer tests' count of a thread's wakes: its voluntary context
// switches as /proc shows them.
#ifndef THREAD_WAKES_H
#define THREAD_WAKES_H

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <string>

// The wakes so far of the thread named name (its first 15 characters, as the
// kernel keeps it), -1 when none runs.
inline long WakesOf(const std::string &name)
{
    const std::string shown = name.substr(0, 15);
    long wakes = -1;
    if (DIR *dir = opendir("/proc/self/task")) {
        while (dirent *entry = readdir(dir)) {
            const std::string task = std::string("/proc/self/task/") + entry->d_name;
            std::ifstream comm(task + "/comm");
            std::string line;
            if (!std::getline(comm, line) || line != shown) {
                continue;
            }
            std::ifstream status(task + "/status");
            while (std::getline(status, line)) {
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                    wakes = std::strtol(line.c_str() + 24, nullptr, 10);
                }
            }
        }
        closedir(dir);
    }
    return wakes;
}

#endif

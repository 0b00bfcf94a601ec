// CPU time read from /proc: of another process, or of this process's
// threads chosen by name (the part of a process a bench leaves out of a
// road's figure). Tick resolution (sysconf(_SC_CLK_TCK)): read over seconds.
#ifndef BENCH_PROC_CPU_H
#define BENCH_PROC_CPU_H

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bench {

// CPU seconds (utime + stime) of a /proc stat file: /proc/<pid>/stat (all
// of a process's threads) or /proc/self/task/<tid>/stat; 0 when unreadable.
inline double StatCpu(const std::string &path)
{
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    // Fields after the name: state is field 3; utime 14, stime 15.
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < text.size() && fields.size() < 13) {
        const size_t end = text.find(' ', at);
        fields.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    if (fields.size() < 13) {
        return 0;
    }
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (std::strtod(fields[11].c_str(), nullptr) + std::strtod(fields[12].c_str(), nullptr)) / tick;
}

// CPU seconds of this process's live threads whose names start with prefix.
inline double ThreadsCpu(const std::string &prefix)
{
    double sum = 0;
    const std::string tasks = "/proc/self/task";
    if (DIR *dir = opendir(tasks.c_str())) {
        while (dirent *e = readdir(dir)) {
            if (e->d_name[0] == '.') {
                continue;
            }
            const std::string task = tasks + "/" + e->d_name;
            std::ifstream comm(task + "/comm");
            std::string name;
            std::getline(comm, name);
            if (name.compare(0, prefix.size(), prefix) == 0) {
                sum += StatCpu(task + "/stat");
            }
        }
        closedir(dir);
    }
    return sum;
}

}  // namespace bench

#endif  // BENCH_PROC_CPU_H

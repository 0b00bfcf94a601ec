// Runs a program (the test peers ffmpeg and x264) from a bench and waits
// for it: true when it exited with status 0. StartQuiet and FinishChild do
// the same in two steps, with the child's output on /dev/null and its CPU.
#ifndef BENCH_SPAWN_H
#define BENCH_SPAWN_H

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char **environ;

namespace bench {

inline bool RunProgram(const std::vector<std::string> &args) {
  std::vector<char *> argv;
  for (const std::string &a : args) {
    argv.push_back(const_cast<char *>(a.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    return false;
  }
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// CPU seconds (user + sys) of a resource usage.
inline double CpuSeconds(const rusage &u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Starts args with stdout and stderr on /dev/null; its pid, -1 when it did not start.
inline pid_t StartQuiet(const std::vector<std::string> &args) {
  std::vector<char *> argv;
  for (const std::string &a : args) {
    argv.push_back(const_cast<char *>(a.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

// Waits for pid; true on exit 0, its CPU seconds in *cpu.
inline bool FinishChild(pid_t pid, double *cpu) {
  int status = 0;
  rusage usage{};
  if (pid <= 0 || wait4(pid, &status, 0, &usage) != pid) {
    return false;
  }
  if (cpu != nullptr) {
    *cpu = CpuSeconds(usage);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace bench

#endif  // BENCH_SPAWN_H

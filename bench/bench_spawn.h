// Runs a program (the test peers ffmpeg and x264) from a bench and waits
// for it: true when it exited with status 0.
#ifndef BENCH_SPAWN_H
#define BENCH_SPAWN_H

#include <spawn.h>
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

}  // namespace bench

#endif  // BENCH_SPAWN_H

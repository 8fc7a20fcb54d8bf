#pragma once
// The number of threads this process has now (Linux: the entries of /proc/self/task).
#include <dirent.h>

namespace processthreads {

inline int ThreadsOfThisProcess() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

} // namespace processthreads

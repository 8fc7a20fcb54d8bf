#pragma once
// Files a test writes into the shared temporary folder and reads back. Two runs of the tests at
// once (two build trees, or the same binary twice) share that folder: every name carries the
// process's id, so no run reads, overwrites or deletes another's file.
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace testfiles {

inline long ProcessId() {
#ifdef _WIN32
  return static_cast<long>(_getpid());
#else
  return static_cast<long>(::getpid());
#endif
}

// <temporary folder>/to-<process id>-<name>.
inline std::filesystem::path TempPath(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("to-" + std::to_string(ProcessId()) + "-" + name);
}

} // namespace testfiles

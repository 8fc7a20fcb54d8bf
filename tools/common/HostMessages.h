#pragma once
// The host side of a user-interface thread for hosts of our own. On Windows a plug-in's timer
// ticks through the message loop of the thread that created it, so a host thread that waits
// must keep dispatching its messages, as every Windows host's main loop does. Linux plug-ins
// need nothing from here.
#include <chrono>
#include <functional>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace tohost {

// Dispatches the messages waiting for this thread.
inline void PumpMessages() {
#if defined(_WIN32)
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
#endif
}

// Sleeps for about ms milliseconds while dispatching this thread's messages.
inline void SleepPumping(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms < 2 ? ms : 2));
  } while (std::chrono::steady_clock::now() < end);
}

// Waits, dispatching this thread's messages, until condition() holds (true) or timeoutMs
// milliseconds have passed (false).
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    SleepPumping(2);
  }
  return true;
}

} // namespace tohost

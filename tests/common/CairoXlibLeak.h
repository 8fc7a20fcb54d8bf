#pragma once
// For a test binary that shows the editor in an X11 window, included by one of its files. Under
// AddressSanitizer, cairo (1.16) keeps a 32-byte record of every image it sent to the X server
// through shared memory until a later upload finds the server done with it, and drops the
// records still waiting when the display connection closes. Whether one is waiting depends on
// the server's timing, so LeakSanitizer would report it now and then; it is cairo's, not ours.
// The suppression names our one call that uploads; cairo has no frame pointers, so the stacks
// are unwound in full to reach it.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:iplug::igraphics::X11Window::Blit\n"; }
#endif

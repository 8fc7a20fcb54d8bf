#!/usr/bin/env bash
# Builds and runs every test: the normal build (under a virtual X server, for the editor's
# window tests), the Windows x64 build under wine, then the AddressSanitizer + UBSan build, the
# ThreadSanitizer build and the fuzzers, each compiling only the tests it runs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
jobs="$(nproc)"

configure() { # dir, extra cmake args...
  local dir="$1"; shift
  cmake -S "$root" -B "$root/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

configure build
cmake --build "$root/build" -j "$jobs"
# A third-party VST2 plug-in for the VST2 host checks (the test is skipped when it cannot be had).
dpkg -s zam-plugins >/dev/null 2>&1 || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends zam-plugins >/dev/null 2>&1 || { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends zam-plugins >/dev/null; } || echo "test: zam-plugins not installed; its VST2 host test is skipped"
(cd "$root/build" && xvfb-run -a -s "-screen 0 1920x1280x24 -noreset" \
  ctest --no-tests=error --output-on-failure -j "$jobs" --timeout 900)

# The Windows x64 modules, cross-built, with their tests under wine and the output and state
# checks against the Linux build above.
bash "$root/scripts/windows-test.sh" "$root/build"

# The sanitizer builds at -O1 with line tables only: they compile in some 60 % of the time the
# default flags take, and reports still name files and lines.
light=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG")

configure build-asan -DTO_SANITIZE=address "${light[@]}"
cmake --build "$root/build-asan" -j "$jobs" --target tests_sanitize
# Under a virtual X server: some of these tests need an X11 window.
(cd "$root/build-asan" && xvfb-run -a -s "-screen 0 1920x1280x24 -noreset" \
  ctest --no-tests=error --output-on-failure -j "$jobs" --timeout 900 -L sanitize)

configure build-tsan -DTO_SANITIZE=thread "${light[@]}"
cmake --build "$root/build-tsan" -j "$jobs" --target tests_threads
# Under a virtual X server too: the closing-from-a-notification tests need an editor window.
(cd "$root/build-tsan" && xvfb-run -a -s "-screen 0 1920x1280x24 -noreset" \
  ctest --no-tests=error --output-on-failure -j "$jobs" --timeout 900 -L threads)

configure build-fuzz -DTO_SANITIZE=fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${light[@]}"
cmake --build "$root/build-fuzz" -j "$jobs" --target tests_fuzz
(cd "$root/build-fuzz" && ctest --no-tests=error --output-on-failure -j "$jobs" --timeout 900 -L fuzz)

# The VST3 and VST2 builds in a real host: Ardour 7 from Debian, headless (installed if missing).
bash "$root/scripts/ardour-check.sh" "$root/build"

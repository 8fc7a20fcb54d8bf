#!/usr/bin/env bash
# The Windows x64 build and its tests under wine, called by scripts/test.sh after the Linux build:
#   - the third-party libraries (scripts/windows-deps.sh, cached in build-win/deps),
#   - the modules build-win/TarvicOrvantis.vst3 and build-win/plugins/TarvicOrvantis.dll, the test
#     suites and to_render.exe,
#   - the suites under wine (CTest; the export and import checks run natively with objdump),
#   - the same WAV through the Windows modules under wine and through the Linux build natively,
#     bit-identical in every "Tempo Mode" at every "Oversample" factor in both formats, also
#     when the Windows host pauses between blocks (its message loop, and with it the plug-in's
#     timer, running meanwhile), and the state saved by one platform restoring the same
#     parameter values on the other.
# One wine prefix in the build tree and one wineserver for the whole run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
linux="$(cd "${1:-$root/build}" && pwd)"                    # the Linux build, built already
win="$(mkdir -p "${2:-$root/build-win}" && cd "${2:-$root/build-win}" && pwd)" # the Windows build tree
jobs="${TO_JOBS:-$(nproc)}"

# The wine prefix and its wineserver belong to the build tree, and each run stops that server:
# a second run in the same tree waits for the first (another tree has a prefix of its own).
exec 9>"$win/.windows-test.lock"
if ! flock -n 9; then
  echo "windows-test: waiting for the other run in $win"
  flock 9
fi

bash "$root/scripts/windows-deps.sh" "$win/deps"
# The Linux build's optimisation (-O2) without its debug information, which would only slow the
# links of these static modules down.
cmake -S "$root" -B "$win" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DTO_WIN_DEPS_PREFIX="$win/deps/prefix" --no-warn-unused-cli >/dev/null
cmake --build "$win" -j "$jobs"

export WINEPREFIX="$win/wineprefix" WINEARCH=win64 WINEDEBUG=-all
wineserver -p 2>/dev/null || true # (a server of an earlier step may still be up)
trap 'wineserver -k || true' EXIT
# The first program under a new server makes the prefix if needed and starts wine's own services,
# which live as long as the server and keep that program's standard output open: started from a
# test, CTest would wait for that output to end until its timeout. Start them here instead.
wine wineboot </dev/null >/dev/null 2>&1

(cd "$win" && ctest --no-tests=error --output-on-failure -j "$jobs" --timeout 600 -LE x11)

# ---- Output and state across platforms ------------------------------------------------------
out="$win/parity"
mkdir -p "$out"
render_linux() { "$linux/tools/render/to_render" "$@"; }
render_windows() { wine "$win/tools/render/to_render.exe" "$@"; }
compare() { "$linux/tools/render/to_wav_compare" "$@"; }
declare -A linux_plugin=([vst3]="$linux/TarvicOrvantis.vst3" [vst2]="$linux/plugins/TarvicOrvantis.so")
declare -A windows_plugin=([vst3]="$win/TarvicOrvantis.vst3" [vst2]="$win/plugins/TarvicOrvantis.dll")

# Four bars of the synthesised loop, written once and read by both platforms.
render_linux --plugin "${linux_plugin[vst2]}" --loop-bars 4 --loop-tempo 124 --save-input "$out/in.wav" \
  --output "$out/ignored.wav" >/dev/null
failed=0
same() { # what, file, file: bit-identical or a failure
  if result="$(compare "$2" "$3" 0)"; then
    echo "windows-test: $1: bit-identical: $result"
  else
    echo "windows-test: $1: DIFFER: $result"
    failed=1
  fi
}
# Every tempo mode at every factor: the tempo the tracker detects and the coefficients it sets
# come from the same arithmetic on both platforms (dspmath/PortableMath.h). At 16x the Windows
# host also renders with pauses between blocks: 66 renders of 8 s of audio, some 30 s.
for mode in "Sync to DAW" "Manual" "Detect"; do
  for factor in None 2x 4x 8x 16x; do
    for fmt in vst3 vst2; do
      args=(--tempo 128 --param "Tempo Mode=$mode" --param "Threshold=-30" --param "Ratio=4"
            --param "Oversample=$factor" "$out/in.wav")
      name="$fmt-${mode// /-}-$factor"
      render_linux --plugin "${linux_plugin[$fmt]}" "${args[@]}" --output "$out/linux-$name.wav" >/dev/null
      render_windows --plugin "${windows_plugin[$fmt]}" "${args[@]}" --output "$out/windows-$name.wav" >/dev/null
      same "$fmt \"$mode\" $factor, Linux and Windows" "$out/linux-$name.wav" "$out/windows-$name.wav"
      if [ "$factor" = 16x ]; then
        render_windows --plugin "${windows_plugin[$fmt]}" "${args[@]}" --pause-ms 3 \
          --output "$out/windows-paused-$name.wav" >/dev/null
        same "$fmt \"$mode\" $factor, Windows fast and paused" "$out/windows-$name.wav" "$out/windows-paused-$name.wav"
      fi
    done
  done
done

# A state with every kind of parameter away from its default, saved on one platform and listed
# on the other; the listing shows every parameter as the plug-in displays it.
settings=(--param "Input Gain=3.5" --param "Threshold=-23.4" --param "Ratio=3.3" --param "Attack=1/16"
          --param "Release mod.=T" --param "Knee=0.27" --param "RMS=on" --param "Tempo Multiplier=2"
          --param "Sidechain filter frequency=250" --param "Dry/Wet=73" --param "Oversample=8x"
          --param "Tempo=97" --param "Tempo Mode=Manual")
for fmt in vst3 vst2; do
  render_linux --plugin "${linux_plugin[$fmt]}" "${settings[@]}" --loop-bars 1 --output "$out/state-src.wav" \
    --state-out "$out/linux-$fmt.state" >/dev/null
  render_windows --plugin "${windows_plugin[$fmt]}" "${settings[@]}" --loop-bars 1 --output "$out/state-src.wav" \
    --state-out "$out/windows-$fmt.state" >/dev/null
  for from in linux windows; do
    expected="$(render_linux --plugin "${linux_plugin[$fmt]}" "${settings[@]}" --list | grep '  param ')"
    on_linux="$(render_linux --plugin "${linux_plugin[$fmt]}" --state-in "$out/$from-$fmt.state" --list | grep '  param ')"
    on_windows="$(render_windows --plugin "${windows_plugin[$fmt]}" --state-in "$out/$from-$fmt.state" --list | tr -d '\r' | grep '  param ')"
    if [ "$on_linux" = "$expected" ] && [ "$on_windows" = "$expected" ]; then
      echo "windows-test: $fmt state saved on $from: the same $(echo "$expected" | wc -l) parameter values on both platforms"
    else
      echo "windows-test: $fmt state saved on $from: parameter values DIFFER"
      diff <(echo "$expected") <(echo "$on_windows") || true
      diff <(echo "$expected") <(echo "$on_linux") || true
      failed=1
    fi
  done
done

# ---- The editor in a Win32 window --------------------------------------------------------------
# It needs a display: a virtual X server, and a wineserver started under it (wine's desktop
# process keeps the display it was started with).
wineserver -k || true
(cd "$win" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --no-tests=error --output-on-failure -L x11 --timeout 600) || failed=1
exit $failed

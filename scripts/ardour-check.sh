#!/usr/bin/env bash
# The plug-in in a real host: Ardour 7 from Debian, headless (dummy backend, a temporary HOME),
# loads the VST3 bundle and then the VST2 plug-in into a 48 kHz session with a stereo track
# holding a synthesised drum loop, and checks through Ardour's own controls: every value of every
# stepped parameter reads back as set; Threshold -30 dB / Ratio 4 lowers the exported RMS as the
# command-line host does, with no NaN and no offset; the latency per "Oversample"; the values
# after save and reload; and (VST2) that a program change sets the program's values.
#   usage: scripts/ardour-check.sh [build folder, default build]   (installs Ardour if missing)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
lua_script="$root/tests/host/ardour-check.lua"
started=$SECONDS

die() { echo "ardour-check: $*" >&2; exit 1; }

if ! command -v ardour7-lua >/dev/null 2>&1; then
  echo "ardour-check: installing Ardour"
  export DEBIAN_FRONTEND=noninteractive
  apt_get() { apt-get -o DPkg::Lock::Timeout=600 "$@"; }
  apt_get install -y -qq --no-install-recommends ardour >/dev/null ||
    { apt_get update -qq && apt_get install -y -qq --no-install-recommends ardour >/dev/null; } ||
    die "could not install the Debian package ardour"
fi
libdir=/usr/lib/ardour7
command -v ardour7-lua >/dev/null || die "ardour7-lua is missing"
for tool in ardour-vst-scanner ardour-vst3-scanner backends/libdummy_audiobackend.so; do
  [ -e "$libdir/$tool" ] || die "$libdir/$tool is missing (Ardour 7 from Debian expected)"
done

vst2="$build/plugins/TarvicOrvantis.so"
vst3="$build/TarvicOrvantis.vst3"
render="$build/tools/render/to_render"
for f in "$vst2" "$vst3" "$render"; do [ -e "$f" ] || die "$f is missing: build TarvicOrvantis_vst2, to_vst3 and to_render first"; done

work="$(mktemp -d /tmp/ardour-check.XXXXXX)"
# ARDOUR_CHECK_KEEP=1 keeps the sessions, logs and WAV files for a look afterwards.
[ -n "${ARDOUR_CHECK_KEEP:-}" ] && echo "ardour-check: working in $work" || trap 'rm -rf "$work"' EXIT
# Ardour keeps its configuration and plug-in cache under HOME; it sees only our two plug-ins.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export LXVST_PATH="$work/vst" VST3_PATH="$work/vst3" VST_PATH="$work/vst"
mkdir -p "$HOME" "$LXVST_PATH" "$VST3_PATH" "$XDG_CONFIG_HOME/ardour7/export"
cp "$root"/tests/host/ardour-export/* "$XDG_CONFIG_HOME/ardour7/export/"
cp "$vst2" "$LXVST_PATH/"
cp -r "$vst3" "$VST3_PATH/"
# Ardour takes a cache entry written in the plug-in's own second for outdated and skips it.
find "$LXVST_PATH" "$VST3_PATH" -exec touch -d '1 hour ago' {} +

# Ardour's session tools load plug-ins from the scanners' cache only.
LD_LIBRARY_PATH="$libdir" timeout 60 "$libdir/ardour-vst-scanner" -q -f "$LXVST_PATH/TarvicOrvantis.so" ||
  die "Ardour's VST2 scanner refused $vst2"
LD_LIBRARY_PATH="$libdir" timeout 60 "$libdir/ardour-vst3-scanner" -q -f "$VST3_PATH/TarvicOrvantis.vst3" ||
  die "Ardour's VST3 scanner refused $vst3"

# Two bars of the synthesised loop at 48 kHz, and what the command-line host makes of them with
# the settings the session exports with (the VST2 build is the one that can save the input).
"$render" --plugin "$vst2" --sample-rate 48000 --loop-bars 2 --save-input "$work/drums.wav" \
  --output "$work/vst2-reference.wav" --param "Threshold=-30" --param "Ratio=4" >/dev/null ||
  die "the command-line host could not render the drum loop"
"$render" --plugin "$vst3" --param "Threshold=-30" --param "Ratio=4" "$work/drums.wav" \
  --output "$work/vst3-reference.wav" >/dev/null || die "the command-line host could not render through the VST3"

run_phase() { # format phase [seconds]: runs one Lua phase and shows its findings
  local format="$1" phase="$2" limit="${3:-300}" result="$work/$1-$2.result"
  rm -f "$result"
  timeout "$limit" ardour7-lua "$lua_script" "$phase" "$format" "$work" >"$work/$format-$phase.log" 2>&1 || true
  if [ ! -s "$result" ]; then
    echo "FAIL: $format $phase: Ardour ended without a result; its output:"
    tail -n 30 "$work/$format-$phase.log"
    return 1
  fi
  sed '$d' "$result"
  [ "$(tail -n 1 "$result")" = "ok" ] || { echo "FAIL: $format $phase (Ardour's output: see above)"; return 1; }
}
# Ardour 7.3's export (ardour7-export as much as the session's own) now and then hangs before
# exporting or aborts on a corrupted heap, with or without a plug-in in the session (seen in
# about a third of the runs on a busy machine): the export runs in a process of its own and a
# failed attempt is made again.
export_session() { # format
  local format="$1" try
  for try in 1 2 3 4 5 6; do
    rm -f "$work/$format-export.wav"
    run_phase "$format" export 60 >"$work/$format-export.out" 2>&1 && { cat "$work/$format-export.out"; return 0; }
    echo "Ardour's export, attempt $try: $(grep -m1 FAIL "$work/$format-export.out" | cut -c1-100)"
  done
  cat "$work/$format-export.out"
  return 1
}

passed=0 failed=0
for format in vst3 vst2; do
  echo "== Ardour $(ardour7-lua -V 2>/dev/null | head -n 1 | grep -o '[0-9][0-9.]*' | head -n 1), $format"
  if run_phase "$format" prepare && export_session "$format" && run_phase "$format" verify; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done
echo "ardour-check: $((SECONDS - started)) s"
echo "ardour-check: $passed passed, $failed failed"
[ "$failed" = 0 ]

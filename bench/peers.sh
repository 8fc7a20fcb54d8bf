#!/usr/bin/env bash
# Processing cost of this plug-in beside two open-source Linux compressors from Debian
# (ZamCompX2 from zam-plugins, LSP Compressor Stereo from lsp-plugins-vst), all rendered through
# the project's command-line host on the same file. Prints one table of real-time factors
# (audio seconds per CPU second of the audio thread) and their ratios to the peers.
#
#   bash bench/peers.sh                  # builds what is missing in build/, 5 rounds
#   ROUNDS=9 BARS=64 bash bench/peers.sh
#   BASELINE_VST2=/path/to/older/TarvicOrvantis.so bash bench/peers.sh   # adds its rows
#   ONLY='VST2 None' bash bench/peers.sh  # only this plug-in's rows matching the pattern
#
# Each round renders every configuration once, in the same order, so slow spells of a shared
# machine fall on all of them alike; the table shows each configuration's median over the
# rounds. Settings: 48 kHz stereo drum loop, 512-frame blocks, threshold -30 dB, ratio 4.
# A benchmark, not a test: nothing fails on a slow result.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
ROUNDS=${ROUNDS:-5}
BARS=${BARS:-32}
JOBS=${JOBS:-3}

ZAM=/usr/lib/vst/ZamCompX2-vst.so
LSP=/usr/lib/vst/lsp-plugins/compressor-stereo.so

# ---- Peers ------------------------------------------------------------------------------------
missing=()
[ -f "$ZAM" ] || missing+=(zam-plugins)
[ -f "$LSP" ] || missing+=(lsp-plugins-vst)
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing ${missing[*]} from Debian" >&2
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
if [ ! -f "$LSP" ]; then
  # Other releases of the package put the plug-ins elsewhere.
  LSP=$(dpkg -L lsp-plugins-vst 2>/dev/null | grep -m1 '/compressor-stereo\.so$' || true)
fi
[ -f "$ZAM" ] && [ -f "$LSP" ] || { echo "peers not found: $ZAM $LSP" >&2; exit 1; }

# ---- This plug-in and the host ----------------------------------------------------------------
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" -j"$JOBS" --target to_render TarvicOrvantis_vst2 to_vst3 >/dev/null
RENDER=$BUILD/tools/render/to_render
VST2=${TO_VST2:-$BUILD/plugins/TarvicOrvantis.so}
VST3=${TO_VST3:-$BUILD/TarvicOrvantis.vst3}

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$RENDER" --plugin "$VST2" --loop-bars "$BARS" --param Oversample=None \
  --save-input "$WORK/loop.wav" --output "$WORK/out.wav" >/dev/null

# ---- Configurations: label | plug-in | parameters (';'-separated) ------------------------------
configs=(
  "ZamCompX2|$ZAM|Threshold=-30;Ratio=4"
  "LSP Compressor Stereo|$LSP|Attack threshold=-30;Ratio=4"
)
add_ours() { # prefix plug-in
  local prefix=$1 plugin=$2 mode
  local modes=("peak|" "peak unlinked|Unlink L/R=on" "RMS|RMS=on" "RMS unlinked|RMS=on;Unlink L/R=on"
               "feedback|Feedback Compressor=on" "feedback unlinked|Feedback Compressor=on;Unlink L/R=on")
  for mode in "${modes[@]}"; do
    configs+=("$prefix None ${mode%%|*}|$plugin|Threshold=-30;Ratio=4;Oversample=None;${mode#*|}")
  done
  for factor in 2x 4x 16x; do
    configs+=("$prefix $factor peak|$plugin|Threshold=-30;Ratio=4;Oversample=$factor")
  done
}
add_ours "VST2" "$VST2"
add_ours "VST3" "$VST3"
[ -z "${BASELINE_VST2:-}" ] || add_ours "baseline VST2" "$BASELINE_VST2"
if [ -n "${ONLY:-}" ]; then
  kept=("${configs[@]:0:2}") # the peers stay: the ratios need them
  for c in "${configs[@]:2}"; do [[ ${c%%|*} =~ $ONLY ]] && kept+=("$c"); done
  configs=("${kept[@]}")
fi

render_factor() { # plug-in parameters -> real-time factor of the audio thread
  local args=() p
  IFS=';' read -ra params <<<"$2"
  for p in "${params[@]}"; do [ -z "$p" ] || args+=(--param "$p"); done
  "$RENDER" --plugin "$1" "${args[@]}" --output "$WORK/out.wav" "$WORK/loop.wav" |
    sed -n 's/^processing CPU:.* \([0-9.]*\)x real time$/\1/p'
}

for ((r = 1; r <= ROUNDS; ++r)); do
  echo "round $r of $ROUNDS" >&2
  for i in "${!configs[@]}"; do
    IFS='|' read -r label plugin params <<<"${configs[$i]}"
    f=$(render_factor "$plugin" "$params")
    [ -n "$f" ] || { echo "no timing from: $label" >&2; exit 1; }
    echo "$f" >>"$WORK/result.$i"
  done
done

median() { sort -g "$1" | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
range() { sort -g "$1" | awk 'NR == 1 {lo = $1} {hi = $1} END {printf "%.0f-%.0f", lo, hi}'; }

zam=$(median "$WORK/result.0")
lsp=$(median "$WORK/result.1")
seconds=$(awk -v b="$BARS" 'BEGIN {print b * 2}')
echo
echo "Real-time factor = audio seconds per CPU second of the audio thread; median of $ROUNDS rounds"
echo "(range in brackets). Input: ${seconds} s drum loop, 48 kHz stereo, 512-frame blocks, threshold -30 dB, ratio 4."
echo "Goals: None >= 1.00x ZamCompX2; 4x >= 0.33x LSP; 16x >= 0.08x LSP."
echo
printf '| %-36s | %9s | %-11s | %8s | %8s | %-4s |\n' "plug-in" "RT factor" "range" "/ Zam" "/ LSP" "goal"
printf '| %-36s | %9s | %-11s | %8s | %8s | %-4s |\n' "---" "---:" "---" "---:" "---:" "---"
for i in "${!configs[@]}"; do
  IFS='|' read -r label plugin params <<<"${configs[$i]}"
  m=$(median "$WORK/result.$i")
  goal=$(awk -v l="$label" -v m="$m" -v z="$zam" -v s="$lsp" 'BEGIN {
    if (l ~ / None /) print (m >= z) ? "met" : "no";
    else if (l ~ / 4x /) print (m >= 0.33 * s) ? "met" : "no";
    else if (l ~ / 16x /) print (m >= 0.08 * s) ? "met" : "no";
    else print "" }')
  printf '| %-36s | %8.0fx | %-11s | %7.2fx | %7.2fx | %-4s |\n' "$label" "$m" "$(range "$WORK/result.$i")" \
    "$(awk -v a="$m" -v b="$zam" 'BEGIN {print a / b}')" "$(awk -v a="$m" -v b="$lsp" 'BEGIN {print a / b}')" "$goal"
done

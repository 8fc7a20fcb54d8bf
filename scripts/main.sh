#!/usr/bin/env bash
# The main job: builds the VST2 plug-in (TarvicOrvantis.so), the VST3 bundle and the command-line
# host, then renders a drum loop (synthesised at 120 BPM, or the WAV file given as the first
# argument) through the VST2 plug-in twice, with the tempo detected from the audio ("Detect")
# and with the host's tempo ("Sync to DAW"), writes the results under out/ and prints both
# summaries. The "Detect" render also shows the plug-in's editor on a virtual X display while
# the last second of the audio plays, and writes a picture of it (out/editor.png).
#   usage: scripts/main.sh [input.wav] [host tempo in BPM, default 120]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
input="${1:-}"
tempo="${2:-120}"
if [ -n "$input" ]; then
  [ -f "$input" ] || { echo "main: no such file: $input" >&2; exit 1; }
  input="$(cd "$(dirname "$input")" && pwd)/$(basename "$input")"
fi

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target TarvicOrvantis_vst2 to_vst3 to_render >/dev/null

render="$root/build/tools/render/to_render"
plugin="$root/build/plugins/TarvicOrvantis.so"
out="$root/out"
mkdir -p "$out"

args=(--plugin "$plugin" --tempo "$tempo" --preset 1)   # "IM - Master BUSS FBK (using 7 db of GR)"
if [ -n "$input" ]; then
  args+=("$input")
else
  args+=(--save-input "$out/drum-loop.wav")
fi

echo "== Tempo Mode \"Detect\""
xvfb-run -a -s "-screen 0 1024x768x24" \
  "$render" "${args[@]}" --param "Tempo Mode=Detect" --output "$out/detect.wav" --editor-png "$out/editor.png"
echo
echo "== Tempo Mode \"Sync to DAW\""
"$render" "${args[@]}" --param "Tempo Mode=Sync to DAW" --output "$out/sync-to-daw.wav"

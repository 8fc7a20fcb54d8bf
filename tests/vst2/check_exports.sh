#!/bin/sh
# Passes when the module's dynamic symbol table defines exactly VSTPluginMain and main.
symbols="$(nm -D --defined-only "$1" | awk '{print $3}' | LC_ALL=C sort | tr '\n' ' ')"
[ "$symbols" = "VSTPluginMain main " ] && exit 0
echo "exported: $symbols"
exit 1

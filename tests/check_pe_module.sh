#!/bin/sh
# check_pe_module.sh OBJDUMP MODULE EXPORT... : passes when the Windows module exports exactly the
# names given and imports from Windows system DLLs only (no MinGW runtime DLLs, nothing of ours).
objdump="$1" module="$2"
shift 2
expected="$(printf '%s\n' "$@" | LC_ALL=C sort | tr '\n' ' ')"
exports="$("$objdump" -p "$module" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p' | LC_ALL=C sort | tr '\n' ' ')"
imports="$("$objdump" -p "$module" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'a-z' 'A-Z' | LC_ALL=C sort -u)"
status=0
[ "$exports" = "$expected" ] || { echo "exports: $exports (expected: $expected)"; status=1; }
for dll in $imports; do
  case "$dll" in
    KERNEL32.DLL|USER32.DLL|GDI32.DLL|ADVAPI32.DLL|MSVCRT.DLL|MSIMG32.DLL|COMDLG32.DLL|SHELL32.DLL|OLE32.DLL|COMCTL32.DLL|UXTHEME.DLL|SHLWAPI.DLL|WS2_32.DLL|API-MS-WIN-*) ;;
    *) echo "imports a non-system DLL: $dll"; status=1 ;;
  esac
done
[ -n "$imports" ] || { echo "no imports found in $module"; status=1; }
exit $status

#!/usr/bin/env bash
# Checks that the native layers include only downward: shell → commands → merge → parse → base,
# with config (the compiled-in application context) between the shell and base. A source under
# src/<layer>/ or tests/<layer>/ may include headers of its own layer and of the layers below it;
# anything else is listed and the check fails. Tests' own helpers ("support/...") are free to all.
set -uo pipefail
cd "$(dirname "$0")/.."

declare -A below=(
  [base]="base"
  [parse]="parse base"
  [merge]="merge parse base"
  [commands]="commands merge parse base"
  [config]="config base"
  [shell]="shell config commands merge parse base"
)
# Test folders that belong to a layer under another name.
declare -A test_layer=([updater]=shell)

checked=0
wrong=0
while read -r file; do
  IFS=/ read -r top folder _ <<<"$file"
  layer=$folder
  [ "$top" = tests ] && layer=${test_layer[$folder]:-$folder}
  [ -n "${below[$layer]:-}" ] || continue
  checked=$((checked + 1))
  while IFS=: read -r line included; do
    target=${included%%/*}
    [ -n "${below[$target]:-}" ] || continue
    case " ${below[$layer]} " in
      *" $target "*) ;;
      *)
        echo "layers: $file:$line includes $included: $layer may not use $target"
        wrong=$((wrong + 1))
        ;;
    esac
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' "$file" |
    sed -E 's/^([0-9]+):[^"]*"([^"]*)".*/\1:\2/')
done < <(git ls-files 'src/*.cpp' 'src/*.h' 'src/*.in' 'tests/*.cpp' 'tests/*.h')
if [ "$wrong" -gt 0 ]; then echo "layers: $wrong includes reach up a layer"; exit 1; fi
echo "layers: $checked files include only their own layer and those below it"

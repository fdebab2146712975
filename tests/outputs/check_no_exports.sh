#!/usr/bin/env bash
# Fails when the module's dynamic symbol table defines any symbol.
set -euo pipefail
module="$1"
[ -f "$module" ] || { echo "no module at $module"; exit 1; }
exported=$(nm -D --defined-only "$module")
if [ -n "$exported" ]; then
    echo "$module exports symbols:"
    echo "$exported"
    exit 1
fi
echo "$module exports nothing"

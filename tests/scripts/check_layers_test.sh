#!/usr/bin/env bash
# The layer check on small trees: clean ones pass, each planted upward include fails and is
# named with its file, line and rule.
set -uo pipefail
CHECK="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-layers.sh"
failures=0
cases=0

# case NAME EXPECTED_STATUS EXPECTED_TEXT FILE=LINE...
case_() {
    local name=$1 want=$2 text=$3; shift 3
    local root; root=$(mktemp -d)
    for entry in "$@"; do
        mkdir -p "$root/$(dirname "${entry%%=*}")"
        printf '%s\n' "// a header" "${entry#*=}" >"$root/${entry%%=*}"
    done
    local out rc=0
    cases=$((cases + 1))
    out=$(bash "$CHECK" "$root" 2>&1) || rc=$?
    if [ "$rc" -ne "$want" ] || ! grep -qF -- "$text" <<<"$out"; then
        echo "FAIL $name: status $rc (wanted $want), output:"; echo "$out"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
    rm -rf "$root"
}

case_ "down is allowed" 0 "no upward include" \
    'operations/A.h=#include "link/B.h"' 'link/B.h=#include "job/C.h"' 'job/C.h=#include <vector>'
case_ "own folder is allowed" 0 "no upward include" 'link/A.h=#include "link/B.h"'
case_ "top folders are not checked" 0 "no upward include" 'tests/t.cpp=#include "cli/X.h"'
case_ "link reaching up to operations" 1 \
    'link/A.cpp:2: includes "operations/AppContext.h": link (layer 3) may include only lower layers; operations is layer 5' \
    'link/A.cpp=#include "operations/AppContext.h"'
case_ "job reaching up to link" 1 'job/A.h:2: includes "link/B.h"' 'job/A.h=#include "link/B.h"'
case_ "a widgets folder bound by its layer" 1 'job/widgets/W.cpp:2: includes "operations/X.h"' \
    'job/widgets/W.cpp=#include "operations/X.h"'
case_ "a widgets header outside widgets" 1 \
    'only a widgets/ folder includes a widgets header (production is not one)' \
    'production/P.cpp=#include "job/widgets/HexViewer.h"'
case_ "same layer, other folder" 1 'operations/A.h:2: includes "linedb/B.h"' 'operations/A.h=#include "linedb/B.h"'

echo "$((cases - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]

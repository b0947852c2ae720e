#!/usr/bin/env bash
# Fails on any #include that runs up the layers, naming the file, the line and the rule.
#   scripts/check-layers.sh [ROOT]     (default: the repository this script is in)
# A file may include headers of its own folder and of folders on a lower layer only; no file
# outside a widgets/ folder includes a widgets header. Folders not in the table (tests,
# benchmarks, fuzz targets, tools) sit on top and are not checked.
set -euo pipefail
ROOT=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}

# Folder, layer: lowest first.
LAYERS='
seam                 0
editions             0
loader               0
job                  1
job/widgets          2
link                 3
platform             4
operations           5
linedb               5
production           6
stats                7
cli                  8
upgrade_tool         8
upgrade_tool/widgets 9
stats/widgets        8
operations/widgets   9
simulator            9
releases             9
'

# The C and C++ files: those git knows of (tracked, or new and not ignored), or every one.
sources() {
    git ls-files -co --exclude-standard -- '*.h' '*.hpp' '*.c' '*.cpp' 2>/dev/null ||
        find . -type f \( -name '*.[ch]' -o -name '*.[ch]pp' \) | sed 's|^\./||'
}

cd "$ROOT"
awk -v layers="$LAYERS" '
BEGIN {
    n = split(layers, rows, "\n")
    for (i = 1; i <= n; i++) {
        if (split(rows[i], f, " ") == 2) level[f[1]] = f[2] + 0
    }
}
# The folder of a path: its widgets/ folder when it lies in one, else its first component.
function folder_of(path,    parts, k) {
    k = split(path, parts, "/")
    if (k >= 3 && parts[2] == "widgets") return parts[1] "/widgets"
    return parts[1]
}
FNR == 1 { from = folder_of(FILENAME) }
/^[ \t]*#[ \t]*include[ \t]*"/ {
    if (!(from in level)) next
    header = $0
    sub(/^[ \t]*#[ \t]*include[ \t]*"/, "", header)
    sub(/".*/, "", header)
    if (header !~ /\//) next
    to = folder_of(header)
    if (!(to in level)) next
    if (to == from) next
    where = FILENAME ":" FNR ": includes \"" header "\": "
    if (to ~ /\/widgets$/ && from !~ /\/widgets$/) {
        print where "only a widgets/ folder includes a widgets header (" from " is not one)"
        bad++
    } else if (level[to] >= level[from]) {
        print where from " (layer " level[from] ") may include only lower layers; " to " is layer " level[to]
        bad++
    }
}
END {
    if (bad) { print bad " upward include(s)"; exit 1 }
    print "layers: no upward include"
}
' $(sources)

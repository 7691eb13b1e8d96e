#!/usr/bin/env bash
# Checks the relative links of the documents: every link of README.md and
# docs/*.md that is not a URL must name a file (or folder) that exists and,
# where it names a heading (FILE.md#anchor, or #anchor in the same file), a
# heading of that file, by the anchor a Markdown viewer makes of it (lower
# case; letters, digits, blanks, '-' and '_' kept, blanks become '-'; a
# repeated heading gets -1, -2, ...).
#   scripts/check_links.sh [DIR]   (default: the top of the source tree)
# Links inside code (fenced blocks, lines indented by four blanks, `spans`)
# are not links and are passed over. Prints each broken link as
# FILE:LINE: ..., then "links: N relative links in M documents, K broken";
# exits 1 when one is broken.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${1:-$root}
cd "$dir" || { echo "links: no directory $dir" >&2; exit 2; }

docs=()
[ -f README.md ] && docs+=(README.md)
for f in docs/*.md; do [ -f "$f" ] && docs+=("$f"); done
[ ${#docs[@]} -gt 0 ] || { echo "links: no README.md and no docs/*.md in $dir" >&2; exit 1; }

awk '
# The anchors of the headings of file, once, into anchors[file, anchor].
function load_anchors(file,    line, text, slug, fence, n) {
    if (file in loaded) return
    loaded[file] = 1
    fence = 0
    while ((getline line < file) > 0) {
        if (line ~ /^[ ]*```/) { fence = !fence; continue }
        if (fence || line !~ /^#+[ ]/) continue
        text = line
        sub(/^#+[ ]+/, "", text)
        sub(/[ ]+#*[ ]*$/, "", text)
        slug = tolower(text)
        gsub(/[^a-z0-9 _-]/, "", slug)
        gsub(/ /, "-", slug)
        n = seen[file, slug]++
        if (n > 0) slug = slug "-" n
        anchors[file, slug] = 1
    }
    close(file)
}

function exists(path) {
    return system("test -e \"" path "\"") == 0
}

function report(why) {
    printf "%s:%d: %s\n", FILENAME, FNR, why
    broken++
}

FNR == 1 { fence = 0; documents++; base = FILENAME; sub(/[^\/]*$/, "", base) }
/^[ ]*```/ { fence = !fence; next }
fence { next }
/^(    |\t)/ { next }
{
    line = $0
    gsub(/`[^`]*`/, "", line)
    while (match(line, /\]\([^)]*\)/)) {
        target = substr(line, RSTART + 2, RLENGTH - 3)
        line = substr(line, RSTART + RLENGTH)
        if (target ~ /^[a-z]+:/) continue
        links++
        anchor = ""
        path = target
        if (index(target, "#")) {
            anchor = substr(target, index(target, "#") + 1)
            path = substr(target, 1, index(target, "#") - 1)
        }
        file = path == "" ? FILENAME : base path
        if (!exists(file)) { report("link " target ": no file " file); continue }
        if (anchor == "") continue
        if (file !~ /\.md$/) { report("link " target ": a heading of a file that is not Markdown"); continue }
        load_anchors(file)
        if (!((file, anchor) in anchors)) report("link " target ": no heading #" anchor " in " file)
    }
}
END {
    printf "links: %d relative links in %d documents, %d broken\n", links, documents, broken
    exit broken > 0
}
' "${docs[@]}"

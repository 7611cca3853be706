#!/usr/bin/env bash
# Measures what the tests catch: plants each one-line fault of the catalogue
# in scripts/mutants/ in a copy of the tree, rebuilds, runs the Linux suite
# (all but the two package builds, which test no behaviour of their own) and
# says which tests caught it, or that it survived. Exits non-zero when a
# fault survived or no longer applies. On demand, not in CI: a few minutes a
# fault.
#
# A fault is a file NAME.fault: comment lines (#), "file PATH", then the one
# line as the tree has it, after "-", and what it becomes, after "+". The
# line must occur exactly once in the file, or else an anchor line, after
# "@", must, and the fault is the line's first occurrence after it.
# Usage: scripts/mutants.sh [NAME...]   (all of them by default)
set -euo pipefail
cd "$(dirname "$0")/.."

work=build-mutants
tree="$work/tree"
build="$work/build"
faults=()
if (( $# > 0 )); then
    for name in "$@"; do faults+=("scripts/mutants/$name.fault"); done
else
    faults=(scripts/mutants/*.fault)
fi

# The tree as it is now, committed or not, without build folders; every
# file newer than what an earlier run built.
rm -rf "$tree"
mkdir -p "$tree"
git ls-files -z --cached --others --exclude-standard |
    tar --null --files-from=- -cf - | tar -xmf - -C "$tree"
cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING=ON -DTULLOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" >/dev/null

# Replaces the fault's line in the copy, keeping the file as it was beside
# it for unplant.
plant() {
    local fault="$1"
    python3 - "$fault" "$tree" <<'EOF'
import shutil, sys
fault, tree = sys.argv[1:3]
lines = open(fault, encoding="utf-8").read().splitlines()
path = next(l[5:] for l in lines if l.startswith("file "))
was = next(l[1:] for l in lines if l.startswith("-"))
now = next(l[1:] for l in lines if l.startswith("+"))
anchor = next((l[1:] for l in lines if l.startswith("@")), None)
target = f"{tree}/{path}"
text = open(target, encoding="utf-8").read().split("\n")
start = 0
if anchor is not None:
    if text.count(anchor) != 1:
        sys.exit(f"{fault}: the anchor occurs {text.count(anchor)} times in {path}, not once")
    start = text.index(anchor) + 1
    text_after = text[start:]
    if was not in text_after:
        sys.exit(f"{fault}: the line is not in {path} after the anchor")
    at = start + text_after.index(was)
else:
    if text.count(was) != 1:
        sys.exit(f"{fault}: the line occurs {text.count(was)} times in {path}, not once")
    at = text.index(was)
shutil.copy2(target, target + ".unplanted")
text[at] = now
open(target, "w", encoding="utf-8").write("\n".join(text))
EOF
}

unplant() {
    local path
    path="$(sed -n 's/^file //p' "$1")"
    mv "$tree/$path.unplanted" "$tree/$path"
    touch "$tree/$path"  # newer than what the fault built, so it is rebuilt
}

survivors=0
for fault in "${faults[@]}"; do
    name="$(basename "$fault" .fault)"
    if ! plant "$fault"; then
        echo "$name: NO LONGER APPLIES"
        survivors=$((survivors + 1))
        continue
    fi
    log="$work/$name.log"
    if ! cmake --build "$build" >"$log" 2>&1; then
        echo "$name: caught by the compiler"
    elif ctest --test-dir "$build" -E 'debian_package|builds_reproducible' \
        --parallel "${CTEST_PARALLEL_LEVEL:-$(nproc)}" >>"$log" 2>&1; then
        echo "$name: SURVIVED"
        survivors=$((survivors + 1))
    else
        caught="$(awk '/The following tests FAILED/ { listed = 1; next }
                       listed && / - / { printf "%s ", $3 }' "$log")"
        echo "$name: caught by ${caught:-a failing test}"
    fi
    unplant "$fault"
done
cmake --build "$build" >/dev/null
echo "$(( ${#faults[@]} - survivors )) of ${#faults[@]} faults caught"
exit $(( survivors > 0 ))

#!/usr/bin/env bash
# Runs every command shown in docs/user-guide.md, in the order of the guide,
# in a copy of the repository's tools, examples, python package and docs with
# the simulator under test as build/microcosm: every shell command must end
# with status 0, every Python example must run and write its figure.
#
# Shell commands are the indented blocks whose first word is a program
# (bash, tools/..., build/..., mkdir, python3, or an environment assignment);
# a line ending in "\" continues on the next. Usage synopses (lines with
# "[" for optional parts) and script excerpts are not commands. Each block
# runs in its own shell from the copy's root. Python examples are the fenced
# ```python blocks. A block whose program is not installed, or that submits
# to Slurm where no controller answers, is reported and left out.
# Usage: guide_commands_test.sh MICROCOSM_BINARY [PYTHON]
# Exit status 77 (skipped) when gnuplot, pandas or matplotlib is missing.
set -uo pipefail
# shellcheck source=tests/tools/common.sh
source "$(dirname "$0")/common.sh"
python="${2:-python3}"
guide="$root/docs/user-guide.md"

if ! command -v gnuplot >/dev/null || ! "$python" -c 'import pandas, matplotlib' 2>/dev/null; then
  echo "gnuplot, pandas or matplotlib not installed: guide commands test skipped"
  exit 77
fi

sandbox="$tmp/repository"
mkdir -p "$sandbox/build"
cp -r "$root/tools" "$root/examples" "$root/python" "$root/docs" "$sandbox/"
ln -s "$binary" "$sandbox/build/microcosm"
export MICROCOSM_BINARY="$binary"

# The blocks of the guide, one per file: $tmp/blocks/NNN.sh or NNN.py.
mkdir -p "$tmp/blocks"
awk -v dir="$tmp/blocks" '
  function flush() {
    if (kind != "" && text != "") { file = sprintf("%s/%03d.%s", dir, ++n, kind); printf "%s", text > file; close(file) }
    kind = ""; text = ""
  }
  /^```python/ { flush(); fenced = 1; kind = "py"; next }
  /^```/ && fenced { fenced = 0; flush(); next }
  fenced { text = text $0 "\n"; next }
  /^    / {
    line = substr($0, 5)
    if (continued) { text = text line "\n"; continued = (line ~ /\\$/); next }
    if (kind == "" && text == "" && !started) {
      started = 1
      split(line, words, " ")
      first = words[1]
      if (line !~ /\[/ && (first == "bash" || first == "mkdir" || first == "python3" || first ~ /^(\.\.\/)?(tools|build)\// ||
                           first ~ /^[A-Z_]+=/)) command = 1
    }
    if (command) { kind = "sh"; text = text line "\n"; continued = (line ~ /\\$/) }
    next
  }
  { if (command) flush(); started = 0; command = 0; continued = 0 }
  END { flush() }
' "$guide"

ran=0
for block in "$tmp"/blocks/*; do
  case "$block" in
    *.sh)
      program="$(head -n 1 "$block" | awk '{ for (i = 1; i <= NF; i++) if ($i !~ /=/) { print $i; exit } }')"
      if [[ "$program" != */* ]] && ! command -v "$program" >/dev/null; then
        echo "not run ($program is not installed): $(head -n 1 "$block")"
        continue
      fi
      if grep -qw sbatch "$block" && ! sinfo >/dev/null 2>&1; then
        echo "not run (no Slurm controller answers): $(head -n 1 "$block")"
        continue
      fi
      echo "running: $(tr '\n' ' ' <"$block")"
      if ! output="$(cd "$sandbox" && bash -e "$block" 2>&1)"; then
        fail "the guide command failed: $(cat "$block")
$output"
      fi
      ;;
    *.py)
      echo "running the Python example at block $(basename "$block")"
      rm -f "$sandbox/chemostat.png"
      if ! output="$(cd "$sandbox" && "$python" "$block" 2>&1)"; then
        fail "the guide's Python example failed:
$output"
      fi
      [ "$(head -c 8 "$sandbox/chemostat.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] ||
        fail "the guide's Python example did not write chemostat.png"
      ;;
  esac
  ran=$((ran + 1))
done

# The guide's first steps must be among the commands run (the extraction
# itself is under test here).
for expected in "bash tools/run-example examples/chemostat.txt" "bash tools/plot runs/chemostat" "--vtk 50"; do
  grep -qF -- "$expected" "$tmp"/blocks/*.sh || fail "the command \"$expected\" of the guide was not found"
done
ls "$tmp"/blocks/*.py >/dev/null 2>&1 || fail "the guide's Python example was not found"
[ -s "$sandbox/myrun/popSize.txt" ] || fail "the run in myrun/ of section 1 left no popSize.txt"
[ -s "$sandbox/paraview-run/vtk/lattice.pvd" ] || fail "the ParaView example left no vtk/lattice.pvd"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "guide commands test passed ($ran blocks)"

#!/usr/bin/env bash
# Tests tools/plot on real runs of two examples: the figures are valid PNG
# files, the tables behind them carry the population and substrate names, the
# map options pick the right sites, and bad input gives a clear message and a
# non-zero status.
# Usage: plot_test.sh MICROCOSM_BINARY
set -uo pipefail

if ! command -v gnuplot >/dev/null; then
  echo "gnuplot not installed, plot test skipped"
  exit 0
fi
# shellcheck source=tests/tools/common.sh
source "$(dirname "$0")/common.sh"
plot="$root/tools/plot"

# The PNG signature: \x89 P N G \r \n \x1a \n.
is_png() {
  [ -s "$1" ] && [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ]
}

# Runs plot and checks its status and that its error output contains a text.
expect_failure() {
  # $1 description, $2 expected text, then the plot arguments
  local what="$1" text="$2"
  shift 2
  local err status
  err="$(bash "$plot" "$@" 2>&1 >/dev/null)"
  status=$?
  [ "$status" -ne 0 ] || fail "$what: plot succeeded"
  [[ "$err" == *"$text"* ]] || fail "$what: expected \"$text\" in: $err"
}

run_example() {
  # $1 example name: runs it in $tmp/NAME
  mkdir -p "$tmp/$1"
  if ! (cd "$tmp/$1" && "$binary" --seed 1 "$root/examples/$1.txt" >/dev/null); then
    echo "FAIL: the example $1 did not run"
    exit 1
  fi
}

# --- The chemostat: a 2-D lattice, model 1, named populations and substrates.
run_example chemostat
out="$(bash "$plot" "$tmp/chemostat")" || fail "plot of the chemostat failed: $out"
plots="$tmp/chemostat/plots"
for png in population_sizes.png substrates.png map_Specialist_g900_z1.png \
  alleles_monomorphConcentrationPop1_glucose.png alleles_monomorphConcentrationPop2_lactate.png; do
  is_png "$plots/$png" || fail "$png is missing or not a PNG file"
done
[ "$(head -n 1 "$plots/data/population_sizes.tsv")" = "generation	Specialist	Generalist" ] ||
  fail "population table header: $(head -n 1 "$plots/data/population_sizes.tsv")"
[ "$(head -n 1 "$plots/data/substrates.tsv")" = "generation	glucose	lactate" ] ||
  fail "substrate table header: $(head -n 1 "$plots/data/substrates.tsv")"
# One line per generation 0..900, the last one equal to popSize.txt's last line.
[ "$(wc -l <"$plots/data/population_sizes.tsv")" -eq 902 ] || fail "population table has the wrong length"
[ "$(tail -n 1 "$plots/data/population_sizes.tsv" | cut -f2-)" = "$(tail -n 1 "$tmp/chemostat/popSize.txt" | sed 's/\t$//')" ] ||
  fail "the last population line differs from popSize.txt"
# The map holds the 8 x 4 sites of the last generation.
map="$plots/data/map_Specialist_g900_z1.tsv"
[ "$(tail -n +2 "$map" | wc -l)" -eq 32 ] || fail "the map does not hold 32 sites"
grep -q "^8	4	" "$map" || fail "the map lacks site (8,4)"

# An existing plots/ directory is kept unless --force.
touch "$plots/keep-me"
expect_failure "existing plots/" "use --force" "$tmp/chemostat"
[ -e "$plots/keep-me" ] || fail "plot touched an existing plots/ without --force"
bash "$plot" --force --map lactate --generation 300 "$tmp/chemostat" >/dev/null || fail "plot --force failed"
[ ! -e "$plots/keep-me" ] || fail "--force did not replace plots/"
is_png "$plots/map_lactate_g300_z1.png" || fail "the lactate map at generation 300 is missing"
expected="$(awk -F'\t' '$1 == 300 { print $2; exit }' "$tmp/chemostat/statistics/biography/lactate.txt")"
[ "$(awk -F'\t' '$1 == 1 && $2 == 1 { print $3 }' "$plots/data/map_lactate_g300_z1.tsv")" = "$expected" ] ||
  fail "the lactate map does not hold site (1,1) of generation 300"

# --- A 3-D lattice: --layer picks one layer of the map.
run_example gradient_holds
bash "$plot" --map food --generation 0 --layer 3 "$tmp/gradient_holds" >/dev/null || fail "plot of layer 3 failed"
layer="$tmp/gradient_holds/plots/data/map_food_g0_z3.tsv"
is_png "$tmp/gradient_holds/plots/map_food_g0_z3.png" || fail "the layer 3 map is missing"
[ "$(tail -n +2 "$layer" | wc -l)" -eq 36 ] || fail "layer 3 does not hold 6 x 6 sites"
# The food gradient: (1 + 0.5 (x-1) - 0.3 (z-1)) x 0.01 gives 0.004 at (1,1,3).
[ "$(awk -F'\t' '$1 == 1 && $2 == 1 { print $3 }' "$layer")" = "0.004" ] || fail "layer 3 does not hold the food gradient"

# --- Bad input: a clear message and a non-zero status.
mkdir -p "$tmp/empty" "$tmp/no_dump"
: >"$tmp/empty/popSize.txt"
cp "$tmp/chemostat/popSize.txt" "$tmp/no_dump/"
expect_failure "missing run directory" "no such run directory" "$tmp/nowhere"
expect_failure "empty popSize.txt" "popSize.txt is missing or empty" "$tmp/empty"
expect_failure "missing dump.substr.txt" "dump.substr.txt is missing or empty" "$tmp/no_dump"
expect_failure "unknown map name" "no biography for \"Nobody\"" --force --map Nobody "$tmp/chemostat"
expect_failure "unrecorded generation" "generation 5000 is not recorded" --force --generation 5000 "$tmp/chemostat"
expect_failure "missing layer" "layer 4 does not exist" --force --map food --layer 4 "$tmp/gradient_holds"
expect_failure "bad generation" "--generation needs a whole number" --generation soon "$tmp/chemostat"
expect_failure "no run directory" "no run directory given"
[ -e "$tmp/chemostat/plots/map_lactate_g300_z1.png" ] || fail "a failed plot --force removed the earlier figures"

bash "$plot" --help | grep -q "Usage: tools/plot" || fail "--help does not show the usage"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "plot test passed"

#!/usr/bin/env bash
# Tests tools/plot on real runs of the examples: the figures are valid PNG
# files, the tables behind them carry the population and substrate names, the
# populations that arise are labelled by what they are, model-2 spectra are
# tabled by allele value, the map options pick the right sites, --force keeps
# earlier maps, and bad input gives a clear message and a non-zero status.
# Exit status 77 (skipped) when gnuplot is not installed.
# Usage: plot_test.sh MICROCOSM_BINARY
set -uo pipefail

if ! command -v gnuplot >/dev/null; then
  echo "gnuplot not installed, plot test skipped"
  exit 77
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

# An existing plots/ directory is written into only with --force, which keeps
# the figures drawn before (the default map) and draws several maps at once.
touch "$plots/keep-me"
expect_failure "existing plots/" "use --force" "$tmp/chemostat"
[ -e "$plots/keep-me" ] || fail "plot touched an existing plots/ without --force"
bash "$plot" --force --map lactate --map glucose --generation 300 --generation 600 "$tmp/chemostat" >/dev/null ||
  fail "plot --force failed"
[ -e "$plots/keep-me" ] || fail "--force removed a file of the earlier plots/"
for png in map_Specialist_g900_z1.png map_lactate_g300_z1.png map_lactate_g600_z1.png map_glucose_g300_z1.png \
  map_glucose_g600_z1.png; do
  is_png "$plots/$png" || fail "$png is missing after plot --force with two maps and two generations"
done
expected="$(awk -F'\t' '$1 == 300 { print $2; exit }' "$tmp/chemostat/statistics/biography/lactate.txt")"
[ "$(awk -F'\t' '$1 == 1 && $2 == 1 { print $3 }' "$plots/data/map_lactate_g300_z1.tsv")" = "$expected" ] ||
  fail "the lactate map does not hold site (1,1) of generation 300"

# --- Phages: infected kinds arise during the run; they are labelled by host
# and phage, phages are told apart from cells, and an arising kind can be mapped.
run_example phages
bash "$plot" --map Inf4 --generation 100 "$tmp/phages" >/dev/null || fail "plot of the phages run failed"
kinds="$tmp/phages/plots/data/populations.tsv"
expected_kinds="number	population	kind	label
1	Sensitive	cell	Sensitive
2	Immune	cell	Immune
3	T1	phage	T1
4	Inf4	cell	Inf4: Sensitive infected by T1
5	Phage5	phage	Phage5: phage of type 2
6	Inf6	cell	Inf6: Sensitive infected by Phage5
7	Inf7	cell	Inf7: Immune infected by Phage5"
[ "$(cat "$kinds")" = "$expected_kinds" ] || fail "populations.tsv of the phages run: $(cat "$kinds")"
is_png "$tmp/phages/plots/map_Inf4_g100_z1.png" || fail "the map of the arising Inf4 is missing"
# Inf4 at site (2,3) in generation 100, as the biography file has it (site
# columns: (1,1,1) (1,2,1) ... so (2,3,1) is field 1 + 4 + 3).
expected="$(awk -F'\t' '$1 == 100 { print $8; exit }' "$tmp/phages/statistics/biography/Inf4.txt")"
[ "$(awk -F'\t' '$1 == 2 && $2 == 3 { print $3 }' "$tmp/phages/plots/data/map_Inf4_g100_z1.tsv")" = "$expected" ] ||
  fail "the Inf4 map does not hold site (2,3) of generation 100"

# --- Model 2: the spectrum is tabled by allele value; the mutant allele 0.099
# has no share before the mutation (generation 201) and one after.
mkdir -p "$tmp/spectra"
(cd "$tmp/spectra" && "$binary" --seed 1 "$root/examples/spectra_model2.txt" 2 >/dev/null) || fail "spectra_model2 did not run"
bash "$plot" "$tmp/spectra" >/dev/null || fail "plot of the model-2 run failed"
spectrum="$tmp/spectra/plots/data/alleles_Pop1_glucose.tsv"
is_png "$tmp/spectra/plots/alleles_Pop1_glucose.png" || fail "the model-2 allele figure is missing"
[ "$(head -n 1 "$spectrum")" = "generation	allele 0.02	allele 0.05	allele 0.08	allele 0.099" ] ||
  fail "model-2 allele table header: $(head -n 1 "$spectrum")"
[ "$(awk -F'\t' '$1 == 0 { print $2, $3, $4, $5 }' "$spectrum")" = "0.6 0.3 0.1 NaN" ] ||
  fail "model-2 allele shares of generation 0: $(awk -F'\t' '$1 == 0' "$spectrum")"
[ "$(awk -F'\t' '$1 == 200 { print $5 }' "$spectrum")" = "NaN" ] || fail "allele 0.099 before the mutation"
[ "$(awk -F'\t' '$1 == 201 { print ($5 > 0) }' "$spectrum")" = "1" ] || fail "allele 0.099 after the mutation"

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

#!/usr/bin/env bash
# Tests tools/sweep with a 2 x 2 sweep (two seeds, two values of one key) of a
# tiny script: the run directories, the substituted lines of the copied
# scripts, the copied inputs, runs.tsv and summary.tsv, the --slurm job array,
# and the refusal of bad input and of an existing --out directory.
# Usage: sweep_test.sh MICROCOSM_BINARY
set -uo pipefail

# shellcheck source=tests/tools/common.sh
source "$(dirname "$0")/common.sh"
sweep="$root/tools/sweep"

expect_failure() {
  # $1 description, $2 expected text, then the sweep arguments
  local what="$1" text="$2"
  shift 2
  local err status
  err="$(bash "$sweep" "$@" 2>&1 >/dev/null)"
  status=$?
  [ "$status" -ne 0 ] || fail "$what: sweep succeeded"
  [[ "$err" == *"$text"* ]] || fail "$what: expected \"$text\" in: $err"
}

cd "$tmp" || exit 1
# Two sites, one population; the diffusion rate is the swept key (written in
# lower case here: keys are compared without case), the size sits in the
# population block.
cat >tiny.txt <<'EOF'
// A tiny world for sweeps.
declare
DIMENSION = 2D: 2x1
VOLUME = 2e-5
diffusion_rate = 0.1
NONSPECIFIC = 1
SPECIFIC = 1
SUBSTRATES_NS = 0.05
SUBSTRATES_SS = 0.05
POPULATION = 1
POP_NAME = Eater
SIZE = 1e5
INCREASER = INH
K_DEATH = 1e-7
GENE_N = 1; allele_values = 1; allele_concentrations = 1
end pop
end declare
S_ITERATE = 20
EOF
mkdir -p inputs/plugin
echo "landscape" >inputs/fitnessConstructor
echo "a plug-in" >inputs/plugin/readme.txt

out="$(bash "$sweep" --seeds 1-2 --set DIFFUSION_RATE=0.01,0.02 --input inputs/fitnessConstructor \
  --input inputs/plugin --binary "$binary" --jobs 2 --out sw tiny.txt)" || fail "the sweep failed: $out"

# run-0001 .. run-0004: seeds vary fastest, then the values.
expected_runs="run-0001	1	0.01
run-0002	2	0.01
run-0003	1	0.02
run-0004	2	0.02"
[ "$(tail -n +2 sw/runs.tsv)" = "$expected_runs" ] || fail "runs.tsv: $(cat sw/runs.tsv)"
[ "$(head -n 1 sw/runs.tsv)" = "run	seed	DIFFUSION_RATE" ] || fail "runs.tsv header: $(head -n 1 sw/runs.tsv)"
while IFS=$'\t' read -r dir seed value; do
  [ -f "sw/$dir/tiny.txt" ] || { fail "$dir has no copy of the script"; continue; }
  grep -qx "DIFFUSION_RATE = $value" "sw/$dir/tiny.txt" || fail "$dir: the diffusion line is not \"DIFFUSION_RATE = $value\""
  grep -qi "^diffusion_rate = 0.1" "sw/$dir/tiny.txt" && fail "$dir: the old diffusion line is still there"
  # Everything else is the script as it was.
  [ "$(diff "sw/$dir/tiny.txt" tiny.txt | grep -c '^[<>]')" -eq 2 ] || fail "$dir: more than the diffusion line changed"
  [ "$(cat "sw/$dir/fitnessConstructor")" = landscape ] || fail "$dir: fitnessConstructor was not copied"
  [ -f "sw/$dir/plugin/readme.txt" ] || fail "$dir: the plugin directory was not copied"
  [ "$(head -n 1 "sw/$dir/log.txt")" = "Random seed: $seed" ] || fail "$dir: the run did not use seed $seed"
  [ -s "sw/$dir/popSize.txt" ] || fail "$dir: the run wrote no popSize.txt"
done < <(tail -n +2 sw/runs.tsv)

# summary.tsv: the runs.tsv columns, the final size of Eater, the script
# problems and the status.
[ "$(head -n 1 sw/summary.tsv)" = "run	seed	DIFFUSION_RATE	Eater	script_problems	exit_status" ] ||
  fail "summary header: $(head -n 1 sw/summary.tsv)"
[ "$(tail -n +2 sw/summary.tsv | wc -l)" -eq 4 ] || fail "summary.tsv does not have 4 rows"
while IFS=$'\t' read -r dir seed value size problems status; do
  [ "$status" = 0 ] || fail "$dir: exit status $status"
  [ "$problems" = 0 ] || fail "$dir: $problems script problems in a clean script"
  final="$(tail -n 1 "sw/$dir/popSize.txt" | cut -f1)"
  [ "$size" = "$final" ] || fail "$dir: summary size $size, popSize.txt ends with $final"
done < <(tail -n +2 sw/summary.tsv)
# The swept key changes the outcome; the seed does not change a run without
# random events.
size_of() { awk -F'\t' -v r="$1" '$1 == r { print $4 }' sw/summary.tsv; }
[ "$(size_of run-0001)" = "$(size_of run-0002)" ] || fail "two seeds gave different deterministic runs"
[ "$(size_of run-0001)" != "$(size_of run-0003)" ] || fail "the diffusion rate made no difference"

# An existing --out is refused and left as it was; --force replaces it.
touch sw/keep-me
expect_failure "existing --out" "sw exists" --binary "$binary" --out sw tiny.txt
[ -e sw/keep-me ] || fail "the refused sweep touched the existing directory"
bash "$sweep" --binary "$binary" --out sw --force tiny.txt >/dev/null || fail "--force did not run"
[ ! -e sw/keep-me ] && [ "$(tail -n +2 sw/summary.tsv | wc -l)" -eq 1 ] || fail "--force did not replace the sweep"

# --slurm: a job array of 2 x 2 x 2 = 8 tasks (several --set give every
# combination; ";" separates values that hold commas), nothing is run.
bash "$sweep" --slurm --seeds 3,4 --set DIFFUSION_RATE=0.01,0.02 --set 'SUBSTRATES_NS=0.05;0.1' \
  --binary "$binary" --model 2 --out sl tiny.txt >/dev/null || fail "--slurm failed"
[ -f sl/sweep.slurm ] || fail "--slurm wrote no sweep.slurm"
grep -q '^#SBATCH --array=0-7$' sl/sweep.slurm || fail "sweep.slurm is not an array of 8 tasks"
[ "$(tail -n +2 sl/runs.tsv | wc -l)" -eq 8 ] || fail "runs.tsv of the slurm sweep does not have 8 rows"
[ "$(sed -n 9p sl/runs.tsv)" = "run-0008	4	0.02	0.1" ] || fail "the last combination: $(sed -n 9p sl/runs.tsv)"
grep -qx "SUBSTRATES_NS = 0.1" sl/run-0008/tiny.txt || fail "run-0008 lacks SUBSTRATES_NS = 0.1"
grep -q -- "--seed 4 tiny.txt 2" sl/run-0008/run.sh || fail "run-0008/run.sh does not run seed 4 with model 2"
[ ! -e sl/run-0001/popSize.txt ] || fail "--slurm ran the simulations"
# A task of the array runs its own directory.
(cd "$tmp" && SLURM_ARRAY_TASK_ID=2 bash sl/sweep.slurm >/dev/null 2>&1) || fail "task 2 of the array failed"
[ -s sl/run-0003/popSize.txt ] && [ ! -e sl/run-0002/popSize.txt ] || fail "task 2 did not run run-0003 alone"
bash "$sweep" --summarize sl >/dev/null || fail "--summarize failed"
[ "$(awk -F'\t' '$1 == "run-0003" { print $NF }' sl/summary.tsv)" = 0 ] || fail "the summary lacks run-0003's status"
[ "$(awk -F'\t' '$1 == "run-0001" { print $NF }' sl/summary.tsv)" = NA ] || fail "a run not yet done is not NA"

# Populations that arise during the runs are matched by their code, not by
# the order in which they arose: in run-0001 the code |01|1|0|... arose
# before |10|0|1|..., in run-0002 after it; run-0003 never finished. The
# script problems come from the closing count line where there is one, else
# from the "Script error" lines of the log.
mk_run() {
  # $1 directory, $2 popCodes lines after the header, $3 last popSize line
  mkdir -p "fx/$1"
  printf 'Polymorph populations codes\n%s' "$2" >"fx/$1/popCodes.txt"
  printf '%s\n' "$3" >"fx/$1/popSize.txt"
}
mkdir -p fx
printf 'run\tseed\nrun-0001\t1\nrun-0002\t2\nrun-0003\t3\n' >fx/runs.tsv
declared='P1:	| 1 1 | 0 | 0 | immune: 0 | phages: 0 | chemotaxis: 0 |
'
mk_run run-0001 "${declared}P2:	| 0 1 | 1 | 0 | immune: 0 | phages: 0 | chemotaxis: 0 |
P3:	| 1 0 | 0 | 1 | immune: 0 | phages: 0 | chemotaxis: 0 |
" "100	20	30	"
mk_run run-0002 "${declared}P2:	| 1 0 | 0 | 1 | immune: 0 | phages: 0 | chemotaxis: 0 |
P3:	| 0 1 | 1 | 0 | immune: 0 | phages: 0 | chemotaxis: 0 |
P4:	| 1 1 | 0 | 0 | immune: 0 | phages: 1 | chemotaxis: 0 |
" "200	40	50	7	"
mkdir -p fx/run-0003
echo 0 >fx/run-0001/exit_status
echo 3 >fx/run-0002/exit_status
printf 'Script error at line 4 (X = 1): unknown key\nIter 1:\tevent\nScript error at line 9 (Y = 2): bad value\n' >fx/run-0001/log.txt
printf 'Script error at line 4 (X = 1): unknown key\n' >fx/run-0002/log.txt
printf '5 script problems: see log.txt\n' >fx/run-0002/stderr.txt
bash "$sweep" --summarize fx >/dev/null || fail "--summarize of the fixture failed"
expected_summary="run	seed	|11|0|0|I0|V0|CH0|	|01|1|0|I0|V0|CH0|	|10|0|1|I0|V0|CH0|	|11|0|0|I0|V1|CH0|	script_problems	exit_status
run-0001	1	100	20	30	0	2	0
run-0002	2	200	50	40	7	5	3
run-0003	3	NA	NA	NA	NA	NA	NA"
[ "$(cat fx/summary.tsv)" = "$expected_summary" ] || fail "summary matched by code: $(cat fx/summary.tsv)"

# Bad input: a clear message and a non-zero status, no directory made.
expect_failure "undeclared key" "the key NOPE is not declared" --set NOPE=1 --binary "$binary" --out bad tiny.txt
expect_failure "bad seeds" "--seeds needs whole numbers" --seeds 5-2 --binary "$binary" --out bad tiny.txt
expect_failure "bad model" "--model must be 1 or 2" --model 3 --binary "$binary" --out bad tiny.txt
expect_failure "missing script" "no such script" --binary "$binary" --out bad nowhere.txt
expect_failure "missing input" "no such input" --input nowhere --binary "$binary" --out bad tiny.txt
expect_failure "missing binary" "is missing or not executable" --binary "$tmp/none" --out bad tiny.txt
[ ! -e bad ] || fail "a refused sweep made its directory"

bash "$sweep" --help | grep -q "Usage: tools/sweep" || fail "--help does not show the usage"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "sweep test passed"

#!/usr/bin/env bash
# Runs a three-run sweep on a real single-node Slurm: starts munged, slurmctld
# and slurmd for this host (private key, ports, state and sockets in a
# temporary directory), submits the job array that "tools/sweep --slurm"
# writes, waits for it, summarises it and checks the summary against the same
# sweep run locally. The daemons are stopped at the end. Where Slurm is not
# installed, the test does not run as root, or the daemons cannot start, it
# says why and exits 77, which CTest reports as skipped.
# Usage: slurm_test.sh MICROCOSM_BINARY
set -uo pipefail

# shellcheck source=tests/tools/common.sh
source "$(dirname "$0")/common.sh"
sweep="$root/tools/sweep"

skip() {
  echo "SKIPPED: $*"
  exit 77
}

[ "$(id -u)" = 0 ] || skip "the Slurm daemons are started as root"
for tool in munged slurmctld slurmd sbatch sinfo; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (Debian packages slurm-wlm and munge)"
done

# The daemons started here, stopped (by their process ids) on every exit.
pids=()
stop_daemons() {
  local pid tries
  for pid in ${pids[@]+"${pids[@]}"}; do kill "$pid" 2>/dev/null; done
  for pid in ${pids[@]+"${pids[@]}"}; do
    for tries in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    kill -0 "$pid" 2>/dev/null && kill -9 "$pid" 2>/dev/null
  done
  rm -rf "$tmp"
}
trap stop_daemons EXIT

cluster="$tmp/cluster"
mkdir -p "$cluster/state" "$cluster/spool"
chmod 755 "$tmp" "$cluster"

# munged with its own key and socket.
head -c 1024 /dev/urandom >"$cluster/munge.key"
chmod 400 "$cluster/munge.key"
munged --foreground --force --socket="$cluster/munge.socket" --key-file="$cluster/munge.key" \
  --log-file="$cluster/munged.log" --pid-file="$cluster/munged.pid" --seed-file="$cluster/munged.seed" \
  >"$cluster/munged.out" 2>&1 &
pids+=($!)

# Two free ports for slurmctld and slurmd.
read -r ctld_port slurmd_port < <(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("", 0))
print(*(x.getsockname()[1] for x in s))' 2>/dev/null || echo "36817 36818")

node="$(hostname -s)"
memory=$(awk '/MemTotal/ { print int($2 / 2048) }' /proc/meminfo)
export SLURM_CONF="$cluster/slurm.conf"
cat >"$SLURM_CONF" <<EOF
ClusterName=microcosmtest
SlurmctldHost=$node
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
AuthType=auth/munge
AuthInfo=socket=$cluster/munge.socket
SlurmUser=root
StateSaveLocation=$cluster/state
SlurmdSpoolDir=$cluster/spool
SlurmctldPidFile=$cluster/slurmctld.pid
SlurmdPidFile=$cluster/slurmd.pid
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
ReturnToService=2
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
NodeName=$node CPUs=$(nproc) RealMemory=$memory State=UNKNOWN
PartitionName=microcosm Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF

for tries in $(seq 50); do [ -S "$cluster/munge.socket" ] && break; sleep 0.1; done
[ -S "$cluster/munge.socket" ] || skip "munged did not start: $(cat "$cluster/munged.out")"
slurmctld -D -i -f "$SLURM_CONF" >"$cluster/slurmctld.log" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" >"$cluster/slurmd.log" 2>&1 &
pids+=($!)

# The node is up once sinfo reports it idle.
up=0
for tries in $(seq 60); do
  if [ "$(sinfo -h -n "$node" -o %t 2>/dev/null)" = idle ]; then up=1; break; fi
  sleep 0.5
done
if [ "$up" = 0 ]; then
  echo "--- slurmctld ---"; tail -n 20 "$cluster/slurmctld.log"
  echo "--- slurmd ---"; tail -n 20 "$cluster/slurmd.log"
  skip "the single-node Slurm did not come up (see the daemon logs above)"
fi

cd "$tmp" || exit 1
# Two species on four sites with frequent random genetic events, so that the
# seeds matter and new populations arise (in a different order per seed).
cat >world.txt <<'EOF'
declare
DIMENSION = 2D: 2x2
VOLUME = 4e-6
NONSPECIFIC = 2
SPECIFIC = 2
SUBSTRATES_NS = 1.0, 1.0
SUBSTRATES_SS = 0.2, 0.2
INFLOW_NS = 1.0, 1.0
FLOW = 0.05
MUT_PROBABILITY = 0.2
HOR_PROBABILITY = 0.2
GENE_LOSS_PROBABILITY = 0.2
HOR_NS_PROBABILITY = 0.5
HOR_SS_PROBABILITY = 0.5
HOR_SP_PROBABILITY = 0.5
GENE_LOSS_NS_PROBABILITY = 0.5
GENE_LOSS_SS_PROBABILITY = 0.5
POPULATION = 1
SIZE = 4e7
POP_NAME = A
INCREASER = LIEBIG
K_DEATH = 1e-10
GENE_N = 1; allele_values = 1.0, 2.0; allele_concentrations = 0.5, 0.5
GENE_N = 2; allele_values = 1.0; allele_concentrations = 1
GENE_S = 1; allele_values = 1.0; allele_concentrations = 1
GENE_P = 2; allele_values = 1.0; allele_concentrations = 1
end pop
POPULATION = 2
SIZE = 4e7
POP_NAME = B
INCREASER = LIEBIG
K_DEATH = 1e-10
GENE_N = 2; allele_values = 1.5, 2.5; allele_concentrations = 0.5, 0.5
GENE_S = 2; allele_values = 1.0; allele_concentrations = 1
GENE_P = 1; allele_values = 1.0; allele_concentrations = 1
end pop
end declare
S_ITERATE = 30
EOF

bash "$sweep" --slurm --seeds 1-3 --binary "$binary" --out onslurm world.txt >/dev/null || fail "--slurm did not write the job array"
timeout 300 sbatch --wait --quiet onslurm/sweep.slurm >"$cluster/sbatch.out" 2>&1 ||
  fail "the job array did not complete: $(cat "$cluster/sbatch.out")"
for task in 0 1 2; do
  compgen -G "onslurm/slurm-*_$task.out" >/dev/null || fail "Slurm wrote no output for array task $task"
done
bash "$sweep" --summarize onslurm >/dev/null || fail "--summarize of the Slurm sweep failed"

bash "$sweep" --seeds 1-3 --binary "$binary" --jobs 2 --out locally world.txt >/dev/null || fail "the local sweep failed"

[ "$(tail -n +2 onslurm/summary.tsv | wc -l)" -eq 3 ] || fail "the Slurm summary does not have 3 rows: $(cat onslurm/summary.tsv)"
awk -F'\t' 'NR > 1 && $NF != 0 { bad = 1 } END { exit bad }' onslurm/summary.tsv ||
  fail "a run on Slurm failed: $(cat onslurm/summary.tsv)"
[ "$(cat onslurm/summary.tsv)" = "$(cat locally/summary.tsv)" ] ||
  fail "the Slurm summary differs from the local one:
$(diff onslurm/summary.tsv locally/summary.tsv)"
# The seeds made different runs.
[ "$(cut -f3- onslurm/summary.tsv | sort -u | wc -l)" -ge 3 ] || fail "the three seeds gave the same run"

stop_daemons_now() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do
    for tries in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    kill -0 "$pid" 2>/dev/null && fail "daemon $pid did not stop"
  done
  pids=()
}
stop_daemons_now

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "slurm sweep test passed"

# Shared set-up of the tool tests, sourced by them with the simulator's path
# as $1: resolves the binary, the repository root and a temporary directory
# removed at exit, and counts failures through fail().
binary="${1:?usage: $(basename "$0") MICROCOSM_BINARY}"
binary="$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")"
[ -x "$binary" ] || { echo "FAIL: no simulator at $binary"; exit 1; }
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Sourced by the scripts that run in stages: each stage is named and timed, and a script that
# stops says which stage failed, the command that failed and its exit status.
# The sourcing script runs under `set -eEuo pipefail` (-E carries the ERR trap into functions).

stage_times=()
current_stage=""
failed_command=""
trap 'failed_status=$?; [[ -n $failed_command ]] || failed_command="$BASH_COMMAND (exit $failed_status)"' ERR

stage() {
  local name=$1 began=$SECONDS
  shift
  current_stage=$name
  failed_command=""
  echo "== $name"
  "$@"
  stage_times+=("$(printf '%-14s %4d s' "$name" $((SECONDS - began)))")
  current_stage=""
}

# For the EXIT trap, with the script's exit status.
report_failed_stage() {
  local status=$1
  if ((status != 0)) && [[ -n $current_stage ]]; then
    printf '%s: stage "%s" failed: %s\n' "$(basename "$0")" "$current_stage" \
      "${failed_command:-exit $status}" >&2
  fi
}

print_stage_times() {
  echo "== stage times"
  if ((${#stage_times[@]})); then
    printf '   %s\n' "${stage_times[@]}"
  fi
}

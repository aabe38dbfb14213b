#!/usr/bin/env bash
# A script built on scripts/stages.bash that fails in a stage says which stage, the command that
# failed and its status, and exits with that failure; one that succeeds says nothing of the kind.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() {
  printf 'stages_test: FAIL: %s\n' "$*" >&2
  exit 1
}

cat >"$tmp/staged" <<EOF2
#!/usr/bin/env bash
set -eEuo pipefail
source "$root/scripts/stages.bash"
trap 'report_failed_stage \$?' EXIT
build() {
  true
  ls "$tmp/missing" >/dev/null 2>&1
  echo "not reached"
}
stage setup true
stage build build
EOF2

set +e
out=$(bash "$tmp/staged" 2>&1)
rc=$?
set -e
[[ $rc == 2 ]] || fail "exit $rc, not the failed command's 2: $out"
grep -qx 'staged: stage "build" failed: ls "'"$tmp"'/missing" > /dev/null 2>&1 (exit 2)' <<<"$out" ||
  fail "no line naming the stage, the command and its status: $out"
! grep -q "not reached" <<<"$out" || fail "the stage went on after the failure"

sed -i 's/^stage build build$/stage build true/' "$tmp/staged"
out=$(bash "$tmp/staged" 2>&1) || fail "a successful run failed: $out"
! grep -q failed <<<"$out" || fail "a successful run reported a failure: $out"

echo "stages_test: passed"

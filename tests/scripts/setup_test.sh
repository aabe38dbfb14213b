#!/usr/bin/env bash
# scripts/setup on a machine with fake package tools on PATH, so nothing is installed: a machine
# that lacks packages, with and without a service-start policy of its own, one that has them all,
# and one whose package install fails.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() {
  printf 'setup_test: FAIL: %s\n' "$*" >&2
  exit 1
}

# dpkg-query says every package is installed when FAKE_INSTALLED=1, else none is. apt-get logs
# each call, and on install whether the policy refuses service starts at that moment; it fails
# when FAKE_APT_FAIL=1. sudo just runs the command, for runs that are not root.
mkdir "$tmp/bin"
cat >"$tmp/bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
[[ ${FAKE_INSTALLED:-0} == 1 ]] && printf 'install ok installed' && exit 0
exit 1
EOF
cat >"$tmp/bin/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "apt-get $*" >>"$FAKE_LOG"
if [[ $1 == install ]]; then
  "$REJESTRATOR_POLICY_RC" mariadb start >/dev/null 2>&1
  echo "policy answered $?" >>"$FAKE_LOG"
  [[ ${FAKE_APT_FAIL:-0} == 1 ]] && exit 100
fi
exit 0
EOF
printf '#!/bin/sh\nexec "$@"\n' >"$tmp/bin/sudo"
chmod +x "$tmp/bin"/*

# Runs scripts/setup in a case folder; sets rc, out (both streams) and log.
run_setup() {
  local dir=$1
  shift
  : >"$dir/log"
  set +e
  out=$(env PATH="$tmp/bin:$PATH" FAKE_LOG="$dir/log" REJESTRATOR_POLICY_RC="$dir/policy-rc.d" \
    "$@" bash "$root/scripts/setup" 2>&1)
  rc=$?
  set -e
  log=$(cat "$dir/log")
}

expect_installed() {
  [[ $rc == 0 ]] || fail "$1: exit $rc: $out"
  grep -q '^apt-get update' <<<"$log" || fail "$1: no apt-get update"
  grep -q '^apt-get install .*mariadb-server.*ccache\|^apt-get install .*ccache.*mariadb-server' \
    <<<"$log" || fail "$1: the packages were not asked for: $log"
}

# No policy on the machine: ours refuses service starts during the install, then goes.
mkdir "$tmp/none"
run_setup "$tmp/none"
expect_installed "no policy"
grep -q '^policy answered 101$' <<<"$log" || fail "no policy: starts were not refused: $log"
[[ ! -e $tmp/none/policy-rc.d ]] || fail "no policy: our policy was left behind"

# The machine's own policy is used as it is and left untouched.
mkdir "$tmp/own"
printf '#!/bin/sh\n# the machine'"'"'s own\nexit 101\n' >"$tmp/own/policy-rc.d"
chmod 755 "$tmp/own/policy-rc.d"
cp "$tmp/own/policy-rc.d" "$tmp/own/expected"
run_setup "$tmp/own"
expect_installed "own policy"
cmp -s "$tmp/own/policy-rc.d" "$tmp/own/expected" || fail "own policy: it was changed or removed"

# Everything installed: nothing to do, quietly.
mkdir "$tmp/all"
run_setup "$tmp/all" FAKE_INSTALLED=1
[[ $rc == 0 && -z $out && -z $log ]] || fail "all installed: exit $rc, output '$out', calls '$log'"

# A failed install is reported with its stage and fails the setup; our policy still goes.
mkdir "$tmp/broken"
run_setup "$tmp/broken" FAKE_APT_FAIL=1
[[ $rc != 0 ]] || fail "failed install: exit 0"
grep -q '^setup: apt-get install .* failed (exit 100)$' <<<"$out" ||
  fail "failed install: no message saying what failed: $out"
[[ ! -e $tmp/broken/policy-rc.d ]] || fail "failed install: our policy was left behind"

echo "setup_test: passed"

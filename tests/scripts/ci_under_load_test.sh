#!/usr/bin/env bash
# scripts/ci-under-load in a repository of the test's own, with stand-ins of
# install-deps, .ci/run, stress-ng and netns-run: the CI runs with CI=true
# on a clone of the committed HEAD (not the working tree) while stress-ng
# holds one worker per core, which is stopped after the run; the phases'
# times close its report. A pass removes the clone, a failure ends with the
# CI's status and its log's tail and keeps the clone.
#   ci_under_load_test.sh <scripts/ci-under-load>
set -euo pipefail
script=${1:?usage: ci_under_load_test.sh <ci-under-load>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
repo="$work/repo"
mkdir -p "$repo/scripts" "$repo/.ci" "$work/bin" "$work/tmp"
cp "$script" "$repo/scripts/ci-under-load"
echo "echo \"\$*\" >>\"$work/install-deps.args\"" >"$repo/scripts/install-deps"
# The CI: where it ran, its environment and whether stress-ng was running.
cat >"$repo/.ci/run" <<RUN
#!/usr/bin/env bash
for _ in \$(seq 100); do [[ -s "$work/stress.pid" ]] && break; sleep 0.05; done
{
  echo "dir=\$PWD"
  echo "CI=\${CI:-}"
  echo "committed=\$(cat committed.txt)"
  echo "netns=\${IN_NETNS:-}"
  kill -0 "\$(cat "$work/stress.pid")" 2>/dev/null && echo "stress=running"
} >"$work/run.seen"
echo "a line of the build"
if [[ -e "$work/fail" ]]; then
  echo "the last words of a failing test"
  printf 'make test stopped in test-release; the phases took:\n  build              7 s\n  test-release       3 s\n'
  exit 2
fi
printf 'make test passed; the phases took:\n  build              7 s\n  fuzz               1 s\n'
RUN
echo "yes" >"$repo/committed.txt"
git -C "$repo" init --quiet
git -C "$repo" add -A
git -C "$repo" -c user.name=test -c user.email=test@localhost commit --quiet -m "The CI's stand-in"
echo "not committed" >"$repo/committed.txt"

cat >"$work/bin/stress-ng" <<STRESS
#!/usr/bin/env bash
echo "\$*" >"$work/stress.args"
echo \$\$ >"$work/stress.pid"
exec sleep 600
STRESS
cat >"$work/bin/netns-run" <<NETNS
#!/usr/bin/env bash
IN_NETNS=yes exec "\$@"
NETNS
chmod +x "$repo/.ci/run" "$work/bin/stress-ng" "$work/bin/netns-run"

fail() {
  echo "$1; ci-under-load wrote:"
  cat "$work/out"
  exit 1
}
run() {
  status=0
  PATH="$work/bin:$PATH" TMPDIR="$work/tmp" bash "$repo/scripts/ci-under-load" >"$work/out" 2>&1 </dev/null ||
    status=$?
}
stopped() {
  local pid
  pid=$(cat "$work/stress.pid")
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.05
  done
  return 1
}

run
((status == 0)) || fail "a passing CI ended the script with $status"
grep -qxF -- "--load-check" "$work/install-deps.args" || fail "install-deps was not asked for stress-ng"
grep -qxF "stress=running" "$work/run.seen" || fail "stress-ng was not running during the CI"
grep -qE -- "^--cpu $(nproc) " "$work/stress.args" || fail "stress-ng had not one worker per core: $(cat "$work/stress.args")"
stopped || fail "stress-ng was left running"
for wanted in "CI=true" "committed=yes" "netns=yes"; do
  grep -qxF "$wanted" "$work/run.seen" || fail "the CI ran without \"$wanted\": $(cat "$work/run.seen")"
done
grep -q "^dir=$work/tmp/ci-under-load\." "$work/run.seen" || fail "the CI did not run in a clone"
for wanted in "make test passed; the phases took:" "  build              7 s" "  fuzz               1 s"; do
  grep -qxF -- "$wanted" "$work/out" || fail "the report lacks \"$wanted\""
done
grep -qF "a line of the build" "$work/out" && fail "a pass showed the CI's log"
[[ -z "$(ls "$work/tmp")" ]] || fail "a pass left its clone behind"

touch "$work/fail"
run
((status == 2)) || fail "the CI's status 2 became $status"
stopped || fail "stress-ng was left running after a failure"
for wanted in "the last words of a failing test" "make test stopped in test-release; the phases took:" \
  "  test-release       3 s"; do
  grep -qxF -- "$wanted" "$work/out" || fail "the failure's report lacks \"$wanted\""
done
kept=$(ls -d "$work"/tmp/ci-under-load.*)
[[ -f "$kept/ci.log" && -d "$kept/clone" ]] || fail "a failure did not keep its clone and log"
grep -qF "stay in $kept" "$work/out" || fail "the report does not say where the clone stays"

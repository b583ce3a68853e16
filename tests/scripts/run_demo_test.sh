#!/usr/bin/env bash
# scripts/run-demo against stand-ins of the demo server and launcher in a
# build folder of the test's own: without a display it says so and exits 1;
# a server that cannot listen ends it with the server's message; otherwise
# the launcher runs with the demo's certificate authority, a home under
# the build folder and the given arguments, what is typed reaches the
# server, and the server is stopped when the launcher exits, whose code is
# the script's.
#   run_demo_test.sh <scripts/run-demo>
set -euo pipefail
script=${1:?usage: run_demo_test.sh <run-demo>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build="$work/build"
mkdir -p "$build/demo/certs" "$build/tools/demo"
echo "authority" >"$build/demo/certs/authority.pem"

# The server: its PID and what it reads, or the message of a port in use.
cat >"$build/tools/demo/vakro_demo_server" <<SERVER
#!/usr/bin/env bash
if [[ -e "$work/port-in-use" ]]; then
  echo "vakro_demo_server: port 47480 on 127.0.0.1 is in use" >&2
  exit 1
fi
echo \$\$ >"$work/server.pid"
echo "\$*" >"$work/server.args"
echo "serving https://127.0.0.1:47480"
while read -r line; do echo "\$line" >>"$work/server.read"; done
exec sleep 600
SERVER
# The launcher: what it was given, then the code the test asks for.
cat >"$build/demo/VakroLauncher" <<LAUNCHER
#!/usr/bin/env bash
{
  echo "args=\$*"
  echo "SSL_CERT_FILE=\$SSL_CERT_FILE"
  echo "HOME=\$HOME"
  echo "XDG_DATA_HOME=\$XDG_DATA_HOME"
  echo "XDG_CONFIG_HOME=\$XDG_CONFIG_HOME"
  echo "XDG_CACHE_HOME=\$XDG_CACHE_HOME"
  echo "XDG_STATE_HOME=\$XDG_STATE_HOME"
  echo "VEZUZORARI_FEED=\${VEZUZORARI_FEED:-}"
} >"$work/launcher.env"
for _ in \$(seq 100); do [[ -s "$work/server.read" ]] && break; sleep 0.05; done
exit 3
LAUNCHER
chmod +x "$build/tools/demo/vakro_demo_server" "$build/demo/VakroLauncher"

fail() {
  echo "$1; run-demo wrote:"
  cat "$work/out"
  exit 1
}

status=0
env -u DISPLAY BUILD="$build" bash "$script" >"$work/out" 2>&1 </dev/null || status=$?
((status == 1)) || fail "without DISPLAY it ended with $status"
grep -qF "DISPLAY is not set" "$work/out" || fail "no word of DISPLAY"
[[ ! -e "$work/server.pid" ]] || fail "the server started without a display"

touch "$work/port-in-use"
status=0
DISPLAY=:99 BUILD="$build" bash "$script" >"$work/out" 2>&1 </dev/null || status=$?
((status == 1)) || fail "with the port in use it ended with $status"
grep -qF "port 47480 on 127.0.0.1 is in use" "$work/out" || fail "the server's message was not shown"
[[ ! -e "$work/launcher.env" ]] || fail "the launcher started without a server"
rm "$work/port-in-use"

status=0
echo next | DISPLAY=:99 VEZUZORARI_FEED=https://elsewhere.example/ BUILD="$build" SERVER_ARGS="--bad-signature" \
  bash "$script" --hidden >"$work/out" 2>&1 || status=$?
((status == 3)) || fail "the launcher's code 3 became $status"
home="$build/demo/home"
for wanted in "args=--hidden" "SSL_CERT_FILE=$build/demo/certs/authority.pem" "HOME=$home" \
  "XDG_DATA_HOME=$home/data" "XDG_CONFIG_HOME=$home/config" "XDG_CACHE_HOME=$home/cache" \
  "XDG_STATE_HOME=$home/state" "VEZUZORARI_FEED="; do
  grep -qxF -- "$wanted" "$work/launcher.env" || fail "the launcher had no \"$wanted\": $(cat "$work/launcher.env")"
done
grep -qxF -- "--bad-signature" "$work/server.args" || fail "the server's switches were not passed"
grep -qxF next "$work/server.read" || fail "what was typed did not reach the server"
[[ "$(stat -c %a "$home")" == 700 ]] || fail "the demo's home is not private"
pid=$(cat "$work/server.pid")
! kill -0 "$pid" 2>/dev/null || fail "the server (PID $pid) still runs"
echo "run-demo checks the display, shows the server's message, runs the launcher in the demo's home and stops the server"

#!/usr/bin/env bash
# install-deps, when a font package cannot be fetched, stops and says which
# package, npm's reason and what to do. The real npm client asks a registry
# address on 127.0.0.1 where nothing listens, with a cache of its own.
#   install_deps_test.sh <scripts/install-deps>
set -euo pipefail
script=${1:?usage: install_deps_test.sh <install-deps>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

status=0
env -u HTTP_PROXY -u HTTPS_PROXY -u ALL_PROXY -u http_proxy -u https_proxy -u all_proxy \
  VAKRO_FONT_CACHE="$work/fonts" npm_config_registry="http://127.0.0.1:$port/" npm_config_fetch_retries=0 \
  npm_config_cache="$work/npm" npm_config_proxy= npm_config_https_proxy= \
  bash "$script" >"$work/out" 2>&1 || status=$?

fail() {
  echo "$1; install-deps wrote:"
  cat "$work/out"
  exit 1
}
((status != 0)) || fail "install-deps succeeded without its fonts"
for wanted in \
  "install-deps: cannot fetch the font package inter-ui@4.1.1 from the npm registry; npm said:" \
  "127.0.0.1:$port" \
  "then run make again; or set VAKRO_FONT_CACHE"; do
  grep -qF -- "$wanted" "$work/out" || fail "no \"$wanted\""
done
[[ ! -e "$work/fonts/inter-ui-4.1.1" ]] || fail "a font folder was left behind"
echo "install-deps names the package, npm's reason and what to do"

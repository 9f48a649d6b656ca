#!/usr/bin/env bash
# A script run through `veldrin exec` against a running veldrin-serve: the first run logs in with a
# device code (the service approves it on its own), the second with the cached token; both watch a
# rewarded video and get its reward, and the minor's play-time code reaches the login.
# No access token shows in any output. Then messages injected by the runner reach AndroidSDKListener.
# The login runs at 60 frames a second, so the game time that paces its polls, heartbeats and ad
# requests keeps step with the service's wall-clock timers.
# Usage: run.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
here=$2/tests/tools/platform
tmp=$(mktemp -d)
serve_pid=
cleanup() {
  [ -n "$serve_pid" ] && kill "$serve_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir "$tmp/root"
exec 3< <(exec "$build/tools/veldrin-serve/veldrin-serve" --root "$tmp/root" --port 0 --platform-port 0 \
  --auto-approve --minor --minor-play-seconds 0 --night off --ad-duration-ms 200 2>"$tmp/serve.log")
serve_pid=$!
url=
while read -r -t 10 -u 3 line; do
  case "$line" in *"platform services on "*) url=${line##* }; break ;; esac
done
[ -n "$url" ] || { echo "veldrin-serve did not start"; exit 1; }

run() {
  XDG_DATA_HOME="$tmp/data" "$build/tools/veldrin/veldrin" exec --timeout 30 --rate 60 --platform-url "$url" \
    "$here/login_and_ad.lua" until-play-ends >"$tmp/$1" 2>&1 || { echo "run $1 failed:"; cat "$tmp/$1"; exit 1; }
}
fail() { echo "$1"; grep -v "准备加载广告" "$tmp/first" "$tmp/second" "$tmp/serve.log" 2>/dev/null | head -60; exit 1; }

run first
grep -q "Store login: open $url" "$tmp/first" || fail "no login code shown"
grep -q "logged in as openid-0001" "$tmp/first" || fail "first login did not finish"
grep -q "reward gold" "$tmp/first" || fail "no reward in the first run"
run second
grep -q "Store login: open" "$tmp/second" && fail "the second run asked for a login code"
grep -q "reward gold" "$tmp/second" || fail "no reward in the second run"
grep -q "play time over" "$tmp/first" || fail "the play-time code did not reach the first login"
grep -q "play time over" "$tmp/second" || fail "the play-time code did not reach the second login"
[ "$(grep -c "POST /anti/enter 200" "$tmp/serve.log")" = 2 ] || fail "play-time accounting did not start twice"

token_file="$tmp/data/veldrin/persistent/login_token.json"
[ "$(stat -c %a "$token_file")" = 600 ] || fail "token file is not owner-only"
token=$(sed 's/.*"access_token":"\([^"]*\)".*/\1/' "$token_file")
[ -n "$token" ] || fail "no token in the token file"
if grep -qF "$token" "$tmp/first" "$tmp/second" "$tmp/serve.log"; then fail "the access token was printed"; fi
# Messages the runner injects reach AndroidSDKListener as the Android side's would.
for code in 0 x; do
  "$build/tools/veldrin/veldrin" exec --max-frames 100 --platform-sdk fake \
    --send-message AndroidSDKListener:DownloadGameProgressValueChangeCallback:40 \
    --send-message "AndroidSDKListener:DownloadGameCallback:$code" "$here/android_message.lua" >"$tmp/android" 2>&1 ||
    fail "the download script did not end: $(cat "$tmp/android")"
  want=succeeded
  [ "$code" = 0 ] || want=failed
  grep -q "progress 40" "$tmp/android" && grep -q "download $want" "$tmp/android" || fail "code $code: $(cat "$tmp/android")"
done
echo "platform services: device-code and cached login, rewarded video, play-time code, injected messages: ok"

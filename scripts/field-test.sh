#!/usr/bin/env bash
# Many clients updating at once from nginx over slow, lossy links, cut off once in mid-download.
#
#   scripts/field-test.sh [CLIENTS] [DELAY_MS] [LOSS_PCT] [MB] [PARTITION_S]     (defaults: 3 40 1 8 5)
#
# Builds, in network namespaces of its own, a "cdn" host running nginx with the new resource version
# (the demo's 1.0.1 plus MB MiB of data bundles) and the update reply as a static file, veldrin-serve
# beside it for the store login and the game server (--host), and CLIENTS client hosts on a bridge in
# the cdn host. Every client link is delayed by DELAY_MS +-20% each way (vde_switch and wirefilter
# between two tap devices) and drops LOSS_PCT % of the packets both ways (nftables). All clients run
# `veldrin run --non-interactive` from the demo's 1.0.0 package at once; once they hold about 40% of
# the content between them, every link is cut for PARTITION_S seconds. Prints, per client and in all:
# ended whole (exit 0 and every served file byte for byte in the persistent or the package folder),
# wall time, peak memory, the frame figures the client printed, and the bytes nginx sent against the
# content. CC=cubic (or any name the kernel knows) sets the cdn host's TCP congestion control; the one
# used is printed. Needs root (ip netns); where namespaces cannot be made it says so and exits 0.
# Every namespace, device and process it makes is removed on exit; traffic stays inside them.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

usage() { echo "usage: scripts/field-test.sh [CLIENTS] [DELAY_MS] [LOSS_PCT] [MB] [PARTITION_S]" >&2; exit 2; }
clients=${1:-3} delay=${2:-40} loss=${3:-1} mb=${4:-8} partition=${5:-5}
for v in "$clients" "$delay" "$loss" "$mb" "$partition"; do [[ "$v" =~ ^[0-9]+$ ]] || usage; done
((clients >= 1 && clients <= 200)) || { echo "field-test: CLIENTS must be 1 to 200" >&2; exit 2; }
((loss <= 50)) || { echo "field-test: LOSS_PCT must be at most 50" >&2; exit 2; }
((mb >= 1 && mb <= 4096)) || { echo "field-test: MB must be 1 to 4096" >&2; exit 2; }

skip() { echo "field-test: skipped: $*"; exit 0; }
[ "$(id -u)" -eq 0 ] || skip "needs root to make network namespaces"
bash scripts/install-deps.sh
probe="vftprobe$$"
ip netns add "$probe" 2>/dev/null || skip "this machine cannot make network namespaces (ip netns add failed)"
ip netns del "$probe"
[ -c /dev/net/tun ] || skip "no /dev/net/tun for the delayed links"

cmake --preset default ${VELDRIN_CMAKE_ARGS:-} >/dev/null
cmake --build --preset default --target veldrin veldrin-pack veldrin-serve >/dev/null
bin=$root/build/default/tools
work=$root/build/default/field-test
tag="vft$$"  # prefix of every namespace and device of this run
cdn="${tag}cdn"
server_ip=10.77.0.1
pids=()
cleanup() {
  set +e
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  [ ${#pids[@]} -gt 0 ] && wait "${pids[@]}" 2>/dev/null
  for f in "$work"/run/*.pid; do [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null; done
  for f in "$work"/run/*.group; do [ -f "$f" ] && kill -- "-$(cat "$f")" 2>/dev/null; done
  for ns in $(ip netns list 2>/dev/null | awk -v t="$tag" 'index($1, t) == 1 {print $1}'); do
    ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null
    ip netns del "$ns"
  done
  for dev in $(ip -o link show 2>/dev/null | awk -F': ' -v t="$tag" 'index($2, t) == 1 {sub(/@.*/, "", $2); print $2}'); do
    ip link del "$dev" 2>/dev/null
  done
  wait 2>/dev/null
}
trap cleanup EXIT
trap 'exit 130' INT TERM

rm -rf "$work"
mkdir -p "$work/run" "$work/srv" "$work/source"

# --- content: the package is the demo's 1.0.0; the server's version 1.0.1 adds MB MiB of data bundles
per=$((mb >= 16 ? 4 : 1))
count=$(((mb + per - 1) / per))
"$bin/veldrin-pack/veldrin-pack" --source demo --out "$work/pkg/AssetBundles" --res-version 1.0.0 >/dev/null
cp -r demo/. "$work/source/"
cp -r demo/update-1.0.1/. "$work/source/"
mkdir -p "$work/source/Assets/AssetsPackage/Data"
echo "each Data" >>"$work/source/rules.txt"
for i in $(seq -w 1 "$count"); do
  head -c $((per * 1048576)) /dev/urandom >"$work/source/Assets/AssetsPackage/Data/field$i.bin"
done
"$bin/veldrin-pack/veldrin-pack" --source "$work/source" --out "$work/srv/AssetBundles" --res-version 1.0.1 >/dev/null
content=$(du -sb --apparent-size "$work/srv/AssetBundles" | cut -f1)
changed=0
while IFS= read -r -d '' f; do
  rel=${f#"$work/srv/AssetBundles/"}
  cmp -s "$f" "$work/pkg/AssetBundles/$rel" || changed=$((changed + $(stat -c %s "$f")))
done < <(find "$work/srv/AssetBundles" -type f -print0)

# --- the cdn host
ip netns add "$cdn"
ip -n "$cdn" link set lo up
ip -n "$cdn" link add "${tag}br" type bridge
ip -n "$cdn" addr add "$server_ip/16" dev "${tag}br"
ip -n "$cdn" link set "${tag}br" up
[ -n "${CC:-}" ] && ip netns exec "$cdn" sysctl -qw net.ipv4.tcp_congestion_control="$CC"
cc=$(ip netns exec "$cdn" sysctl -n net.ipv4.tcp_congestion_control)

# --- one delayed link per client: tap A (the client's end) -> hub -> wirefilter -> tap B (on the bridge)
jitter=$((delay / 5))
for i in $(seq 1 "$clients"); do
  ns="${tag}c$i" a="${tag}a$i" b="${tag}b$i" sock="$work/run/sw$i"
  ip netns add "$ns"
  ip -n "$ns" link set lo up
  vde_switch --daemon --hub --tap "$a" --sock "$sock" --pidfile "$work/run/sw$i.pid" >/dev/null
  for _ in $(seq 100); do [ -S "$sock/ctl" ] && break; sleep 0.05; done
  # Its own session, so the cleanup ends the feeding sleep and wirefilter together, by process group.
  setsid bash -c "echo \$\$ >'$work/run/wf$i.group'; sleep infinity | exec wirefilter -v '$sock:tap://$b' -d $delay+$jitter" \
    >"$work/run/wf$i.log" 2>&1 &
  for _ in $(seq 100); do ip link show "$b" >/dev/null 2>&1 && break; sleep 0.05; done
  ip link show "$b" >/dev/null 2>&1 || { echo "field-test: wirefilter made no tap device" >&2; cat "$work/run/wf$i.log" >&2; exit 1; }
  ip link set "$a" netns "$ns"
  ip link set "$b" netns "$cdn"
  ip -n "$ns" addr add "10.77.$((i / 200 + 1)).$((i % 200 + 10))/16" dev "$a"
  ip -n "$ns" link set "$a" up
  ip -n "$cdn" link set "$b" master "${tag}br" up
done

# --- loss, both ways, on the bridge only
if ((loss > 0)); then
  ip netns exec "$cdn" nft -f - <<EOF
table inet ${tag}loss {
  chain in { type filter hook input priority 0; policy accept; iifname "${tag}br" numgen random mod 100 < $loss drop; }
  chain out { type filter hook output priority 0; policy accept; oifname "${tag}br" numgen random mod 100 < $loss drop; }
}
EOF
fi

# --- servers: veldrin-serve (login, game server), then nginx with the reply file and the server list
ip netns exec "$cdn" "$bin/veldrin-serve/veldrin-serve" --host "$server_ip" --root "$work/srv" --port 0 \
  --game-port 0 --platform-port 0 --auto-approve --quiet >"$work/run/serve.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q "platform services" "$work/run/serve.out" 2>/dev/null && break; sleep 0.1; done
platform=$(sed -n 's|^veldrin-serve: platform services on \(http://[0-9.]*:[0-9]*/\)$|\1|p' "$work/run/serve.out")
game_port=$(sed -n 's|^veldrin-serve: game server on [0-9.]*:\([0-9]*\)$|\1|p' "$work/run/serve.out")
[ -n "$platform" ] && [ -n "$game_port" ] || { echo "field-test: veldrin-serve did not start" >&2; cat "$work/run/serve.out" >&2; exit 1; }
port=8080
base="http://$server_ip:$port/"
mkdir -p "$work/srv/gameapi/app/quessor/api/app_version/checkgame" "$work/nginx/logs"
echo "{\"app_version\": \"1.0.0\", \"res_version\": \"1.0.1\", \"res\": \"${base}AssetBundles/\", \"is_open\": 1}" \
  >"$work/srv/gameapi/app/quessor/api/app_version/checkgame/index.php"
echo "{\"host\": \"$server_ip\", \"port\": $game_port}" >"$work/srv/AssetBundles/server_list.json"
n="$work/nginx"
cat >"$n/nginx.conf" <<EOF
daemon off;
master_process off;
pid $n/nginx.pid;
error_log $n/logs/error.log;
events { worker_connections $((clients * 16 + 64)); }
http {
  log_format sent '\$request_uri \$status \$bytes_sent \$body_bytes_sent "\$http_range" "\$http_if_range" \$remote_addr \$msec \$request_time \$connection \$connection_requests';
  access_log $n/logs/access.log sent;
  client_body_temp_path $n/body;
  proxy_temp_path $n/proxy;
  fastcgi_temp_path $n/fastcgi;
  uwsgi_temp_path $n/uwsgi;
  scgi_temp_path $n/scgi;
  default_type application/octet-stream;
  sendfile on;
  server {
    listen $server_ip:$port;
    root "$work/srv";
  }
}
EOF
ip netns exec "$cdn" /usr/sbin/nginx -p "$n" -c "$n/nginx.conf" >"$n/out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  ip netns exec "$cdn" curl -s -o /dev/null "${base}AssetBundles/server_list.json" && break
  sleep 0.1
done

echo "field-test: $clients clients, ${delay} ms +-${jitter} ms each way, ${loss}% loss, $count bundles of $per MiB" \
  "($((content / 1048576)) MiB served, $((changed / 1048576)) MiB changed), a ${partition} s cut, congestion control $cc"

# --- every client at once
start=$(date +%s.%N)
for i in $(seq 1 "$clients"); do
  ns="${tag}c$i"
  ip netns exec "$ns" /usr/bin/time -f "%e %M" -o "$work/run/time$i" \
    "$bin/veldrin/veldrin" run --streaming-assets "$work/pkg" --persistent "$work/persistent-$i" \
    --center-url "$base" --platform-url "$platform" --non-interactive --max-retries 1000 \
    >"$work/run/client$i.out" 2>&1 &
  echo $! >"$work/run/client$i.pid"
done

# --- the cut, once the clients hold about 40% of what they download between them
running() { for i in $(seq 1 "$clients"); do kill -0 "$(cat "$work/run/client$i.pid")" 2>/dev/null && return 0; done; return 1; }
held() { du -sb --apparent-size "$work"/persistent* 2>/dev/null | awk '{s += $1} END {print s + 0}'; }
want=$((changed * clients * 2 / 5))
cut_at=
while running; do
  if (($(held) >= want)); then
    cut_at=$(date +%s.%N)
    ip netns exec "$cdn" nft -f - <<EOF
table inet ${tag}cut {
  chain in { type filter hook input priority -10; policy accept; iifname "${tag}br" drop; }
  chain out { type filter hook output priority -10; policy accept; oifname "${tag}br" drop; }
}
EOF
    sleep "$partition"
    ip netns exec "$cdn" nft delete table inet "${tag}cut"
    break
  fi
  sleep 0.1
done
[ -n "$cut_at" ] || echo "field-test: every client ended before the cut"
status=0
for i in $(seq 1 "$clients"); do wait "$(cat "$work/run/client$i.pid")" || true; done

# --- figures
whole=0
times=() rss=()
printf '%-7s %-6s %-6s %8s %9s  %s\n' client status whole "time s" "peak MiB" "frames (mean / p99 / worst, us)"
for i in $(seq 1 "$clients"); do
  out="$work/run/client$i.out"
  code=$(awk '/^Command exited with non-zero status/ {print $NF} /^Command terminated by signal/ {print "signal-" $NF}' "$work/run/time$i")
  code=${code:-0}
  read -r wall peak < <(tail -n 1 "$work/run/time$i")
  ok=no
  if [ "$code" = 0 ]; then
    ok=yes
    while IFS= read -r -d '' f; do
      rel=${f#"$work/srv/AssetBundles/"}
      # The size list and the server list are read, not kept.
      [ "$rel" = server_list.json ] || [ "$rel" = assetbundls_size.bytes ] && continue
      cmp -s "$f" "$work/persistent-$i/AssetBundles/$rel" 2>/dev/null || cmp -s "$f" "$work/pkg/AssetBundles/$rel" || { ok=no; break; }
    done < <(find "$work/srv/AssetBundles" -type f -print0)
  fi
  [ "$ok" = yes ] && whole=$((whole + 1))
  frames=$(sed -n 's/^\(.*frame time\): \([0-9.]*\) us$/\2/p' "$out" | paste -sd/ -)
  printf '%-7s %-6s %-6s %8s %9s  %s\n' "$i" "$code" "$ok" "$wall" "$((peak / 1024))" "${frames:--}"
  times+=("$wall")
  rss+=("$peak")
done
sent=$(awk '{s += $3} END {print s + 0}' "$n/logs/access.log")
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}')
max=$(printf '%s\n' "${times[@]}" | sort -n | tail -n 1)
peak=$(printf '%s\n' "${rss[@]}" | sort -n | tail -n 1)
wall=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {printf "%.1f", b - a}')
echo "ended whole: $whole / $clients"
echo "time: median $median s, max $max s (all clients: $wall s, the cut ${partition} s)"
awk -v s="$sent" -v c="$changed" -v n="$clients" \
  'BEGIN {printf "sent by the server: %.1f MiB, %.3f x the changed content (%.1f MiB x %d clients)\n", s / 1048576, s / (c * n), c / 1048576, n}'
echo "peak memory: $((peak / 1024)) MiB (the largest client)"
[ "$whole" -eq "$clients" ] || { echo "field-test: $((clients - whole)) clients did not end whole; their output: $work/run/client*.out" >&2; status=1; }
exit "$status"

#!/usr/bin/env bash
# The shards' soak over real kernel TCP with delay and loss between hosts of our own: a front,
# three shards and the bots, each in a network namespace of its own, on a bridge that is
# connected to nothing else (no default route, no host interface touched). Every host's link
# passes a vde wirefilter (delay and jitter, both directions: this kernel has no netem) and,
# with --loss N, an nftables rule drops N % of what arrives on a link. Everything
# it made (namespaces, devices, vde_switch and wirefilter processes, the soak and its servers)
# is removed when it ends or is interrupted, by pid.
#
#   taskset -c 0-12 bench/server/soak-netns.sh --net 1 --loss 1 --seconds 3600 \
#       --server build/server/boxparty-server --soak build/bench/server/bp_soak_shards
#
# Options: --net N (1-254: the namespaces bps<N>*, the addresses 10.231.N.0/24; runs that go
# on at the same time need different N), --loss PERCENT (0), --delay MS+JITTER (25+5, per
# link: a packet between two hosts crosses two links), --loss-on all|players (all: every host
# drops N % of what arrives on its link, the front-shard links too; players: only the bots' and
# the front's ends of the players' links, as across the internet with the shards in the
# front's data centre), --seconds S (3600), --rooms R (6). With --bare, no servers of ours:
# bare 30 fps TCP streams from the front's namespace to the bots' (bp_soak_bare_stream, --bare-bin),
# the yardstick for the soak's frame spacing over the same links.
# Needs root, iproute2, nftables and vde2 (scripts/setup installs them).
set -euo pipefail

net=1
loss=0
loss_on=all
delay=25+5
seconds=3600
rooms=6
server=build/server/boxparty-server
soak=build/bench/server/bp_soak_shards
bare=""
bare_bin=build/bench/server/bp_soak_bare_stream
while [ $# -gt 0 ]; do
  case "$1" in
    --net) net=$2 ;;
    --loss) loss=$2 ;;
    --loss-on) loss_on=$2 ;;
    --delay) delay=$2 ;;
    --seconds) seconds=$2 ;;
    --rooms) rooms=$2 ;;
    --server) server=$2 ;;
    --soak) soak=$2 ;;
    --bare) bare=1; shift; continue ;;
    --bare-bin) bare_bin=$2 ;;
    *) echo "soak-netns: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
[[ "$net" =~ ^[0-9]+$ ]] && [ "$net" -ge 1 ] && [ "$net" -le 254 ] || { echo "soak-netns: --net 1..254" >&2; exit 2; }
[[ "$loss" =~ ^[0-9]+$ ]] && [ "$loss" -le 100 ] || { echo "soak-netns: --loss 0..100" >&2; exit 2; }
[ "$loss_on" = all ] || [ "$loss_on" = players ] || { echo "soak-netns: --loss-on all|players" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "soak-netns: needs root (namespaces, tap devices)" >&2; exit 2; }
for tool in ip nft vde_switch wirefilter; do
  command -v "$tool" >/dev/null || { echo "soak-netns: $tool is missing (scripts/setup installs it)" >&2; exit 2; }
done
if [ -n "$bare" ]; then bare_bin=$(realpath "$bare_bin"); else
  server=$(realpath "$server")
  soak=$(realpath "$soak")
fi

p=bps$net
subnet=10.231.$net
hosts=(front shard0 shard1 shard2 bots)
declare -A ip=([front]=$subnet.10 [shard0]=$subnet.11 [shard1]=$subnet.12 [shard2]=$subnet.13 [bots]=$subnet.20)
for h in net "${hosts[@]}"; do
  if [ -e "/run/netns/$p$h" ]; then
    echo "soak-netns: namespace $p$h exists already (another run with --net $net?)" >&2
    exit 2
  fi
done

dir=$(mktemp -d "/tmp/soak-netns-$net.XXXXXX")
made=()       # namespaces this run created
soak_pid=""

cleanup() {
  trap - EXIT INT TERM
  set +e  # every step of the teardown runs, whatever an earlier one said
  if [ -n "$soak_pid" ] && kill -0 "$soak_pid" 2>/dev/null; then
    kill -TERM "$soak_pid" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$soak_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$soak_pid" 2>/dev/null || true
  fi
  # Whatever still runs in our namespaces was started by this run (the servers, should the soak
  # have died without ending them).
  for ns in "${made[@]}"; do
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null || true; done
  done
  for f in "$dir"/*.group; do
    [ -e "$f" ] && kill -KILL -- "-$(cat "$f")" 2>/dev/null || true
  done
  for f in "$dir"/*.pid; do
    [ -e "$f" ] && kill -KILL "$(cat "$f")" 2>/dev/null || true
  done
  sleep 0.2
  # What the loss rules saw and dropped, as evidence of the loss rate.
  for ns in "${made[@]}"; do
    ip netns exec "$ns" nft list chain inet soak in 2>/dev/null | grep -o 'packets [0-9]*' | awk -v ns="$ns" \
      '{ n[NR] = $2 } END { if (NR == 2 && n[1] > 0) printf "soak-netns: %s dropped %d of %d packets (%.2f %%)\n", ns, n[2], n[1], 100 * n[2] / n[1] }'
  done
  for ns in "${made[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for h in net "${hosts[@]}"; do
  ip netns add "$p$h"
  made+=("$p$h")
  ip -n "$p$h" link set lo up
done
n() { ip -n "${p}net" "$@"; }

# The network's bridge; each host hangs off it through its own bridge, a vde hub and a wirefilter:
#   host eth0 == v<k> -[br<k>]- ta<k> = vde_switch = wirefilter = tb<k> -[brnet]- the others
n link add brnet type bridge
n link set brnet up
k=0
for h in "${hosts[@]}"; do
  mac=$(printf '02:31:%02x:00:00:%02x' "$net" "$k")
  n link add "v$k" type veth peer name eth0 netns "$p$h"
  ip -n "$p$h" link set eth0 address "$mac"
  ip -n "$p$h" addr add "${ip[$h]}/24" dev eth0
  ip -n "$p$h" link set eth0 up
  n link add "br$k" type bridge
  n tuntap add dev "ta$k" mode tap
  n tuntap add dev "tb$k" mode tap
  n link set "v$k" master "br$k"
  n link set "ta$k" master "br$k"
  n link set "tb$k" master brnet
  for d in "v$k" "br$k" "ta$k" "tb$k"; do n link set "$d" up; done
  ip netns exec "${p}net" vde_switch --daemon --hub --tap "ta$k" --sock "$dir/vde$k" \
    --pidfile "$dir/vde$k.pid" </dev/null >"$dir/vde$k.log" 2>&1
  # sh leads a session and process group of its own, so the group id ends sleep and wirefilter.
  ip netns exec "${p}net" setsid -f sh -c "echo \$\$ >'$dir/wf$k.group'; sleep infinity | \
    wirefilter -v '$dir/vde$k:tap://tb$k' -d '$delay'" </dev/null >"$dir/wf$k.log" 2>&1
  match=""
  [ "$loss_on" = all ] || [ "$h" = bots ] || match="ip saddr ${ip[bots]}"
  if [ "$loss" -gt 0 ] && { [ "$loss_on" = all ] || [ "$h" = bots ] || [ "$h" = front ]; }; then
    ip netns exec "$p$h" nft -f - <<EOF
table inet soak {
  chain in {
    type filter hook input priority 0; policy accept;
    iifname "eth0" $match counter
    iifname "eth0" $match numgen random mod 100 < $loss counter drop
  }
}
EOF
  fi
  k=$((k + 1))
done
# Fixed neighbours: no ARP through the delayed links.
k=0
for h in "${hosts[@]}"; do
  j=0
  for o in "${hosts[@]}"; do
    [ "$o" != "$h" ] && ip -n "$p$h" neigh replace "${ip[$o]}" lladdr "$(printf '02:31:%02x:00:00:%02x' "$net" "$j")" \
      dev eth0 nud permanent
    j=$((j + 1))
  done
  k=$((k + 1))
done
for _ in $(seq 50); do [ "$(ls "$dir"/wf*.group 2>/dev/null | wc -l)" -eq ${#hosts[@]} ] && break; sleep 0.1; done

echo "soak-netns: net $net ($subnet.0/24), delay $delay ms a link, loss $loss % a link ($loss_on), $seconds s"
if command -v ping >/dev/null; then
  ip netns exec "${p}bots" ping -q -c 5 -i 0.2 "${ip[front]}" | tail -n 1 | sed 's/^/soak-netns: bots -> front round trip: /'
fi

if [ -n "$bare" ]; then
  ip netns exec "${p}front" "$bare_bin" --serve "${ip[front]}" --ready-file "$dir/bare.port" --seconds "$seconds" \
    </dev/null >"$dir/bare-serve.log" 2>&1 &
  echo $! >"$dir/bare-serve.pid"
  for _ in $(seq 100); do [ -s "$dir/bare.port" ] && break; sleep 0.1; done
  ip netns exec "${p}bots" "$bare_bin" --to "${ip[front]}:$(cat "$dir/bare.port")" --seconds "$seconds" &
  soak_pid=$!
  rc=0
  wait "$soak_pid" || rc=$?
  soak_pid=""
  kill -TERM "$(cat "$dir/bare-serve.pid")" 2>/dev/null
  wait
  exit "$rc"
fi

ip netns exec "${p}bots" "$soak" --server "$server" --seconds "$seconds" --rooms "$rooms" \
  --front-netns "${p}front" --front-ip "${ip[front]}" \
  --shard-netns "${p}shard0" --shard-ip "${ip[shard0]}" \
  --shard-netns "${p}shard1" --shard-ip "${ip[shard1]}" \
  --shard-netns "${p}shard2" --shard-ip "${ip[shard2]}" &
soak_pid=$!
rc=0
wait "$soak_pid" || rc=$?
soak_pid=""
exit "$rc"

# Helpers the start.d scripts share (sourced, not run).

# The kernel's ephemeral range: a test server there could meet a client's own local port.
vc_ephemeral_range() { cat /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo "32768 60999"; }

# vc_claim_ports NAME PORT... : refuses ports inside the ephemeral range or already in use
# on 127.0.0.1, and records them for tests/services/stop.
vc_claim_ports() {
  local name=$1; shift
  local low high
  read -r low high < <(vc_ephemeral_range)
  local p
  for p in "$@"; do
    if [ "$p" -ge "$low" ] && [ "$p" -le "$high" ]; then
      echo "services: $name port $p lies in the kernel's ephemeral range $low-$high; choose another" >&2
      return 1
    fi
  done
  local busy
  busy=$(vc_busy_ports "$@")
  if [ -n "$busy" ]; then
    echo "services: $name cannot start: port(s) $busy already in use on 127.0.0.1" >&2
    return 1
  fi
  printf '%s\n' "$@" >> "$VC_SERVICES_DIR/ports"
}

# vc_busy_ports PORT... : prints those of the ports that something listens on.
vc_busy_ports() {
  /usr/bin/python3 - "$@" <<'PY'
import socket, sys
busy = []
for p in sys.argv[1:]:
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        s.bind(("127.0.0.1", int(p)))
    except OSError:
        busy.append(p)
    finally:
        s.close()
print(" ".join(busy))
PY
}

# vc_port_range FIRST-LAST : the ports of a range, one per word.
vc_port_range() { seq "${1%-*}" "${1#*-}"; }

# vc_wait_ready NAME PID LOG PORT... : waits (10 s) until every port accepts a connection;
# when the process dies or time runs out, prints its log and fails.
vc_wait_ready() {
  local name=$1 pid=$2 log=$3; shift 3
  local p ok
  for _ in $(seq 1 200); do
    ok=1
    for p in "$@"; do
      (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { ok=0; break; }
    done
    [ $ok = 1 ] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "services: $name did not come up on port(s) $*; its log ($log):" >&2
  cat "$log" >&2 2>/dev/null || true
  return 1
}

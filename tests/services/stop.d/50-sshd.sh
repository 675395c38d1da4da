# Stops the test sshd by its PID and removes its test user.
dir="$VC_SERVICES_DIR/sshd"
[ -d "$dir" ] || exit 0
if [ -f "$dir/sshd.pid.start" ]; then
  pid=$(cat "$dir/sshd.pid.start")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  rm -f "$dir/sshd.pid.start"
fi
if [ -f "$dir/user" ]; then
  user=$(cat "$dir/user")
  userdel -r -f "$user" >/dev/null 2>&1 || true
  rm -f "$dir/user"
fi

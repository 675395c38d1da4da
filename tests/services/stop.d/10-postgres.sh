pg="$VC_SERVICES_DIR/pg"
if [ -f "$pg/data/postmaster.pid" ]; then
  runuser -u postgres -- /usr/lib/postgresql/15/bin/pg_ctl -D "$pg/data" -m fast -w stop >/dev/null 2>&1 || true
fi

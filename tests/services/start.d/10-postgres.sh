# A throwaway PostgreSQL 15 cluster: unix socket in $VC_SERVICES_DIR/pg/sock and
# 127.0.0.1:$VC_PG_PORT, trust authentication, no other address; one role, vc_senha,
# must give its password (for tests of a refused login).
set -euo pipefail
source "$VC_SERVICES_LIB"
port=${VC_PG_PORT:-25432}
vc_claim_ports PostgreSQL "$port"
bin=/usr/lib/postgresql/15/bin
pg="$VC_SERVICES_DIR/pg"
mkdir -p "$pg/sock"
chown -R postgres:postgres "$pg"
chmod 700 "$pg"
chmod 755 "$VC_SERVICES_DIR"
runuser -u postgres -- "$bin/initdb" -D "$pg/data" -U postgres --auth=trust -E UTF8 \
  --locale=C >"$pg/initdb.log" 2>&1
pw_user=vc_senha
pw_secret='Pg!Senha1'
sed -i "1i host all $pw_user 127.0.0.1/32 scram-sha-256" "$pg/data/pg_hba.conf"
runuser -u postgres -- "$bin/pg_ctl" -D "$pg/data" -w -l "$pg/server.log" \
  -o "-p $port -c listen_addresses=127.0.0.1 -c unix_socket_directories=$pg/sock -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
  start >/dev/null || { echo "PostgreSQL did not start; its log:" >&2; cat "$pg/server.log" >&2; exit 1; }
vc_wait_ready PostgreSQL "$(head -1 "$pg/data/postmaster.pid")" "$pg/server.log" "$port"
/usr/bin/pg_isready -q -h 127.0.0.1 -p "$port" -t 10 ||
  { echo "PostgreSQL does not accept connections; its log:" >&2; cat "$pg/server.log" >&2; exit 1; }
chmod 755 "$pg" "$pg/sock"
runuser -u postgres -- "$bin/psql" -h "$pg/sock" -p "$port" -U postgres -d postgres -qAt \
  -c "CREATE ROLE $pw_user LOGIN PASSWORD '$pw_secret'" >/dev/null
cat >>"$VC_SERVICES_ENV" <<ENV
PG_HOST=127.0.0.1
PG_PORT=$port
PG_SOCKET_DIR=$pg/sock
PG_USER=postgres
PG_DATABASE=postgres
PG_PASSWORD_USER=$pw_user
PG_PASSWORD_SECRET=$pw_secret
ENV

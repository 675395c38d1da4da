# FTP on 127.0.0.1:$VC_FTP_PORT and explicit FTPS (TLS required on control and data, the
# test CA's server certificate) on $VC_FTPS_PORT, both serving $VC_SERVICES_DIR/ftp/root.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
port=${VC_FTP_PORT:-2121}
tls_port=${VC_FTPS_PORT:-2990}
pasv=${VC_FTP_PASV_PORTS:-30000-30049}
tls_pasv=${VC_FTPS_PASV_PORTS:-30050-30099}
ftp="$VC_SERVICES_DIR/ftp"
mkdir -p "$ftp/root"
user=vcftp
password='Ftp!Secr3t'
nohup /usr/bin/python3 "$here/ftp_server.py" "$port" "$pasv" "$ftp/root" "$user" "$password" \
  >"$ftp/ftp.log" 2>&1 &
echo $! > "$ftp/ftp.pid"
nohup /usr/bin/python3 "$here/ftp_server.py" "$tls_port" "$tls_pasv" "$ftp/root" "$user" "$password" \
  "$VC_SERVICES_DIR/tls/server.pem" "$VC_SERVICES_DIR/tls/server.key" >"$ftp/ftps.log" 2>&1 &
echo $! > "$ftp/ftps.pid"
for _ in $(seq 1 100); do
  grep -q ready "$ftp/ftp.log" 2>/dev/null && grep -q ready "$ftp/ftps.log" 2>/dev/null && break
  sleep 0.1
done
grep -q ready "$ftp/ftps.log" || { echo "FTP servers did not start:"; cat "$ftp"/*.log; exit 1; }
cat >>"$VC_SERVICES_ENV" <<ENV
FTP_HOST=127.0.0.1
FTP_PORT=$port
FTPS_PORT=$tls_port
FTP_USER=$user
FTP_PASSWORD=$password
FTP_ROOT=$ftp/root
ENV

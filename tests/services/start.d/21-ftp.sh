# FTP on 127.0.0.1:$VC_FTP_PORT and explicit FTPS (TLS required on control and data, the
# test CA's server certificate) on $VC_FTPS_PORT, both serving $VC_SERVICES_DIR/ftp/root.
set -euo pipefail
source "$VC_SERVICES_LIB"
here=$(cd "$(dirname "$0")/.." && pwd)
port=${VC_FTP_PORT:-2121}
tls_port=${VC_FTPS_PORT:-2990}
pasv=${VC_FTP_PASV_PORTS:-30000-30049}
tls_pasv=${VC_FTPS_PASV_PORTS:-30050-30099}
ftp="$VC_SERVICES_DIR/ftp"
vc_claim_ports FTP "$port" "$tls_port" $(vc_port_range "$pasv") $(vc_port_range "$tls_pasv")
mkdir -p "$ftp/root"
user=vcftp
password='Ftp!Secr3t'
nohup /usr/bin/python3 "$here/ftp_server.py" "$port" "$pasv" "$ftp/root" "$user" "$password" \
  >"$ftp/ftp.log" 2>&1 &
echo $! > "$ftp/ftp.pid"
nohup /usr/bin/python3 "$here/ftp_server.py" "$tls_port" "$tls_pasv" "$ftp/root" "$user" "$password" \
  "$VC_SERVICES_DIR/tls/server.pem" "$VC_SERVICES_DIR/tls/server.key" >"$ftp/ftps.log" 2>&1 &
echo $! > "$ftp/ftps.pid"
vc_wait_ready FTP "$(cat "$ftp/ftp.pid")" "$ftp/ftp.log" "$port"
vc_wait_ready FTPS "$(cat "$ftp/ftps.pid")" "$ftp/ftps.log" "$tls_port"
cat >>"$VC_SERVICES_ENV" <<ENV
FTP_HOST=127.0.0.1
FTP_PORT=$port
FTPS_PORT=$tls_port
FTP_USER=$user
FTP_PASSWORD=$password
FTP_ROOT=$ftp/root
ENV

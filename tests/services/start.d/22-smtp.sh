# SMTP test servers (aiosmtpd) with the test CA's certificate: STARTTLS required + AUTH on
# $VC_SMTP_PORT, implicit TLS + AUTH on $VC_SMTPS_PORT, plain with optional AUTH on
# $VC_SMTP_PLAIN_PORT. Received messages are saved into $VC_SERVICES_DIR/smtp/mail.
set -euo pipefail
source "$VC_SERVICES_LIB"
here=$(cd "$(dirname "$0")/.." && pwd)
port=${VC_SMTP_PORT:-2525}
tls_port=${VC_SMTPS_PORT:-2465}
plain_port=${VC_SMTP_PLAIN_PORT:-2526}
smtp="$VC_SERVICES_DIR/smtp"
vc_claim_ports SMTP "$port" "$tls_port" "$plain_port"
mkdir -p "$smtp/mail"
user=vcmail
password='Mail!Secr3t'
nohup /usr/bin/python3 "$here/smtp_server.py" "$port" "$tls_port" "$plain_port" \
  "$VC_SERVICES_DIR/tls/server.pem" "$VC_SERVICES_DIR/tls/server.key" "$user" "$password" \
  "$smtp/mail" >"$smtp/smtp.log" 2>&1 &
echo $! > "$smtp/smtp.pid"
vc_wait_ready SMTP "$(cat "$smtp/smtp.pid")" "$smtp/smtp.log" "$port" "$tls_port" "$plain_port"
cat >>"$VC_SERVICES_ENV" <<ENV
SMTP_HOST=127.0.0.1
SMTP_STARTTLS_PORT=$port
SMTP_IMPLICIT_PORT=$tls_port
SMTP_PLAIN_PORT=$plain_port
SMTP_USER=$user
SMTP_PASSWORD=$password
SMTP_MAILDIR=$smtp/mail
ENV

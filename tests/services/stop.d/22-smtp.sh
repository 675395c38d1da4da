# Stops the SMTP test servers by their PID.
smtp="$VC_SERVICES_DIR/smtp"
if [ -f "$smtp/smtp.pid" ]; then kill "$(cat "$smtp/smtp.pid")" 2>/dev/null || true; rm -f "$smtp/smtp.pid"; fi

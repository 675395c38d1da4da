# Stops the FTP and FTPS test servers by their PIDs.
ftp="$VC_SERVICES_DIR/ftp"
for p in ftp ftps; do
  if [ -f "$ftp/$p.pid" ]; then kill "$(cat "$ftp/$p.pid")" 2>/dev/null || true; rm -f "$ftp/$p.pid"; fi
done

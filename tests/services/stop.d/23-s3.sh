# Stops the S3 test server and its signature-checking proxy by their PIDs.
s3="$VC_SERVICES_DIR/s3"
for p in proxy s3rver; do
  if [ -f "$s3/$p.pid" ]; then kill "$(cat "$s3/$p.pid")" 2>/dev/null || true; rm -f "$s3/$p.pid"; fi
done

# S3: s3rver (npm, installed once into tests/services/s3rver/node_modules) on
# 127.0.0.1:$VC_S3_PORT with the bucket "bucket" and the fixed keys S3RVER/S3RVER, and in
# front of it a proxy on $VC_S3_VERIFY_PORT that checks each request's V4 signature with
# botocore (s3rver checks only the key id).
set -euo pipefail
source "$VC_SERVICES_LIB"
here=$(cd "$(dirname "$0")/.." && pwd)
port=${VC_S3_PORT:-4569}
verify_port=${VC_S3_VERIFY_PORT:-4570}
s3="$VC_SERVICES_DIR/s3"
vc_claim_ports S3 "$port" "$verify_port"
mkdir -p "$s3/data"
if [ ! -d "$here/s3rver/node_modules/s3rver" ]; then
  (cd "$here/s3rver" && npm install --no-audit --no-fund --loglevel=error >/dev/null)
fi
nohup node "$here/s3rver/run.js" "$port" "$s3/data" >"$s3/s3rver.log" 2>&1 &
echo $! > "$s3/s3rver.pid"
nohup /usr/bin/python3 "$here/s3_verify_proxy.py" "$verify_port" "$port" S3RVER S3RVER \
  "$s3/verify.log" >"$s3/proxy.log" 2>&1 &
echo $! > "$s3/proxy.pid"
vc_wait_ready s3rver "$(cat "$s3/s3rver.pid")" "$s3/s3rver.log" "$port"
vc_wait_ready "S3 signature proxy" "$(cat "$s3/proxy.pid")" "$s3/proxy.log" "$verify_port"
cat >>"$VC_SERVICES_ENV" <<ENV
S3_ENDPOINT=http://127.0.0.1:$port
S3_VERIFY_ENDPOINT=http://127.0.0.1:$verify_port
S3_VERIFY_LOG=$s3/verify.log
S3_BUCKET=bucket
S3_ACCESS_KEY=S3RVER
S3_SECRET_KEY=S3RVER
S3_DATA=$s3/data
ENV

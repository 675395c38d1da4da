# A test certificate authority and certificates made for this run: one server certificate
# signed by the CA, for 127.0.0.1 (IP subjectAltName), used by the FTPS, SMTP and HTTPS
# test servers, and one self-signed certificate that nothing trusts.
set -euo pipefail
tls="$VC_SERVICES_DIR/tls"
mkdir -p "$tls"
cd "$tls"
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
  -subj "/CN=Varentim Connect Test CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" >/dev/null 2>&1
openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr \
  -subj "/CN=127.0.0.1" >/dev/null 2>&1
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem \
  -days 2 -extfile server.ext >/dev/null 2>&1
openssl req -x509 -newkey rsa:2048 -nodes -keyout untrusted.key -out untrusted.pem -days 2 \
  -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1" >/dev/null 2>&1
chmod 644 ./*.pem ./*.key
cat >>"$VC_SERVICES_ENV" <<ENV
NET_TLS_CA=$tls/ca.pem
NET_TLS_CERT=$tls/server.pem
NET_TLS_KEY=$tls/server.key
NET_TLS_UNTRUSTED_CERT=$tls/untrusted.pem
NET_TLS_UNTRUSTED_KEY=$tls/untrusted.key
ENV

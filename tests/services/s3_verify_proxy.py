#!/usr/bin/python3
"""A proxy in front of the S3 test server that checks every request's AWS Signature V4
with botocore's signer (the S3 test server itself checks only the access key id).

Usage: s3_verify_proxy.py LISTEN_PORT S3_PORT ACCESS_KEY SECRET_KEY LOG_FILE

A request whose signature, access key or payload hash does not match gets 403
SignatureDoesNotMatch; the others are forwarded unchanged and the answer relayed.
Each verdict is appended to LOG_FILE as one line.
"""
import hashlib
import http.client
import re
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from botocore.auth import S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

LISTEN_PORT, S3_PORT = int(sys.argv[1]), int(sys.argv[2])
ACCESS_KEY, SECRET_KEY, LOG_FILE = sys.argv[3], sys.argv[4], sys.argv[5]
AUTH_RE = re.compile(r"AWS4-HMAC-SHA256 Credential=([^/]+)/(\d{8})/([^/]+)/s3/aws4_request,"
                     r"\s*SignedHeaders=([^,]+),\s*Signature=([0-9a-f]{64})$")


def verify(method, path, headers, body):
    m = AUTH_RE.match(headers.get("Authorization", ""))
    if not m:
        return "no V4 Authorization header"
    key, day, region, signed, signature = m.groups()
    if key != ACCESS_KEY:
        return "unknown access key " + key
    amz_date = headers.get("x-amz-date", "")
    if not amz_date.startswith(day):
        return "x-amz-date does not match the credential scope"
    payload_hash = headers.get("x-amz-content-sha256")
    if payload_hash is None:
        return "x-amz-content-sha256 missing"
    if payload_hash != "UNSIGNED-PAYLOAD" and payload_hash != hashlib.sha256(body).hexdigest():
        return "x-amz-content-sha256 is not the payload's hash"
    names = signed.split(";")
    if "host" not in names or "x-amz-date" not in names:
        return "host or x-amz-date not signed"
    signed_headers = {n: headers.get(n, "") for n in names}
    request = AWSRequest(method=method, url="http://" + headers.get("Host", "") + path,
                         headers=signed_headers, data=body)
    request.context["timestamp"] = amz_date
    signer = S3SigV4Auth(Credentials(ACCESS_KEY, SECRET_KEY), "s3", region)
    canonical = signer.canonical_request(request)
    expected = signer.signature(signer.string_to_sign(request, canonical), request)
    if expected == signature:
        return None
    return "signature mismatch; canonical request: " + repr(canonical)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length", 0) or 0)
        body = self.rfile.read(length) if length else b""
        problem = verify(self.command, self.path, self.headers, body)
        with open(LOG_FILE, "a") as log:
            log.write(f"{self.command} {self.path} {'OK' if problem is None else 'REFUSED ' + problem}\n")
        if problem is not None:
            answer = (b"<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>SignatureDoesNotMatch"
                      b"</Code><Message>" + problem.encode() + b"</Message></Error>")
            self.send_response(403, "Forbidden")
            self.send_header("Content-Type", "application/xml")
            self.send_header("Content-Length", str(len(answer)))
            self.end_headers()
            self.wfile.write(answer)
            return
        conn = http.client.HTTPConnection("127.0.0.1", S3_PORT, timeout=30)
        headers = {k: v for k, v in self.headers.items() if k.lower() != "expect"}
        conn.request(self.command, self.path, body=body, headers=headers)
        reply = conn.getresponse()
        data = reply.read()
        self.send_response(reply.status, reply.reason)
        for k, v in reply.getheaders():
            if k.lower() not in ("transfer-encoding", "connection", "content-length"):
                self.send_header(k, v)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        conn.close()

    do_GET = do_PUT = do_POST = do_HEAD = do_DELETE = handle_any


if __name__ == "__main__":
    ThreadingHTTPServer(("127.0.0.1", LISTEN_PORT), Handler).serve_forever()

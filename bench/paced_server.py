#!/usr/bin/env python3
"""A file server whose every connection is held to one rate by the kernel.

Usage: paced_server.py ROOT PORT BYTES_PER_SECOND SERVED_LOG [ADDRESS]

Each accepted socket gets SO_MAX_PACING_RATE, so TCP paces it smoothly at
BYTES_PER_SECOND however many requests it carries. A proxy that counts in
whole seconds instead lets a fresh connection burst a second's worth and then
releases the rest in steps on the second boundaries, so a run's time depends
on where in the second it began. Bodies go out with sendfile; GET and HEAD,
one byte range (If-Range against the ETag or Last-Modified), keep-alive.
Every response appends the bytes it put on the wire, headers included, to
SERVED_LOG as one line. It listens on ADDRESS (127.0.0.1).
"""
import email.utils
import os
import re
import socket
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

SO_MAX_PACING_RATE = getattr(socket, "SO_MAX_PACING_RATE", 47)
RANGE = re.compile(r"bytes=(\d*)-(\d*)$")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."
    rate = 0
    log_path = ""
    log_lock = threading.Lock()

    def setup(self):
        super().setup()
        self.connection.setsockopt(socket.SOL_SOCKET, SO_MAX_PACING_RATE, self.rate)

    def log_message(self, *args):
        pass

    def served(self, count):
        with self.log_lock, open(self.log_path, "a") as log:
            log.write(f"{count}\n")

    def do_HEAD(self):
        self.answer(body=False)

    def do_GET(self):
        self.answer(body=True)

    def head(self, status, reason, fields):
        lines = [f"HTTP/1.1 {status} {reason}"] + [f"{k}: {v}" for k, v in fields]
        data = ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")
        self.wfile.write(data)
        return len(data)

    def answer(self, body):
        path = os.path.join(self.root, self.path.split("?", 1)[0].lstrip("/"))
        if "/../" in f"/{self.path}/" or not os.path.isfile(path):
            sent = self.head(404, "Not Found", [("Content-Length", "0")])
            self.served(sent)
            return
        st = os.stat(path)
        size = st.st_size
        etag = f'"{int(st.st_mtime):x}-{size:x}"'
        modified = email.utils.formatdate(st.st_mtime, usegmt=True)
        first, last = 0, size - 1
        ranged = False
        wanted = RANGE.match(self.headers.get("Range", "").strip())
        condition = self.headers.get("If-Range")
        if wanted and condition in (None, etag, modified):
            a, b = wanted.groups()
            if a == "" and b == "":
                wanted = None
            elif a == "":
                first, last, ranged = max(0, size - int(b)), size - 1, True
            else:
                first, ranged = int(a), True
                last = min(int(b), size - 1) if b else size - 1
            if ranged and (first >= size or first > last):
                sent = self.head(416, "Range Not Satisfiable",
                                 [("Content-Range", f"bytes */{size}"), ("Content-Length", "0")])
                self.served(sent)
                return
        length = last - first + 1
        fields = [("Content-Type", "application/octet-stream"), ("Content-Length", str(length)),
                  ("Last-Modified", modified), ("ETag", etag), ("Accept-Ranges", "bytes")]
        if ranged:
            fields.append(("Content-Range", f"bytes {first}-{last}/{size}"))
        sent = self.head(206 if ranged else 200, "Partial Content" if ranged else "OK", fields)
        try:
            if body:
                with open(path, "rb") as f:
                    offset, end = first, last + 1
                    while offset < end:
                        n = os.sendfile(self.connection.fileno(), f.fileno(), offset, end - offset)
                        if n == 0:
                            break
                        offset += n
                        sent += n
        except OSError:
            self.close_connection = True
        finally:
            self.served(sent)


def main():
    root, port, rate, log_path = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    address = sys.argv[5] if len(sys.argv) > 5 else "127.0.0.1"
    Handler.root, Handler.rate, Handler.log_path = root, rate, log_path
    server = ThreadingHTTPServer((address, port), Handler)
    server.daemon_threads = True
    server.serve_forever()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""A web server of the benchmark's own on 127.0.0.1, as the tests'
LoopbackServer: Debian's nginx as a child (one process, no daemon, its
configuration, pid file, logs and temporary files in a folder of its own),
on a free port, serving one folder with range requests at /files/. For the
benchmarks that open a model over HTTP:

    with loopback_nginx.serve("/tmp/tiled-models") as base:
        url = base + "gen16385.tif"   # http://127.0.0.1:PORT/files/gen16385.tif

usage: loopback_nginx.py FOLDER   (serves FOLDER until Ctrl+C, printing its URL)
"""

import contextlib
import ctypes
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

START_SECONDS = 10.0
PORT_TRIES = 8


def free_port():
    """A port nobody listens on now, as the kernel picks one."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def answers(port):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        return probe.connect_ex(("127.0.0.1", port)) == 0


def configuration(prefix, folder, port):
    # Run as root, nginx would serve as nobody, who may not read the folder.
    user = "user root root;\n" if os.geteuid() == 0 else ""
    temps = "".join(f"  {name}_temp_path {prefix}/{name};\n"
                    for name in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
    return (f"{user}master_process off;\nworker_processes 1;\npid {prefix}/nginx.pid;\n"
            f"error_log {prefix}/error.log;\nevents {{ worker_connections 256; }}\n"
            f"http {{\n  access_log off;\n{temps}  default_type application/octet-stream;\n"
            f"  server {{\n    listen 127.0.0.1:{port};\n"
            f"    location /files/ {{ alias {os.path.abspath(folder)}/; }}\n  }}\n}}\n")


def die_with_parent():
    """In the child before nginx runs: the server goes with the benchmark,
    however it ends (PR_SET_PDEATHSIG)."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)


def nginx_program():
    for path in ("/usr/sbin/nginx", "/usr/local/sbin/nginx"):
        if os.access(path, os.X_OK):
            return path
    return shutil.which("nginx") or "nginx"


def start(prefix, folder):
    """The running child and its port, or raises when none answers."""
    for _ in range(PORT_TRIES):
        port = free_port()
        with open(os.path.join(prefix, "nginx.conf"), "w") as conf:
            conf.write(configuration(prefix, folder, port))
        child = subprocess.Popen([nginx_program(), "-p", prefix, "-c", os.path.join(prefix, "nginx.conf"),
                                  "-e", os.path.join(prefix, "error.log"), "-g", "daemon off;"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
        limit = time.monotonic() + START_SECONDS
        while time.monotonic() < limit and child.poll() is None and not answers(port):
            time.sleep(0.01)
        if child.poll() is None and answers(port):
            return child, port
        child.kill()
        child.wait()
    with open(os.path.join(prefix, "error.log")) as log:
        raise RuntimeError("nginx did not start on the loopback address: " + log.read())


@contextlib.contextmanager
def serve(folder):
    """Serves folder while the block runs; yields the base URL of /files/."""
    with tempfile.TemporaryDirectory(prefix="loopback-nginx-") as prefix:
        child, port = start(prefix, folder)
        try:
            yield f"http://127.0.0.1:{port}/files/"
        finally:
            child.kill()
            child.wait()


def main():
    if len(sys.argv) != 2 or not os.path.isdir(sys.argv[1]):
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    with serve(sys.argv[1]) as base:
        print(base, flush=True)
        try:
            while True:
                time.sleep(3600)
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())

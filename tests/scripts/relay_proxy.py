#!/usr/bin/env python3
"""A relay in front of the relay, with a fault switch, for tests of a match whose relay
connection breaks. It listens on a free loopback port (written to PORT_FILE once ready),
passes every byte both ways to the real relay, and:
  cut     closes the first connection CUT_AFTER seconds after it came, and passes the later ones;
  refuse  the same cut, then closes every later connection at once (a relay that refuses).
It stops by itself after LIFETIME seconds.

  relay_proxy.py PORT_FILE RELAY_PORT MODE CUT_AFTER [LIFETIME]
"""
import os
import socket
import sys
import threading
import time

port_file, relay_port, mode, cut_after = sys.argv[1], int(sys.argv[2]), sys.argv[3], float(sys.argv[4])
lifetime = float(sys.argv[5]) if len(sys.argv) > 5 else 120.0
connections = 0
lock = threading.Lock()


def pump(src, dst):
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            dst.sendall(data)
    except OSError:
        pass
    for s in (src, dst):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def serve(client, index):
    if index > 0 and mode == "refuse":
        print(f"proxy: refused connection {index}", flush=True)
        client.close()
        return
    upstream = socket.create_connection(("127.0.0.1", relay_port))
    for s in (client, upstream):
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    threading.Thread(target=pump, args=(client, upstream), daemon=True).start()
    threading.Thread(target=pump, args=(upstream, client), daemon=True).start()
    print(f"proxy: connection {index} passed", flush=True)
    if index == 0:
        time.sleep(cut_after)
        print("proxy: cutting connection 0", flush=True)
        for s in (client, upstream):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(8)
listener.settimeout(0.5)
with open(port_file + ".tmp", "w") as f:
    f.write(str(listener.getsockname()[1]))
os.rename(port_file + ".tmp", port_file)
end = time.time() + lifetime
while time.time() < end:
    try:
        client, _ = listener.accept()
    except socket.timeout:
        continue
    with lock:
        index = connections
        connections += 1
    threading.Thread(target=serve, args=(client, index), daemon=True).start()

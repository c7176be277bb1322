#pragma once
// A TCP listening socket on 127.0.0.1 at a port of the system's choosing, for the test servers.
// Returns the socket and stores the port it got in *port.
int ListenOnLoopback(int* port, int backlog = 16);

#pragma once
// A loopback listener whose accept queue is full, so that a further connect to it is never
// answered (its SYN is dropped): a connect attempt stays pending until it is given up.

#include <vector>

class UnansweredPort {
 public:
  UnansweredPort();
  ~UnansweredPort();
  UnansweredPort(const UnansweredPort&) = delete;
  UnansweredPort& operator=(const UnansweredPort&) = delete;

  int port = 0;

 private:
  int listenFd = -1;
  std::vector<int> fillers;
};

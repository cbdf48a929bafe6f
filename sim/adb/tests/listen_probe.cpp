// A listener on the phone, as a farm's agent is: listen_probe PORT listens
// on the phone's loopback, says "listening" and returns; in the background
// it takes one connection (within 60 s), reads one line and answers
// "echo:" and the line, then closes it. (Forwards carry no half-close: a
// host's end of input closes the whole stream, so the line end marks the
// request's end.)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(atoi(argv[1])));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 4) != 0) {
    perror("listen_probe");
    return 1;
  }
  fflush(stdout);
  if (fork() != 0) {
    puts("listening");
    return 0;
  }
  int nothing = open("/dev/null", O_RDWR);
  for (int stream = 0; stream < 3; ++stream) dup2(nothing, stream);
  setsid();
  pollfd waiting = {listener, POLLIN, 0};
  if (poll(&waiting, 1, 60000) != 1) return 1;
  int peer = accept(listener, nullptr, nullptr);
  std::string got;
  char chunk[4096];
  ssize_t n;
  while (got.find('\n') == std::string::npos && (n = read(peer, chunk, sizeof chunk)) > 0)
    got.append(chunk, static_cast<size_t>(n));
  std::string answer = "echo:" + got;
  if (write(peer, answer.data(), answer.size()) < 0) return 1;
  close(peer);
  return 0;
}

/* A caller's telnet relay for the transfer benchmark (bench_xfer.py): a program that speaks raw bytes
 * (lrzsz) on one side, a telnet binary session on the other, as a terminal program would put them
 * together. It dials 127.0.0.1:PORT and moves bytes between that connection and the descriptor FD
 * it was given, until either side ends:
 *   - from the network, telnet commands are taken out (IAC IAC is one 0xFF), DO and WILL are
 *     answered once each (binary, echo and suppress-go-ahead agreed, everything else refused) and
 *     subnegotiations skipped;
 *   - towards the network, every 0xFF is doubled.
 * With -r it passes bytes unchanged both ways (for lrzsz to lrzsz through the same relay).
 *
 *   telnet_relay [-r] PORT FD        (built by bench_xfer.py: cc -O2 -o telnet_relay telnet_relay.c)
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

enum { IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240 };
enum { BINARY = 0, ECHO_OPT = 1, SGA = 3 };
enum { BUF = 65536 };

static int write_all(int fd, const unsigned char *p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w <= 0) return -1;
    p += w;
    n -= (size_t)w;
  }
  return 0;
}

/* Decoder state: 0 data, 1 after IAC, 2 after IAC and a verb, 3 in a subnegotiation, 4 IAC in it. */
static int state, verb;
static unsigned char answered[4][256];

static void answer(int net, int v, int option) {
  unsigned char reply[3] = {IAC, 0, (unsigned char)option};
  if (answered[v - WILL][option]) return;
  answered[v - WILL][option] = 1;
  if (v == DO) {
    reply[1] = (option == BINARY || option == SGA) ? WILL : WONT;
  } else if (v == WILL) {
    reply[1] = (option == BINARY || option == ECHO_OPT || option == SGA) ? DO : DONT;
  } else {
    return;
  }
  write_all(net, reply, sizeof reply);
}

static size_t decode(int net, const unsigned char *in, size_t n, unsigned char *out) {
  size_t o = 0;
  for (size_t i = 0; i < n; ++i) {
    int b = in[i];
    switch (state) {
      case 0: {
        /* Data: the run up to the next IAC is copied whole, as a terminal program's buffer would
           take it, so that the relay costs about what a plain copy does. */
        const unsigned char *iac = memchr(in + i, IAC, n - i);
        size_t run = iac ? (size_t)(iac - (in + i)) : n - i;
        memcpy(out + o, in + i, run);
        o += run;
        i += run;
        if (iac) state = 1;
        break;
      }
      case 1:
        if (b == IAC) { out[o++] = IAC; state = 0; }
        else if (b >= WILL && b <= DONT) { verb = b; state = 2; }
        else state = b == SB ? 3 : 0;
        break;
      case 2:
        answer(net, verb, b);
        state = 0;
        break;
      case 3:
        state = b == IAC ? 4 : 3;
        break;
      default:
        state = b == SE ? 0 : 3;
        break;
    }
  }
  return o;
}

static size_t encode(const unsigned char *in, size_t n, unsigned char *out) {
  size_t o = 0;
  for (size_t i = 0; i < n; ++i) {
    out[o++] = in[i];
    if (in[i] == IAC) out[o++] = IAC;
  }
  return o;
}

int main(int argc, char **argv) {
  int raw = argc > 1 && strcmp(argv[1], "-r") == 0;
  if (argc != 3 + raw) {
    fprintf(stderr, "usage: telnet_relay [-r] PORT FD\n");
    return 2;
  }
  int port = atoi(argv[1 + raw]);
  int local = atoi(argv[2 + raw]);
  int net = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in addr = {0};
  addr.sin_family = AF_INET;
  addr.sin_port = htons((unsigned short)port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (net < 0 || connect(net, (struct sockaddr *)&addr, sizeof addr) != 0) {
    perror("telnet_relay: connect");
    return 1;
  }
  int one = 1;
  setsockopt(net, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (!raw) {
    /* Binary both ways, asked for at once; the server's own offers of these two are then agreed. */
    static const unsigned char ask[] = {IAC, DO, BINARY, IAC, WILL, BINARY};
    write_all(net, ask, sizeof ask);
    answered[WILL - WILL][BINARY] = answered[DO - WILL][BINARY] = 1;
  }
  static unsigned char in[BUF], out[2 * BUF];
  struct pollfd fds[2] = {{net, POLLIN, 0}, {local, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents) {
      ssize_t n = read(net, in, sizeof in);
      if (n <= 0) break;
      size_t m = raw ? (size_t)n : decode(net, in, (size_t)n, out);
      if (write_all(local, raw ? in : out, m) != 0) break;
    }
    if (fds[1].revents) {
      ssize_t n = read(local, in, sizeof in);
      if (n <= 0) break;
      size_t m = raw ? (size_t)n : encode(in, (size_t)n, out);
      if (write_all(net, raw ? in : out, m) != 0) break;
    }
  }
  shutdown(local, SHUT_RDWR);
  shutdown(net, SHUT_RDWR);
  return 0;
}

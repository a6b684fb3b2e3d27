#include "platform/video/terminal_program.h"

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clock/clock.h"
#include "platform/clock/stop_signal.h"
#include "platform/video/terminal.h"

namespace platform {

namespace {

constexpr int64_t kShellLookMs = 200;           // how often a running shell is looked at
constexpr int64_t kShellHangupGraceMs = 2000;   // a hung-up shell is killed after this

// The full path of a program name, searched through PATH when it has no slash; "" if not found.
std::string resolve(const char* program) {
  if (program == nullptr || program[0] == '\0') return "";
  if (std::strchr(program, '/') != nullptr) return access(program, X_OK) == 0 ? program : "";
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr && path[0] != '\0' ? path : "/bin:/usr/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// Gives the terminal to a process group. The caller may be in the background by then, so
// SIGTTOU is held off for the call.
void give_terminal(int fd, pid_t group) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  tcsetpgrp(fd, group);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

ProgramRunner program_runner = nullptr;

}  // namespace

void set_program_runner(ProgramRunner runner) { program_runner = runner; }

const char* command_processor_path() {
  const char* shell = std::getenv("SHELL");
  return shell != nullptr && shell[0] != '\0' ? shell : "/bin/sh";
}

int run_in_real_terminal(const char* program) {
  if (program_runner != nullptr) return program_runner(program);
  const std::string path = resolve(program);
  if (path.empty()) return -1;
  const char* name = std::strrchr(path.c_str(), '/');
  name = name != nullptr ? name + 1 : path.c_str();
  std::string arg0 = name;
  char* argv[] = {arg0.data(), nullptr};

  // Job control only when the host owns its terminal.
  const int tty = STDIN_FILENO;
  const bool job_control = isatty(tty) != 0 && tcgetpgrp(tty) == getpgrp();

  terminal_suspend();
  const pid_t pid = fork();
  if (pid == 0) {
    if (job_control) {
      setpgid(0, 0);
      give_terminal(tty, getpid());
    }
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGCHLD}) {
      signal(sig, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(path.c_str(), argv);
    _exit(127);
  }
  int result = -1;
  if (pid > 0) {
    if (job_control) {
      setpgid(pid, pid);
      give_terminal(tty, pid);
    }
    // The shell is waited for in short sleeps, so that a stop request (a signal to the host, or its
    // terminal gone) hangs it up: the host never stays behind a shell nobody can reach.
    int64_t hung_up_at = -1;
    for (;;) {
      int status = 0;
      const pid_t done = waitpid(pid, &status, WUNTRACED | WNOHANG);
      if (done < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (done == 0) {
        const int64_t now = clock().monotonic_ms();
        const pid_t target = job_control ? -pid : pid;
        if (stop_signalled() && hung_up_at < 0) {
          kill(target, SIGHUP);
          kill(target, SIGCONT);
          hung_up_at = now;
        } else if (hung_up_at >= 0 && now - hung_up_at > kShellHangupGraceMs) {
          kill(target, SIGKILL);
        }
        clock().wait_until(now + kShellLookMs);
        continue;
      }
      if (WIFSTOPPED(status)) {
        // Stopped by Ctrl-Z: nobody else can bring it back, so carry on with it.
        if (job_control) give_terminal(tty, pid);
        kill(job_control ? -pid : pid, SIGCONT);
        continue;
      }
      result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (job_control) give_terminal(tty, getpgrp());
  }
  terminal_resume();
  return result;
}

}  // namespace platform

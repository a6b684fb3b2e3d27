/*
 * Runs DOS batch files as /bin/sh scripts in a child process. A command line is split into words,
 * the batch file and its arguments are translated to host paths, and the child gets its
 * descriptors, directory and signals set up before the shell replaces it. Lookups and allocations
 * are done before fork, because the child may make only async-signal-safe calls. A started batch
 * has to be collected by dos_wait_batch or by polling dos_batch_finished; setup that fails in the
 * child shows up as exit status 127.
 */
#include "platform/dos/command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/dos_internal.h"
#include "platform/dos/dos_names.h"

extern char** environ;

namespace platform {

using namespace dos_detail;

namespace {

constexpr const char* kShell = "/bin/sh";

bool has_separator(const std::string& text) {
  // A drive prefix counts too, so "C:FOO" is not a bare name.
  return text.find_first_of("\\/") != std::string::npos || (text.size() >= 2 && text[1] == ':');
}

// The host form of an argument that names an existing file or directory; the argument itself
// otherwise. Caller holds table_lock().
std::string host_argument(const std::string& arg, const char* work_dir) {
  if (arg.empty() || arg == "." || arg == ".." || dos_has_wildcards(arg)) return arg;
  bool bare = !has_separator(arg);
  std::string dos = arg;
  // Relative names are looked up from the batch's directory, not the host's: with work_dir
  // "C:\DOOR", "DATA\X.TXT" becomes "C:\DOOR\DATA\X.TXT". Rooted names and names with a drive stay
  // as they are.
  if (work_dir != nullptr && (bare || (arg[0] != '\\' && arg[0] != '/' && arg[1] != ':'))) {
    dos = std::string(work_dir) + "\\" + arg;
  }
  Resolved r;
  if (!resolve(dos.c_str(), Need::existing, false, r) || r.parts.empty()) return arg;
  // A bare name stays bare, in its host spelling, since the child changes to the work directory
  // before the shell starts.
  return bare ? r.parts.back().host : r.host;
}

bool ends_with_bat(const std::string& name) {
  // The size test refuses a file named just ".BAT".
  return name.size() > 4 && dos_upper(name.substr(name.size() - 4)) == ".BAT";
}

// In the child, between fork and execve: only async-signal-safe calls.
[[noreturn]] void exec_child(const BatchRun& run, const char* work_host, char* const* argv) {
  // The three descriptors are first copied to 3 or above, so that dup2 cannot overwrite one still
  // needed, as when in_fd is 1 and out_fd is 0.
  int fds[3] = {run.in_fd, run.out_fd, run.err_fd};
  int moved[3];
  for (int i = 0; i < 3; ++i) {
    moved[i] = fcntl(fds[i], F_DUPFD, 3);
    if (moved[i] < 0) _exit(127);
  }
  for (int i = 0; i < 3; ++i) {
    if (dup2(moved[i], i) < 0) _exit(127);
  }
  // Also closes the copies made above; if close_range fails, descriptors up to 1023 are closed one
  // by one.
  if (close_range(3, ~0U, 0) != 0) {
    for (int fd = 3; fd < 1024; ++fd) close(fd);
  }
  if (chdir(work_host) != 0) _exit(127);
  if (run.controlling_tty) {
    // setsid comes first because only a session leader without a terminal can take one; descriptor
    // 0 is already in_fd here.
    if (setsid() < 0 || ioctl(0, TIOCSCTTY, 0) != 0) _exit(127);
  }
  // Ignored signals and the signal mask survive execve. Without this reset the script would
  // inherit what install_stop_signals sets: SIGPIPE ignored and SIGTERM blocked.
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(kShell, argv, environ);
  _exit(127);
}

int status_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  // The shell's convention: a child killed by signal 9 gives 137.
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

}  // namespace

pid_t dos_start_batch(const char* bat_path, const std::vector<std::string>& args,
                      const BatchRun& run) {
  std::string script;
  std::string work_host;
  std::vector<std::string> words;
  {
    // Held for the lookups only and released before fork; the results are copied into the locals
    // above.
    std::lock_guard<std::mutex> guard(table_lock());
    Resolved r;
    if (!resolve(bat_path, Need::existing, false, r)) return -1;
    struct stat st;
    if (r.parts.empty() || stat(r.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      errno = ENOENT;
      return -1;
    }
    if (!ends_with_bat(r.parts.back().host)) {
      errno = ENOEXEC;
      return -1;
    }
    script = r.host;
    Resolved w;
    if (!resolve(run.work_dir != nullptr ? run.work_dir : ".", Need::existing, false, w)) return -1;
    if (stat(w.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      errno = ENOTDIR;
      return -1;
    }
    work_host = w.host;
    for (const std::string& a : args) words.push_back(host_argument(a, run.work_dir));
  }

  // The pointers refer into script and words, which must not change from here until fork.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>("sh"));
  argv.push_back(script.data());
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) exec_child(run, work_host.c_str(), argv.data());
  return pid;
}

int dos_wait_batch(pid_t pid) {
  // Catches the -1 of a failed start; waitpid would take it to mean any child.
  if (pid <= 0) return -1;
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status_of(wait_status);
}

bool dos_batch_finished(pid_t pid, int* status) {
  if (pid <= 0) return true;
  int wait_status = 0;
  pid_t done = waitpid(pid, &wait_status, WNOHANG);
  if (done == 0) return false;
  // The child is reaped once this returns true, so asking again for the same pid yields -1.
  if (status != nullptr) *status = done < 0 ? -1 : status_of(wait_status);
  return true;
}

int dos_run_batch(const char* bat_path, const std::vector<std::string>& args,
                  const BatchRun& run) {
  return dos_wait_batch(dos_start_batch(bat_path, args, run));
}

int dos_command(const char* line, const BatchRun& run) {
  if (line == nullptr) {
    errno = EINVAL;
    return -1;
  }
  std::vector<std::string> words;
  std::string word;
  // Only the first line counts, and quotes have no special meaning.
  for (const char* p = line; *p != '\0' && *p != '\r' && *p != '\n'; ++p) {
    if (*p == ' ' || *p == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(*p);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  if (words.empty()) return 0;
  // CTTY is accepted as a success without running anything.
  if (dos_upper(words[0]) == "CTTY") return 0;
  std::string command = words[0];
  words.erase(words.begin());
  // A name without extension names its batch file, as with COMMAND.COM.
  std::size_t name_start = command.find_last_of("\\/:");
  // Only a dot in the last part counts as an extension: "C:\A.B\RUN" still becomes
  // "C:\A.B\RUN.BAT".
  name_start = name_start == std::string::npos ? 0 : name_start + 1;
  if (command.find('.', name_start) == std::string::npos) command += ".BAT";
  return dos_run_batch(command.c_str(), words, run);
}

}  // namespace platform

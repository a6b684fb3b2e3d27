/*
 * Runs the terminal for the host: one thread draws the screen and reads the keys, while the
 * foreground starts, suspends, resumes and stops it. terminal_start opens the wake pipe, saves the
 * terminal's modes, chooses curses or headless and starts the thread. The other calls work under
 * the same lifecycle lock, and the foreground touches curses just while the thread is stopped.
 * Video changes, SIGWINCH and the request to quit reach the thread as a byte in the pipe its poll
 * waits on. The handler for deadly signals relies on the saved modes and escape bytes, kept
 * outside Terminal so that it needs no lock.
 */
#include "platform/video/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/clock/stop_signal.h"
#include "platform/video/conio.h"
#include "platform/video/curses_screen.h"
#include "platform/video/key_decoder.h"
#include "platform/video/keyboard.h"
#include "platform/video/screen.h"

namespace platform {

namespace {

// Changes are drawn this long after the first of them, so that a burst is drawn once.
constexpr int kDrawDelayMs = 10;
constexpr int kCtrlL = 12;

enum class Mode { off, curses, headless };

// lifecycle guards the mode, the flags beside it and the thread handle. run must not take it:
// stop_thread joins while its caller holds the lock, so the two would wait for each other forever.
struct Terminal {
  std::mutex lifecycle;
  Mode mode = Mode::off;
  bool suspended = false;
  bool keyboard = false;         // standard input is a terminal
  std::thread thread;
  std::atomic<bool> quit{false};
  CursesScreen screen;
  struct sigaction old_winch {};
  bool winch_installed = false;
};

Terminal& term() {
  static Terminal t;
  return t;
}

// What signal handlers need, kept where they can reach it without locks.
std::atomic<int> wake_write_fd{-1};
int wake_read_fd = -1;
std::atomic<bool> resized{false};
std::atomic<bool> drawing{false};
std::atomic<bool> reader_running{false};

// The terminal as it was before the host took it, for every way out.
termios saved_modes{};
std::atomic<int> saved_modes_fd{-1};
char emergency_reset[256];
std::atomic<std::size_t> emergency_reset_length{0};

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void wake_thread() {
  const int fd = wake_write_fd.load(std::memory_order_acquire);
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(fd, &byte, 1);  // a full pipe already holds a wake-up
  }
}

void on_winch(int) {
  // write may change errno, and the interrupted code may be about to read its own.
  const int saved_errno = errno;
  resized.store(true);
  wake_thread();
  errno = saved_errno;
}

// Async-signal-safe: puts the terminal back to normal.
void restore_terminal_now() {
  const std::size_t n = emergency_reset_length.load();
  if (n > 0) {
    [[maybe_unused]] ssize_t w = write(STDOUT_FILENO, emergency_reset, n);
  }
  const int fd = saved_modes_fd.load();
  if (fd >= 0) tcsetattr(fd, TCSANOW, &saved_modes);
}

constexpr int kDeadlySignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
struct sigaction previous_action[NSIG];

void on_deadly_signal(int sig) {
  restore_terminal_now();
  // Hand the signal on to whoever had it before (the default kills the process).
  sigaction(sig, &previous_action[sig], nullptr);
  // The signal is blocked while its handler runs, so this one stays pending and meets the restored
  // action when the handler returns.
  raise(sig);
}

void install_way_out_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // terminal_start has called term() before this, so the Terminal is destroyed after this exit
  // handler has run. Destroying it with the thread still joinable would end the process through
  // std::terminate.
  std::atexit([] { terminal_stop(); });
  struct sigaction action {};
  action.sa_handler = on_deadly_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (int sig : kDeadlySignals) sigaction(sig, &action, &previous_action[sig]);
  // A host that handles these itself stops in order and calls terminal_stop.
  for (int sig : kStopSignals) {
    struct sigaction current {};
    sigaction(sig, nullptr, &current);
    if (current.sa_handler == SIG_DFL) sigaction(sig, &action, &previous_action[sig]);
  }
}

void save_modes(int fd) {
  // The first save wins, since a later one could record modes set here. The descriptor is stored
  // after the modes because restore_terminal_now takes it as the sign that they are filled in.
  if (saved_modes_fd.load() >= 0) return;
  if (tcgetattr(fd, &saved_modes) == 0) saved_modes_fd.store(fd);
}

void set_emergency_reset(const std::string& text) {
  const std::size_t n = text.size() < sizeof emergency_reset ? text.size() : sizeof emergency_reset - 1;
  // A crash during the copy must not write half a string, so the length stays 0 until the bytes
  // are in place. At most 255 bytes are kept.
  emergency_reset_length.store(0);
  std::memcpy(emergency_reset, text.data(), n);
  emergency_reset_length.store(n);
}

// Headless with a keyboard: keys one at a time and unechoed; Ctrl-C still interrupts.
void keyboard_modes_on() {
  termios modes = saved_modes;
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Moves the decoded keys to the keyboard queue. While drawing, Ctrl-L asks for a full redraw
// instead and never reaches the queue; headless, it is a key like the others.
void deliver(KeyDecoder& decoder, bool draw, bool* full_redraw) {
  for (int code : decoder.take()) {
    if (code == kCtrlL && draw) {
      *full_redraw = true;
    } else {
      push_key(code);
    }
  }
}

// The terminal's thread: draws the screen and reads the keyboard; blocks in poll when idle.
void run(bool draw, bool keys) {
  Terminal& t = term();
  KeyDecoder decoder;
  bool stdin_open = keys;
  int64_t last_byte = 0;
  // The first pass draws at once and takes the change mark. The mark may have been set before the
  // hook was installed, and while it stays set the hook is not called.
  bool draw_due = draw;
  bool full = draw;
  int64_t draw_at = now_ms();
  while (!t.quit.load()) {
    const int64_t now = now_ms();
    int timeout = -1;
    if (decoder.pending()) {
      // A byte at 1000 ms with the time now 1030 leaves 70 ms. poll must return then, since a lone
      // ESC is known by nothing following it.
      const int64_t left = last_byte + KeyDecoder::kEscapeDelayMs - now;
      timeout = left > 0 ? static_cast<int>(left) : 0;
    }
    if (draw_due) {
      const int64_t left = draw_at - now;
      const int wait = left > 0 ? static_cast<int>(left) : 0;
      // The nearer deadline counts; -1 means there is none and must not pass for the smaller.
      if (timeout < 0 || wait < timeout) timeout = wait;
    }
    pollfd fds[2] = {{wake_read_fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    const int ready = poll(fds, stdin_open ? 2 : 1, timeout);
    if (ready < 0 && errno != EINTR) break;
    if (t.quit.load()) break;
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
      char drain[64];
      // The pipe does not block, so the loop ends once it is empty; bytes left in it would make
      // the next poll return at once.
      while (read(wake_read_fd, drain, sizeof drain) > 0) {
      }
      // Later wake-ups leave draw_at alone: with changes at 500, 504 and 508 ms, the one drawing
      // falls due at 510.
      if (draw && !draw_due) {
        draw_due = true;
        draw_at = now_ms() + kDrawDelayMs;
      }
    }
    // Any event counts, since a hang-up can come without POLLIN and the read has to find it out.
    if (stdin_open && ready > 0 && fds[1].revents != 0) {
      uint8_t buffer[256];
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n > 0) {
        for (ssize_t i = 0; i < n; ++i) decoder.add(buffer[i]);
        last_byte = now_ms();
        deliver(decoder, draw, &full);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        // The terminal went away (hung up: reads give end of file or EIO): no more keys, and
        // nobody left to operate the host, which stops as on SIGHUP.
        stdin_open = false;
        request_stop();
      }
    }
    if (decoder.pending()) {
      const int64_t quiet = now_ms() - last_byte;
      decoder.idle(static_cast<int>(quiet > 1000000 ? 1000000 : quiet));
      deliver(decoder, draw, &full);
    }
    if (draw && resized.exchange(false)) {
      t.screen.resize();
      full = true;
    }
    if (draw && full && !draw_due) {
      draw_due = true;
      draw_at = now_ms();
    }
    if (draw_due && now_ms() >= draw_at) {
      // Taken before the cells are read: a change made during the drawing sets the mark again and
      // wakes the thread once more.
      video_take_changed();
      if (video_take_bell()) t.screen.beep();
      t.screen.draw(full);
      full = false;
      draw_due = false;
    }
  }
}

bool open_wake_pipe() {
  if (wake_read_fd >= 0) return true;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  wake_read_fd = fds[0];
  wake_write_fd.store(fds[1], std::memory_order_release);
  return true;
}

void close_wake_pipe() {
  // Withdrawn before it is closed, so that a wake_thread starting later finds -1 and not a closed
  // or reused descriptor.
  const int fd = wake_write_fd.exchange(-1);
  if (fd >= 0) close(fd);
  if (wake_read_fd >= 0) close(wake_read_fd);
  wake_read_fd = -1;
}

void start_thread(Terminal& t) {
  const bool draw = t.mode == Mode::curses;
  if (!draw && !t.keyboard) return;
  t.quit.store(false);
  reader_running.store(t.keyboard);
  t.thread = std::thread(run, draw, t.keyboard);
}

void stop_thread(Terminal& t) {
  if (!t.thread.joinable()) return;
  t.quit.store(true);
  // poll may be waiting without a timeout and would not look at quit by itself.
  wake_thread();
  t.thread.join();
  reader_running.store(false);
}

void install_winch(Terminal& t) {
  struct sigaction action {};
  action.sa_handler = on_winch;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  t.winch_installed = sigaction(SIGWINCH, &action, &t.old_winch) == 0;
}

void remove_winch(Terminal& t) {
  if (t.winch_installed) sigaction(SIGWINCH, &t.old_winch, nullptr);
  t.winch_installed = false;
}

void enter_drawing() {
  con_set_plain_echo(false);
  drawing.store(true);
  video_set_change_hook(wake_thread);
}

void leave_drawing() {
  video_set_change_hook(nullptr);
  drawing.store(false);
  con_set_plain_echo(true);
}

}  // namespace

void terminal_start() {
  Terminal& t = term();
  std::lock_guard lock(t.lifecycle);
  if (t.mode != Mode::off) return;
  t.keyboard = isatty(STDIN_FILENO) != 0;
  const bool want_curses = !con_headless();
  if (!open_wake_pipe()) {
    t.keyboard = false;
    t.mode = Mode::headless;
    return;
  }
  // Saved before curses opens, because raw and noecho change them.
  if (want_curses) save_modes(STDOUT_FILENO);
  else if (t.keyboard) save_modes(STDIN_FILENO);
  install_way_out_handlers();
  if (want_curses && t.screen.open(stdout, t.keyboard ? stdin : nullptr)) {
    t.mode = Mode::curses;
    set_emergency_reset(t.screen.emergency_reset());
    install_winch(t);
    enter_drawing();
  } else {
    t.mode = Mode::headless;
    if (t.keyboard) {
      // Standard output has no modes to save when it is not a terminal; keyboard_modes_on builds
      // on the saved ones, so standard input supplies them.
      if (saved_modes_fd.load() < 0) save_modes(STDIN_FILENO);
      keyboard_modes_on();
    }
  }
  t.suspended = false;
  start_thread(t);
}

void terminal_stop() {
  Terminal& t = term();
  std::lock_guard lock(t.lifecycle);
  if (t.mode == Mode::off) return;
  stop_thread(t);
  if (t.mode == Mode::curses) {
    leave_drawing();
    if (!t.suspended) {
      t.screen.close();
      std::fflush(stdout);
      // Leaving the alternate screen takes the last picture with it, so it is printed as text. A
      // suspended terminal already got that text from terminal_suspend.
      if (t.screen.uses_alternate_screen()) write_all(STDOUT_FILENO, t.screen.plain_text());
    } else {
      t.screen.close();
    }
    remove_winch(t);
  }
  emergency_reset_length.store(0);
  const int fd = saved_modes_fd.exchange(-1);
  if (fd >= 0) tcsetattr(fd, TCSANOW, &saved_modes);
  close_wake_pipe();
  t.mode = Mode::off;
  t.suspended = false;
}

void terminal_suspend() {
  Terminal& t = term();
  std::lock_guard lock(t.lifecycle);
  if (t.mode == Mode::off || t.suspended) return;
  stop_thread(t);
  if (t.mode == Mode::curses) {
    leave_drawing();
    t.screen.leave();
    std::fflush(stdout);
    write_all(STDOUT_FILENO, "\033[H\033[2J" + t.screen.plain_text());
  }
  const int fd = saved_modes_fd.load();
  if (fd >= 0) tcsetattr(fd, TCSANOW, &saved_modes);
  t.suspended = true;
}

void terminal_resume() {
  Terminal& t = term();
  std::lock_guard lock(t.lifecycle);
  if (t.mode == Mode::off || !t.suspended) return;
  if (t.mode == Mode::curses) {
    // reenter draws from this thread, so it has to finish before start_thread.
    t.screen.reenter();
    enter_drawing();
  } else if (t.keyboard) {
    keyboard_modes_on();
  }
  t.suspended = false;
  start_thread(t);
}

bool terminal_drawing() { return drawing.load(); }
bool terminal_has_keyboard() { return reader_running.load(); }

}  // namespace platform

// Kept apart from the other tty code: the kernel's termios2 header cannot share a file with
// <termios.h>.
#include <asm/ioctls.h>
#include <asm/termbits.h>

#include <cstdint>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace platform {

bool tty_set_any_speed(int fd, int32_t bps) {
  struct termios2 tio;
  if (ioctl(fd, TCGETS2, &tio) != 0) return false;
  tio.c_cflag &= ~CBAUD;
  tio.c_cflag |= BOTHER;
  tio.c_ispeed = static_cast<speed_t>(bps);
  tio.c_ospeed = static_cast<speed_t>(bps);
  return ioctl(fd, TCSETS2, &tio) == 0;
}

}  // namespace platform

namespace platform {

int32_t tty_get_speed(int fd) {
  struct termios2 tio;
  if (ioctl(fd, TCGETS2, &tio) != 0) return -1;
  return static_cast<int32_t>(tio.c_ospeed);
}

}  // namespace platform

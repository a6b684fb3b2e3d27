// The settings record and the three tables that the configuration file fills.
//
// One `Settings` instance (`settings`) lives for the whole run. Capacities are part of the data
// model: every text field is a NUL-terminated byte buffer of the size given here, and every copy
// into one is bounded by it.
#pragma once

#include <array>
#include <cstdint>

constexpr int max_users = 10;
constexpr int max_accesses = 25;
constexpr int max_protocols = 6;

// Security levels: a guarded feature is open to a caller whose level is at least its threshold.
constexpr int16_t level_nobody = 11;  // a threshold that shuts a feature for everybody
constexpr int16_t level_unset = -1;   // no threshold set (chdir_level, default_access_level)

struct UserAccount {
  char first_name[16];
  char last_name[31];
  char password[9];
  int16_t security_level;
  char mailbox_name[9];
};

struct AccessEntry {
  char path[63];
  int16_t level;
};

struct ExternalProtocol {
  char display_name[36];
  char upload_batch[9];
  char download_batch[9];
};

// Where the COM port's line goes (DEVICE:).
enum class DeviceKind : int8_t { com_default, tty, telnet, tcp };

struct Settings {
  int16_t debug;
  int16_t com_port;
  int16_t irq_vector;
  int32_t config_baud;
  int16_t baud_locked;
  int16_t ringback;
  int16_t fax_mode;
  int16_t isdn_mode;
  char init_string[50];
  char reset_string[15];
  char hangup_string[15];
  int16_t hangup_defined;
  int16_t boot_level;
  int16_t overwrite_level;
  int16_t sysop_level;
  int16_t view_level;
  int16_t upload_level;
  int16_t chat_enabled;
  int16_t shell_level;
  int16_t type_level;
  int16_t event_defined;
  int16_t event_hour;
  int16_t event_minute;
  char start_dir[64];
  int16_t chdir_level;
  int16_t default_access_level;
  int16_t use_carrier_detect;
  int16_t log_mode;
  int16_t download_level;
  int16_t private_level;
  int16_t public_level;
  int16_t prime_transmitter;
  char upload_dir[64];
  int16_t upload_dir_level;
  int16_t upload_dir_defined;

  std::array<UserAccount, max_users> users;
  int16_t user_count;
  std::array<AccessEntry, max_accesses> accesses;
  int16_t access_last;
  std::array<ExternalProtocol, max_protocols> protocols;
  int16_t protocol_last;

  // The two Linux settings (first read only). DEVICE: names where the port's line goes: a tty
  // path, or the built-in virtual modem on a TCP address ("telnet"/"tcp"). device_host and
  // device_port are filled for the virtual modem, device_path for a tty.
  DeviceKind device_kind;
  char device_path[256];
  char device_host[64];
  uint16_t device_port;
  // MIRROR:Y: the host's output, when not drawn on a terminal, mirrors the whole local screen
  // (callers' typing included) instead of carrying only the host's messages and the calls' events.
  int16_t mirror_screen;
  // LOCKOUT: the virtual modem answers an address BUSY for lockout_minutes after
  // lockout_failures failed logons from it within lockout_minutes (0 failures: never).
  int16_t lockout_failures;
  int16_t lockout_minutes;
};

extern Settings settings;

// Sets the defaults that hold before the configuration is read.
void set_default_settings(Settings& s);

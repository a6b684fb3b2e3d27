// The hidden TIME command and the user list.
#pragma once

void show_system_time();
void show_user_list();

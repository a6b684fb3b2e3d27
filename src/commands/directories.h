// Directory listing and change under the access table.
#pragma once

void list_directory();
void change_directory();

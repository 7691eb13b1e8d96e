#pragma once

// Fills buf (size bytes) with the prefix of log lines, local time and
// process id, as in "14:03:59 (4312):"; returns buf.
char* noxta_log_prefix(char* buf, int size);

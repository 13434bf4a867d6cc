#pragma once
// The log file name of a board attached by network address: the address text with its first
// ':' as '-' and ".log" behind it. The file belongs in the current directory under a plain
// name, so everything else that a file name cannot hold or that leads elsewhere becomes '_':
// '/', '\', every further ':', the characters Windows refuses in names (< > " | ? *), control
// characters (see control_chars.h) and each dot of a run of two or more; a name that Windows
// would open as a device (CON, NUL, COM1, ... before its first dot) gets a '_' in front.
#include <string>

std::string NetLogFileName(const char* address);

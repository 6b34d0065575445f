// printf into a std::string, for the lines and JSON both tools write.
#pragma once

#include <string>

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

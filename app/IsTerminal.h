#pragma once

#include <cstdio>

/// True when @p stream writes to a terminal or console window, read by a person rather
/// than by a program. One implementation per platform, chosen by CMake.
bool isTerminal(std::FILE *stream);

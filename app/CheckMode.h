#pragma once

#include "LaunchOptions.h"

#include <cstdio>

/// The check without a window, in every mode through one CheckRunner: one request (the
/// output text, or with --json its object), --compare's one per route or --repeat's
/// series. Writes the reports to @p out and what is said about them to @p err, and
/// returns the exit status. A run that Ctrl-C cut short writes what it has, then ends by
/// the signal instead of returning.
int runCheck(const LaunchOptions &options, std::FILE *out, std::FILE *err);

#pragma once

#include "Inet.h"

#include <memory>

/// The transfer component the window and the check talk to the server through. The one
/// place in the launcher that names libcurl's implementation.
std::unique_ptr<Inet> makeTransfer();

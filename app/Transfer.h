#pragma once

#include "Inet.h"
#include "proxy/StoredLogin.h"

#include <memory>
#include <optional>

/// The transfer component the window and the check talk to the server through. The one
/// place in the launcher that names libcurl's implementation, and that tells it where a
/// proxy's login comes from: @p typed (--proxy-user) for any proxy, else the one the
/// proxy setting holds, else the one the system keeps for that proxy. The window's seam
/// knows nothing of logins.
std::unique_ptr<Inet> makeTransfer(const std::optional<ProxyLogin> &typed = std::nullopt);

/// True while work a component started outlives it: an OS proxy lookup that was given up
/// but is still running (an endless PAC script cannot be stopped). A process that has its
/// verdict must not wait for it.
bool transferWorkLeft();

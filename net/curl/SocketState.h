#pragma once

#include <QtGlobal>

/// What a socket's notifier may not say by itself. One file per platform.
namespace SocketState {

/// True where a notifier hears only of changes, so that a connect which failed before
/// the notifier was made is never reported (Windows' WSAAsyncSelect).
bool failuresMayGoUnseen();

/// True when the socket's connect has already failed.
bool hasFailed(qintptr socket);

/// True when the socket's connect went through and still stands.
bool connected(qintptr socket);

} // namespace SocketState

/*
 * Asks Winsock how a connect stands without waiting for it: select() shows a failure,
 * getpeername() a peer.
 */
#include "SocketState.h"

#include <winsock2.h>

bool SocketState::failuresMayGoUnseen()
{
    return true;
}

// Windows reports a failed non-blocking connect in select()'s exception set.
bool SocketState::hasFailed(qintptr socket)
{
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(SOCKET(socket), &failed);
    // A zero time-out makes select() return at once instead of blocking.
    timeval now {0, 0};
    return select(0, nullptr, nullptr, &failed, &now) == 1;
}

bool SocketState::connected(qintptr socket)
{
    sockaddr_storage peer {};
    int length = sizeof peer;
    return getpeername(SOCKET(socket), reinterpret_cast<sockaddr *>(&peer), &length) == 0;
}

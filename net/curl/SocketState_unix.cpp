#include "SocketState.h"

#include <sys/socket.h>

// poll() reports a failed connect as long as it stands, whenever the notifier is made.
bool SocketState::failuresMayGoUnseen()
{
    return false;
}

bool SocketState::hasFailed(qintptr)
{
    return false;
}

bool SocketState::connected(qintptr socket)
{
    sockaddr_storage peer {};
    socklen_t length = sizeof peer;
    return getpeername(int(socket), reinterpret_cast<sockaddr *>(&peer), &length) == 0;
}

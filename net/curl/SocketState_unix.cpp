#include "SocketState.h"

// poll() reports a failed connect as long as it stands, whenever the notifier is made.
bool SocketState::failuresMayGoUnseen()
{
    return false;
}

bool SocketState::hasFailed(qintptr)
{
    return false;
}

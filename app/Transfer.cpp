#include "Transfer.h"

#include "curl/CurlInet.h"
#include "proxy/ProxyLookup.h"

std::unique_ptr<Inet> makeTransfer(const std::optional<ProxyLogin> &typed)
{
    auto engine = std::make_unique<CurlInet>();
    engine->setTypedLogin(typed);
    engine->setStoredLogins(&storedProxyLogin);
    return engine;
}

bool transferWorkLeft()
{
    return ProxyLookup::busy();
}

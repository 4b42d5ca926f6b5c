#pragma once

#include "AsyncAnswer.h"
#include "SystemProxy.h"

#include <QString>

#include <functional>
#include <memory>

/// Asks the operating system's proxy settings off the calling thread. A PAC script may
/// take any time to fetch or never return, and nothing that can block runs on the GUI
/// thread; the answer comes back queued to the receiver's thread.
///
/// One worker thread serves the process, so libproxy's factory and WinHTTP's session,
/// with the PAC script they cache, live as long as it does. A worker caught in a lookup
/// that was given up is left to finish alone, and the next lookup gets a new one.
namespace ProxyLookup {

struct Job : AsyncAnswer::Job<SystemProxy>
{
    QString url;
    ProxySource consulting; ///< under the job's mutex
};

/// A lookup in flight. Dropping it means its answer never arrives.
class Ticket : public AsyncAnswer::Ticket<Job>
{
public:
    using AsyncAnswer::Ticket<Job>::Ticket;

    /// The source the lookup was asking last (a PAC script with its URL, automatic
    /// detection); None before it asked any that may take long.
    ProxySource consulting() const;
};

/// Looks @p url up. @p done runs on @p receiver's thread with the answer, unless the
/// ticket is gone by then or @p receiver has been destroyed.
std::unique_ptr<Ticket> start(
        const QString &url, QObject *receiver, std::function<void(const SystemProxy &)> done);

/// True while some worker is still inside a lookup, abandoned or not. A process that has
/// its verdict must not wait for one: an endless PAC script cannot be stopped.
bool busy();

/// The lookup itself, replaceable for tests; systemProxyFor() unless set.
void setResolverForTesting(std::function<SystemProxy(const QString &)> resolver);

} // namespace ProxyLookup

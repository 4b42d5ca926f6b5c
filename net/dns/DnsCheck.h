#pragma once

#include "AsyncAnswer.h"

#include <QString>

#include <functional>
#include <memory>

/// Asks the system's DNS server about a name once more, directly, after a lookup failed:
/// the system's resolver says the same for a name that does not exist, a server that
/// answered with a failure and one that never answered. One file per platform.
namespace DnsCheck {

enum class Answer {
    Found, ///< the name has an address after all
    NoSuchName, ///< the server says the name, or any address of it, does not exist
    ServerFailed, ///< the server answered with a failure of its own
    NoAnswer, ///< no server answered in time
    Unknown, ///< the question could not be asked
};

/// The answer of a DNS reply with response code @p rcode and @p answers records.
Answer fromReply(int rcode, int answers);
/// The answer DnsQuery_W gave with @p status (0, a DNS_ERROR_* or a Win32 error).
Answer fromDnsStatus(long status);

/// Asks about @p name and waits, as long as the system's resolver settings let it.
Answer ask(const QString &name);

using Job = AsyncAnswer::Job<Answer>;

/// A question in flight. Dropping it means its answer never arrives.
class Ticket : public AsyncAnswer::Ticket<Job>
{
public:
    using AsyncAnswer::Ticket<Job>::Ticket;
};

/// Asks about @p name on a thread of its own, which nothing waits for: DnsQuery_W takes no
/// time-out. @p done runs on @p receiver's thread, unless the ticket is gone by then.
std::unique_ptr<Ticket> start(
        const QString &name, QObject *receiver, std::function<void(Answer)> done);

} // namespace DnsCheck

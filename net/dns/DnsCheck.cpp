#include "DnsCheck.h"

#include <QObject>

#include <mutex>
#include <thread>

namespace DnsCheck {

Answer fromReply(int rcode, int answers)
{
    switch (rcode) {
    case 0: // NOERROR: with no record, the name has no address
        return answers > 0 ? Answer::Found : Answer::NoSuchName;
    case 3: // NXDOMAIN
        return Answer::NoSuchName;
    default: // SERVFAIL, REFUSED, FORMERR, NOTIMP and the rest
        return Answer::ServerFailed;
    }
}

Answer fromDnsStatus(long status)
{
    switch (status) {
    case 0:
        return Answer::Found;
    case 9003: // DNS_ERROR_RCODE_NAME_ERROR
    case 9501: // DNS_INFO_NO_RECORDS
        return Answer::NoSuchName;
    case 9001: // DNS_ERROR_RCODE_FORMAT_ERROR
    case 9002: // DNS_ERROR_RCODE_SERVER_FAILURE
    case 9004: // DNS_ERROR_RCODE_NOT_IMPLEMENTED
    case 9005: // DNS_ERROR_RCODE_REFUSED
        return Answer::ServerFailed;
    case 1460: // ERROR_TIMEOUT
        return Answer::NoAnswer;
    default:
        return Answer::Unknown;
    }
}

std::unique_ptr<Ticket> start(
        const QString &name, QObject *receiver, std::function<void(Answer)> done)
{
    auto job = std::make_shared<Job>();
    job->receiver = receiver;
    job->done = std::move(done);
    // Never joined: a question that never ends must not hold up the verdict or the exit.
    std::thread([job, name] { Job::deliver(job, ask(name)); }).detach();
    return std::make_unique<Ticket>(job);
}

} // namespace DnsCheck

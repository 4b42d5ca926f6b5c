#include "DnsCheck.h"

#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>

#include <cstring>

// One query for the name's A record, sent as the system's resolver would, to the servers
// of resolv.conf with its time-outs; the reply's code says what the server thought.
DnsCheck::Answer DnsCheck::ask(const QString &name)
{
    struct __res_state state;
    std::memset(&state, 0, sizeof state);
    if (res_ninit(&state) != 0)
        return Answer::Unknown;
    // As for dig: glibc hands back a server's SERVFAIL or REFUSED instead of going on to
    // the next server and then reporting a time-out, which would read as no answer.
    state.pfcode = RES_PRF_REPLY;
    const QByteArray ascii = name.toUtf8();
    unsigned char query[NS_PACKETSZ];
    unsigned char reply[NS_PACKETSZ];
    Answer answer = Answer::Unknown;
    const int length = res_nmkquery(&state, ns_o_query, ascii.constData(), ns_c_in, ns_t_a, nullptr,
            0, nullptr, query, sizeof query);
    if (length > 0) {
        const int got = res_nsend(&state, query, length, reply, sizeof reply);
        if (got < int(sizeof(HEADER))) {
            answer = Answer::NoAnswer;
        } else {
            HEADER header;
            std::memcpy(&header, reply, sizeof header);
            answer = fromReply(header.rcode, ntohs(header.ancount));
        }
    }
    res_nclose(&state);
    return answer;
}

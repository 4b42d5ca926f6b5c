#include "DnsCheck.h"

#include <windows.h>

#include <windns.h>

// One query for the name's A record past the cache, to the servers Windows uses.
DnsCheck::Answer DnsCheck::ask(const QString &name)
{
    const std::wstring wide = name.toStdWString();
    PDNS_RECORD records = nullptr;
    const DNS_STATUS status = DnsQuery_W(
            wide.c_str(), DNS_TYPE_A, DNS_QUERY_BYPASS_CACHE, nullptr, &records, nullptr);
    if (records)
        DnsRecordListFree(records, DnsFreeRecordList);
    return fromDnsStatus(long(status));
}

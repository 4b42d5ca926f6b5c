/*
 * Checks how a DNS reply code with its answer count, or a Windows status, is turned into an
 * Answer. QTest calls each test function once per row of its table, and both functions under test
 * take plain numbers, so no name server is involved.
 */
#include "dns/DnsCheck.h"

#include <QTest>

using Answer = DnsCheck::Answer;

// What the DNS server's second answer says, from its reply (Linux) or DnsQuery_W's status
// (Windows): both read here on every system.
class TestDnsCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromReply_data();
    void fromReply();
    void fromDnsStatus_data();
    void fromDnsStatus();
};

void TestDnsCheck::fromReply_data()
{
    QTest::addColumn<int>("rcode");
    QTest::addColumn<int>("answers");
    QTest::addColumn<Answer>("answer");
    QTest::newRow("an address") << 0 << 1 << Answer::Found;
    // Code 0 without a record gives the same answer as NXDOMAIN: either way there is no address.
    QTest::newRow("the name, but no address") << 0 << 0 << Answer::NoSuchName;
    QTest::newRow("NXDOMAIN") << 3 << 0 << Answer::NoSuchName;
    QTest::newRow("SERVFAIL") << 2 << 0 << Answer::ServerFailed;
    QTest::newRow("REFUSED") << 5 << 0 << Answer::ServerFailed;
    QTest::newRow("FORMERR") << 1 << 0 << Answer::ServerFailed;
}

void TestDnsCheck::fromReply()
{
    QFETCH(int, rcode);
    QFETCH(int, answers);
    QFETCH(Answer, answer);
    QCOMPARE(DnsCheck::fromReply(rcode, answers), answer);
}

void TestDnsCheck::fromDnsStatus_data()
{
    // QTest checks the type of each value against its column, hence the L on the numbers below.
    QTest::addColumn<long>("status");
    QTest::addColumn<Answer>("answer");
    QTest::newRow("success") << 0L << Answer::Found;
    QTest::newRow("DNS_ERROR_RCODE_NAME_ERROR") << 9003L << Answer::NoSuchName;
    QTest::newRow("DNS_INFO_NO_RECORDS") << 9501L << Answer::NoSuchName;
    QTest::newRow("DNS_ERROR_RCODE_SERVER_FAILURE") << 9002L << Answer::ServerFailed;
    QTest::newRow("DNS_ERROR_RCODE_REFUSED") << 9005L << Answer::ServerFailed;
    // The one row in either table that expects NoAnswer: a time-out has no reply code to read.
    QTest::newRow("ERROR_TIMEOUT") << 1460L << Answer::NoAnswer;
    // An unlisted status must not be blamed on the server.
    QTest::newRow("anything else") << 87L << Answer::Unknown;
}

void TestDnsCheck::fromDnsStatus()
{
    QFETCH(long, status);
    QFETCH(Answer, answer);
    QCOMPARE(DnsCheck::fromDnsStatus(status), answer);
}

QTEST_GUILESS_MAIN(TestDnsCheck)
#include "tst_dnscheck.moc"

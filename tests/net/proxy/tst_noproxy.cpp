/*
 * Holds noProxyMatches() to a table of hosts and no_proxy values, each with the verdict expected.
 * matches_data() turns the array into QTest rows, and matches() makes one call per row. The rows
 * cover names, compared whole or as a suffix at a dot, and addresses, compared by value or by
 * prefix length.
 */
#include "proxy/NoProxy.h"

#include <QTest>

using namespace Qt::StringLiterals;

// no_proxy read the way curl 7.88 reads it. The rows under "curl:" are curl's own cases
// (its unit test 1614), with the host as a URL gives it: IPv6 without brackets.
class TestNoProxy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matches_data();
    void matches();
};

void TestNoProxy::matches_data()
{
    QTest::addColumn<QString>("host");
    // Commas, blanks and tabs separate the entries, and a run of them counts as one separator. "*"
    // exempts every host only if it is the entire value: in "*,other" or " * " it is an ordinary
    // name, and "*.example.com" is no pattern either.
    QTest::addColumn<QString>("noProxy");
    // True means that the host is reached without the proxy. An empty value exempts nothing.
    QTest::addColumn<bool>("exempt");

    const struct
    {
        // Printed with a failure, so it states the rule that the row stands for.
        const char *name;
        // UTF-16 literals, ended by a zero as fromUtf16() needs when it is given no length.
        const char16_t *host;
        const char16_t *noProxy;
        bool exempt;
    } rows[] = {
            {"curl: blank-separated", u"www.example.com", u"localhost .example.com .example.de",
                    true},
            {"curl: leading dot", u"www.example.com", u"localhost,.example.com,.example.de", true},
            {"curl: host with a trailing dot", u"www.example.com.",
                    u"localhost,.example.com,.example.de", true},
            {"curl: leading dot matches the domain itself", u"example.com",
                    u"localhost,.example.com,.example.de", true},
            {"curl: domain with a trailing dot", u"example.com.",
                    u"localhost,.example.com,.example.de", true},
            {"curl: entry with a trailing dot", u"www.example.com",
                    u"localhost,.example.com.,.example.de", true},
            {"curl: exact entry with a trailing dot", u"www.example.com",
                    u"localhost,www.example.com.,.example.de", true},
            {"curl: exact name", u"example.com", u"localhost,example.com,.example.de", true},
            {"curl: exact name, host with a trailing dot", u"example.com.",
                    u"localhost,example.com,.example.de", true},
            {"curl: no match inside a label", u"nexample.com", u"localhost,example.com,.example.de",
                    false},
            {"curl: suffix at a dot", u"www.example.com", u"localhost,example.com,.example.de",
                    true},
            {"curl: IPv4 address", u"127.0.0.1", u"127.0.0.1,localhost", true},
            {"curl: trailing comma", u"127.0.0.1", u"127.0.0.1,localhost,", true},
            {"curl: /8", u"127.0.0.1", u"127.0.0.1/8,localhost,", true},
            {"curl: /28", u"127.0.0.1", u"127.0.0.1/28,localhost,", true},
            {"curl: /31", u"127.0.0.1", u"127.0.0.1/31,localhost,", true},
            {"curl: address after a name", u"127.0.0.1", u"localhost,127.0.0.1", true},
            {"curl: 128-byte address entry", u"127.0.0.1",
                    u"localhost,127.0.0.1.127.0.0.1.127.0.0.1.127.0.0.1.127.0.0.1.127.0.0.1."
                    u"127.0.0.1.127.0.0.1.127.0.0.1.127.0.0.1.127.0.0.1.127.0.0.1.127.0.0.",
                    false},
            {"curl: 127-byte address entry", u"127.0.0.1",
                    u"localhost,127.0.0.1.127.0.0.1.127.0.0.1.127.0.0.1.127.0.0.1.127.0.0.1."
                    u"127.0.0.1.127.0.0.1.127.0.0.1.127.0.0.1.127.0.0.1.127.0.0.1.127.0.0",
                    false},
            {"curl: localhost first", u"localhost", u"localhost,127.0.0.1", true},
            {"curl: localhost last", u"localhost", u"127.0.0.1,localhost", true},
            {"curl: other name", u"foobar", u"barfoo", false},
            {"curl: same name", u"foobar", u"foobar", true},
            {"curl: a name never matches an address", u"192.168.0.1", u"foobar", false},
            {"curl: /16", u"192.168.0.1", u"192.168.0.0/16", true},
            {"curl: /24", u"192.168.0.1", u"192.168.0.0/24", true},
            {"curl: /32 is the whole address", u"192.168.0.1", u"192.168.0.0/32", false},
            {"curl: network address alone", u"192.168.0.1", u"192.168.0.0", false},
            {"curl: other /24", u"192.168.1.1", u"192.168.0.0/24", false},
            {"curl: comma and blank", u"192.168.1.1", u"foo, bar, 192.168.0.0/24", false},
            {"curl: comma and blank, /16", u"192.168.1.1", u"foo, bar, 192.168.0.0/16", true},
            {"curl: IPv6 against IPv4 entries", u"::1", u"foo, bar, 192.168.0.0/16", false},
            {"curl: IPv6 /64", u"::1", u"foo, bar, ::1/64", true},
            {"curl: name among addresses", u"bar", u"foo, bar, ::1/64", true},
            {"curl: any case", u"BAr", u"foo, bar, ::1/64", true},
            {"curl: many commas and blanks", u"BAr", u"foo,,,,,              bar, ::1/64", true},
            {"curl: leading dot, second entry", u"www.example.com", u"foo, .example.com", true},
            {"curl: other domains", u"www.example.com", u"www2.example.com, .example.net", false},
            {"curl: leading dot, bare domain", u"example.com", u".example.com, .example.net", true},
            {"curl: leading dot, other label", u"nonexample.com", u".example.com, .example.net",
                    false},
            // curl's address checks (Curl_cidr4_match, Curl_cidr6_match)
            {"curl: /33 is out of range", u"192.160.0.1", u"192.160.0.1/33", false},
            {"curl: /0 is the whole address", u"192.160.0.1", u"192.160.0.1/0", true},
            {"curl: /8 of another network", u"192.160.0.1", u"10.0.0.1/8", false},
            {"curl: IPv6 written another way", u"::1", u"0:0::1/128", true},
            {"curl: IPv6 /129 is out of range", u"::1", u"0:0::1/129", false},
            {"curl: IPv6 /64 of a link-local address", u"fe80::ab47:4396:55c9:8474",
                    u"fe80::ab47:4396:55c9:8474/64", true},
            // what differed before
            {"loopback by CIDR", u"127.0.0.1", u"127.0.0.0/8", true},
            {"a partial address is no suffix", u"127.0.0.1", u".0.0.1", false},
            {"a partial address without its dot", u"127.0.0.1", u"0.0.1", false},
            {"IPv6 in brackets is no address", u"::1", u"[::1]", false},
            {"IPv6 prefix /48", u"2001:db8:1::5", u"2001:db8:1::/48", true},
            {"IPv6 prefix of another network", u"2001:db8:2::5", u"2001:db8:1::/48", false},
            {"IPv6 prefix inside a byte", u"fe80::1", u"fe80::/10", true},
            {"IPv6 prefix inside a byte, outside it", u"fec0::1", u"fe80::/10", false},
            {"IPv4-mapped IPv6", u"::ffff:127.0.0.1", u"::ffff:127.0.0.0/104", true},
            {"star alone", u"api.example.com", u"*", true},
            {"star among others is a name", u"api.example.com", u"*,other", false},
            {"star with blanks is a name", u"api.example.com", u" * ", false},
            {"no wildcard inside an entry", u"api.example.com", u"*.example.com", false},
            {"tab separates", u"api.example.com", u"other\t.example.com", true},
            {"leading zeros are no address", u"127.0.0.1", u"127.0.0.01", false},
            {"empty value", u"api.example.com", u"", false},
    };
    // The values must follow the order of the columns above, and the two strings become QString
    // because the columns have that type.
    for (const auto &row : rows) {
        QTest::newRow(row.name) << QString::fromUtf16(row.host) << QString::fromUtf16(row.noProxy)
                                << row.exempt;
    }
}

void TestNoProxy::matches()
{
    QFETCH(QString, host);
    QFETCH(QString, noProxy);
    QFETCH(bool, exempt);
    // The host goes first. Both parameters are strings, so swapping them would still compile.
    QCOMPARE(noProxyMatches(host, noProxy), exempt);
}

QTEST_GUILESS_MAIN(TestNoProxy)
#include "tst_noproxy.moc"

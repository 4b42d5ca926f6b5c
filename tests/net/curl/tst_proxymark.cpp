/*
 * Checks how a proxy's own error is recognised from header values alone, without a network. One
 * pair of functions feeds Proxy-Status values, the other a Server value together with a Via flag
 * and a status. In both, a result exists only when the proxy made the error itself, and it then
 * holds the marker text and whether the server could not be reached.
 */
#include "curl/ProxyMark.h"

#include <QTest>

// Who made an error reply, read from the headers proxies add.
class TestProxyMark : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void proxyStatus_data();
    void proxyStatus();
    void server_data();
    void server();
};

void TestProxyMark::proxyStatus_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("own"); ///< a proxy made the error itself
    // Compared only when a mark is expected; in the other rows the false is a filler.
    QTest::addColumn<bool>("unreachable");

    QTest::newRow("connection refused")
            << QByteArray("ExampleCDN; error=connection_refused") << true << true;
    QTest::newRow("DNS error with its details")
            << QByteArray("proxy.example; error=dns_error; rcode=\"NXDOMAIN\"") << true << true;
    QTest::newRow("the server's answer timed out")
            << QByteArray("p; error=http_response_timeout") << true << true;
    QTest::newRow("TLS to the server failed")
            << QByteArray("p; error=tls_certificate_error") << true << true;
    QTest::newRow("request denied is the proxy's, not about reaching the server")
            << QByteArray("p; error=http_request_denied") << true << false;
    QTest::newRow("the proxy's own configuration")
            << QByteArray("p; error=proxy_configuration_error") << true << false;
    // An error parameter marks a failure of the proxy's own; received-status alone reports what
    // came from the next hop.
    QTest::newRow("passed on: received-status is no error of its own")
            << QByteArray("ExampleCDN; received-status=503") << false << false;
    // The comma separates two entries. The outer one only relays a 504, but the inner one has
    // error=connection_timeout, so the value as a whole still counts as a proxy's own error.
    QTest::newRow("two proxies, the inner one failed")
            << QByteArray("inner; error=connection_timeout, outer; received-status=504") << true
            << true;
    // The comma and semicolon inside the quotes belong to the name. Splitting there would break
    // the entry apart before its error parameter.
    QTest::newRow("quoted name with a comma and a semicolon")
            << QByteArray("\"a,b;c\"; error=destination_unavailable") << true << true;
    // On the wire this reads details="say \"error=x\"". The error text lies inside a quoted
    // string, so it is no parameter, and received-status=502 is all that remains.
    QTest::newRow("details with an escaped quote")
            << QByteArray("p; details=\"say \\\"error=x\\\"\"; received-status=502") << false
            << false;
    QTest::newRow("a bare name") << QByteArray("p") << false << false;
    QTest::newRow("empty") << QByteArray() << false << false;
}

void TestProxyMark::proxyStatus()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, own);
    QFETCH(bool, unreachable);

    const auto mark = ProxyMark::fromProxyStatus(value);
    QCOMPARE(mark.has_value(), own);
    // The first comparison has already settled whether a mark exists, so this guard only keeps the
    // rows without one from dereferencing it.
    if (mark) {
        // The marker repeats the whole value unchanged, including both entries in the row with two
        // proxies.
        QCOMPARE(mark->marker, "Proxy-Status: " + value);
        QCOMPARE(mark->unreachable, unreachable);
    }
}

void TestProxyMark::server_data()
{
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<bool>("via");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("own");
    QTest::addColumn<bool>("unreachable");

    QTest::newRow("tinyproxy's 500")
            << QByteArray("tinyproxy/1.11.1") << false << 500 << true << true;
    QTest::newRow("tinyproxy's 503")
            << QByteArray("tinyproxy/1.11.1") << false << 503 << true << true;
    // The Server name is not enough: with the same name and no Via, 500 and 503 give a mark and
    // 401 gives none.
    QTest::newRow("tinyproxy's 401 stays as it reads")
            << QByteArray("tinyproxy/1.11.1") << false << 401 << false << false;
    // Differs from the first row only in Via, which turns the same 500 from the proxy's own into
    // one passed on.
    QTest::newRow("passed on by tinyproxy, which adds Via")
            << QByteArray("tinyproxy/1.11.1") << true << 500 << false << false;
    QTest::newRow("another server") << QByteArray("nginx") << false << 500 << false << false;
    QTest::newRow("no Server header") << QByteArray() << false << 500 << false << false;
}

void TestProxyMark::server()
{
    QFETCH(QByteArray, server);
    QFETCH(bool, via);
    QFETCH(int, status);
    QFETCH(bool, own);
    QFETCH(bool, unreachable);

    const auto mark = ProxyMark::fromServer(server, via, status);
    QCOMPARE(mark.has_value(), own);
    if (mark) {
        QCOMPARE(mark->marker, "Server: " + server);
        QCOMPARE(mark->unreachable, unreachable);
    }
}

QTEST_GUILESS_MAIN(TestProxyMark)
#include "tst_proxymark.moc"

#include "HostPort.h"

#include <QTest>

using namespace Qt::StringLiterals;

using Problem = HostPort::Problem;

class TestHostPort : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void check_data();
    void check();
    void read_data();
    void read();
};

void TestHostPort::check_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("portRequired");
    QTest::addColumn<Problem>("problem");

    QTest::newRow("host name") << u"api.example.test"_s << false << Problem::None;
    QTest::newRow("host and port") << u"127.0.0.1:8080"_s << true << Problem::None;
    QTest::newRow("IPv6 literal with port") << u"[::1]:3128"_s << true << Problem::None;
    QTest::newRow("IPv6 literal without port") << u"[::1]"_s << false << Problem::None;
    QTest::newRow("port left out where required")
            << u"proxy.test"_s << true << Problem::MissingPort;
    QTest::newRow("bracketed IPv6 without a required port")
            << u"[::1]"_s << true << Problem::MissingPort;
    QTest::newRow("empty") << QString() << false << Problem::Empty;
    QTest::newRow("too long") << QString(261, u'a') << false << Problem::TooLong;
    QTest::newRow("space") << u"h h"_s << false << Problem::BlankOrControl;
    QTest::newRow("CR LF") << u"h\r\nX: 1"_s << false << Problem::BlankOrControl;
    QTest::newRow("format character") << u"h\u200Bx"_s << false << Problem::BlankOrControl;
    QTest::newRow("scheme") << u"http://h"_s << false << Problem::Scheme;
    QTest::newRow("path") << u"h/x"_s << false << Problem::Path;
    QTest::newRow("backslash") << u"h\\x"_s << false << Problem::Path;
    QTest::newRow("fragment") << u"h#x"_s << false << Problem::Path;
    QTest::newRow("login") << u"u:p@h:1"_s << true << Problem::Login;
    QTest::newRow("port 0") << u"h:0"_s << false << Problem::BadPort;
    QTest::newRow("empty port") << u"h:"_s << true << Problem::BadPort;
    QTest::newRow("port above 65535") << u"h:65536"_s << false << Problem::BadPort;
    QTest::newRow("bare IPv6") << u"::1"_s << false << Problem::BadHost;
    QTest::newRow("empty host before a port") << u":80"_s << false << Problem::BadHost;
}

void TestHostPort::check()
{
    QFETCH(QString, text);
    QFETCH(bool, portRequired);
    QFETCH(Problem, problem);
    QCOMPARE(HostPort::check(text, portRequired), problem);
}

void TestHostPort::read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted"); // by check(), which then reads it as split() does
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("urlHost");

    QTest::newRow("name and port")
            << u"proxy.test:3128"_s << true << u"proxy.test"_s << 3128 << u"proxy.test"_s;
    QTest::newRow("IPv6 literal with port")
            << u"[::1]:8080"_s << true << u"::1"_s << 8080 << u"[::1]"_s;
    QTest::newRow("IPv6 literal without port") << u"[::1]"_s << true << u"::1"_s << 0 << u"[::1]"_s;
    QTest::newRow("no port") << u"api.example.test"_s << true << u"api.example.test"_s << 0
                             << u"api.example.test"_s;
    QTest::newRow("leading zero in the port") << u"h:08080"_s << true << u"h"_s << 8080 << u"h"_s;
    QTest::newRow("port out of range reads as none")
            << u"h:65536"_s << false << u"h"_s << 0 << u"h"_s;
    QTest::newRow("bare IPv6 has no port") << u"::1"_s << false << u"::1"_s << 0 << u"[::1]"_s;
}

void TestHostPort::read()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, urlHost);
    const HostPort split = HostPort::split(text);
    QCOMPARE(split.host, host);
    QCOMPARE(split.port, quint16(port));
    QCOMPARE(split.urlHost(), urlHost);
    QCOMPARE(split.authority(), urlHost + u':' + QString::number(port));
    QCOMPARE(split.portText(), port ? QString::number(port) : QString());

    HostPort checked {u"untouched"_s, 1};
    QCOMPARE(HostPort::check(text, false, &checked) == Problem::None, accepted);
    QCOMPARE(checked.host, accepted ? host : u"untouched"_s);
    QCOMPARE(checked.port, accepted ? quint16(port) : quint16(1));
}

QTEST_GUILESS_MAIN(TestHostPort)
#include "tst_hostport.moc"

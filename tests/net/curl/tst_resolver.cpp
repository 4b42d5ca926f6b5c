#include "FailureText.h"
#include "RequestCycle.h"
#include "TestSystem.h"
#include "curl/CurlInet.h"

#include <QElapsedTimer>
#include <QHash>
#include <QNetworkDatagram>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <QUdpSocket>

using namespace Qt::StringLiterals;

namespace {

// Why this process could not get a private network; empty once it has one.
QString g_whyNoNamespace = u"private network namespaces exist only on Linux"_s;

const QString kForm = RequestCycle::formHeader();
// Reserved for tests: no name server anywhere has it.
const QString kNeverAnswered = u"api.vantrel.test"_s;

} // namespace

// A name server of the test's own, without leaving loopback: for most names it never
// answers, so every lookup hangs, and each step still ends in time and says that name
// resolution is where it stuck. For a few it answers with a failure, and the check,
// asking once more, tells which.
class TestResolver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void lookupNeverAnswers_data();
    void lookupNeverAnswers();
    void checkExitsRightAfterItsVerdict();
    void failedLookupToldApart_data();
    void failedLookupToldApart();

private:
    void answer(const QNetworkDatagram &query);

    QUdpSocket sink; ///< the name server: reads every query, answers only the names below
    int queries = 0;
    QHash<QByteArray, int> asked; ///< queries per name
};

namespace {

// The names this server answers, with its response code: NXDOMAIN, SERVFAIL, and SERVFAIL
// to the system resolver's first two queries (A and AAAA) and silence after.
const QHash<QByteArray, int> kAnswered
        = {{"missing.vantrel.test", 3}, {"broken.vantrel.test", 2}, {"lost.vantrel.test", 2}};
constexpr int kLostAfter = 2;

} // namespace

void TestResolver::answer(const QNetworkDatagram &query)
{
    const QByteArray bytes = query.data();
    if (bytes.size() < 17)
        return;
    // The question's name, label by label, from just after the 12-byte header.
    QByteArray name;
    qsizetype at = 12;
    while (at < bytes.size() && bytes[at] != 0) {
        const int length = quint8(bytes[at]);
        if (!name.isEmpty())
            name += '.';
        name += bytes.mid(at + 1, length);
        at += 1 + length;
    }
    const qsizetype questionEnd = at + 1 + 4; // the root label, type and class
    const int seen = ++asked[name];
    if (!kAnswered.contains(name) || questionEnd > bytes.size()
            || (name == "lost.vantrel.test" && seen > kLostAfter))
        return;
    QByteArray reply = bytes.left(questionEnd);
    reply[2] = char(0x80 | (bytes[2] & 0x01)); // a reply, recursion as asked
    reply[3] = char(0x80 | kAnswered.value(name)); // recursion available, the code
    reply[6] = reply[7] = reply[8] = reply[9] = reply[10] = reply[11] = 0; // no records
    sink.writeDatagram(query.makeReply(reply));
}

void TestResolver::initTestCase()
{
    if (!g_whyNoNamespace.isEmpty())
        QSKIP(qPrintable(u"needs a private network and mount namespace: "_s + g_whyNoNamespace));
    QVERIFY2(sink.bind(QHostAddress::LocalHost, 53), qPrintable(sink.errorString()));
    connect(&sink, &QUdpSocket::readyRead, this, [this] {
        while (sink.hasPendingDatagrams()) {
            answer(sink.receiveDatagram());
            ++queries;
        }
    });
}

void TestResolver::lookupNeverAnswers_data()
{
    QTest::addColumn<Inet::AccessType>("accessType");
    QTest::addColumn<FailureText::Peer>("peer");
    QTest::newRow("the server's name") << Inet::icDirect << FailureText::Peer::Server;
    QTest::newRow("the proxy's name") << Inet::icNamedProxy << FailureText::Peer::Proxy;
}

void TestResolver::lookupNeverAnswers()
{
    QFETCH(Inet::AccessType, accessType);
    QFETCH(FailureText::Peer, peer);
    constexpr int kNoProgressMs = 500;

    CurlInet inet({kNoProgressMs, 10 * kNoProgressMs, {}});
    inet.setProtocol(Inet::icHTTP);
    inet.setProxy(u"proxy.vantrel.test:3128"_s);
    inet.setAccessType(accessType);
    const int before = queries;
    QSignalSpy states(&inet, &Inet::stateChanged);
    QElapsedTimer clock;
    clock.start();
    inet.execute(kNeverAnswered + u"/server_time.php"_s, u"POST"_s, QString(), kForm);
    QTRY_VERIFY_WITH_TIMEOUT(
            !states.isEmpty() && states.last().first().value<Inet::State>() == Inet::icError,
            20 * kNoProgressMs);
    // Giving up on a lookup must not wait for the resolver: that would freeze the window
    // until the name server's own time-out.
    QVERIFY2(clock.elapsed() < 10 * kNoProgressMs, qPrintable(u"%1 ms"_s.arg(clock.elapsed())));
    const QString info = inet.responseInfo();
    QVERIFY2(info.startsWith(FailureText::forNoProgress(
                     FailureText::Step::NameLookup, peer, kNoProgressMs)),
            qPrintable(info));
    // The resolver really asked, and is still waiting for its answer.
    QVERIFY(queries > before);
}

void TestResolver::checkExitsRightAfterItsVerdict()
{
    QProcess vantrel;
    QElapsedTimer clock;
    qint64 verdictAt = -1;
    connect(&vantrel, &QProcess::readyReadStandardOutput, this, [&] {
        if (verdictAt < 0)
            verdictAt = clock.elapsed();
    });
    QSignalSpy finished(&vantrel, &QProcess::finished);
    clock.start();
    vantrel.start(QStringLiteral(VANTREL_BIN), {u"--check"_s, u"--host"_s, kNeverAnswered});
    // The verdict comes after the no-progress limit; the resolver would go on for 30 s.
    QVERIFY(finished.wait(40'000));
    const qint64 exitAt = clock.elapsed();
    qInfo("verdict after %lld ms, exit %lld ms later", verdictAt, exitAt - verdictAt);
    QVERIFY(verdictAt >= 0);
    QVERIFY2(exitAt - verdictAt < 1000, "the process outlived its verdict by a second");
    QCOMPARE(vantrel.exitCode(), 1);
    const QString out = QString::fromUtf8(vantrel.readAllStandardOutput());
    QVERIFY2(out.contains(FailureText::forNoProgress(FailureText::Step::NameLookup,
                     FailureText::Peer::Server, CurlInet::kNoProgressTimeoutMs)),
            qPrintable(out));
}

void TestResolver::failedLookupToldApart_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Inet::AccessType>("accessType");
    QTest::addColumn<Outcome::Reason>("reason");
    using R = Outcome::Reason;
    QTest::newRow("no such name") << u"missing.vantrel.test"_s << Inet::icDirect << R::NameNotFound;
    QTest::newRow("the DNS server failed")
            << u"broken.vantrel.test"_s << Inet::icDirect << R::DnsServerFailed;
    QTest::newRow("no answer the second time")
            << u"lost.vantrel.test"_s << Inet::icDirect << R::DnsNoAnswer;
    QTest::newRow("the proxy's name: no such name")
            << u"missing.vantrel.test"_s << Inet::icNamedProxy << R::NameNotFound;
    QTest::newRow("the proxy's name: the DNS server failed")
            << u"broken.vantrel.test"_s << Inet::icNamedProxy << R::DnsServerFailed;
}

void TestResolver::failedLookupToldApart()
{
    QFETCH(QString, name);
    QFETCH(Inet::AccessType, accessType);
    QFETCH(Outcome::Reason, reason);
    constexpr int kNoProgressMs = 1000;
    asked.clear();

    CurlInet inet({kNoProgressMs, 10 * kNoProgressMs, {}});
    inet.setProtocol(Inet::icHTTP);
    inet.setProxy(name + u":3128"_s);
    inet.setAccessType(accessType);
    QSignalSpy states(&inet, &Inet::stateChanged);
    const QString server = accessType == Inet::icDirect ? name : u"api.vantrel.test"_s;
    inet.execute(server + u"/server_time.php"_s, u"POST"_s, QString(), kForm);
    QTRY_VERIFY_WITH_TIMEOUT(
            !states.isEmpty() && states.last().first().value<Inet::State>() == Inet::icError,
            20 * kNoProgressMs);
    const Outcome outcome = inet.outcome();
    QCOMPARE(outcome.kind, Outcome::Kind::NameLookup);
    QCOMPARE(outcome.peer,
            accessType == Inet::icDirect ? Outcome::Peer::Server : Outcome::Peer::Proxy);
    QCOMPARE(outcome.reason, reason);
    // The system's resolver asked first; the check asked once more.
    QVERIFY2(asked.value(name.toLatin1()) > kLostAfter,
            qPrintable(QString::number(asked.value(name.toLatin1()))));
    QVERIFY(inet.responseInfo().startsWith(FailureText::sentence(outcome)));
}

int main(int argc, char *argv[])
{
#ifdef Q_OS_LINUX
    // timeout:30 keeps glibc's resolver waiting far longer than any of our limits.
    QTemporaryFile resolvConf;
    if (resolvConf.open()) {
        resolvConf.write("nameserver 127.0.0.1\noptions timeout:30 attempts:1\n");
        resolvConf.flush();
        g_whyNoNamespace = enterPrivateNetwork({{resolvConf.fileName(), u"/etc/resolv.conf"_s}});
    }
#endif
    QCoreApplication app(argc, argv);
    TestResolver test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_resolver.moc"

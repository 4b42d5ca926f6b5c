#include "FailureText.h"
#include "PrivateNetwork.h"
#include "RequestCycle.h"
#include "curl/CurlInet.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <QUdpSocket>

using namespace Qt::StringLiterals;

namespace {

// Why this process could not get a private network; empty once it has one.
QString g_whyNoNamespace;

const QString kForm = RequestCycle::formHeader();
// Reserved for tests: no name server anywhere has it.
const QString kNeverAnswered = u"api.vantrel.test"_s;

} // namespace

// A name server that never answers, without leaving loopback: every lookup hangs, and
// each step still ends in time and says that name resolution is where it stuck.
class TestResolver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void lookupNeverAnswers_data();
    void lookupNeverAnswers();
    void checkExitsRightAfterItsVerdict();

private:
    QUdpSocket sink; ///< the name server: reads every query, answers none
    int queries = 0;
};

void TestResolver::initTestCase()
{
    if (!g_whyNoNamespace.isEmpty())
        QSKIP(qPrintable(u"needs a private network and mount namespace: "_s + g_whyNoNamespace));
    QVERIFY2(sink.bind(QHostAddress::LocalHost, 53), qPrintable(sink.errorString()));
    connect(&sink, &QUdpSocket::readyRead, this, [this] {
        while (sink.hasPendingDatagrams()) {
            sink.receiveDatagram();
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

int main(int argc, char *argv[])
{
    // timeout:30 keeps glibc's resolver waiting far longer than any of our limits.
    QTemporaryFile resolvConf;
    if (resolvConf.open()) {
        resolvConf.write("nameserver 127.0.0.1\noptions timeout:30 attempts:1\n");
        resolvConf.flush();
        g_whyNoNamespace = enterPrivateNetwork({{resolvConf.fileName(), u"/etc/resolv.conf"_s}});
    }
    QCoreApplication app(argc, argv);
    TestResolver test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_resolver.moc"

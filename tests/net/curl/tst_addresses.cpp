#include "AppText.h"
#include "FixtureServer.h"
#include "LocalProcess.h"
#include "ProxiedHost.h"
#include "RequestCycle.h"
#include "TestSystem.h"
#include "curl/CurlInet.h"
#include "proxy/ProxyLookup.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

#ifdef Q_OS_LINUX
#include <netdb.h>
#endif

using namespace Qt::StringLiterals;
using Result = Outcome::AddressTry::Result;

namespace {

// Why this process could not get a private network; empty once it has one.
QString g_whyNoNamespace = u"private network namespaces exist only on Linux"_s;

// On a link of this namespace where nothing answers: a connect to them is dropped unseen.
const QString kDeadA = u"192.0.2.10"_s;
const QString kDeadB = u"192.0.2.11"_s;
// On loopback, where nothing listens on the fixtures' ports: refused at once.
const QString kRefusing = u"127.0.0.2"_s;

// Each name, first a dead or refusing address, then the one serving (none for dead).
const QByteArray kHosts = "127.0.0.1 localhost\n"
                          "192.0.2.10 dropped.vantrel.test\n"
                          "127.0.0.1 dropped.vantrel.test\n"
                          "127.0.0.2 refused.vantrel.test\n"
                          "127.0.0.1 refused.vantrel.test\n"
                          "192.0.2.10 dead.vantrel.test\n"
                          "192.0.2.11 dead.vantrel.test\n";
// glibc sorts loopback first; this order puts the dead and refusing addresses first.
const QByteArray kGaiConf = "precedence ::ffff:192.0.2.0/120 60\n"
                            "precedence ::ffff:127.0.0.2/128 60\n"
                            "precedence ::1/128 50\n"
                            "precedence ::/0 40\n"
                            "precedence 2002::/16 30\n"
                            "precedence ::/96 20\n"
                            "precedence ::ffff:0:0/96 10\n";

const QString kForm = RequestCycle::formHeader();

QString render(const QList<Outcome::AddressTry> &tries)
{
    QStringList lines;
    for (qsizetype i = 0; i < tries.size(); ++i)
        lines << AppText::Verbose::addressTry(int(i + 1), tries.at(i).address, tries.at(i).result);
    return lines.join(QString());
}

QList<Outcome::AddressTry> tries(const QList<std::pair<QString, Result>> &list)
{
    QList<Outcome::AddressTry> out;
    for (const auto &[address, result] : list)
        out.append({address, result});
    return out;
}

} // namespace

// A name with several addresses, the first dead, in a network namespace of the test's own:
// the check moves on to the next address within its limits, as browsers and curl do, and
// names every address it tried.
class TestAddresses : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void nextAddress_data();
    void nextAddress();
    void everyAddressDead();
    void verboseListsEveryAddress();
    void deadProxyOfTheList();

private:
    FixtureServer server;
    TinyProxy proxy;
};

void TestAddresses::initTestCase()
{
    if (!g_whyNoNamespace.isEmpty())
        QSKIP(qPrintable(u"needs a private network and mount namespace: "_s + g_whyNoNamespace));
    const QString ip = LocalProcess::findProgram(u"ip"_s);
    if (ip.isEmpty())
        QSKIP("needs ip (iproute2) to make the namespace's dead link");
    // A veth pair with nobody behind it; a permanent neighbour entry means no ARP failure
    // is ever reported: the connect just gets no answer.
    const QList<QStringList> steps = {
            {u"link"_s, u"add"_s, u"vt0"_s, u"type"_s, u"veth"_s, u"peer"_s, u"name"_s, u"vt1"_s},
            {u"link"_s, u"set"_s, u"vt0"_s, u"up"_s},
            {u"link"_s, u"set"_s, u"vt1"_s, u"up"_s},
            {u"addr"_s, u"add"_s, u"192.0.2.1/24"_s, u"dev"_s, u"vt0"_s},
            {u"neigh"_s, u"add"_s, kDeadA, u"lladdr"_s, u"02:00:00:00:00:0a"_s, u"dev"_s, u"vt0"_s,
                    u"nud"_s, u"permanent"_s},
            {u"neigh"_s, u"add"_s, kDeadB, u"lladdr"_s, u"02:00:00:00:00:0b"_s, u"dev"_s, u"vt0"_s,
                    u"nud"_s, u"permanent"_s},
    };
    for (const QStringList &step : steps) {
        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(ip, step);
        QVERIFY(run.waitForFinished(10'000));
        if (run.exitCode() != 0)
            QSKIP(qPrintable(u"ip %1 failed: %2"_s.arg(
                    step.join(u' '), QString::fromLocal8Bit(run.readAll()).trimmed())));
    }
#ifdef Q_OS_LINUX
    // The order the system's resolver hands the addresses over in is what libcurl tries.
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    QCOMPARE(getaddrinfo("dropped.vantrel.test", "80", &hints, &found), 0);
    QStringList order;
    for (const addrinfo *a = found; a; a = a->ai_next)
        order << QHostAddress(a->ai_addr).toString();
    freeaddrinfo(found);
    QCOMPARE(order, QStringList({kDeadA, u"127.0.0.1"_s}));
#endif

    QVERIFY(server.listen());
    server.setHandler(FixtureServer::respond(200, "result=OK\n"));
    QVERIFY(proxy.start(server.port()));
}

void TestAddresses::nextAddress_data()
{
    QTest::addColumn<bool>("viaProxy");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("first");
    QTest::addColumn<Result>("firstResult");
    QTest::newRow("the server's first address dropped")
            << false << u"dropped.vantrel.test"_s << kDeadA << Result::Timeout;
    QTest::newRow("the server's first address refused")
            << false << u"refused.vantrel.test"_s << kRefusing << Result::Refused;
    QTest::newRow("the proxy's first address dropped")
            << true << u"dropped.vantrel.test"_s << kDeadA << Result::Timeout;
    QTest::newRow("the proxy's first address refused")
            << true << u"refused.vantrel.test"_s << kRefusing << Result::Refused;
}

void TestAddresses::nextAddress()
{
    QFETCH(bool, viaProxy);
    QFETCH(QString, name);
    QFETCH(QString, first);
    QFETCH(Result, firstResult);
    constexpr int kNoProgressMs = 3000;

    CurlInet inet({kNoProgressMs, 2 * kNoProgressMs, {}});
    inet.setProtocol(Inet::icHTTP);
    const quint16 port = viaProxy ? proxy.port() : server.port();
    const QString named = u"%1:%2"_s.arg(name).arg(port);
    inet.setAccessType(viaProxy ? Inet::icNamedProxy : Inet::icDirect);
    inet.setProxy(named);
    const QString host = viaProxy ? proxiedHost() : named;
    QSignalSpy states(&inet, &Inet::stateChanged);
    QElapsedTimer clock;
    clock.start();
    inet.execute(host + u"/server_time.php"_s, u"POST"_s, QString(), kForm);
    QTRY_VERIFY_WITH_TIMEOUT(!states.isEmpty()
                    && (states.last().first().value<Inet::State>() == Inet::icResponseCompleted
                            || states.last().first().value<Inet::State>() == Inet::icError),
            4 * kNoProgressMs);
    qInfo("reply after %lld ms", clock.elapsed());
    const Outcome outcome = inet.outcome();
    QVERIFY2(outcome.ok, qPrintable(inet.responseInfo()));
    const QString served = u"127.0.0.1:%1"_s.arg(port);
    QCOMPARE(outcome.address, served);
    QCOMPARE(render(outcome.addressesTried),
            render(tries({{u"%1:%2"_s.arg(first).arg(port), firstResult},
                    {served, Result::Connected}})));
}

void TestAddresses::everyAddressDead()
{
    constexpr int kNoProgressMs = 2000;
    CurlInet inet({kNoProgressMs, 10 * kNoProgressMs, {}});
    inet.setProtocol(Inet::icHTTP);
    QSignalSpy states(&inet, &Inet::stateChanged);
    inet.execute(u"dead.vantrel.test:%1/server_time.php"_s.arg(server.port()), u"POST"_s, QString(),
            kForm);
    QTRY_VERIFY_WITH_TIMEOUT(
            !states.isEmpty() && states.last().first().value<Inet::State>() == Inet::icError,
            4 * kNoProgressMs);
    const Outcome outcome = inet.outcome();
    QCOMPARE(outcome.kind, Outcome::Kind::Timeout);
    QCOMPARE(outcome.step, Outcome::Step::Connect);
    // The connect budget is one, split between the addresses: both used it up.
    const QString port = QString::number(server.port());
    QCOMPARE(render(outcome.addressesTried),
            render(tries({{kDeadA + u':' + port, Result::Timeout},
                    {kDeadB + u':' + port, Result::Timeout}})));
    QCOMPARE(outcome.address, kDeadB + u':' + port);
}

void TestAddresses::verboseListsEveryAddress()
{
    // The tool as it runs, with its own limits: the working address stays on its line.
    QProcess vantrel;
    QSignalSpy finished(&vantrel, &QProcess::finished);
    QElapsedTimer clock;
    clock.start();
    const QString host = u"dropped.vantrel.test:%1"_s.arg(server.port());
    vantrel.start(QStringLiteral(VANTREL_BIN), {u"--check"_s, u"--verbose"_s, u"--host"_s, host});
    // The fixture answers from this event loop.
    QVERIFY(finished.wait(40'000));
    qInfo("success with one dead address after %lld ms", clock.elapsed());
    const QString err = QString::fromUtf8(vantrel.readAllStandardError());
    QCOMPARE(vantrel.exitCode(), 0);
    const QString served = u"127.0.0.1:%1"_s.arg(server.port());
    const QString port = QString::number(server.port());
    QVERIFY2(err.contains(AppText::Verbose::address(served)
                     + render(tries({{kDeadA + u':' + port, Result::Timeout},
                             {served, Result::Connected}}))),
            qPrintable(err));
}

void TestAddresses::deadProxyOfTheList()
{
    // A PAC script's "PROXY dead; PROXY working", with the tool's own limits: the dead one
    // gets half of the connect budget, then the next is tried.
    const QString dead = kDeadA + u":3128"_s;
    const QString working = u"127.0.0.1:%1"_s.arg(proxy.port());
    ProxyLookup::setResolverForTesting([dead, working](const QString &) {
        return SystemProxy {u"http://"_s + dead, ProxySource::pac(u"http://h/proxy.pac"_s),
                {u"http://"_s + dead, u"http://"_s + working}};
    });
    CurlInet inet;
    inet.setProtocol(Inet::icHTTP);
    inet.setAccessType(Inet::icUseDefault);
    QSignalSpy states(&inet, &Inet::stateChanged);
    QElapsedTimer clock;
    clock.start();
    inet.execute(server.hostPort() + u"/server_time.php"_s, u"POST"_s, QString(), kForm);
    QTRY_VERIFY_WITH_TIMEOUT(!states.isEmpty()
                    && (states.last().first().value<Inet::State>() == Inet::icResponseCompleted
                            || states.last().first().value<Inet::State>() == Inet::icError),
            40'000);
    qInfo("success with one dead proxy after %lld ms", clock.elapsed());
    ProxyLookup::setResolverForTesting({});
    const Outcome outcome = inet.outcome();
    QVERIFY2(outcome.ok, qPrintable(inet.responseInfo()));
    QCOMPARE(outcome.route.proxy, working);
    QCOMPARE(outcome.proxiesSkipped,
            QList<Outcome::SkippedProxy>({{dead, Outcome::SkippedProxy::Why::Timeout}}));
}

int main(int argc, char *argv[])
{
#ifdef Q_OS_LINUX
    QTemporaryFile hosts;
    QTemporaryFile gaiConf;
    if (hosts.open() && gaiConf.open() && hosts.write(kHosts) == kHosts.size()
            && gaiConf.write(kGaiConf) == kGaiConf.size() && hosts.flush() && gaiConf.flush())
        g_whyNoNamespace = enterPrivateNetwork(
                {{hosts.fileName(), u"/etc/hosts"_s}, {gaiConf.fileName(), u"/etc/gai.conf"_s}});
#endif
    QCoreApplication app(argc, argv);
    TestAddresses test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_addresses.moc"

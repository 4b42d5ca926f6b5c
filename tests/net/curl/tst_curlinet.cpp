#include "FailureText.h"
#include "FixtureServer.h"
#include "PostAndWait.h"
#include "ProxiedHost.h"
#include "RequestCycle.h"
#include "TestSystem.h"
#include "Watched.h"
#include "WebPages.h"
#include "curl/BodyDecoder.h"
#include "curl/CurlInet.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTest>

#include <curl/curl.h>
#include <zlib.h>

#ifdef VANTREL_TEST_BROTLI
#include <brotli/encode.h>
#endif
#ifdef VANTREL_TEST_ZSTD
#include <zstd.h>
#endif

using namespace Qt::StringLiterals;
using Kind = Outcome::Kind;
using Reason = Outcome::Reason;

Q_DECLARE_METATYPE(FixtureServer::Handler)

namespace {

const QString kForm = RequestCycle::formHeader();

// Short limits so that stalls and drips end quickly; loopback answers well inside them.
constexpr int kNoProgressMs = 300;
constexpr int kOverallMs = 2000;

// @p data compressed by zlib with @p windowBits: 31 gzip, 15 zlib's own format (what
// "deflate" means), -15 bare deflate data. Made here so the test does not lean on the code
// it checks.
QByteArray deflated(const QByteArray &data, int windowBits)
{
    z_stream zip {};
    deflateInit2(&zip, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&zip, uLong(data.size()))), Qt::Uninitialized);
    zip.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zip.avail_in = uInt(data.size());
    zip.next_out = reinterpret_cast<Bytef *>(out.data());
    zip.avail_out = uInt(out.size());
    deflate(&zip, Z_FINISH);
    out.resize(qsizetype(zip.total_out));
    deflateEnd(&zip);
    return out;
}

QByteArray gzip(const QByteArray &data)
{
    return deflated(data, 15 + 16);
}

// The codings the linked libcurl can unpack, read from libcurl itself.
QByteArrayList curlCodings()
{
    const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
    QByteArrayList codings;
    if (info->features & CURL_VERSION_LIBZ)
        codings << "gzip"
                << "deflate";
    if (info->features & CURL_VERSION_BROTLI)
        codings << "br";
    if (info->features & CURL_VERSION_ZSTD)
        codings << "zstd";
    return codings;
}

// "日" in the two Japanese charsets, written out so the test does not lean on the decoder.
const QByteArray kNichiShiftJis = "\x93\xfa";
const QByteArray kNichiEucJp = "\xc6\xfc";

} // namespace

// The real component against the loopback fixture: what goes out, how the body comes
// back in chunks, and how each fault ends.
class TestCurlInet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void postsOverHttp_data();
    void postsOverHttp();
    void badInputFailsLater_data();
    void badInputFailsLater();
    void faults_data();
    void faults();
    void successes_data();
    void successes();
    void webPages_data();
    void webPages();
    void codings_data();
    void codings();
    void redirectsShown_data();
    void redirectsShown();
    void failingHopNamed_data();
    void failingHopNamed();
    void chunks_data();
    void chunks();
    void latestRequestWins_data();
    void latestRequestWins();

private:
    QString url(const QString &path) const { return server.hostPort() + path; }
    QStringList readChunks();
    /// Posts to @p url as the window does and waits for the end: the states that ended it.
    QList<Inet::State> run(const QString &url);
    void useShortLimits();

    FixtureServer server;
    CurlInet *inet = nullptr;
};

void TestCurlInet::initTestCase()
{
    QVERIFY(server.listen());
}

// A component whose limits end stalls and drips quickly.
void TestCurlInet::useShortLimits()
{
    delete inet;
    inet = new CurlInet({kNoProgressMs, kOverallMs, {}});
    writeStartSettings(*inet);
}

void TestCurlInet::init()
{
    server.setHandler(FixtureServer::respond(200, "a=1"));
    inet = new CurlInet;
    writeStartSettings(*inet);
}

void TestCurlInet::cleanup()
{
    // Every request has ended by now; none of its sockets is still watched.
    QTRY_COMPARE(watchedSockets(inet), 0);
    delete inet;
    inet = nullptr;
}

// Every chunk until the first empty one, as the window reads them.
QStringList TestCurlInet::readChunks()
{
    QStringList chunks;
    for (QString chunk = inet->getChunk(1024, Inet::icString); !chunk.isEmpty();
            chunk = inet->getChunk(1024, Inet::icString))
        chunks.append(chunk);
    return chunks;
}

QList<Inet::State> TestCurlInet::run(const QString &url)
{
    // Whatever happens, it is told through the event loop, never from inside execute(); a
    // request that never ends shows as no end at all.
    return postAndWait(*inet, url, 4 * kOverallMs);
}

void TestCurlInet::postsOverHttp_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<Inet::AccessType>("accessType");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QByteArray>("target");

    QTest::newRow("host and path without scheme") << url(u"/server_time.php"_s) << Inet::icDirect
                                                  << QString() << QByteArray("/server_time.php");
    QTest::newRow("explicit http scheme")
            << u"http://"_s + url(u"/server_time.php"_s) << Inet::icDirect << QString()
            << QByteArray("/server_time.php");
    QTest::newRow("no scheme, but :// in the query")
            << url(u"/server_time.php?next=http://127.0.0.1/"_s) << Inet::icDirect << QString()
            << QByteArray("/server_time.php?next=http://127.0.0.1/");
    // Direct means direct: proxy text that would be refused as a named proxy is not read.
    QTest::newRow("direct access ignores the proxy text")
            << url(u"/server_time.php"_s) << Inet::icDirect << u":"_s
            << QByteArray("/server_time.php");
}

void TestCurlInet::postsOverHttp()
{
    QFETCH(QString, url);
    QFETCH(Inet::AccessType, accessType);
    QFETCH(QString, proxy);
    QFETCH(QByteArray, target);

    inet->setAccessType(accessType);
    inet->setProxy(proxy);
    const qsizetype seen = server.requests().size();
    QCOMPARE(run(url), QList<Inet::State> {Inet::icResponseCompleted});
    QCOMPARE(inet->httpStatus(), 200);
    QCOMPARE(inet->getChunk(1024, Inet::icString), u"a=1"_s);

    QCOMPARE(server.requests().size(), seen + 1);
    const HttpRequest &request = server.requests().last();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, target);
    QCOMPARE("Content-Type: " + request.header("Content-Type"), kForm.toLatin1());
    QCOMPARE(request.body, QByteArray());
}

void TestCurlInet::badInputFailsLater_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<Inet::AccessType>("accessType");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Reason>("reason");

    const QString time = url(u"/server_time.php"_s);
    const auto direct = Inet::icDirect;
    const auto named = Inet::icNamedProxy;
    QTest::newRow("empty URL") << QString() << direct << QString() << Kind::Other << Reason::BadUrl;
    QTest::newRow("URL port out of range") << u"127.0.0.1:99999/server_time.php"_s << direct
                                           << QString() << Kind::Other << Reason::BadUrl;
    QTest::newRow("URL not over HTTP") << u"ftp://127.0.0.1/server_time.php"_s << direct
                                       << QString() << Kind::Other << Reason::BadUrl;
    QTest::newRow("proxy text only a colon")
            << time << named << u":"_s << Kind::Proxy << Reason::BadProxy;
    QTest::newRow("proxy text without port")
            << time << named << u"host"_s << Kind::Proxy << Reason::BadProxy;
    QTest::newRow("proxy port out of range")
            << time << named << u"h:99999"_s << Kind::Proxy << Reason::BadProxy;
    QTest::newRow("bad proxy text with a login")
            << time << named << u"user:s3cr3t@h:0"_s << Kind::Proxy << Reason::BadProxy;
}

void TestCurlInet::badInputFailsLater()
{
    QFETCH(QString, url);
    QFETCH(Inet::AccessType, accessType);
    QFETCH(QString, proxy);
    QFETCH(Kind, kind);
    QFETCH(Reason, reason);

    inet->setAccessType(accessType);
    inet->setProxy(proxy);
    const qsizetype seen = server.requests().size();
    // Known to be wrong at once, and still told through the event loop.
    QCOMPARE(run(url), QList<Inet::State> {Inet::icError});
    QCOMPARE(inet->outcome().kind, kind);
    QCOMPARE(inet->outcome().reason, reason);
    QCOMPARE(inet->outcome().peer, Outcome::Peer::ThisPc);
    // A login in the proxy text is never shown.
    QVERIFY2(!inet->responseInfo().contains(u"s3cr3t"_s), qPrintable(inet->responseInfo()));
    QCOMPARE(server.requests().size(), seen);
}

void TestCurlInet::faults_data()
{
    QTest::addColumn<FixtureServer::Handler>("handler");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("proxy"); ///< "host:port" of a named proxy; empty for direct
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Reason>("reason");
    QTest::addColumn<int>("requests"); ///< how many the fixture must see: nothing is resent

    using F = FixtureServer;
    const QString time = url(u"/server_time.php"_s);
    const QString none;
    const qint64 limit = CurlInet::kMaxBodyBytes;
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    const QByteArray gzipped = gzip("a=1&b=2&c=3&d=4&e=5&f=6&g=7&h=8");

    QTest::newRow("refused port") << F::respond(200, "a=1")
                                  << u"127.0.0.1:%1/server_time.php"_s.arg(refusedPort()) << none
                                  << Kind::Refused << Reason::None << 0;
    QTest::newRow("no answer at all")
            << F::stall() << time << none << Kind::Timeout << Reason::NoProgress << 1;
    // Each byte comes well inside the no-progress limit; only the overall limit ends it.
    QTest::newRow("a byte every 100 ms, forever")
            << F::drip(100) << time << none << Kind::Timeout << Reason::Overall << 1;
    QTest::newRow("closed before the announced length")
            << F::closeMidBody(100, "a=1") << time << none << Kind::BrokenReply
            << Reason::ClosedMidReply << 1;
    QTest::newRow("closed before any reply") << F::raw(QByteArray()) << time << none
                                             << Kind::BrokenReply << Reason::ClosedBeforeReply << 1;
    QTest::newRow("reset after a close-delimited body")
            << F::reset(ok + "\r\na=1&b=2") << time << none << Kind::BrokenReply
            << Reason::ClosedMidReply << 1;
    QTest::newRow("chunk size not hexadecimal")
            << F::raw(chunked + "zz\r\na=1\r\n0\r\n\r\n") << time << none << Kind::BrokenReply
            << Reason::BadChunks << 1;
    QTest::newRow("negative chunk size") << F::raw(chunked + "-5\r\na=1\r\n0\r\n\r\n") << time
                                         << none << Kind::BrokenReply << Reason::BadChunks << 1;
    QTest::newRow("chunk size 2^64-1")
            << F::raw(chunked + "ffffffffffffffff\r\na=1\r\n0\r\n\r\n") << time << none
            << Kind::BrokenReply << Reason::BadChunks << 1;
    QTest::newRow("two Content-Length values that differ")
            << F::raw(ok + "Content-Length: 3\r\nContent-Length: 5\r\n\r\na=1xx") << time << none
            << Kind::BrokenReply << Reason::ConflictingLength << 1;
    // libcurl refuses the header before the component sees it: a broken header block.
    QTest::newRow("Content-Length not a number")
            << F::raw(ok + "Content-Length: abc\r\n\r\na=1") << time << none << Kind::BrokenReply
            << Reason::BadHeader << 1;
    QTest::newRow("not HTTP at all") << F::raw("SSH-2.0-OpenSSH_9.2\r\n") << time << none
                                     << Kind::NotHttp << Reason::None << 1;
    QTest::newRow("TLS bytes on a plain port")
            << F::raw(QByteArray("\x16\x03\x01\x00\x05hello", 10)) << time << none << Kind::NotHttp
            << Reason::None << 1;
    QTest::newRow("corrupt gzip") << F::respond(200, gzipped.left(10) + QByteArray(20, 'x'),
            "text/plain", {{"Content-Encoding", "gzip"}})
                                  << time << none << Kind::BrokenReply << Reason::CorruptCompression
                                  << 1;
    const QByteArray stacked = gzip(deflated("a=1&b=2&c=3&d=4&e=5&f=6&g=7&h=8", 15));
    QTest::newRow("stacked codings, cut short")
            << F::respond(200, stacked.left(stacked.size() - 6), "text/plain",
                       {{"Content-Encoding", "deflate, gzip"}})
            << time << none << Kind::BrokenReply << Reason::CutCompression << 1;
    QTest::newRow("stacked codings, inner one corrupt") << F::respond(
            200, gzip(QByteArray(30, 'x')), "text/plain", {{"Content-Encoding", "deflate, gzip"}})
                                                        << time << none << Kind::BrokenReply
                                                        << Reason::CorruptCompression << 1;
    QTest::newRow("gzip cut short") << F::respond(
            200, gzipped.left(gzipped.size() - 6), "text/plain", {{"Content-Encoding", "gzip"}})
                                    << time << none << Kind::BrokenReply << Reason::CutCompression
                                    << 1;
    QTest::newRow("gzip larger than the limit once unpacked") << F::respond(
            200, gzip(QByteArray(limit + 1, 'a')), "text/plain", {{"Content-Encoding", "gzip"}})
                                                              << time << none << Kind::TooLarge
                                                              << Reason::BodyOver << 1;
    QTest::newRow("compression that was not asked for")
            << F::respond(200, "a=1", "text/plain", {{"Content-Encoding", "compress"}}) << time
            << none << Kind::BrokenReply << Reason::UnknownCompression << 1;
    QTest::newRow("status code not a number")
            << F::raw("HTTP/1.1 abc OK\r\nContent-Length: 3\r\n\r\na=1") << time << none
            << Kind::NotHttp << Reason::None << 1;
    // Later curl releases read it; libcurl 7.88 stops at it before any callback runs
    // (Curl_headers_push() refuses a folded line with nothing to fold into), so the rules
    // that would read it never get the line.
    QTest::newRow("first header line folded")
            << F::raw("HTTP/1.1 200 OK\r\n  X-Folded: a\r\nContent-Length: 3\r\n\r\na=1") << time
            << none << Kind::BrokenReply << Reason::BadHeader << 1;
    QByteArray flood = ok;
    for (int i = 0; i < 2000; ++i)
        flood += "X-Flood-" + QByteArray::number(i) + ": x\r\n";
    QTest::newRow("two thousand header lines")
            << F::raw(flood + "Content-Length: 3\r\n\r\na=1") << time << none << Kind::BrokenReply
            << Reason::TooManyHeaders << 1;
    QTest::newRow("one header line of 300 KiB") << F::raw(
            ok + "X-Big: " + QByteArray(300 * 1024, 'x') + "\r\nContent-Length: 3\r\n\r\na=1")
                                                << time << none << Kind::BrokenReply
                                                << Reason::TooManyHeaders << 1;
    QTest::newRow("two Location headers")
            << F::raw("HTTP/1.1 302 Found\r\nLocation: /a.php\r\nLocation: /b.php\r\n"
                      "Content-Length: 0\r\n\r\n")
            << time << none << Kind::BrokenReply << Reason::TwoLocations << 1;
    QTest::newRow("chunked before identity")
            << F::raw(ok + "Transfer-Encoding: chunked, identity\r\n\r\n3\r\na=1\r\n0\r\n\r\n")
            << time << none << Kind::BrokenReply << Reason::ChunkedNotLast << 1;
    QTest::newRow("chunked in two headers, not last") << F::raw(ok
            + "Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n"
              "3\r\na=1\r\n0\r\n\r\n") << time << none << Kind::BrokenReply
                                                      << Reason::ChunkedNotLast << 1;
    QTest::newRow("unknown transfer coding")
            << F::raw(ok + "Transfer-Encoding: x-vantrel\r\n\r\na=1") << time << none
            << Kind::BrokenReply << Reason::UnknownTransferCoding << 1;
    const QByteArray cutPacked = gzip("a=1&b=2&c=3").chopped(5);
    QTest::newRow("gzip transfer coding cut short")
            << F::raw(ok + "Transfer-Encoding: gzip, chunked\r\n\r\n"
                       + QByteArray::number(cutPacked.size(), 16) + "\r\n" + cutPacked
                       + "\r\n0\r\n\r\n")
            << time << none << Kind::BrokenReply << Reason::CutCompression << 1;
    QTest::newRow("two packing transfer codings")
            << F::raw(ok + "Transfer-Encoding: gzip, deflate, chunked\r\n\r\n0\r\n\r\n") << time
            << none << Kind::BrokenReply << Reason::UnknownTransferCoding << 1;
    QTest::newRow("lone CR inside a header line")
            << F::raw(ok + "X-Odd: a\rb\r\nContent-Length: 3\r\n\r\na=1") << time << none
            << Kind::BrokenReply << Reason::LoneCr << 1;
    QTest::newRow("identity coding, closed before the length")
            << F::raw(ok + "Transfer-Encoding: identity\r\nContent-Length: 10\r\n\r\na=1") << time
            << none << Kind::BrokenReply << Reason::ShortBody << 1;
    QTest::newRow("length beyond 64 bits, reset after the body")
            << F::reset(ok + "Content-Length: 99999999999999999999999\r\n\r\na=1") << time << none
            << Kind::BrokenReply << Reason::ClosedMidReply << 1;
    QTest::newRow("length too large, not beyond 64 bits")
            << F::raw(ok + "Content-Length: 99999999999\r\n\r\na=1") << time << none
            << Kind::TooLarge << Reason::BodyAnnounced << 1;
    QTest::newRow("redirect hop refused")
            << F::redirect(302, "http://127.0.0.1:" + QByteArray::number(refusedPort()) + "/x.php")
            << time << none << Kind::Refused << Reason::None << 1;
    // The fixture stands in for squid here, with squid's own error page.
    QTest::newRow("proxy's own error page")
            << F::raw("HTTP/1.1 503 Service Unavailable\r\nX-Squid-Error: ERR_CONNECT_FAIL 111\r\n"
                      "Content-Length: 0\r\n\r\n")
            << u"vantrel-upstream.invalid/server_time.php"_s << server.hostPort() << Kind::Proxy
            << Reason::ProxyGaveUp << 1;
    QTest::newRow("proxy's own error page, not about reaching the server")
            << F::raw("HTTP/1.1 403 Forbidden\r\nX-Squid-Error: ERR_ACCESS_DENIED 0\r\n"
                      "Content-Length: 0\r\n\r\n")
            << u"vantrel-upstream.invalid/server_time.php"_s << server.hostPort() << Kind::Proxy
            << Reason::ProxyError << 1;
    // And for a proxy that says so in Proxy-Status, as RFC 9209 has it.
    QTest::newRow("Proxy-Status: the proxy could not connect")
            << F::raw("HTTP/1.1 500 Internal Server Error\r\n"
                      "Proxy-Status: fixture; error=connection_refused\r\nContent-Length: "
                      "0\r\n\r\n")
            << u"vantrel-upstream.invalid/server_time.php"_s << server.hostPort() << Kind::Proxy
            << Reason::ProxyGaveUp << 1;
    QTest::newRow("Proxy-Status: the proxy denied the request")
            << F::raw("HTTP/1.1 403 Forbidden\r\n"
                      "Proxy-Status: fixture; error=http_request_denied\r\nContent-Length: "
                      "0\r\n\r\n")
            << u"vantrel-upstream.invalid/server_time.php"_s << server.hostPort() << Kind::Proxy
            << Reason::ProxyError << 1;
    QTest::newRow("Proxy-Status: the server's 500 passed on")
            << F::raw("HTTP/1.1 500 Internal Server Error\r\n"
                      "Proxy-Status: fixture; received-status=500\r\nContent-Length: 0\r\n\r\n")
            << u"vantrel-upstream.invalid/server_time.php"_s << server.hostPort()
            << Kind::HttpStatus << Reason::None << 1;
    QTest::newRow("404") << F::respond(404, "missing") << time << none << Kind::HttpStatus
                         << Reason::None << 1;
    QTest::newRow("500") << F::respond(500, "broken") << time << none << Kind::HttpStatus
                         << Reason::None << 1;
    QTest::newRow("too large, by Content-Length")
            << F::respond(200, QByteArray(limit + 1, 'a')) << time << none << Kind::TooLarge
            << Reason::BodyAnnounced << 1;
    QTest::newRow("too large, chunked")
            << F::chunked(QList<QByteArray>(16, QByteArray(limit / 16, 'a')) << "a") << time << none
            << Kind::TooLarge << Reason::BodyOver << 1;
    QTest::newRow("redirect loop")
            << F::routes({{"/loop.php", F::redirect(302, "/loop.php")}}) << url(u"/loop.php"_s)
            << none << Kind::Other << Reason::RedirectLoop << CurlInet::kMaxRedirects + 1;
    QTest::newRow("redirect to file:") << F::redirect(302, "file:///etc/passwd") << time << none
                                       << Kind::Other << Reason::BadRedirect << 1;
    QTest::newRow("redirect to ftp:") << F::redirect(307, "ftp://127.0.0.1/x") << time << none
                                      << Kind::Other << Reason::BadRedirect << 1;
    // The fixture stands in for a proxy here; the server's name is never looked up.
    QTest::newRow("proxy closes at once")
            << F::raw(QByteArray()) << proxiedHost() + u"/server_time.php"_s << server.hostPort()
            << Kind::BrokenReply << Reason::ClosedBeforeReply << 1;
}

void TestCurlInet::faults()
{
    QFETCH(FixtureServer::Handler, handler);
    QFETCH(QString, url);
    QFETCH(QString, proxy);
    QFETCH(Kind, kind);
    QFETCH(Reason, reason);
    QFETCH(int, requests);
    if (underWine() && QByteArray(QTest::currentDataTag()).contains("reset after"))
        QSKIP("Windows only, not Wine: Wine reads a reset after the body as a clean close");

    server.setHandler(handler);
    useShortLimits();
    if (!proxy.isEmpty()) {
        inet->setProxy(proxy);
        inet->setAccessType(Inet::icNamedProxy);
    }
    const qsizetype seen = server.requests().size();
    QElapsedTimer clock;
    clock.start();
    const QList<Inet::State> ends = run(url);
    const double elapsed = double(clock.nsecsElapsed()) / 1e6;
    QCOMPARE(ends, QList<Inet::State> {Inet::icError});
    // The total runs from execute() to the verdict, the component's own limits included.
    const Outcome outcome = inet->outcome();
    QVERIFY2(outcome.timings.total > 0 && outcome.timings.total <= elapsed,
            qPrintable(QString::number(outcome.timings.total)));
    if (outcome.kind == Outcome::Kind::Timeout)
        QVERIFY2(outcome.timings.total >= 0.9 * kNoProgressMs,
                qPrintable(QString::number(outcome.timings.total)));
    QCOMPARE(outcome.kind, kind);
    QCOMPARE(outcome.reason, reason);
    // The response information is the outcome worded, and nothing else.
    QCOMPARE(inet->responseInfo(), FailureText::describe(outcome));
    // Nothing of a failed body is handed out.
    QCOMPARE(inet->getChunk(1024, Inet::icString), QString());
    // Sent once: a resend would have reached the fixture by the time the failure is told.
    QCOMPARE(server.requests().size() - seen, qsizetype(requests));
}

void TestCurlInet::successes_data()
{
    QTest::addColumn<FixtureServer::Handler>("handler");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("finalTarget");
    QTest::addColumn<QByteArray>("finalMethod");
    QTest::addColumn<int>("requests");

    using F = FixtureServer;
    const qint64 limit = CurlInet::kMaxBodyBytes;
    const QByteArray time = "/server_time.php";
    const QByteArray post = "POST";
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";

    QTest::newRow("chunked body") << F::chunked({"result=OK", "&date=2024-01-02"})
                                  << u"result=OK&date=2024-01-02"_s << time << post << 1;
    QTest::newRow("shift_jis body")
            << F::respond(200, "name=" + kNichiShiftJis, "text/plain; charset=Shift_JIS")
            << u"name=日"_s << time << post << 1;
    QTest::newRow("body at the limit, by Content-Length")
            << F::respond(200, QByteArray(limit, 'a')) << QString(limit, u'a') << time << post << 1;
    QTest::newRow("body at the limit, chunked")
            << F::chunked(QList<QByteArray>(16, QByteArray(limit / 16, 'a')))
            << QString(limit, u'a') << time << post << 1;
    QTest::newRow("gzip body") << F::respond(
            200, gzip("a=1&b=2"), "text/plain", {{"Content-Encoding", "gzip"}})
                               << u"a=1&b=2"_s << time << post << 1;
    QTest::newRow("103 Early Hints, then 200")
            << F::raw("HTTP/1.1 103 Early Hints\r\nLink: </s.css>\r\n\r\n" + ok
                       + "Content-Length: 3\r\n\r\na=1")
            << u"a=1"_s << time << post << 1;
    QTest::newRow("the same Content-Length twice")
            << F::raw(ok + "Content-Length: 3\r\nContent-Length: 3, 3\r\n\r\na=1") << u"a=1"_s
            << time << post << 1;
    // Listed in the order they were applied, and undone last first.
    QTest::newRow("stacked content codings") << F::respond(200, gzip(deflated("a=1&b=2", 15)),
            "text/plain", {{"Content-Encoding", "deflate, identity, gzip"}})
                                             << u"a=1&b=2"_s << time << post << 1;
    QTest::newRow("chunked named twice")
            << F::raw(ok + "Transfer-Encoding: chunked, chunked\r\n\r\n3\r\na=1\r\n0\r\n\r\n")
            << u"a=1"_s << time << post << 1;
    QTest::newRow("chunked in two headers") << F::raw(ok
            + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n"
              "3\r\na=1\r\n0\r\n\r\n") << u"a=1"_s
                                            << time << post << 1;
    QTest::newRow("the same Location twice")
            << F::routes({{time,
                                  F::raw("HTTP/1.1 302 Found\r\nLocation: /moved.php\r\n"
                                         "Location: /moved.php\r\nContent-Length: 0\r\n\r\n")},
                       {"/moved.php", F::respond(200, "a=1")}})
            << u"a=1"_s << QByteArray("/moved.php") << QByteArray("GET") << 2;
    // Like browsers, a 302 is followed with a GET; a 307 keeps the POST.
    const auto moved = [&](int status) {
        return F::routes({{time, F::redirect(status, "/moved.php")},
                {"/moved.php", F::respond(200, "a=1")}});
    };
    QTest::newRow("302 to another path")
            << moved(302) << u"a=1"_s << QByteArray("/moved.php") << QByteArray("GET") << 2;
    QTest::newRow("301 to another path")
            << moved(301) << u"a=1"_s << QByteArray("/moved.php") << QByteArray("GET") << 2;
    QTest::newRow("303 to another path")
            << moved(303) << u"a=1"_s << QByteArray("/moved.php") << QByteArray("GET") << 2;
    QTest::newRow("308 to another path")
            << moved(308) << u"a=1"_s << QByteArray("/moved.php") << post << 2;
    // The server keeps the connection open: the length, not the close, ends the body.
    QTest::newRow("identity, identity with a length, kept alive")
            << F::hold(ok + "Transfer-Encoding: identity, identity\r\nContent-Length: 3\r\n\r\na=1")
            << u"a=1"_s << time << post << 1;
    QTest::newRow("identity with an empty body, kept alive")
            << F::hold(ok + "Transfer-Encoding: identity\r\nContent-Length: 0\r\n\r\n") << QString()
            << time << post << 1;
    QTest::newRow("identity, more bytes than the length")
            << F::raw(ok + "Transfer-Encoding: identity\r\nContent-Length: 3\r\n\r\na=1xyz")
            << u"a=1"_s << time << post << 1;
    const QByteArray packed = gzip("a=1");
    QTest::newRow("gzip as a transfer coding, then chunked")
            << F::raw(ok + "Transfer-Encoding: gzip, chunked\r\n\r\n"
                       + QByteArray::number(packed.size(), 16) + "\r\n" + packed + "\r\n0\r\n\r\n")
            << u"a=1"_s << time << post << 1;
    // As in curl: a length too large for 64 bits is no length; the close ends the body.
    QTest::newRow("length beyond 64 bits")
            << F::raw(ok + "Content-Length: 99999999999999999999999\r\n\r\na=1") << u"a=1"_s << time
            << post << 1;
    QTest::newRow("307 to another path")
            << moved(307) << u"a=1"_s << QByteArray("/moved.php") << post << 2;
    // PHP sends text/html when a script sets no header: the bytes, not the type, decide.
    QTest::newRow("pairs sent as text/html")
            << F::respond(200, "result=OK&date=2026-12-18", "text/html; charset=UTF-8")
            << u"result=OK&date=2026-12-18"_s << time << post << 1;
    QTest::newRow("pairs holding HTML, sent as text/html")
            << F::respond(200, "msg=<b>hello</b>&html=<html>", "text/html")
            << u"msg=<b>hello</b>&html=<html>"_s << time << post << 1;
}

void TestCurlInet::webPages_data()
{
    QTest::addColumn<FixtureServer::Handler>("handler");
    QTest::addColumn<QString>("title");
    QTest::addColumn<Outcome::Peer>("peer");
    QTest::addColumn<QString>("finalPath"); ///< of the URL the page came from
    QTest::addColumn<int>("redirects");

    using F = FixtureServer;
    const QString time = u"/server_time.php"_s;
    QTest::newRow("portal with a query string")
            << F::respond(200, WebPages::portalWithQuery(), "text/html")
            << QString::fromUtf16(WebPages::kPortalTitle) << Outcome::Peer::Server << time << 0;
    QTest::newRow("portal with &amp;, sent as text/plain")
            << F::respond(200, WebPages::portalWithAmp(), "text/plain")
            << QString::fromUtf16(WebPages::kAmpTitle) << Outcome::Peer::Server << time << 0;
    QTest::newRow("portal reached by a redirect")
            << F::routes({{"/server_time.php",
                                  F::redirect(302, "/portal/login.html?res=notyet&uamip=10.1.0.1")},
                       {"/portal/login.html",
                               F::respond(200, WebPages::portalWithQuery(), "text/html")}})
            << QString::fromUtf16(WebPages::kPortalTitle) << Outcome::Peer::Server
            << u"/portal/login.html?res=notyet&uamip=10.1.0.1"_s << 1;
    QTest::newRow("filter's warning page, marked by squid")
            << F::respond(200, WebPages::filterWarning(), "text/html; charset=UTF-8",
                       {{"X-Squid-Error", "ERR_ACCESS_DENIED 0"}})
            << QString::fromUtf16(WebPages::kFilterTitle) << Outcome::Peer::Proxy << time << 0;
    QTest::newRow("filter's warning page, marked by Proxy-Status")
            << F::respond(200, WebPages::filterWarning(), "text/html",
                       {{"Proxy-Status", "filter.example; error=http_request_denied"}})
            << QString::fromUtf16(WebPages::kFilterTitle) << Outcome::Peer::Proxy << time << 0;
    QTest::newRow("plain HTML without a title")
            << F::respond(200, WebPages::plainPage(), "text/html") << QString()
            << Outcome::Peer::Server << time << 0;
    QTest::newRow("title in Shift_JIS") << F::respond(
            200, "<html><title>\x93\xfa</title></html>", "text/html; charset=Shift_JIS")
                                        << u"日"_s << Outcome::Peer::Server << time << 0;
}

void TestCurlInet::webPages()
{
    QFETCH(FixtureServer::Handler, handler);
    QFETCH(QString, title);
    QFETCH(Outcome::Peer, peer);
    QFETCH(QString, finalPath);
    QFETCH(int, redirects);

    server.setHandler(handler);
    QCOMPARE(run(url(u"/server_time.php"_s)), QList<Inet::State> {Inet::icError});
    const Outcome o = inet->outcome();
    QVERIFY(!o.ok);
    QCOMPARE(o.kind, Outcome::Kind::WebPage);
    QCOMPARE(o.step, Outcome::Step::Reply);
    QCOMPARE(o.peer, peer);
    QCOMPARE(o.pageTitle, title);
    QCOMPARE(o.httpStatus, 200);
    QVERIFY(o.bodyBytes > 0);
    QCOMPARE(o.redirects.size(), qsizetype(redirects));
    QCOMPARE(o.url, u"http://"_s + url(finalPath));
    // None of the page's pieces reach the reader as pairs.
    QCOMPARE(inet->getChunk(1024, Inet::icString), QString());
    QCOMPARE(inet->responseInfo(), FailureText::describe(o));
}

void TestCurlInet::successes()
{
    QFETCH(FixtureServer::Handler, handler);
    QFETCH(QString, body);
    QFETCH(QByteArray, finalTarget);
    QFETCH(QByteArray, finalMethod);
    QFETCH(int, requests);

    server.setHandler(handler);
    const qsizetype seen = server.requests().size();
    QCOMPARE(run(url(u"/server_time.php"_s)), QList<Inet::State> {Inet::icResponseCompleted});
    QCOMPARE(inet->httpStatus(), 200);
    QCOMPARE(readChunks().join(QString()), body);
    QCOMPARE(server.requests().size() - seen, qsizetype(requests));
    QCOMPARE(server.requests().last().target, finalTarget);
    QCOMPARE(server.requests().last().method, finalMethod);
    QCOMPARE(server.requests().at(seen).header("Accept-Encoding"), BodyDecoder::acceptEncoding());
}

void TestCurlInet::codings_data()
{
    QTest::addColumn<QByteArray>("coding");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("sentence"); ///< empty: the reply is read

    using Broken = Outcome::Reason;
    const QByteArray text = "a=1&b=2&c=3&d=4&e=5&f=6&g=7&h=8";
    const QString cut = FailureText::forBrokenReply(Broken::CutCompression);
    QTest::newRow("deflate in zlib's format")
            << QByteArray("deflate") << deflated(text, 15) << QString();
    QTest::newRow("deflate without zlib's wrapper")
            << QByteArray("deflate") << deflated(text, -15) << QString();
    QTest::newRow("deflate cut short")
            << QByteArray("deflate") << deflated(text, 15).chopped(4) << cut;
    QTest::newRow("x-gzip") << QByteArray("x-gzip") << gzip(text) << QString();
    QTest::newRow("identity means none") << QByteArray("identity") << text << QString();
    QTest::newRow("none means none") << QByteArray("none") << text << QString();
    QTest::newRow("identity, gzip") << QByteArray("identity, gzip") << gzip(text) << QString();
#ifdef VANTREL_TEST_BROTLI
    QByteArray br(qsizetype(BrotliEncoderMaxCompressedSize(size_t(text.size()))), '\0');
    size_t brSize = size_t(br.size());
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
            size_t(text.size()), reinterpret_cast<const uint8_t *>(text.constData()), &brSize,
            reinterpret_cast<uint8_t *>(br.data()));
    br.resize(qsizetype(brSize));
    QTest::newRow("br") << QByteArray("br") << br << QString();
    QTest::newRow("br cut short") << QByteArray("br") << br.chopped(3) << cut;
#endif
#ifdef VANTREL_TEST_ZSTD
    QByteArray zstd(qsizetype(ZSTD_compressBound(size_t(text.size()))), '\0');
    zstd.resize(qsizetype(ZSTD_compress(
            zstd.data(), size_t(zstd.size()), text.constData(), size_t(text.size()), 3)));
    QTest::newRow("zstd") << QByteArray("zstd") << zstd << QString();
    QTest::newRow("zstd cut short") << QByteArray("zstd") << zstd.chopped(3) << cut;
#endif
}

void TestCurlInet::codings()
{
    QFETCH(QByteArray, coding);
    QFETCH(QByteArray, body);
    QFETCH(QString, sentence);

    // Offered: exactly what the linked libcurl could unpack.
    QCOMPARE(BodyDecoder::acceptEncoding(), curlCodings().join(", "));
    QByteArray name = coding.split(',').constLast().trimmed();
    if (name == "x-gzip")
        name = "gzip";
    if (name != "identity" && name != "none" && !curlCodings().contains(name))
        sentence = FailureText::forBrokenReply(Outcome::Reason::UnknownCompression);

    server.setHandler(
            FixtureServer::respond(200, body, "text/plain", {{"Content-Encoding", coding}}));
    const QList<Inet::State> ends = run(url(u"/server_time.php"_s));
    if (sentence.isEmpty()) {
        QCOMPARE(ends, QList<Inet::State> {Inet::icResponseCompleted});
        QCOMPARE(readChunks().join(QString()), u"a=1&b=2&c=3&d=4&e=5&f=6&g=7&h=8"_s);
    } else {
        QCOMPARE(ends, QList<Inet::State> {Inet::icError});
        QVERIFY2(inet->responseInfo().startsWith(sentence + u"\r\n"_s),
                qPrintable(inet->responseInfo()));
    }
}

void TestCurlInet::redirectsShown_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("becameGet");

    QTest::newRow("301 turns a POST into a GET") << 301 << QByteArray("POST") << true;
    QTest::newRow("302 turns a POST into a GET") << 302 << QByteArray("POST") << true;
    QTest::newRow("303 turns a POST into a GET") << 303 << QByteArray("POST") << true;
    QTest::newRow("303 turns a PUT into a GET") << 303 << QByteArray("PUT") << true;
    QTest::newRow("307 keeps the POST") << 307 << QByteArray("POST") << false;
    QTest::newRow("308 keeps the POST") << 308 << QByteArray("POST") << false;
    QTest::newRow("302 keeps a PUT") << 302 << QByteArray("PUT") << false;
}

void TestCurlInet::redirectsShown()
{
    QFETCH(int, status);
    QFETCH(QByteArray, method);
    QFETCH(bool, becameGet);

    using F = FixtureServer;
    server.setHandler(F::routes({{"/server_time.php", F::redirect(status, "/one.php")},
            {"/one.php", F::redirect(307, "two.php?x=1")}, {"/two.php", F::respond(200, "a=1")}}));
    QSignalSpy states(inet, &Inet::stateChanged);
    const qsizetype seen = server.requests().size();
    inet->execute(url(u"/server_time.php"_s), QString::fromLatin1(method), u"k=v"_s, kForm);
    QTRY_VERIFY(!endStates(states).isEmpty());
    QCOMPARE(endStates(states), QList<Inet::State> {Inet::icResponseCompleted});

    const Outcome outcome = inet->outcome();
    QCOMPARE(outcome.redirects.size(), 2);
    QCOMPARE(outcome.redirects[0].status, status);
    QCOMPARE(outcome.redirects[0].location, u"http://"_s + url(u"/one.php"_s));
    QCOMPARE(outcome.redirects[0].becameGet, becameGet);
    QCOMPARE(outcome.redirects[1].status, 307);
    QCOMPARE(outcome.redirects[1].location, u"http://"_s + url(u"/two.php?x=1"_s));
    QCOMPARE(outcome.redirects[1].becameGet, false);
    QCOMPARE(outcome.url, u"http://"_s + url(u"/two.php?x=1"_s));
    QCOMPARE(outcome.httpStatus, 200);
    // One request per hop, each its own; the body goes along only while the method stays.
    QCOMPARE(server.requests().size() - seen, 3);
    const HttpRequest &last = server.requests().last();
    QCOMPARE(last.method, becameGet ? QByteArray("GET") : method);
    QCOMPARE(last.body, becameGet ? QByteArray() : QByteArray("k=v"));
}

void TestCurlInet::failingHopNamed_data()
{
    QTest::addColumn<bool>("refused"); ///< the second hop's port refuses; else it stalls

    QTest::newRow("second hop refused") << true;
    QTest::newRow("second hop never answers") << false;
}

void TestCurlInet::failingHopNamed()
{
    QFETCH(bool, refused);

    FixtureServer other;
    QVERIFY(other.listen());
    other.setHandler(FixtureServer::stall());
    const quint16 port = refused ? refusedPort() : other.port();
    const QString hop = u"http://127.0.0.1:%1/next.php"_s.arg(port);
    server.setHandler(FixtureServer::redirect(302, hop.toLatin1()));
    useShortLimits();
    QCOMPARE(run(url(u"/server_time.php"_s)), QList<Inet::State> {Inet::icError});
    // The URL and the address are the failing hop's, not the first one's.
    const QString info = inet->responseInfo();
    QVERIFY2(info.contains(u"\r\nURL: "_s + hop + u"\r\n"_s), qPrintable(info));
    QVERIFY2(info.endsWith(InfoText::line(InfoText::Line::Address, u"127.0.0.1:%1"_s.arg(port))),
            qPrintable(info));
    QCOMPARE(inet->outcome().redirects.size(), 1);
}

void TestCurlInet::chunks_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QStringList>("chunks");

    const QByteArray a1023(1023, 'a');
    const QByteArray b1024(1024, 'b');
    const QString a = QString(1023, u'a');
    const QString b = u"b"_s;
    const QByteArray utf8 = "text/plain; charset=UTF-8";
    const QByteArray sjis = "text/plain; charset=Shift_JIS";
    const QByteArray eucjp = "text/plain; charset=EUC-JP";

    // Each chunk is at most 1024 bytes of body: a character that would cross the end
    // of one chunk starts the next.
    QTest::newRow("ascii, longer than a chunk")
            << QByteArray(2500, 'a') << utf8
            << QStringList {QString(1024, u'a'), QString(1024, u'a'), QString(452, u'a')};
    QTest::newRow("no charset means UTF-8")
            << u"名前=値"_s.toUtf8() << QByteArray("text/plain") << QStringList {u"名前=値"_s};
    QTest::newRow("utf-8 character across a boundary")
            << (a1023 + u"あ"_s.toUtf8() + b1024) << utf8
            << QStringList {a, u"あ"_s + b.repeated(1021), b.repeated(3)};
    QTest::newRow("shift_jis character across a boundary")
            << (a1023 + kNichiShiftJis + b1024) << sjis
            << QStringList {a, u"日"_s + b.repeated(1022), b.repeated(2)};
    QTest::newRow("euc-jp character across a boundary")
            << (a1023 + kNichiEucJp + b1024) << eucjp
            << QStringList {a, u"日"_s + b.repeated(1022), b.repeated(2)};
    QTest::newRow("quoted charset name")
            << ("k=" + kNichiShiftJis) << QByteArray("text/plain; charset=\"shift_jis\"")
            << QStringList {u"k=日"_s};
    // The byte after a broken character is kept, even when a chunk ends between them.
    QTest::newRow("broken utf-8 character at a boundary")
            << (a1023 + "\xe3" + "XY") << utf8 << QStringList {a, u"\uFFFDXY"_s};
    QTest::newRow("empty body") << QByteArray() << utf8 << QStringList();
}

void TestCurlInet::chunks()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QStringList, chunks);

    server.setHandler(FixtureServer::respond(200, body, contentType));
    QCOMPARE(run(url(u"/server_time.php"_s)), QList<Inet::State> {Inet::icResponseCompleted});

    QCOMPARE(readChunks(), chunks);
    // Once empty, it stays empty.
    QCOMPARE(inet->getChunk(1024, Inet::icString), QString());
}

void TestCurlInet::latestRequestWins_data()
{
    QTest::addColumn<QString>("secondUrl");
    QTest::addColumn<Inet::State>("end");

    QTest::newRow("second one succeeds") << url(u"/server_time.php"_s) << Inet::icResponseCompleted;
    QTest::newRow("second one fails at once")
            << u"127.0.0.1:99999/server_time.php"_s << Inet::icError;
}

void TestCurlInet::latestRequestWins()
{
    QFETCH(QString, secondUrl);
    QFETCH(Inet::State, end);

    server.setHandler(FixtureServer::routes({{"/stall.php", FixtureServer::stall()},
            {"/server_time.php", FixtureServer::respond(200, "a=1")}}));
    useShortLimits();
    QSignalSpy states(inet, &Inet::stateChanged);
    const qsizetype seen = server.requests().size();
    inet->execute(url(u"/stall.php"_s), u"POST"_s, QString(), kForm);
    // Let the first one reach the server, so that it is truly in flight.
    QTRY_COMPARE(server.requests().size(), seen + 1);

    inet->execute(secondUrl, u"POST"_s, QString(), kForm);
    QTRY_VERIFY(!endStates(states).isEmpty());
    QCOMPARE(endStates(states), QList<Inet::State> {end});
    // Had the first one not been dropped, its no-progress limit would have ended it by now.
    QVERIFY(!states.wait(3 * kNoProgressMs));
    QCOMPARE(endStates(states), QList<Inet::State> {end});
}

QTEST_GUILESS_MAIN(TestCurlInet)
#include "tst_curlinet.moc"

#include "curl/CurlClassify.h"

#include <QTest>

#include <curl/curl.h>

#include <cerrno>

using namespace Qt::StringLiterals;
using CurlClassify::Seen;
using Reason = Outcome::Reason;
using Kind = Outcome::Kind;
using Step = Outcome::Step;
using Peer = Outcome::Peer;

Q_DECLARE_METATYPE(Seen)

// libcurl's code, the OS error and what the component saw decide the verdict; libcurl's
// own wording, which changes between releases, is only ever the detail.
class TestCurlClassify : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void classify_data();
    void classify();
    void status_data();
    void status();
    void attemptFailure_data();
    void attemptFailure();
    void proxyGaveWay_data();
    void proxyGaveWay();
};

void TestCurlClassify::classify_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<long>("osErrno");
    QTest::addColumn<Seen>("seen");
    QTest::addColumn<QString>("wording788");
    QTest::addColumn<QString>("wording8");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Step>("step");
    QTest::addColumn<Peer>("peer");
    QTest::addColumn<Reason>("reason");

    const Seen fresh;
    Seen viaProxy;
    viaProxy.viaProxy = true;
    Seen sent;
    sent.requestSent = true;
    Seen chunkedReply = sent;
    chunkedReply.sawStatusLine = true;
    chunkedReply.status = 200;
    chunkedReply.chunked = true;
    Seen redirecting = sent;
    redirecting.sawStatusLine = true;
    redirecting.status = 302;
    Seen tunnel = viaProxy;
    tunnel.connectStatus = 407;
    tunnel.connectSchemes = {u"Negotiate"_s};

    QTest::newRow("name not found")
            << int(CURLE_COULDNT_RESOLVE_HOST) << 0L << fresh << u"Could not resolve host: a.test"_s
            << u"Could not resolve host: a.test"_s << Kind::NameLookup << Step::NameLookup
            << Peer::Server << Reason::None;
    QTest::newRow("proxy name not found")
            << int(CURLE_COULDNT_RESOLVE_PROXY) << 0L << viaProxy
            << u"Could not resolve proxy: p.test"_s << u"Could not resolve proxy: p.test"_s
            << Kind::NameLookup << Step::NameLookup << Peer::Proxy << Reason::None;
    QTest::newRow("refused")
            << int(CURLE_COULDNT_CONNECT) << long(ECONNREFUSED) << fresh
            << u"Failed to connect to a port 1 after 0 ms: Connection refused"_s
            << u"Failed to connect to a port 1 after 0 ms: Couldn't connect to server"_s
            << Kind::Refused << Step::Connect << Peer::Server << Reason::None;
    QTest::newRow("refused by Winsock")
            << int(CURLE_COULDNT_CONNECT) << 10061L << viaProxy
            << u"Failed to connect to p port 1: Connection refused"_s
            << u"Failed to connect to p port 1 after 2010 ms: Couldn't connect to server"_s
            << Kind::Refused << Step::Connect << Peer::Proxy << Reason::None;
    QTest::newRow("unreachable") << int(CURLE_COULDNT_CONNECT) << long(ENETUNREACH) << fresh
                                 << u"Failed to connect: Network is unreachable"_s
                                 << u"Failed to connect: Couldn't connect to server"_s
                                 << Kind::Other << Step::Connect << Peer::Server
                                 << Reason::Unreachable;
    QTest::newRow("bad chunk size")
            << int(CURLE_RECV_ERROR) << 0L << chunkedReply
            << u"Received problem 2 in the chunky parser"_s
            << u"chunk hex-length char not a hex digit: 0x7a"_s << Kind::BrokenReply << Step::Reply
            << Peer::Server << Reason::BadChunks;
    QTest::newRow("reset in a chunked body")
            << int(CURLE_RECV_ERROR) << long(ECONNRESET) << chunkedReply
            << u"Recv failure: Connection reset by peer"_s
            << u"Recv failure: Connection reset by peer"_s << Kind::BrokenReply << Step::Reply
            << Peer::Server << Reason::ClosedMidReply;
    QTest::newRow("reset before any reply")
            << int(CURLE_RECV_ERROR) << long(ECONNRESET) << sent
            << u"Recv failure: Connection reset by peer"_s
            << u"Recv failure: Connection reset by peer"_s << Kind::BrokenReply << Step::Reply
            << Peer::Server << Reason::ClosedBeforeReply;
    QTest::newRow("nothing at all")
            << int(CURLE_GOT_NOTHING) << 0L << sent << u"Empty reply from server"_s
            << u"Empty reply from server"_s << Kind::BrokenReply << Step::Reply << Peer::Server
            << Reason::ClosedBeforeReply;
    QTest::newRow("cut body") << int(CURLE_PARTIAL_FILE) << 0L << chunkedReply
                              << u"transfer closed with 3 bytes remaining to read"_s
                              << u"end of response with 3 bytes missing"_s << Kind::BrokenReply
                              << Step::Reply << Peer::Server << Reason::ClosedMidReply;
    QTest::newRow("not a status line")
            << int(CURLE_UNSUPPORTED_PROTOCOL) << 0L << sent
            << u"Received HTTP/0.9 when not allowed"_s
            << u"Unsupported HTTP/1 subversion in response"_s << Kind::NotHttp << Step::Reply
            << Peer::Server << Reason::None;
    QTest::newRow("weird reply before a status line")
            << int(CURLE_WEIRD_SERVER_REPLY) << 0L << sent << u"Unsupported response code"_s
            << u"Invalid status line"_s << Kind::NotHttp << Step::Reply << Peer::Server
            << Reason::None;
    QTest::newRow("weird header after the status line")
            << int(CURLE_WEIRD_SERVER_REPLY) << 0L << chunkedReply
            << u"Invalid Content-Length: value"_s << u"Invalid Content-Length: value"_s
            << Kind::BrokenReply << Step::Reply << Peer::Server << Reason::BadHeader;
    QTest::newRow("redirect to another scheme")
            << int(CURLE_UNSUPPORTED_PROTOCOL) << 0L << redirecting
            << u"Protocol \"ftp\" not supported or disabled in libcurl"_s
            << u"Protocol \"ftp\" disabled"_s << Kind::Other << Step::Reply << Peer::Server
            << Reason::BadRedirect;
    QTest::newRow("redirect loop")
            << int(CURLE_TOO_MANY_REDIRECTS) << 0L << redirecting
            << u"Maximum (5) redirects followed"_s << u"Maximum (5) redirects followed"_s
            << Kind::Other << Step::Reply << Peer::Server << Reason::RedirectLoop;
    QTest::newRow("too large") << int(CURLE_FILESIZE_EXCEEDED) << 0L << sent
                               << u"Maximum file size exceeded"_s
                               << u"Exceeded the maximum allowed file size (1048576)"_s
                               << Kind::TooLarge << Step::Reply << Peer::Server
                               << Reason::BodyAnnounced;
    QTest::newRow("TLS through a tunnel is with the server")
            << int(CURLE_PEER_FAILED_VERIFICATION) << 0L << viaProxy
            << u"SSL certificate problem: unable to get local issuer certificate"_s
            << u"SSL peer certificate or SSH remote key was not OK"_s << Kind::Tls << Step::Connect
            << Peer::Server << Reason::CertificateOther;
    QTest::newRow("407 to CONNECT") << int(CURLE_RECV_ERROR) << 0L << tunnel
                                    << u"Received HTTP code 407 from proxy after CONNECT"_s
                                    << u"CONNECT tunnel failed, response 407"_s << Kind::ProxyAuth
                                    << Step::Reply << Peer::Proxy << Reason::AuthNone;
    Seen refusedTunnel = tunnel;
    refusedTunnel.proxyAuthReplies = 2;
    QTest::newRow("second 407 to CONNECT: the sign-in was sent and refused")
            << int(CURLE_RECV_ERROR) << 0L << refusedTunnel
            << u"Received HTTP code 407 from proxy after CONNECT"_s
            << u"CONNECT tunnel failed, response 407"_s << Kind::ProxyAuth << Step::Reply
            << Peer::Proxy << Reason::AuthRefused;
    Seen asked = viaProxy;
    asked.sawStatusLine = true;
    asked.status = 407;
    asked.proxySchemes = {u"Negotiate"_s};
    QTest::newRow("this PC's sign-in could not be used")
            << int(CURLE_AUTH_ERROR) << 0L << asked << u"gss_init_sec_context() failed"_s
            << u"gss_init_sec_context() failed"_s << Kind::ProxyAuth << Step::Reply << Peer::Proxy
            << Reason::AuthUnusable;
    Seen askedNtlm = asked;
    askedNtlm.proxySchemes = {u"NTLM"_s};
    QTest::newRow("no sign-in on this PC for SSPI to use")
            << int(CURLE_LOGIN_DENIED) << 0L << askedNtlm << u"Login denied"_s << u"Login denied"_s
            << Kind::ProxyAuth << Step::Reply << Peer::Proxy << Reason::AuthUnusable;
    QTest::newRow("local failure is never the server's")
            << int(CURLE_OUT_OF_MEMORY) << 0L << fresh << u"Out of memory"_s << QString()
            << Kind::Other << Step::Request << Peer::ThisPc << Reason::LocalSetup;
}

void TestCurlClassify::classify()
{
    QFETCH(int, code);
    QFETCH(long, osErrno);
    QFETCH(Seen, seen);
    QFETCH(QString, wording788);
    QFETCH(QString, wording8);
    QFETCH(Kind, kind);
    QFETCH(Step, step);
    QFETCH(Peer, peer);
    QFETCH(Reason, reason);

    for (const QString &wording : {wording788, wording8}) {
        const CurlClassify::Verdict v = CurlClassify::classify(code, osErrno, wording, seen);
        QCOMPARE(v.kind, kind);
        QCOMPARE(v.step, step);
        QCOMPARE(v.peer, peer);
        QCOMPARE(v.reason, reason);
        // Only ever a fact for support staff, never what decides.
        QCOMPARE(v.engineText, wording);
    }
}

void TestCurlClassify::status_data()
{
    QTest::addColumn<bool>("viaProxy");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("hadLogin");
    QTest::addColumn<int>("authReplies"); ///< 407s seen in the transfer
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Reason>("reason");

    QTest::newRow("404 from the server")
            << false << 404 << false << 0 << Kind::HttpStatus << Reason::None;
    QTest::newRow("502 from a proxy")
            << true << 502 << false << 0 << Kind::Proxy << Reason::ProxyGaveUp;
    QTest::newRow("504 from a proxy")
            << true << 504 << false << 0 << Kind::Proxy << Reason::ProxyGaveUp;
    QTest::newRow("407 from a proxy, nothing to offer")
            << true << 407 << false << 1 << Kind::ProxyAuth << Reason::AuthNone;
    QTest::newRow("second 407: this PC's sign-in was refused")
            << true << 407 << false << 2 << Kind::ProxyAuth << Reason::AuthRefused;
    QTest::newRow("407 to a written login")
            << true << 407 << true << 2 << Kind::ProxyAuth << Reason::AuthRefused;
    QTest::newRow("407 with no proxy is the server's status")
            << false << 407 << false << 1 << Kind::HttpStatus << Reason::None;
}

void TestCurlClassify::status()
{
    QFETCH(bool, viaProxy);
    QFETCH(int, status);
    QFETCH(bool, hadLogin);
    QFETCH(int, authReplies);
    QFETCH(Kind, kind);
    QFETCH(Reason, reason);

    Seen seen;
    seen.viaProxy = viaProxy;
    seen.sawStatusLine = true;
    seen.status = status;
    seen.reason = u"Some Reason"_s;
    seen.hadCredentials = hadLogin;
    seen.proxyAuthReplies = authReplies;
    const CurlClassify::Verdict v = CurlClassify::classifyStatus(seen);
    QCOMPARE(v.kind, kind);
    QCOMPARE(v.step, Step::Reply);
    QCOMPARE(v.peer, viaProxy ? Peer::Proxy : Peer::Server);
    QCOMPARE(v.reason, reason);
    QCOMPARE(v.status, status);
    QCOMPARE(v.statusText, u"Some Reason"_s);
}

void TestCurlClassify::attemptFailure_data()
{
    using Result = Outcome::AddressTry::Result;
    QTest::addColumn<long>("osErrno");
    QTest::addColumn<Result>("result");
    QTest::newRow("refused") << long(ECONNREFUSED) << Result::Refused;
    QTest::newRow("refused, Winsock") << 10061L << Result::Refused;
    QTest::newRow("no route to the host") << long(EHOSTUNREACH) << Result::Unreachable;
    QTest::newRow("no route to the host, Winsock") << 10065L << Result::Unreachable;
    QTest::newRow("no route to the network") << long(ENETUNREACH) << Result::Unreachable;
    QTest::newRow("no route to the network, Winsock") << 10051L << Result::Unreachable;
    // libcurl's own word for an address whose share of the connect budget ran out.
    QTest::newRow("its share of the time ran out") << long(ETIMEDOUT) << Result::Timeout;
    QTest::newRow("timed out, Winsock") << 10060L << Result::Timeout;
    QTest::newRow("no error kept") << 0L << Result::Failed;
    QTest::newRow("another error") << long(EACCES) << Result::Failed;
}

void TestCurlClassify::attemptFailure()
{
    QFETCH(long, osErrno);
    QFETCH(Outcome::AddressTry::Result, result);
    QCOMPARE(CurlClassify::attemptFailure(osErrno), result);
}

void TestCurlClassify::proxyGaveWay_data()
{
    using Why = Outcome::SkippedProxy::Why;
    QTest::addColumn<int>("code");
    QTest::addColumn<long>("osErrno");
    QTest::addColumn<Seen>("seen");
    QTest::addColumn<std::optional<Why>>("why");

    Seen proxy;
    proxy.viaProxy = true;
    Seen answered = proxy;
    answered.sawStatusLine = true;
    answered.status = 502;
    Seen answeredConnect = proxy;
    answeredConnect.connectStatus = 403;
    const Seen direct;
    using W = std::optional<Why>;
    QTest::newRow("its name does not resolve")
            << int(CURLE_COULDNT_RESOLVE_PROXY) << 0L << proxy << W(Why::NotFound);
    QTest::newRow("refused") << int(CURLE_COULDNT_CONNECT) << long(ECONNREFUSED) << proxy
                             << W(Why::Refused);
    QTest::newRow("no route to it")
            << int(CURLE_COULDNT_CONNECT) << long(EHOSTUNREACH) << proxy << W(Why::Unreachable);
    QTest::newRow("no answer to the connect in its share")
            << int(CURLE_OPERATION_TIMEDOUT) << 0L << proxy << W(Why::Timeout);
    QTest::newRow("closed without a word")
            << int(CURLE_GOT_NOTHING) << 0L << proxy << W(Why::Closed);
    QTest::newRow("reset without a status line")
            << int(CURLE_RECV_ERROR) << long(ECONNRESET) << proxy << W(Why::Closed);
    QTest::newRow("a status is the verdict, whatever it is")
            << int(CURLE_RECV_ERROR) << 0L << answered << W();
    QTest::newRow("an answer to CONNECT is the verdict")
            << int(CURLE_COULDNT_CONNECT) << 0L << answeredConnect << W();
    QTest::newRow("a broken TLS handshake with the server is the verdict")
            << int(CURLE_SSL_CONNECT_ERROR) << 0L << proxy << W();
    QTest::newRow("no proxy in the way")
            << int(CURLE_COULDNT_CONNECT) << long(ECONNREFUSED) << direct << W();
}

void TestCurlClassify::proxyGaveWay()
{
    QFETCH(int, code);
    QFETCH(long, osErrno);
    QFETCH(Seen, seen);
    QFETCH(std::optional<Outcome::SkippedProxy::Why>, why);
    QCOMPARE(CurlClassify::proxyGaveWay(code, osErrno, seen), why);
}

QTEST_GUILESS_MAIN(TestCurlClassify)
#include "tst_curlclassify.moc"

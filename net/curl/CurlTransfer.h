#pragma once

// One hop's state, which libcurl's callbacks write into, and the callbacks.

#include "BodyDecoder.h"
#include "CurlClassify.h"
#include "ReplyRules.h"

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <vector>

// Everything of one hop that libcurl's callbacks touch. Its headers are those of the
// response coming in; a new status line starts over, so interim 1xx replies leave nothing
// behind.
struct CurlTransfer : ReplyRules::Headers
{
    CURL *easy = nullptr;
    curl_slist *headers = nullptr;
    char error[CURL_ERROR_SIZE] = {};

    // An https URL through an HTTP proxy: the first replies answer CONNECT.
    bool inConnect = false;
    int connectStatus = 0;
    QByteArray connectReason;
    QByteArray connectMarker;
    bool connectUnreachable = false;
    QStringList connectSchemes;

    bool headersDone = false;
    bool headersIn = false; ///< the final headers came in during the latest action
    int finalStatus = 0; ///< the last final status that arrived; kept if the body is refused
    bool sawResponse = false;
    int proxyAuthReplies = 0; ///< 407s over every reply of this hop, to CONNECT or not
    int headerLines = 0; ///< over every reply of this hop, interim ones included
    qint64 headerBytes = 0;

    QByteArray body;
    /// The content codings, to undo in this order.
    std::vector<std::unique_ptr<BodyDecoder>> decoders;
    /// A transfer coding besides chunked: libcurl hands it on packed, as it does the
    /// content codings once told not to unpack those.
    std::unique_ptr<BodyDecoder> transferDecoder;
    qint64 frameLength = -1; ///< the length this side frames the body by; -1 when libcurl does
    qint64 rawBytes = 0;
    bool framedDone = false; ///< the body reached frameLength, and the hop was stopped there

    /// A connect attempt. libcurl closes the socket of one it gives up without a word;
    /// the socket callback's REMOVE, or the socket's absence after an action, says so.
    struct Attempt
    {
        Outcome::AddressTry seen;
        curl_socket_t socket = CURL_SOCKET_BAD;
        bool over = false; ///< libcurl let go of the socket
        long osError = 0; ///< libcurl's OS error at that moment
        bool settled = false; ///< seen.result holds
    };
    QList<Attempt> attempts; ///< every connect attempt of this hop, in order
    int settledInAction = 0; ///< attempts that ended during the latest action
    bool connected = false; ///< one of the attempts went through
    bool timedOut = false; ///< the connect budget, or a limit, ran out

    // Whether attempt @p index still has its socket open.
    bool holdsSocket(qsizetype index) const;
    // Marks the attempt whose connect went through, once; true when it did.
    bool noteConnected();
    void letGo(curl_socket_t socket);
    bool probe = false; ///< only shakes hands, unverified, to read the certificate
    bool hadCredentials = false;
    bool loginInClear = false; ///< a login went out as Basic to a plain-HTTP proxy
    bool viaProxy = false;
    bool tlsToProxy = false;
    std::optional<CurlClassify::Verdict> fault; ///< what a callback found wrong

    ~CurlTransfer() { curl_slist_free_all(headers); }

    void startResponse();
    // Reads the proxy's own marks once a reply's headers are in: squid's, Proxy-Status or
    // tinyproxy's page. Not for a reply that came through a tunnel: that is the server's.
    void markProxyReply();
    bool proxyUnreachable = false; ///< the proxy's own reply says it could not reach the server
    /// A redirect this side follows, hop by hop.
    bool followable() const;
    bool broken(Outcome::Reason how, const QString &raw = {});

    // Returns false when the headers break the reply's framing.
    bool checkHeaders();
    bool tooLarge(Outcome::Reason why, const QString &raw = {});

    // Returns false when the body must not go on.
    bool addBody(const char *data, qsizetype size);

    // The transfer coding comes off first, then the content coding.
    bool decode(const char *data, qsizetype size);
    bool decodeContent(const char *data, qsizetype size, size_t next = 0);
    bool feed(BodyDecoder &with, const char *data, qsizetype size, const BodyDecoder::Sink &sink);
    bool keepBody(const char *data, qsizetype size);
};

// libcurl's callbacks of one transfer, with the exact types it calls them with: they
// check the reply as it comes in, and write only into the transfer.
struct CurlCallbacks
{
    static size_t onHeader(char *data, size_t size, size_t count, void *userData);
    static curl_socket_t onOpenSocket(void *userData, curlsocktype, curl_sockaddr *address);
    static size_t onBody(char *data, size_t size, size_t count, void *userData);
    static int onDebug(CURL *, curl_infotype type, char *data, size_t size, void *userData);
};

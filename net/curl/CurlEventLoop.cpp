#include "CurlInet.h"

#include "CurlTransfer.h"
#include "SocketState.h"
#include "proxy/ProxyLookup.h"

#include <QPointer>
#include <QSocketNotifier>

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <limits>

// The event-loop driver: libcurl's multi handle, run from Qt's socket notifiers and timers.

namespace {

// False when libcurl could not set itself up; every request then says so at once.
bool globalInit()
{
    static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return done;
}

} // namespace

struct CurlInet::Watch
{
    QSocketNotifier *read = nullptr;
    QSocketNotifier *write = nullptr;
};

int CurlCallbacks::onSocket(CURL *, curl_socket_t socket, int what, void *self, void *)
{
    static_cast<CurlInet *>(self)->watchSocket(qintptr(socket), what);
    return 0;
}

int CurlCallbacks::onTimer(CURLM *, long timeoutMs, void *self)
{
    auto *inet = static_cast<CurlInet *>(self);
    if (timeoutMs < 0)
        inet->m_curlTimer.stop();
    else
        inet->m_curlTimer.start(int(qMin<long>(timeoutMs, std::numeric_limits<int>::max())));
    return 0;
}

CurlInet::CurlInet(QObject *parent)
    : Inet(parent)
{
    m_multi = globalInit() ? curl_multi_init() : nullptr;
    m_multiOk = m_multi
            && curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlCallbacks::onSocket)
                    == CURLM_OK
            && curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this) == CURLM_OK
            && curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlCallbacks::onTimer)
                    == CURLM_OK
            && curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this) == CURLM_OK;

    m_curlTimer.setSingleShot(true);
    m_noProgressTimer.setSingleShot(true);
    m_overallTimer.setSingleShot(true);
    // A limit is a promise to the user: never early, never seconds late.
    m_noProgressTimer.setTimerType(Qt::PreciseTimer);
    m_overallTimer.setTimerType(Qt::PreciseTimer);
    m_connectCheck.setInterval(50);
    connect(&m_curlTimer, &QTimer::timeout, this, [this] { act(qintptr(CURL_SOCKET_TIMEOUT), 0); });
    connect(&m_noProgressTimer, &QTimer::timeout, this, &CurlInet::noProgressCheck);
    connect(&m_overallTimer, &QTimer::timeout, this, [this] { timedOut(true); });
    connect(&m_connectCheck, &QTimer::timeout, this, &CurlInet::checkConnecting);
}

CurlInet::~CurlInet()
{
    dropTransfer();
    qDeleteAll(m_watches);
    m_watches.clear();
    if (m_multi)
        curl_multi_cleanup(m_multi);
}

void CurlInet::watchSocket(qintptr socket, int what)
{
    Watch *watch = m_watches.value(socket);
    if (what == CURL_POLL_REMOVE) {
        if (watch) {
            m_watches.remove(socket);
            // The notifier may be the one whose signal is being handled right now.
            for (QSocketNotifier *n : {watch->read, watch->write}) {
                n->setEnabled(false);
                n->deleteLater();
            }
            delete watch;
        }
        return;
    }
    if (!watch) {
        watch = new Watch;
        watch->read = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        watch->write = new QSocketNotifier(socket, QSocketNotifier::Write, this);
        connect(watch->read, &QSocketNotifier::activated, this,
                [this, socket] { socketReady(socket, CURL_CSELECT_IN); });
        connect(watch->write, &QSocketNotifier::activated, this,
                [this, socket] { socketReady(socket, CURL_CSELECT_OUT); });
        m_watches.insert(socket, watch);
    }
    watch->read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    watch->write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
    // A connect that failed before its notifier was made is never reported where
    // notifiers only hear of changes; look for it.
    if (watch->write->isEnabled() && SocketState::failuresMayGoUnseen()
            && !m_connectCheck.isActive())
        m_connectCheck.start();
}

void CurlInet::checkConnecting()
{
    for (auto it = m_watches.cbegin(); it != m_watches.cend(); ++it) {
        if (it.value()->write->isEnabled() && SocketState::hasFailed(it.key())) {
            socketReady(it.key(), CURL_CSELECT_ERR | CURL_CSELECT_OUT);
            return; // the watches may have changed
        }
    }
    const bool writing = std::any_of(m_watches.cbegin(), m_watches.cend(),
            [](const Watch *w) { return w->write->isEnabled(); });
    if (!writing)
        m_connectCheck.stop();
}

void CurlInet::socketReady(qintptr socket, int eventMask)
{
    // Noted rather than restarting the timer on every event; the timer looks when it fires.
    if (m_transfer)
        m_lastActivityMs = elapsedMs();
    act(socket, eventMask);
}

void CurlInet::noProgressCheck()
{
    const double idle = elapsedMs() - m_lastActivityMs;
    if (m_transfer && idle < m_noProgressMs) {
        m_noProgressTimer.start(qMax(1, int(std::ceil(m_noProgressMs - idle))));
        return;
    }
    timedOut(false);
}

void CurlInet::act(qintptr socket, int eventMask)
{
    const QPointer<CurlInet> self(this);
    const quint64 generation = m_generation;
    int running = 0;
    m_inCurl = true;
    const CURLMcode code
            = curl_multi_socket_action(m_multi, curl_socket_t(socket), eventMask, &running);
    m_inCurl = false;
    if (code != CURLM_OK && m_transfer) {
        fail(CurlClassify::localFailure(QString::fromLatin1(curl_multi_strerror(code))));
        return;
    }
    if (m_transfer && std::exchange(m_transfer->headersIn, false)) {
        post(icResponseReceived);
        if (!self || generation != m_generation)
            return;
    }
    collectFinished();
}

void CurlInet::collectFinished()
{
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg == CURLMSG_DONE && m_transfer
                && message->easy_handle == m_transfer->easy) {
            finish(message->data.result);
            return;
        }
    }
}

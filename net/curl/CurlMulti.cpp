/*
 * Drives libcurl's multi interface from Qt's event loop, so transfers advance without a blocking
 * call. libcurl says through callbacks which sockets and which timeout it waits for, and these
 * become socket notifiers and a single-shot timer. When one fires, control goes back into libcurl
 * through act(), which then hands results to the owner's callbacks. ok() has to succeed before a
 * handle is added, because it creates the multi handle the other calls use.
 */
#include "CurlMulti.h"

#include "SocketState.h"

#include <QPointer>
#include <QSocketNotifier>

#include <curl/curl.h>

#include <algorithm>
#include <limits>

namespace {

// False when libcurl could not set itself up; every request then says so at once.
bool globalInit()
{
    static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return done;
}

// One request opens a socket or two (an address of each family, tried in turn).
constexpr qsizetype kSpareWatches = 4;

} // namespace

// Both notifiers are made together, so a stored watch has neither null. They are children of the
// CurlMulti; deleting a Watch frees only the pair of pointers.
struct CurlMulti::Watch
{
    QSocketNotifier *read = nullptr;
    QSocketNotifier *write = nullptr;
};

// libcurl's callbacks, with the exact types it calls them with.
struct CurlMultiCallbacks
{
    static int onSocket(CURL *, curl_socket_t socket, int what, void *self, void *)
    {
        static_cast<CurlMulti *>(self)->watchSocket(qintptr(socket), what);
        return 0;
    }

    // A negative timeout is libcurl's request to cancel the timer. Zero still goes through the
    // event loop, so libcurl is not re-entered from its own callback. The clamp matters where long
    // is wider than int.
    static int onTimer(CURLM *, long timeoutMs, void *self)
    {
        auto *multi = static_cast<CurlMulti *>(self);
        if (timeoutMs < 0)
            multi->m_timer.stop();
        else
            multi->m_timer.start(int(qMin<long>(timeoutMs, std::numeric_limits<int>::max())));
        return 0;
    }
};

CurlMulti::CurlMulti(Owner owner, QObject *parent)
    : QObject(parent)
    , m_owner(std::move(owner))
{
    m_timer.setSingleShot(true);
    m_connectCheck.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] { act(qintptr(CURL_SOCKET_TIMEOUT), 0); });
    connect(&m_connectCheck, &QTimer::timeout, this, &CurlMulti::checkConnecting);
}

// Sets up on the first call only; later calls return the remembered result, so a failed setup is
// not retried.
bool CurlMulti::ok()
{
    if (std::exchange(m_setUp, true))
        return m_ok;
    m_multi = globalInit() ? curl_multi_init() : nullptr;
    m_ok = m_multi
            && curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMultiCallbacks::onSocket)
                    == CURLM_OK
            && curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this) == CURLM_OK
            && curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMultiCallbacks::onTimer)
                    == CURLM_OK
            && curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this) == CURLM_OK;
    return m_ok;
}

CurlMulti::~CurlMulti()
{
    qDeleteAll(m_watches);
    qDeleteAll(m_spare);
    if (m_multi)
        curl_multi_cleanup(m_multi);
}

std::optional<QString> CurlMulti::add(void *easy)
{
    if (const CURLMcode added = curl_multi_add_handle(m_multi, easy); added != CURLM_OK)
        return QString::fromLatin1(curl_multi_strerror(added));
    return std::nullopt;
}

void CurlMulti::remove(void *easy)
{
    if (m_multi)
        curl_multi_remove_handle(m_multi, easy);
    m_connectCheck.stop();
}

void CurlMulti::watchSocket(qintptr socket, int what)
{
    Watch *watch = m_watches.value(socket);
    if (what == CURL_POLL_REMOVE) {
        m_owner.socketGone(socket);
        if (watch) {
            m_watches.remove(socket);
            // Disabled at once, since a parked or soon-to-be-deleted notifier must not fire for a
            // descriptor that may be closed and reused.
            for (QSocketNotifier *n : {watch->read, watch->write})
                n->setEnabled(false);
            // Parked under its descriptor number, so a later socket given the same number reuses
            // both notifiers and their connections.
            if (m_spare.size() < kSpareWatches && !m_spare.contains(socket)) {
                m_spare.insert(socket, watch);
                return;
            }
            // The notifier may be the one whose signal is being handled right now.
            for (QSocketNotifier *n : {watch->read, watch->write})
                n->deleteLater();
            delete watch;
        }
        return;
    }
    if (!watch) {
        watch = m_spare.take(socket);
        if (!watch) {
            watch = new Watch;
            watch->read = new QSocketNotifier(socket, QSocketNotifier::Read, this);
            watch->write = new QSocketNotifier(socket, QSocketNotifier::Write, this);
            connect(watch->read, &QSocketNotifier::activated, this,
                    [this, socket] { socketReady(socket, CURL_CSELECT_IN); });
            connect(watch->write, &QSocketNotifier::activated, this,
                    [this, socket] { socketReady(socket, CURL_CSELECT_OUT); });
        }
        m_watches.insert(socket, watch);
    }
    // The two are set independently: CURL_POLL_OUT turns reading off and writing on,
    // CURL_POLL_INOUT turns both on.
    watch->read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    watch->write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
    // A connect that failed before its notifier was made is never reported where
    // notifiers only hear of changes; look for it.
    if (watch->write->isEnabled() && SocketState::failuresMayGoUnseen()
            && !m_connectCheck.isActive())
        m_connectCheck.start();
}

// Polls the sockets waiting to write, and stops itself once none is left; watchSocket() starts it
// again.
void CurlMulti::checkConnecting()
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

// Only socket events count as activity; a timer expiry goes straight to act().
void CurlMulti::socketReady(qintptr socket, int eventMask)
{
    m_owner.activity();
    act(socket, eventMask);
}

void CurlMulti::act(qintptr socket, int eventMask)
{
    // The owner may be destroyed by what it is told, and this with it.
    const QPointer<CurlMulti> self(this);
    int running = 0;
    m_inCurl = true;
    const CURLMcode code
            = curl_multi_socket_action(m_multi, curl_socket_t(socket), eventMask, &running);
    // Cleared before the owner is called, so its callbacks run outside libcurl.
    m_inCurl = false;
    // acted() must run first: it may destroy this object, which the check of self then detects.
    // False from it ends the step without reading messages.
    if (!m_owner.acted(int(code)) || !self)
        return;
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg == CURLMSG_DONE)
            m_owner.finished(message->easy_handle, int(message->data.result));
        if (!self)
            return;
    }
    // Reached only after the message queue is drained and with this object still alive.
    m_owner.settled();
}

#pragma once

// The least a Qt program needs to make one POST on libcurl's multi interface: socket
// notifiers and one timer on the thread's event loop, nothing else. The yardstick for the
// check as a whole process (bench_curl_post) and for one request in process (the bare
// leg of bench_requests).

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <curl/curl.h>

#include <functional>
#include <map>

class CurlPost : public QObject
{
public:
    /// Called once per post() with libcurl's result, the HTTP status and the body.
    std::function<void(CURLcode, long, const QByteArray &)> done;

    CurlPost()
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        m_multi = curl_multi_init();
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlPost::onSocket);
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlPost::onTimer);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
        m_headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    }

    ~CurlPost() override
    {
        curl_multi_cleanup(m_multi);
        curl_slist_free_all(m_headers);
    }

    /// An empty POST to @p url, with the same Content-Type as the check's.
    void post(const char *url)
    {
        m_body.clear();
        CURL *easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url);
        curl_easy_setopt(easy, CURLOPT_PROXY, ""); // loopback only, whatever the environment
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headers);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlPost::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &m_body);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 15'000L); // bounded, like the check
        curl_multi_add_handle(m_multi, easy);
    }

private:
    struct Watch
    {
        QSocketNotifier *read;
        QSocketNotifier *write;
    };

    static int onSocket(CURL *, curl_socket_t s, int what, void *self, void *)
    {
        auto *p = static_cast<CurlPost *>(self);
        auto it = p->m_sockets.find(s);
        if (what == CURL_POLL_REMOVE) {
            if (it != p->m_sockets.end()) {
                // The notifier may be the one whose signal is being handled.
                for (QSocketNotifier *n : {it->second.read, it->second.write}) {
                    n->setEnabled(false);
                    n->deleteLater();
                }
                p->m_sockets.erase(it);
            }
            return 0;
        }
        if (it == p->m_sockets.end()) {
            const Watch watch {p->notifier(s, QSocketNotifier::Read, CURL_CSELECT_IN),
                    p->notifier(s, QSocketNotifier::Write, CURL_CSELECT_OUT)};
            it = p->m_sockets.emplace(s, watch).first;
        }
        it->second.read->setEnabled(what & CURL_POLL_IN);
        it->second.write->setEnabled(what & CURL_POLL_OUT);
        return 0;
    }

    QSocketNotifier *notifier(curl_socket_t s, QSocketNotifier::Type type, int mask)
    {
        auto *n = new QSocketNotifier(s, type, this);
        QObject::connect(n, &QSocketNotifier::activated, this, [this, s, mask] { act(s, mask); });
        return n;
    }

    static int onTimer(CURLM *, long ms, void *self)
    {
        auto *p = static_cast<CurlPost *>(self);
        if (ms < 0)
            p->m_timer.stop();
        else
            p->m_timer.start(int(ms));
        return 0;
    }

    static size_t onBody(char *data, size_t size, size_t count, void *body)
    {
        static_cast<QByteArray *>(body)->append(data, qsizetype(size * count));
        return size * count;
    }

    void act(curl_socket_t s, int mask)
    {
        int running = 0;
        curl_multi_socket_action(m_multi, s, mask, &running);
        int left = 0;
        while (CURLMsg *m = curl_multi_info_read(m_multi, &left)) {
            if (m->msg != CURLMSG_DONE)
                continue;
            CURL *easy = m->easy_handle;
            const CURLcode code = m->data.result;
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            curl_multi_remove_handle(m_multi, easy);
            curl_easy_cleanup(easy);
            if (done)
                done(code, status, m_body);
        }
    }

    CURLM *m_multi = nullptr;
    curl_slist *m_headers = nullptr;
    QTimer m_timer;
    std::map<curl_socket_t, Watch> m_sockets;
    QByteArray m_body;
};

#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

/// libcurl's multi handle, driven from the Qt event loop of the thread it lives on: the
/// socket notifiers libcurl asks for and its one timer. It tells its owner of socket
/// activity, of each call into libcurl, and of a finished transfer with its code; nothing
/// else.
class CurlMulti : public QObject
{
    Q_OBJECT

public:
    struct Owner
    {
        /// A socket event: data moved, or a connect changed.
        std::function<void()> activity;
        /// After each call into libcurl, with its CURLMcode; false when the owner has
        /// dropped what was running, so that nothing more is read this round.
        std::function<bool(int multiCode)> acted;
        /// A transfer (its CURL handle) that libcurl ended, with its CURLcode.
        std::function<void(void *easy, int curlCode)> finished;
        /// libcurl let go of @p socket: the connect attempt on it is over.
        std::function<void(qintptr socket)> socketGone;
        /// After a round of libcurl's work that left the transfer running.
        std::function<void()> settled;
    };

    explicit CurlMulti(Owner owner, QObject *parent = nullptr);
    ~CurlMulti() override;

    /// False when libcurl could not set itself up; every transfer then fails at once.
    /// libcurl is set up on the first call: a window paints before it is asked anything.
    bool ok();
    /// Hands @p easy to libcurl, whose work starts from the loop; libcurl's words when it
    /// refused.
    std::optional<QString> add(void *easy);
    void remove(void *easy);
    /// Inside a call into libcurl, where no notification may be sent from.
    bool inCurl() const { return m_inCurl; }
    /// Whether libcurl has asked to hear of @p socket, or of any socket at all.
    bool watching(qintptr socket) const { return m_watches.contains(socket); }
    bool watchingAny() const { return !m_watches.isEmpty(); }

private:
    struct Watch;
    friend struct CurlMultiCallbacks;

    void watchSocket(qintptr socket, int what);
    void socketReady(qintptr socket, int eventMask);
    void checkConnecting();
    void act(qintptr socket, int eventMask);

    Owner m_owner;
    void *m_multi = nullptr;
    bool m_ok = false;
    bool m_setUp = false;
    bool m_inCurl = false;
    QHash<qintptr, Watch *> m_watches;
    /// Disabled notifiers of sockets libcurl let go of, by descriptor: the next socket
    /// mostly gets the same number, and making notifiers costs event-loop turns.
    QHash<qintptr, Watch *> m_spare;
    QTimer m_timer; ///< the one timer libcurl asks for
    QTimer m_connectCheck; ///< where a failed connect may go unreported, looks for it
};

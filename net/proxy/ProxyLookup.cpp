#include "ProxyLookup.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace ProxyLookup {

namespace {

std::atomic_int g_busy = 0;

std::mutex g_resolverMutex;
std::function<SystemProxy(const QString &)> g_resolver;

SystemProxy resolve(const std::shared_ptr<Job> &job)
{
    std::function<SystemProxy(const QString &)> resolver;
    {
        const std::lock_guard lock(g_resolverMutex);
        resolver = g_resolver;
    }
    if (resolver)
        return resolver(job->url);
    return systemProxyFor(job->url, [job](const ProxySource &source) {
        const std::lock_guard lock(job->mutex);
        job->consulting = source;
    });
}

// Owned jointly by its thread and by the queue below; never joined, so that a lookup
// that never ends cannot hold up the exit.
struct Worker
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<Job>> queue;
    std::shared_ptr<Job> current; ///< the job being looked up, if any

    // True when the worker is caught in a lookup nobody waits for any more.
    bool stuck()
    {
        const std::lock_guard lock(mutex);
        return current && !current->live();
    }

    static void run(std::shared_ptr<Worker> self)
    {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(self->mutex);
                self->current.reset();
                self->wake.wait(lock, [&] { return !self->queue.empty(); });
                job = std::move(self->queue.front());
                self->queue.pop_front();
                if (!job->live())
                    continue;
                self->current = job;
            }
            ++g_busy;
            Job::deliver(job, resolve(job));
            // Not busy before the answer is on its way: a caller that sees busy() false
            // finds the answer in its queue.
            --g_busy;
        }
    }
};

std::mutex g_workerMutex;
std::shared_ptr<Worker> g_worker;

std::shared_ptr<Worker> worker()
{
    const std::lock_guard lock(g_workerMutex);
    if (!g_worker || g_worker->stuck()) {
        // The old one, if any, ends its lookup alone and then waits forever on an empty
        // queue; its thread keeps it alive.
        g_worker = std::make_shared<Worker>();
        std::thread(&Worker::run, g_worker).detach();
    }
    return g_worker;
}

} // namespace

ProxySource Ticket::consulting() const
{
    const std::lock_guard lock(m_job->mutex);
    return m_job->consulting;
}

std::unique_ptr<Ticket> start(
        const QString &url, QObject *receiver, std::function<void(const SystemProxy &)> done)
{
    auto job = std::make_shared<Job>();
    job->url = url;
    job->receiver = receiver;
    job->done = std::move(done);
    const std::shared_ptr<Worker> w = worker();
    {
        const std::lock_guard lock(w->mutex);
        w->queue.push_back(job);
    }
    w->wake.notify_one();
    return std::make_unique<Ticket>(job);
}

bool busy()
{
    return g_busy > 0;
}

void setResolverForTesting(std::function<SystemProxy(const QString &)> resolver)
{
    const std::lock_guard lock(g_resolverMutex);
    g_resolver = std::move(resolver);
}

} // namespace ProxyLookup

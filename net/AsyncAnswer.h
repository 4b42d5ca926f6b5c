#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

/// A question answered on a thread of its own, whose answer goes to a receiver's thread:
/// what the OS proxy lookup and the DNS check share. Dropping the ticket means the answer
/// never arrives, not even one already on its way.
namespace AsyncAnswer {

template<typename Answer> struct Job
{
    std::mutex mutex;
    QObject *receiver = nullptr; ///< null once nobody waits for the answer
    std::function<void(const Answer &)> done;

    bool live()
    {
        const std::lock_guard lock(mutex);
        return receiver != nullptr;
    }

    /// From the answering thread: queues @p answer to the receiver's thread, where it is
    /// handed on unless the ticket has been dropped by then.
    static void deliver(const std::shared_ptr<Job> &job, const Answer &answer)
    {
        const std::lock_guard lock(job->mutex);
        if (!job->receiver)
            return;
        QMetaObject::invokeMethod(
                job->receiver,
                [job, answer] {
                    std::function<void(const Answer &)> done;
                    {
                        const std::lock_guard lock(job->mutex);
                        if (!job->receiver)
                            return;
                        done = job->done;
                    }
                    done(answer);
                },
                Qt::QueuedConnection);
    }
};

/// A question in flight.
template<typename JobType> class Ticket
{
public:
    explicit Ticket(std::shared_ptr<JobType> job)
        : m_job(std::move(job))
    {
    }
    ~Ticket()
    {
        const std::lock_guard lock(m_job->mutex);
        m_job->receiver = nullptr;
    }
    Ticket(const Ticket &) = delete;
    Ticket &operator=(const Ticket &) = delete;

protected:
    std::shared_ptr<JobType> m_job;
};

} // namespace AsyncAnswer

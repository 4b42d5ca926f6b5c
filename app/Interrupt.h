#pragma once

#include <QObject>

#include <memory>

/// While it exists, Ctrl-C (SIGINT; Ctrl+C or Ctrl+Break in a Windows console) no longer
/// ends the process but emits interrupted() from the event loop of the thread that made it.
/// One implementation per platform, chosen by CMake.
class InterruptWatch : public QObject
{
    Q_OBJECT

public:
    explicit InterruptWatch(QObject *parent = nullptr);
    ~InterruptWatch() override;

Q_SIGNALS:
    void interrupted();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

/// Ends the process as Ctrl-C would have, once what it had to say is written: by SIGINT
/// with its default action on Unix, so that a calling shell stops its loop too; with
/// STATUS_CONTROL_C_EXIT on Windows.
[[noreturn]] void endByInterrupt();

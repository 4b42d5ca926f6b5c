#include "Interrupt.h"

#include <windows.h>

#include <cstdio>
#include <mutex>

namespace {

std::mutex watchLock;
InterruptWatch *watch = nullptr;

// Runs on a thread of its own that the console starts; the signal is queued to the
// watch's thread.
BOOL WINAPI onConsoleControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    const std::lock_guard lock(watchLock);
    if (!watch)
        return FALSE;
    QMetaObject::invokeMethod(
            watch, [w = watch] { Q_EMIT w->interrupted(); }, Qt::QueuedConnection);
    return TRUE;
}

} // namespace

struct InterruptWatch::Private
{
};

InterruptWatch::InterruptWatch(QObject *parent)
    : QObject(parent)
{
    const std::lock_guard lock(watchLock);
    watch = this;
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

InterruptWatch::~InterruptWatch()
{
    SetConsoleCtrlHandler(onConsoleControl, FALSE);
    const std::lock_guard lock(watchLock);
    watch = nullptr;
}

void endByInterrupt()
{
    std::fflush(nullptr);
    // What cmd and PowerShell see from a program that Ctrl+C ended.
    ExitProcess(DWORD(STATUS_CONTROL_C_EXIT));
}

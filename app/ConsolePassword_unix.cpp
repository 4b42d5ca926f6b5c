/*
 * Prompts on the controlling terminal and reads one line with echo off. The terminal mode found at
 * the start is also kept in file-wide variables, where the handler for SIGINT and SIGTERM can
 * reach it. Those variables are shared, so only one prompt may run at a time.
 */
#include "ConsolePassword.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

int ttyFd = -1;
termios typed {};

// Ctrl-C at the prompt must not leave the terminal without echo.
void restoreAndRaise(int signal)
{
    ::tcsetattr(ttyFd, TCSAFLUSH, &typed);
    std::signal(signal, SIG_DFL);
    // The signal is blocked while its handler runs, so the default action ends the process on
    // return.
    std::raise(signal);
}

} // namespace

std::optional<QString> readConsolePassword(const QString &prompt)
{
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    termios saved {};
    if (::tcgetattr(fd, &saved) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    // Set before the handlers go in, so that they find a valid descriptor and mode.
    ttyFd = fd;
    typed = saved;
    struct sigaction quit
    {
    };
    quit.sa_handler = restoreAndRaise;
    struct sigaction previousInt
    {
    };
    struct sigaction previousTerm
    {
    };
    ::sigaction(SIGINT, &quit, &previousInt);
    ::sigaction(SIGTERM, &quit, &previousTerm);

    // Quiet before the prompt shows: what is typed after it is never echoed.
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ECHONL | ICANON; // the line end still shows, and line editing works
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
    const QByteArray text = prompt.toUtf8();
    [[maybe_unused]] const ssize_t written = ::write(fd, text.constData(), size_t(text.size()));

    QByteArray line;
    char c = 0;
    while (line.size() < 4096) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file or a read error keeps what came so far: the result can be an empty string,
        // not nullopt.
        if (n <= 0 || c == '\n')
            break;
        line.append(c);
    }
    ::tcsetattr(fd, TCSAFLUSH, &saved);
    ::sigaction(SIGINT, &previousInt, nullptr);
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    ::close(fd);
    ttyFd = -1;
    if (line.endsWith('\r'))
        line.chop(1);
    QString password = QString::fromUtf8(line);
    line.fill('\0');
    return password;
}

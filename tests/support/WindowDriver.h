#pragma once

#include "Form1.h"

#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

/// Drives a Form1 on screen as a user would: shows it, finds its controls by their names,
/// clicks the time command and waits for the outcome the window then shows. Header only:
/// only the tests that link the window use it.
class WindowDriver
{
public:
    explicit WindowDriver(Form1 &form)
        : m_form(form)
        , m_finished(form.cycle(), &RequestCycle::finished)
    {
    }

    /// Shows the window and waits until it is on screen.
    [[nodiscard]] bool show()
    {
        m_form.show();
        return QTest::qWaitForWindowExposed(&m_form);
    }

    template<typename W = QPushButton> W *control(const char *name) const
    {
        return m_form.findChild<W *>(QLatin1StringView(name));
    }
    QRadioButton *option(const char *name) const { return control<QRadioButton>(name); }

    /// Clicks cmdSvTime with the mouse; the outcome comes later, see waitForOutcome().
    void clickTimeCommand() { QTest::mouseClick(control("cmdSvTime"), Qt::LeftButton); }

    /// Waits up to @p timeoutMs for the outcome of the next request not yet waited for: the
    /// state it ended in, or a zero State when none came.
    Inet::State waitForOutcome(int timeoutMs = 15'000)
    {
        if (m_finished.size() <= m_waited && !m_finished.wait(timeoutMs))
            return {};
        return m_finished.at(m_waited++).first().value<Inet::State>();
    }

    /// One click and its outcome.
    Inet::State clickTimeCommandAndWait(int timeoutMs = 15'000)
    {
        clickTimeCommand();
        return waitForOutcome(timeoutMs);
    }

private:
    Form1 &m_form;
    QSignalSpy m_finished;
    qsizetype m_waited = 0;
};

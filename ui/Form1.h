#pragma once

#include "HostPort.h"
#include "RequestCycle.h"

#include <QWidget>

#include <memory>

class Frame;
class QButtonGroup;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

/// The tool's one window: the output area, the time and clear commands, and the
/// proxy options. It owns the transfer component and the request cycle's state.
class Form1 : public QWidget
{
    Q_OBJECT

public:
    /// Takes ownership of @p inet, the transfer component the window talks through.
    explicit Form1(Inet *inet, QWidget *parent = nullptr);
    ~Form1() override;

    void SendRequest();
    /// @p mode as an Inet::AccessType: icDirect, icNamedProxy through
    /// @p proxyHost:@p proxyPort, and any other value the system's settings.
    void SetProxyMode(qint16 mode, const QString &proxyHost, const QString &proxyPort);
    void EnableCommands(bool flag);

    /// Starts in connection mode @p mode and shows it on the options. A named proxy has no
    /// option of its own, so neither is shown as chosen until the user picks one.
    void startWithProxyMode(Inet::AccessType mode, const HostPort &proxy);
    /// Points the window at another server for this run.
    void setServerHost(const QString &host) { m_serverHost = host; }
    const QString &ServerHost() const { return m_serverHost; }
    qint32 ApiIndex() const { return m_apiIndex; }
    Inet *Inet1() const { return m_inet; }
    RequestCycle *cycle() const { return m_cycle.get(); }
    /// The output text exactly as written, CR LF line ends included.
    QString outputText() const;

protected:
    bool event(QEvent *event) override;

private:
    void load();
    void cmdSvTime_Click();
    void cmdClear_Click();
    /// A busy cursor from the time command until the request's outcome is shown.
    void setBusy(bool busy);

    class TextBoxOutput;

    QPlainTextEdit *m_text1;
    Frame *m_fraAPIs;
    QPushButton *m_cmdSvTime;
    QPushButton *m_cmdClear;
    Frame *m_fraProxy;
    QRadioButton *m_optProxyOff;
    QRadioButton *m_optProxySystem;
    QButtonGroup *m_proxyOptions; ///< ids are the access types
    Inet *m_inet;

    QString m_serverHost;
    qint32 m_apiIndex = 0;
    bool m_busy = false;
    bool m_painted = false;
    std::unique_ptr<TextBoxOutput> m_output;
    std::unique_ptr<RequestCycle> m_cycle;
};

#include "Form1.h"

#include "AppText.h"
#include "Frame.h"
#include "Inet.h"

#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The layout is drawn in twips; at 96 dpi 15 of them make one logical pixel, and Qt
// scales logical pixels on high-DPI screens.
constexpr int px(int twips)
{
    return twips / 15;
}

template<typename W> W *place(W *widget, const char *name, int left, int top, int width, int height)
{
    widget->setObjectName(QLatin1StringView(name));
    widget->setGeometry(px(left), px(top), px(width), px(height));
    return widget;
}

// The window carries its own font so that no desktop font can push a caption out of its
// control: a Japanese UI font of 12 pixels (9 points at 96 dpi), or smaller where that
// font's line would not fit in the 240 twips above a frame's first control.
QFont formFont()
{
    const QStringList wanted {u"Yu Gothic UI"_s, u"Meiryo UI"_s, u"MS UI Gothic"_s,
            u"Noto Sans CJK JP"_s, u"IPAPGothic"_s, u"VL PGothic"_s};
    // Only the first one installed: every family Qt tries costs a fallback search in the
    // system's font configuration, and on Linux those searches were a fifth of the start.
    const QStringList installed = QFontDatabase::families();
    const auto found = std::find_if(wanted.begin(), wanted.end(),
            [&](const QString &family) { return installed.contains(family, Qt::CaseInsensitive); });
    QFont font(found == wanted.end() ? wanted : QStringList {*found});
    for (int pixels = 12; pixels > 9; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).height() <= px(240))
            break;
    }
    return font;
}

// The font goes on before the first control exists, so that no control has to take in a
// change of font.
QWidget *withFormFont(QWidget *form)
{
    form->setFont(formFont());
    return form;
}

// Scalable where Qt's SVG icon engine is installed; the Windows icon's bitmaps otherwise.
QIcon formIcon()
{
    const QIcon svg(u":/vantrel/vantrel.svg"_s);
    return svg.pixmap(32).isNull() ? QIcon(u":/vantrel/vantrel.ico"_s) : svg;
}

// A plain QWidget reads as a filler to screen readers; the tool's one window is a frame.
QAccessibleInterface *windowAccessible(const QString &className, QObject *object)
{
    if (className == u"Form1"_s && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

/// The output area as the request cycle sees it. The exact text is kept here: the
/// text box turns CR LF into its own paragraph breaks.
class Form1::TextBoxOutput : public OutputText
{
public:
    explicit TextBoxOutput(QPlainTextEdit *box)
        : m_box(box)
    {
    }
    QString text() const override { return m_text; }
    void setText(const QString &text) override
    {
        m_text = text;
        m_box->setPlainText(text);
    }

private:
    QPlainTextEdit *m_box;
    QString m_text;
};

Form1::Form1(Inet *inet, QWidget *parent)
    : QWidget(parent)
    , m_text1(place(new QPlainTextEdit(withFormFont(this)), "Text1", 120, 120, 4695, 2895))
    , m_fraAPIs(place(new Frame(this), "fraAPIs", 4920, 120, 2295, 1335))
    , m_cmdSvTime(place(new QPushButton(AppText::Window::timeCommand(), m_fraAPIs), "cmdSvTime",
              120, 240, 2055, 375))
    , m_cmdClear(place(new QPushButton(AppText::Window::clearCommand(), m_fraAPIs), "cmdClear", 120,
              720, 2055, 375))
    , m_fraProxy(place(
              new Frame(AppText::Window::proxyFrame(), this), "fraProxy", 4920, 1560, 2295, 1215))
    , m_optProxyOff(place(new QRadioButton(AppText::Window::proxyOff(), m_fraProxy), "optProxyOff",
              120, 240, 735, 255))
    , m_optProxySystem(place(new QRadioButton(AppText::Window::proxySystem(), m_fraProxy),
              "optProxySystem", 120, 480, 1815, 255))
    , m_inet(inet)
    , m_output(std::make_unique<TextBoxOutput>(m_text1))
    , m_cycle(std::make_unique<RequestCycle>(*m_inet, m_serverHost, m_apiIndex, *m_output))
{
    static const bool accessibleWindow = (QAccessible::installFactory(windowAccessible), true);
    Q_UNUSED(accessibleWindow);
    setObjectName(u"Form1"_s);
    setWindowTitle(u"Vantrel"_s);
    // Every control sits at a fixed place, so a larger window would only add empty space.
    setFixedSize(px(7380), px(3135));

    m_inet->setParent(this);
    m_inet->setObjectName(u"Inet1"_s);

    m_text1->setReadOnly(true);
    // Read-only for typing, yet selectable and copyable: results get pasted into requests
    // for support.
    m_text1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text1->setFocusPolicy(Qt::StrongFocus);
    setAccessibleDescription(AppText::Window::windowDescription());
    m_text1->setAccessibleName(AppText::Window::outputName());
    m_fraAPIs->setAccessibleName(AppText::Window::commandsName());
    m_fraProxy->setAccessibleName(AppText::Window::proxyFrame());
    m_text1->setAccessibleDescription(AppText::Window::outputDescription());
    m_fraAPIs->setAccessibleDescription(AppText::Window::commandsDescription());
    m_cmdSvTime->setAccessibleDescription(AppText::Window::timeCommandDescription());
    m_cmdClear->setAccessibleDescription(AppText::Window::clearCommandDescription());
    m_fraProxy->setAccessibleDescription(AppText::Window::proxyFrameDescription());
    m_optProxyOff->setAccessibleDescription(AppText::Window::proxyOffDescription());
    m_optProxySystem->setAccessibleDescription(AppText::Window::proxySystemDescription());
    // Return and Enter press the focused command, as in any Windows dialog.
    m_cmdSvTime->setAutoDefault(true);
    m_cmdClear->setAutoDefault(true);

    // The group's ids are the access types, and a click is the only way an option gets
    // selected (mouse, Space, arrow keys, an accessibility tool's press), so the option
    // shown is always the route in force. A click on the selected option sets it again.
    m_proxyOptions = new QButtonGroup(this);
    m_proxyOptions->addButton(m_optProxyOff, Inet::icDirect);
    m_proxyOptions->addButton(m_optProxySystem, Inet::icUseDefault);
    m_optProxyOff->setChecked(true);
    setTabOrder(m_text1, m_cmdSvTime);
    setTabOrder(m_cmdSvTime, m_optProxyOff);
    setTabOrder(m_optProxyOff, m_optProxySystem);
    setTabOrder(m_optProxySystem, m_cmdClear);

    connect(m_cmdSvTime, &QPushButton::clicked, this, &Form1::cmdSvTime_Click);
    connect(m_cmdClear, &QPushButton::clicked, this, &Form1::cmdClear_Click);
    connect(m_cycle.get(), &RequestCycle::finished, this, [this] { setBusy(false); });
    connect(m_proxyOptions, &QButtonGroup::idClicked, this,
            [this](int accessType) { SetProxyMode(qint16(accessType), QString(), QString()); });

    load();
}

Form1::~Form1()
{
    setBusy(false);
}

void Form1::SendRequest()
{
    m_cycle->SendRequest();
}

void Form1::SetProxyMode(qint16 mode, const QString &proxyHost, const QString &proxyPort)
{
    m_cycle->SetProxyMode(mode, proxyHost, proxyPort);
}

void Form1::startWithProxyMode(Inet::AccessType mode, const HostPort &proxy)
{
    SetProxyMode(mode, proxy.urlHost(), proxy.portText());
    // Exclusive buttons cannot both be cleared, so lift the rule for a moment.
    m_proxyOptions->setExclusive(false);
    m_optProxyOff->setChecked(mode == Inet::icDirect);
    m_optProxySystem->setChecked(mode == Inet::icUseDefault);
    m_proxyOptions->setExclusive(true);
}

void Form1::EnableCommands(bool flag)
{
    m_cmdClear->setEnabled(flag);
    m_fraAPIs->setEnabled(flag);
    repaint();
}

QString Form1::outputText() const
{
    return m_output->text();
}

void Form1::cmdSvTime_Click()
{
    // Disabling the command frame drops the focus; a keyboard user gets it back.
    const QPointer<QWidget> focused = focusWidget();
    // The commands come back at once; the cursor shows that the reply is still to come,
    // and the area that the last result is no longer the answer.
    setBusy(true);
    m_output->setText(AppText::Window::asking());
    EnableCommands(false);
    SendRequest();
    EnableCommands(true);
    if (focused && !focused->hasFocus())
        focused->setFocus(Qt::OtherFocusReason);
}

void Form1::cmdClear_Click()
{
    m_output->setText(QString());
}

void Form1::load()
{
    m_output->setText(QString());
    m_serverHost = defaultServerHost();
    writeStartSettings(*m_inet);
}

void Form1::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

bool Form1::event(QEvent *event)
{
    if (event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        // Decoding the icon's images takes milliseconds; the first picture need not wait
        // for them.
        QTimer::singleShot(0, this, [this] { setWindowIcon(formIcon()); });
    }
    return QWidget::event(event);
}

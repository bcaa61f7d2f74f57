// The outside programs in use, and visiting a source in the web browser.

#include "handoff/Handoff.h"

#include "common/Prompts.h"
#include "window/App.h"
#include "window/frmMain.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

Handoff::Handoff(QObject* parent)
    : QObject(parent), m_opener(std::make_unique<DesktopUrlOpener>()),
      m_printer(std::make_unique<PrinterDevice>()), m_spelling(std::make_unique<EnchantSpelling>()) {
    setObjectName(QStringLiteral("handoff"));
}

Handoff::~Handoff() = default;

Handoff& handoffOf(App& app) {
    // Kept on the main window so that a printer chosen in set-up lasts for the run.
    Q_ASSERT(app.main);
    if (auto* existing = app.main->findChild<Handoff*>(QStringLiteral("handoff"), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new Handoff(app.main); // owned by the main window
}

bool DesktopUrlOpener::open(const QString& url) {
    // Blanks and line breaks around an address are never part of it.
    const QString text = url.trimmed();
    if (text.isEmpty())
        return false;
    // xdg-open takes the address as the user stored it: a QUrl would decode
    // what was encoded, encode blanks and rewrite the host (lower case,
    // punycode). A text that looks like an option is no address for it.
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!xdgOpen.isEmpty() && !text.startsWith(QLatin1Char('-')))
        return QProcess::startDetached(xdgOpen, {text});
    // Elsewhere the desktop's own way; tolerant parsing keeps what it can.
    return QDesktopServices::openUrl(QUrl(text, QUrl::TolerantMode));
}

void VisitURL(App& app, const QString& url) {
    // Text without "//" is no address we could open (a bare host name, a mail
    // link): it is not an error either, so nothing is said.
    if (url.isEmpty() || !url.contains(QLatin1String("//")))
        return;
    // A web address opens at once. Anything else (a file:, a launcher, a custom scheme a program has
    // registered) would have the desktop run whatever the address names: the user says yes first.
    const QString trimmed = url.trimmed();
    const qsizetype colon = trimmed.indexOf(u':');
    const QString scheme = colon > 0 ? trimmed.left(colon).toLower() : QString();
    static const QStringList kWebSchemes{QStringLiteral("http"), QStringLiteral("https"),
                                         QStringLiteral("ftp")};
    if (!kWebSchemes.contains(scheme) &&
        !app.prompts.YesNo(QStringLiteral("This address is not a web page: it would be opened by whatever "
                                          "program your desktop has for \"%1:\" addresses.\r\r%2\r\rOpen it?")
                               .arg(scheme.isEmpty() ? QStringLiteral("(none)") : scheme, trimmed),
                           app.ws.AppTitle, PromptIcon::Exclamation))
        return;
    // Let the window repaint before the browser takes its time to start.
    QCoreApplication::processEvents();
    if (!handoffOf(app).opener().open(url))
        app.prompts.show(QStringLiteral("Initiation of a Web Browser Failed!  ... "),
                         app.ws.AppTitle + QStringLiteral(" - WWW Support"), PromptIcon::Critical,
                         PromptButtons::Ok);
}

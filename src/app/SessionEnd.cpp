// Ending with the session: a pending edit is saved when the program is told to end (logout, shutdown,
// `kill`) or when the session manager asks the program to commit its data.

#include "app/Application.h"
#include "window/App.h"
#include "window/Window.h"
#include "window/frmMain.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {
// Signals that end the program by default; each is taken as a request for an orderly exit.
sigset_t endSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGINT);
    return set;
}
} // namespace

void BlockEndSignals() {
    const sigset_t set = endSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SessionEnd::SessionEnd(App& app) : m_app(app) {
    // The blocked signals wait in a descriptor that the event loop watches: no handler runs inside
    // the interrupted code, and the exit runs as an event like a click on the close box.
    const sigset_t set = endSignals();
    m_fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
            signalfd_siginfo info{};
            bool ended = false;
            while (read(m_fd, &info, sizeof info) == ssize_t(sizeof info))
                ended = true;
            if (ended && m_app.main)
                runGuarded(m_app, [this] { m_app.main->close(); });
        });
    }
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        m_commit =
            QObject::connect(gui, &QGuiApplication::commitDataRequest, gui, [this](QSessionManager& manager) {
                if (!m_app.main)
                    return;
                // The same save as at an orderly exit; a user who keeps an unsaved edit stops the logout.
                bool keepOpen = false;
                runGuarded(m_app, [this, &keepOpen] { keepOpen = !frmMain_Unload(m_app); });
                if (keepOpen && manager.allowsInteraction())
                    manager.cancel();
            });
    }
}

SessionEnd::~SessionEnd() {
    QObject::disconnect(m_commit);
    m_notifier.reset();
    if (m_fd >= 0)
        close(m_fd);
}

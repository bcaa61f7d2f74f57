// Ending with the session: a pending edit is saved when the program is told to end (logout, shutdown,
// `kill`) or when the session manager asks the program to commit its data.

#include "app/Application.h"
#include "window/App.h"
#include "window/Window.h"
#include "window/frmMain.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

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

// Every question on the screen gets the answer that changes nothing (Cancel, No), so that the end
// is not held up by a box no one will answer.
void answerOpenQuestions() {
    for (int guard = 0; guard < 32; ++guard) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            const QMessageBox::StandardButtons buttons = box->standardButtons();
            box->done(buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel
                      : buttons.testFlag(QMessageBox::No)   ? QMessageBox::No
                                                            : QMessageBox::Ok);
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    }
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
            if (!ended)
                return;
            answerOpenQuestions();
            // Before the window is shown, start-up is still asking: it ends instead of going on.
            if (!m_app.main || !m_app.main->isVisible()) {
                m_app.endProgram = true;
                return;
            }
            // Closed once the questions' own loops have returned.
            QTimer::singleShot(0, m_app.main, [this, window = QPointer<QWidget>(m_app.main)] {
                if (window)
                    runGuarded(m_app, [this] { m_app.main->close(); });
            });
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

#include "frmMain.h"

#include "catalog/Catalog.h"
#include "editing/Editing.h"
#include "editor/RichTextBox.h"
#include "notes/Notes.h"
#include "shell/App.h"
#include "shell/CommandBar.h"
#include "shell/CommandIcons.h"
#include "shell/MainMenu.h"
#include "shell/Shell.h"
#include "shell/Twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QTimer>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <type_traits>
#include <utility>

namespace {
template <typename W> W* place(W* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(twipsRect(left, top, width, height));
    return widget;
}

QFrame* frameWithoutCaption(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

// Signals may carry arguments a handler does not take. A function template of its own,
// so that every compiler discards the call that does not fit.
template <typename Handler, typename... Args> void callHandler(const Handler& handler, Args&&... args) {
    if constexpr (std::is_invocable_v<const Handler&, Args...>)
        handler(std::forward<Args>(args)...);
    else
        handler();
}
} // namespace

frmMain::frmMain(App& app) : m_app(app) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(programIcon());
    buildControls();
    connectEvents();
}

frmMain::~frmMain() = default;

void frmMain::buildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    fmCategories = place(frameWithoutCaption(client), "fmCategories", 8, -30, 9600, 1635);
    static constexpr int kColumnLeft[3] = {120, 3100, 6100};
    static constexpr int kRowTop[3] = {720, 990, 1260};
    for (int i = 0; i < 9; ++i) {
        auto* button = new QRadioButton(QStringLiteral("Search Engines"), fmCategories);
        const QByteArray name = "optCategory_" + QByteArray::number(i);
        place(button, name.constData(), kColumnLeft[i / 3], kRowTop[i % 3], 2800, 285);
        optCategory[size_t(i)] = button;
    }
    optCategory[0]->setChecked(true);

    ToolBar[0] = place(new QWidget(fmCategories), "ToolBar_0", 120, 210, 9390, 390);
    lblTitleBar = place(new QLabel(QStringLiteral("Your Internet Research Assistant"), ToolBar[0]),
                        "lblTitleBar", 4830, 30, 3810, 285);
    lblTitleBar->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont titleFont(QStringLiteral("Times New Roman"));
    titleFont.setPointSizeF(12.75);
    titleFont.setBold(true);
    lblTitleBar->setFont(titleFont);

    fmSiteList = place(frameWithoutCaption(client), "fmSiteList", 8, 1650, 9600, 4425);
    ToolBar[1] = place(new QWidget(fmSiteList), "ToolBar_1", 120, 210, 9390, 390);
    URLList = place(new ListBox(fmSiteList), "URLList", 120, 690, 3285, 1410);
    ToolBar[2] = place(new QWidget(fmSiteList), "ToolBar_2", 300, 2130, 3085, 390);
    lstNotes = place(new ListBox(fmSiteList), "lstNotes", 300, 2550, 3100, 1410);
    Line1 = new QFrame(fmSiteList);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setFrameShape(QFrame::VLine);
    Line1->setGeometry(QRect(twipsToPixelsX(120), twipsToPixelsY(2160), 1, twipsToPixelsY(3930 - 2160)));
    Label1 =
        place(new QLabel(QStringLiteral("         N O T E S"), fmSiteList), "Label1", 160, 2130, 135, 1605);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setStyleSheet(QStringLiteral("color: #000080;"));
    txtSiteDesc = place(new RichTextBox(fmSiteList), "txtSiteDesc", 3405, 675, 6135, 3300);
    lblSiteURL = place(new QLabel(QStringLiteral("URL:"), fmSiteList), "lblSiteURL", 120, 4050, 435, 225);
    lblActualURL = place(new QLineEdit(fmSiteList), "lblActualURL", 540, 4050, 8055, 255);
    cmdVisit =
        place(new QPushButton(QStringLiteral("Visit Site"), fmSiteList), "cmdVisit", 8700, 4050, 825, 255);
    cmdVisit->setDefault(true);

    // Created after the strips' siblings so that its button sits above the images.
    commands = new CommandBar(ToolBar, this);
    cmdFullEditor = place(new QPushButton(ToolBar[1]), "cmdFullEditor", 3280, 8, 100, 315);
    cmdFullEditor->setToolTip(QStringLiteral("Maximize Width of Editor"));
    cmdFullEditor->raise();
    menus = new MainMenu(menuBar(), this);

    client->setMinimumSize(twipsToPixelsX(kClientWidth), twipsToPixelsY(kClientHeight));
    resize(twipsToPixelsX(kClientWidth), twipsToPixelsY(kClientHeight) + menuBar()->sizeHint().height());
    client->setMinimumSize(0, 0);

    for (QWidget* widget : findChildren<QWidget*>()) {
        if (widget->focusPolicy() & Qt::TabFocus)
            m_tabStopWidgets.append(widget);
    }
}

void frmMain::connectEvents() {
    App& app = m_app;
    // Every handler runs guarded: an engine failure that reaches an event
    // handler is reported to the user instead of ending the program.
    auto guarded = [&app](auto handler) {
        return [&app, handler](auto&&... args) { runGuarded(app, [&] { callHandler(handler, args...); }); };
    };
    for (int i = 0; i < 9; ++i)
        connect(optCategory[size_t(i)], &QRadioButton::clicked, this,
                guarded([&app, i] { optCategory_Click(app, i); }));

    Sources.visible = URLList;
    Notes.visible = lstNotes;
    connect(URLList, &ListBox::Click, this, guarded([&app] { URLList_Click(app); }));
    connect(lstNotes, &ListBox::Click, this, guarded([&app] { lstNotes_Click(app); }));
    connect(URLList, &ListBox::keyDown, this, guarded([&app](int key) { URLList_KeyDown(app, key); }));
    connect(URLList, &ListBox::doubleClicked, this, guarded([&app] { URLList_DblClick(app); }));
    // Enter in the URL line reaches "Visit Site" as the default button, which
    // visits the line's text.
    connect(cmdVisit, &QPushButton::clicked, this, guarded([&app] { cmdVisit_Click(app); }));

    auto popupOnRightPress = [](QMenu* menu) {
        return [menu](Qt::MouseButton button, const QPoint& globalPos) {
            if (button == Qt::RightButton && menu)
                popUpMenu(menu, globalPos);
        };
    };
    connect(URLList, &ListBox::mouseDown, this, popupOnRightPress(menus->menu(QStringLiteral("mWebSites"))));
    connect(lstNotes, &ListBox::mouseDown, this, popupOnRightPress(menus->menu(QStringLiteral("mNotes"))));
    txtSiteDesc->setContextMenuPolicy(Qt::NoContextMenu);
    connect(txtSiteDesc, &RichTextBox::mouseDown, this,
            [this, popup = popupOnRightPress(menus->menu(QStringLiteral("mEditor")))](Qt::MouseButton button,
                                                                                      QPoint viewportPos) {
                popup(button, txtSiteDesc->viewport()->mapToGlobal(viewportPos));
            });

    connect(txtSiteDesc, &RichTextBox::Change, this,
            guarded([&app](bool byProgram) { txtSiteDesc_Change(app, byProgram); }));
    connect(txtSiteDesc, &RichTextBox::gotFocus, this, guarded([&app] { txtSiteDesc_GotFocus(app); }));
    connect(txtSiteDesc, &RichTextBox::lostFocus, this, guarded([&app] { txtSiteDesc_LostFocus(app); }));
    // The usual keys of a rich text editor run the toolbar's toggles, save step included.
    for (const auto& binding : {std::pair{QKeySequence::Bold, Command::ToggleBold},
                                std::pair{QKeySequence::Italic, Command::ToggleItalic},
                                std::pair{QKeySequence::Underline, Command::ToggleUnderline}}) {
        auto* shortcut = new QShortcut(QKeySequence(binding.first), txtSiteDesc);
        shortcut->setContext(Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this,
                guarded([&app, command = binding.second] { DispatchCommand(app, command); }));
    }

    connect(cmdFullEditor, &QPushButton::clicked, this, guarded([&app] { cmdFullEditor_Click(app); }));
    connect(commands, &CommandBar::commandClicked, this,
            guarded([&app](Command command) { DispatchCommand(app, command); }));
    connect(menus, &MainMenu::sendCommand, this,
            guarded([&app](Command command) { DispatchCommand(app, command); }));
    connect(menus, &MainMenu::entryTriggered, this,
            guarded([&app](const QString& entry) { RunMenuEntry(app, entry); }));

    connect(qApp, &QGuiApplication::focusWindowChanged, this, &frmMain::onFocusWindowChanged);
}

int frmMain::selectedCategory() const {
    for (int i = 0; i < 9; ++i) {
        if (optCategory[size_t(i)]->isChecked())
            return i;
    }
    return -1;
}

void frmMain::setImageEnabled(Command command, bool enabled) {
    commands->setImageEnabled(command, enabled);
}

QAction* frmMain::menuEntry(const QString& entry) const {
    return menus->action(entry);
}

void frmMain::setMenuEntryEnabled(const QString& entry, bool enabled) {
    if (QAction* action = menus->action(entry))
        action->setEnabled(enabled);
}

bool frmMain::searchResultsMode() const {
    const QAction* search = menus->action(QStringLiteral("mFileSearch"));
    return search && !search->isVisible();
}

void frmMain::setVisitDefault(bool isDefault) {
    cmdVisit->setDefault(isDefault);
}

void frmMain::keyPressEvent(QKeyEvent* event) {
    // Enter that no control took presses the default button, as in a dialog.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && cmdVisit->isDefault() && cmdVisit->isEnabled()) {
        cmdVisit->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void frmMain::showURL(const QString& url) {
    lblActualURL->setText(url);
    lblActualURL->setCursorPosition(0);
}

void frmMain::setTabStops(bool on) {
    for (QWidget* widget : std::as_const(m_tabStopWidgets)) {
        const Qt::FocusPolicy policy = widget->focusPolicy();
        widget->setFocusPolicy(on ? Qt::FocusPolicy(policy | Qt::TabFocus)
                                  : Qt::FocusPolicy(policy & ~Qt::TabFocus));
    }
}

void frmMain::onFocusWindowChanged(QWindow* window) {
    // One of the program's own forms (frm... or About) took the focus: coming
    // back from it is an activation. Coming back from a message box, a pop-up
    // menu or another program is not.
    if (!window || window == windowHandle())
        return;
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() == window && top != this &&
            (top->objectName().startsWith(QLatin1String("frm")) ||
             top->objectName() == QLatin1String("About")))
            m_ownWindowWasActive = true;
    }
}

bool frmMain::event(QEvent* event) {
    if (event->type() == QEvent::Show && !m_activatedOnce) {
        // A window manager that keeps a new window from taking the focus never
        // activates it: start-up finishes all the same, a little later.
        QTimer::singleShot(kActivationGraceMs, this, [this] {
            if (!m_activatedOnce) {
                m_activatedOnce = true;
                frmMain_Activate(m_app);
            }
        });
    }
    if (event->type() == QEvent::WindowActivate) {
        if (!m_activatedOnce || m_ownWindowWasActive) {
            m_activatedOnce = true;
            m_ownWindowWasActive = false;
            frmMain_Activate(m_app);
        }
    }
    return QMainWindow::event(event);
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // A minimized window reports its change of state instead (below).
    if (!isMinimized())
        runGuarded(m_app, [this] { LayoutMain(m_app); });
}

void frmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Minimizing and restoring change no size here, but the layout counts them
    // as the size changes they are on other desktops.
    if (event->type() == QEvent::WindowStateChange) {
        const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        if ((before ^ windowState()) & Qt::WindowMinimized)
            runGuarded(m_app, [this] { LayoutMain(m_app); });
    }
}

void frmMain::closeEvent(QCloseEvent* event) {
    if (!m_unloaded) {
        if (!frmMain_Unload(m_app)) {
            event->ignore();
            return;
        }
        m_unloaded = true;
    }
    event->accept();
}

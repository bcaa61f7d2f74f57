/*
 * Builds the main window's controls at their designed places in twips and wires the lists' and
 * editor's right clicks to their pop-up menus. Qt's show, activation, resize, state-change and
 * close events are turned into calls of the application's onActivate and onUnload handlers and of
 * LayoutMain. The constructor builds the controls before it connects events, because connectEvents
 * reads the lists, the editor and the menus that buildControls creates. The focus of other
 * top-level windows is tracked so that only a return from one of the program's own forms counts as
 * a further activation.
 */
#include "frmMain.h"

#include "editor/RichTextBox.h"
#include "window/App.h"
#include "window/CommandBar.h"
#include "window/CommandIcons.h"
#include "window/MainMenu.h"
#include "window/Twips.h"
#include "window/Window.h"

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

#include <limits>
#include <utility>

namespace {
// Gives the widget its object name and places it by converting the designed twips to pixels on
// each axis.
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
} // namespace

frmMain::frmMain(App& app, std::span<const CommandRow> commandRows) : m_app(app) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(programIcon());
    buildControls(commandRows);
    connectEvents();
}

frmMain::~frmMain() = default;

void frmMain::buildControls(std::span<const CommandRow> commandRows) {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    // The top of -30 twips puts the frame's upper border just above the client area.
    fmCategories = place(frameWithoutCaption(client), "fmCategories", 8, -30, 9600, 1635);
    // Nine buttons in a grid of three columns by three rows: i / 3 picks the column and i % 3 the
    // row, so button 5 sits at left 3100 and top 1260. Each starts with the same caption, which
    // CategoryCaption later reads back.
    static constexpr int kColumnLeft[3] = {120, 3100, 6100};
    static constexpr int kRowTop[3] = {720, 990, 1260};
    for (int i = 0; i < 9; ++i) {
        auto* button = new QRadioButton(QStringLiteral("Search Engines"), fmCategories);
        const QByteArray name = "optCategory_" + QByteArray::number(i);
        place(button, name.constData(), kColumnLeft[i / 3], kRowTop[i % 3], 2800, 285);
        optCategory[size_t(i)] = button;
    }
    // With the first button checked, selectedCategory returns 0 from the start rather than -1.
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
    // The line keeps a width of one pixel at any resolution; only its position and its height of
    // 3930 − 2160 = 1770 twips are converted.
    Line1->setGeometry(QRect(twipsToPixelsX(120), twipsToPixelsY(2160), 1, twipsToPixelsY(3930 - 2160)));
    Label1 =
        place(new QLabel(QStringLiteral("         N O T E S"), fmSiteList), "Label1", 160, 2130, 135, 1605);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setStyleSheet(QStringLiteral("color: #000080;"));
    txtSiteDesc = place(new RichTextBox(fmSiteList), "txtSiteDesc", 3405, 675, 6135, 3300);
    lblSiteURL = place(new QLabel(QStringLiteral("URL:"), fmSiteList), "lblSiteURL", 120, 4050, 435, 225);
    lblActualURL = place(new QLineEdit(fmSiteList), "lblActualURL", 540, 4050, 8055, 255);
    // "Visit Site" hands over what this line holds: a URL is never cut at a length.
    lblActualURL->setMaxLength(std::numeric_limits<int>::max());
    cmdVisit =
        place(new QPushButton(QStringLiteral("Visit Site"), fmSiteList), "cmdVisit", 8700, 4050, 825, 255);
    cmdVisit->setDefault(true);

    // Created after the strips' siblings so that its button sits above the images.
    commands = new CommandBar(ToolBar, commandRows, this);
    cmdFullEditor = place(new QPushButton(ToolBar[1]), "cmdFullEditor", 3280, 8, 100, 315);
    cmdFullEditor->setToolTip(QStringLiteral("Maximize Width of Editor"));
    // raise keeps the button above the strip's images, whatever order its siblings were created
    // in.
    cmdFullEditor->raise();
    menus = new MainMenu(menuBar(), this);

    // The window is sized so that the client area gets the designed twips below the menu bar's
    // height. The minimum is set only while the window is resized and is lifted again, so the user
    // may still make the window smaller than designed.
    client->setMinimumSize(twipsToPixelsX(kClientWidth), twipsToPixelsY(kClientHeight));
    resize(twipsToPixelsX(kClientWidth), twipsToPixelsY(kClientHeight) + menuBar()->sizeHint().height());
    client->setMinimumSize(0, 0);

    // The tab stops are gathered once, from the controls as built; setTabStops changes only these
    // widgets, so a control created later, or one without tab focus now, is never given a tab stop
    // by it.
    for (QWidget* widget : findChildren<QWidget*>()) {
        if (widget->focusPolicy() & Qt::TabFocus)
            m_tabStopWidgets.append(widget);
    }
}

void frmMain::connectEvents() {
    Sources.visible = URLList;
    Notes.visible = lstNotes;

    // Builds one handler per menu: only a right press opens it, and a missing menu is ignored.
    auto popupOnRightPress = [](QMenu* menu) {
        return [menu](Qt::MouseButton button, const QPoint& globalPos) {
            if (button == Qt::RightButton && menu)
                popUpMenu(menu, globalPos);
        };
    };
    connect(URLList, &ListBox::mouseDown, this, popupOnRightPress(menus->menu(QStringLiteral("mWebSites"))));
    connect(lstNotes, &ListBox::mouseDown, this, popupOnRightPress(menus->menu(QStringLiteral("mNotes"))));
    // Turning off the editor's own context menu leaves the right click to the "mEditor" menu
    // alone; the editor reports viewport coordinates, which are mapped to the screen before the
    // menu opens.
    txtSiteDesc->setContextMenuPolicy(Qt::NoContextMenu);
    connect(txtSiteDesc, &RichTextBox::mouseDown, this,
            [this, popup = popupOnRightPress(menus->menu(QStringLiteral("mEditor")))](Qt::MouseButton button,
                                                                                      QPoint viewportPos) {
                popup(button, txtSiteDesc->viewport()->mapToGlobal(viewportPos));
            });

    // Every change of the focused window is followed so that event() can tell a return from one of
    // the program's forms.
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

// A name without an action is ignored, with no error.
void frmMain::setMenuEntryEnabled(const QString& entry, bool enabled) {
    if (QAction* action = menus->action(entry))
        action->setEnabled(enabled);
}

bool frmMain::searchResultsMode() const {
    const QAction* search = menus->action(QStringLiteral("mFileSearch"));
    // A missing "mFileSearch" action counts as not being in search-results mode.
    return search && !search->isVisible();
}

void frmMain::setVisitDefault(bool isDefault) {
    cmdVisit->setDefault(isDefault);
}

void frmMain::keyPressEvent(QKeyEvent* event) {
    // Enter that no control took presses the default button, as in a dialog.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Only an enabled default button is pressed; otherwise the key goes on to the base class.
    if (enter && cmdVisit->isDefault() && cmdVisit->isEnabled()) {
        cmdVisit->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void frmMain::showURL(const QString& url) {
    lblActualURL->setText(url);
    // Cursor position 0 scrolls a long URL back to its start.
    lblActualURL->setCursorPosition(0);
}

void frmMain::setTabStops(bool on) {
    for (QWidget* widget : std::as_const(m_tabStopWidgets)) {
        const Qt::FocusPolicy policy = widget->focusPolicy();
        // Only the TabFocus bit is set or cleared; the rest of the policy, such as focus by click,
        // is kept.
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
    // A window counts as the program's own when it belongs to a top-level widget other than this
    // one whose object name starts with "frm" or is "About".
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() == window && top != this &&
            (top->objectName().startsWith(QLatin1String("frm")) ||
             top->objectName() == QLatin1String("About")))
            m_ownWindowWasActive = true;
    }
}

bool frmMain::event(QEvent* event) {
    // The first Show arms a one-second timer. Whichever comes first, the timer or a real
    // activation, sets m_activatedOnce, so the start-up call of onActivate happens once; a timer
    // that fires after the activation does nothing.
    if (event->type() == QEvent::Show && !m_activatedOnce) {
        // A window manager that keeps a new window from taking the focus never
        // activates it: start-up finishes all the same, a little later.
        QTimer::singleShot(kActivationGraceMs, this, [this] {
            if (!m_activatedOnce) {
                m_activatedOnce = true;
                if (onActivate)
                    onActivate();
            }
        });
    }
    if (event->type() == QEvent::WindowActivate) {
        // After the first activation, onActivate runs again only when one of the program's own
        // forms had the focus just before, and the flag is cleared so that each such return counts
        // once.
        if (!m_activatedOnce || m_ownWindowWasActive) {
            m_activatedOnce = true;
            m_ownWindowWasActive = false;
            if (onActivate)
                onActivate();
        }
    }
    return QMainWindow::event(event);
}

void frmMain::resizeEvent(QResizeEvent* event) {
    // The base class handles the event first; the layout then runs under runGuarded, so a database
    // failure during layout is shown instead of ending the program.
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
        // The XOR of the old and new states leaves only the bits that changed: going from normal
        // to minimized or back flips the minimized bit and relays the window, while going from
        // normal to maximized does not here (resizeEvent covers that).
        const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        if ((before ^ windowState()) & Qt::WindowMinimized)
            runGuarded(m_app, [this] { LayoutMain(m_app); });
    }
}

void frmMain::closeEvent(QCloseEvent* event) {
    // onUnload is asked only until it first agrees. Once it has, later close events are accepted
    // at once, and with no handler set the window always closes.
    if (!m_unloaded) {
        if (onUnload && !onUnload()) {
            event->ignore();
            return;
        }
        m_unloaded = true;
    }
    event->accept();
}

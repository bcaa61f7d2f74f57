// The arrangement of the main window's controls: growing them with the window,
// the window's minimum size, and the editor taking the whole width.

#include "editor/RichTextBox.h"
#include "window/App.h"
#include "window/CommandBar.h"
#include "window/ImageButton.h"
#include "window/MainMenu.h"
#include "window/Twips.h"
#include "window/Window.h"
#include "window/frmMain.h"

#include <QAction>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>

namespace {

const QString kMaximizeTip = QStringLiteral("Maximize Width of Editor");
const QString kRestoreTip = QStringLiteral("Restore Normal Editor Width");
const QString kMaximizeCaption = QStringLiteral("Maximize &Width of Editor");
const QString kRestoreCaption = QStringLiteral("Restore Normal Editor &Width");

// The source commands that make no sense while the lists are out of sight.
constexpr std::array kListCommands{Command::NewSite,   Command::EditSiteTitle, Command::DeleteSite,
                                   Command::PasteSite, Command::CopySite,      Command::CutSite};
constexpr std::array kListEntries{"mWebSitesNew",   "mWebSitesEdit",   "mWebSiteCut",        "mWebSitesCopy",
                                  "mWebSitesPaste", "mWebSitesDelete", "mWebSitesProperties"};

int twX(int pixels) {
    return pixelsToTwipsX(pixels);
}
int twY(int pixels) {
    return pixelsToTwipsY(pixels);
}
// A twips value as the control takes it: whole twips, then whole pixels.
int pxX(double twips) {
    return twipsToPixelsX(int(std::lround(twips)));
}
int pxY(double twips) {
    return twipsToPixelsY(int(std::lround(twips)));
}

void addWidth(QWidget* c, double d) {
    c->resize(pxX(twX(c->width()) + d), c->height());
}
void addHeight(QWidget* c, double d) {
    c->resize(c->width(), pxY(twY(c->height()) + d));
}
void addLeft(QWidget* c, double d) {
    c->move(pxX(twX(c->x()) + d), c->y());
}
void addTop(QWidget* c, double d) {
    c->move(c->x(), pxY(twY(c->y()) + d));
}
// The line's upper end moves, its lower end stays.
void addUpperEnd(QWidget* line, double d) {
    const int bottom = line->y() + line->height();
    const int top = pxY(twY(line->y()) + d);
    line->setGeometry(line->x(), top, line->width(), std::max(0, bottom - top));
}
void addLowerEnd(QWidget* line, double d) {
    const int bottom = pxY(twY(line->y() + line->height()) + d);
    line->resize(line->width(), std::max(0, bottom - line->y()));
}

bool editorMaximised(const frmMain& w) {
    return w.cmdFullEditor->toolTip() == kRestoreTip;
}

// The editor spans the source list, the note toolbar and the note list.
int editorHeight(const frmMain& w) {
    return twY(w.URLList->height()) + twY(w.lstNotes->height()) + twY(w.ToolBar[2]->height()) + 90;
}

int windowWidth(const frmMain& w) {
    return twX(w.width());
}
int windowHeight(const frmMain& w) {
    return twY(w.height());
}

// Moves and grows the controls by the change from the size last laid out to
// the given one, in a fixed order.
void layOutFor(App& app, int width, int height) {
    LayoutBase& base = app.layout;
    frmMain& w = *app.main;
    const double dW = width - base.LaidOutWidth;
    base.LaidOutWidth = width;
    const double dH = height - base.LaidOutHeight;
    base.LaidOutHeight = height;
    if (dW == 0 && dH == 0)
        return;

    addWidth(w.ToolBar[0], dW);
    addWidth(w.ToolBar[1], dW);
    addWidth(w.fmCategories, dW);
    addWidth(w.fmSiteList, dW);
    addLeft(w.lblTitleBar, dW);
    addLeft(w.commands->image(Command::Exit), dW);
    base.NormalEditorWidth = int(std::lround(base.NormalEditorWidth + dW));
    if (editorMaximised(w)) {
        w.txtSiteDesc->resize(w.ToolBar[1]->width(), w.txtSiteDesc->height());
    } else {
        w.txtSiteDesc->resize(pxX(base.NormalEditorWidth), w.txtSiteDesc->height());
        base.NormalEditorWidth = twX(w.txtSiteDesc->width());
    }
    addLeft(w.cmdVisit, dW);
    addWidth(w.lblActualURL, dW);
    addHeight(w.URLList, dH / 2);
    addHeight(w.lstNotes, dH / 2);
    addTop(w.lstNotes, dH / 2);
    addUpperEnd(w.Line1, dH / 2);
    addLowerEnd(w.Line1, dH / 2);
    addTop(w.Label1, dH / 2);
    addHeight(w.fmSiteList, dH);
    w.txtSiteDesc->resize(w.txtSiteDesc->width(), pxY(editorHeight(w)));
    addTop(w.cmdVisit, dH);
    addTop(w.ToolBar[2], dH / 2);
    addTop(w.lblActualURL, dH);
    addTop(w.lblSiteURL, dH);
    for (QRadioButton* button : w.optCategory)
        addWidth(button, dW / 3);
    for (int i = 3; i < 6; ++i)
        addLeft(w.optCategory[size_t(i)], dW / 3);
    for (int i = 6; i < 9; ++i)
        addLeft(w.optCategory[size_t(i)], (dW / 3) * 2);
}

} // namespace

void CaptureLayoutBase(App& app) {
    const frmMain& w = *app.main;
    LayoutBase& base = app.layout;
    base.MinWindowWidth = windowWidth(w);
    base.MinWindowHeight = windowHeight(w);
    base.LaidOutWidth = base.MinWindowWidth;
    base.LaidOutHeight = base.MinWindowHeight;
    base.NormalEditorLeft = twX(w.txtSiteDesc->x());
    base.NormalEditorWidth = twX(w.txtSiteDesc->width());
    base.WasMinimized = false;
}

void SetEditorRightMargin(App& app) {
    app.main->txtSiteDesc->setRightMargin(twX(app.main->txtSiteDesc->width()) - 500);
}

void LayoutMain(App& app) {
    LayoutBase& base = app.layout;
    if (!app.main || app.ws.StartingUp || base.laying)
        return;
    frmMain& w = *app.main;
    if (base.WasMinimized) {
        base.WasMinimized = false;
        return;
    }
    if (w.isMinimized()) {
        base.WasMinimized = true;
        return;
    }
    base.laying = true;
    // Painting waits until every control has its place; the window stays
    // mapped, so it keeps its place with the window manager and does not flicker.
    w.setUpdatesEnabled(false);
    QCoreApplication::processEvents();

    const int width = windowWidth(w);
    const int height = windowHeight(w);
    if (width >= base.MinWindowWidth && height >= base.MinWindowHeight) {
        layOutFor(app, width, height);
    } else if (w.isMaximized() || w.isFullScreen()) {
        // A screen smaller than the window at creation: the window manager owns
        // a maximised window's size, so the controls keep their minimum size
        // and the window shows what fits.
        layOutFor(app, std::max(width, base.MinWindowWidth), std::max(height, base.MinWindowHeight));
    } else {
        w.resize(w.width(), pxY(base.MinWindowHeight));
        w.resize(pxX(base.MinWindowWidth), w.height());
        layOutFor(app, base.MinWindowWidth, base.MinWindowHeight);
        StoreWindowGeometry(app);
    }
    SetEditorRightMargin(app);

    w.setUpdatesEnabled(true);
    // The window system may have shown the window while painting waited (its
    // first showing, a restore); Qt then keeps the old damage and asks for no
    // new paint, and the window stays blank. Painting now draws it all.
    w.repaint();
    base.laying = false;
    QCoreApplication::processEvents();
}

void cmdFullEditor_Click(App& app) {
    QCoreApplication::processEvents();
    frmMain& w = *app.main;
    RichTextBox* editor = w.txtSiteDesc;
    const bool maximise = !w.URLList->isHidden();
    if (maximise) {
        editor->setGeometry(w.URLList->x(), editor->y(), pxX(twX(w.URLList->width()) + twX(editor->width())),
                            editor->height());
    } else {
        editor->setGeometry(pxX(app.layout.NormalEditorLeft), editor->y(), pxX(app.layout.NormalEditorWidth),
                            editor->height());
    }
    SetEditorRightMargin(app);
    editor->resize(editor->width(), pxY(editorHeight(w)));

    w.URLList->setVisible(!maximise);
    w.lstNotes->setVisible(!maximise);
    w.ToolBar[2]->setVisible(!maximise);
    w.cmdFullEditor->setToolTip(maximise ? kRestoreTip : kMaximizeTip);
    if (QAction* entry = w.menuEntry(QStringLiteral("mEditorMaximize")))
        entry->setText(maximise ? kRestoreCaption : kMaximizeCaption);
    for (Command command : kListCommands)
        w.commands->setImageVisible(command, !maximise);
    for (const char* entry : kListEntries)
        w.setMenuEntryEnabled(QString::fromLatin1(entry), !maximise);
    if (QMenu* notes = w.menus->menu(QStringLiteral("mNotes")))
        notes->menuAction()->setEnabled(!maximise);
    w.update();
}

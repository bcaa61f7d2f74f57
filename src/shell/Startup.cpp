// Start-up, activation and shutdown of the main window, and the status line.

#include "catalog/Catalog.h"
#include "common/AppInfo.h"
#include "common/Prompts.h"
#include "editing/Editing.h"
#include "editor/RichTextBox.h"
#include "shell/App.h"
#include "shell/Intro.h"
#include "shell/Settings.h"
#include "shell/Shell.h"
#include "shell/Twips.h"
#include "shell/frmMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>

namespace {
// The settings section holding the window placement and the default category.
const QString kMain = QStringLiteral("Main");

QRect screenRect(const QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    // If no screen is known at all, a 1024 by 768 rect at the origin stands in for centring.
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// The window's outer edges and size in twips, as stored in the settings.
struct TwipsGeometry {
    double left, top, width, height;
};

TwipsGeometry windowTwips(const QWidget& window) {
    // The frame geometry includes the title bar and borders, matching the outer edges and sizes
    // that are stored.
    const QRect outer = window.frameGeometry();
    return {double(pixelsToTwipsX(outer.x())), double(pixelsToTwipsY(outer.y())),
            double(pixelsToTwipsX(outer.width())), double(pixelsToTwipsY(outer.height()))};
}

void setOuterLeft(QWidget& w, int px) {
    // For a top-level window, move() places the outer frame, and the current top is kept.
    w.move(px, w.frameGeometry().y());
}
void setOuterTop(QWidget& w, int px) {
    w.move(w.frameGeometry().x(), px);
}
void setOuterWidth(QWidget& w, int px) {
    // The frame allowance is the outer width minus the client width. For example, a stored width
    // that converts to 640 px with a 16 px frame resizes the client to 624. max keeps the width at
    // least 1 when the stored value is smaller than the frame.
    const int frame = w.frameGeometry().width() - w.width();
    w.resize(std::max(1, px - frame), w.height());
}
void setOuterHeight(QWidget& w, int px) {
    const int frame = w.frameGeometry().height() - w.height();
    w.resize(w.width(), std::max(1, px - frame));
}

// Places the window as the settings say: each stored edge or size that is not
// exactly "0" is applied; a left edge of exactly "0" centres the window.
void applyStoredGeometry(App& app) {
    frmMain& w = *app.main;
    const QString left = app.settings.GetSetting(kMain, QStringLiteral("ScreenLeft"), QStringLiteral("0"));
    const QString top = app.settings.GetSetting(kMain, QStringLiteral("ScreenTop"), QStringLiteral("0"));
    const QString width = app.settings.GetSetting(kMain, QStringLiteral("ScreenWidth"), QStringLiteral("0"));
    const QString height =
        app.settings.GetSetting(kMain, QStringLiteral("ScreenHeight"), QStringLiteral("0"));
    const QString zero = QStringLiteral("0");
    // The comparison is on the text, so a stored "0.0" is not exactly "0" and is applied as a
    // position.
    if (left != zero)
        setOuterLeft(w, twipsToPixelsX(int(leadingNumber(left))));
    if (top != zero)
        setOuterTop(w, twipsToPixelsY(int(leadingNumber(top))));
    if (width != zero)
        setOuterWidth(w, twipsToPixelsX(int(leadingNumber(width))));
    if (height != zero)
        setOuterHeight(w, twipsToPixelsY(int(leadingNumber(height))));
    // Centring runs after the stored size is applied, so the final outer size is centred. It also
    // overrides any stored top.
    if (left == zero) {
        const QRect screen = screenRect(w);
        const QRect outer = w.frameGeometry();
        w.move(screen.x() + (screen.width() - outer.width()) / 2,
               screen.y() + (screen.height() - outer.height()) / 2);
    }
}

void setEditorRightMargin(App& app) {
    // The margin is the editor width in twips less 500; an 8000-twip editor gets 7500.
    app.main->txtSiteDesc->setRightMargin(pixelsToTwipsX(app.main->txtSiteDesc->width()) - 500);
}
} // namespace

void frmMain_Load(App& app) {
    frmMain& w = *app.main;
    WorkingState& ws = app.ws;

    // Tells frmMain_Activate to place the window once more after it is first shown.
    ws.StartingUp = true;
    ws.AppTitle = kAppTitle;
    w.setWindowTitle(ws.AppTitle);
    ws.Quote = QStringLiteral("\"");
    ws.NewLine = QStringLiteral("\r\n");
    ws.BlankLine = ws.NewLine + ws.NewLine;

    for (Command command : kNoteCommands)
        w.setImageEnabled(command, false);

    applyStoredGeometry(app);
    // Run after the geometry, so the margin follows the stored width.
    setEditorRightMargin(app);

    ws.DatabaseFileName = kDatabaseFileName;
    // A missing database ends the program: startMainWindow then skips show() and Main skips the
    // event loop. Other outcomes carry on.
    if (app.db.OpenResearchDatabase(ws.DatabaseFileName) == ResearchDatabase::OpenOutcome::Missing) {
        app.endProgram = true;
        return;
    }

    ws.CurrentSiteKey = QStringLiteral("Categories");
    CategoryNames names;
    // If the names cannot be loaded, the buttons keep their texts and no category or source is
    // selected.
    if (!app.db.LoadCategoryNames(names))
        return;
    for (int i = 0; i < 9; ++i)
        w.optCategory[i]->setText(names[i]);

    // The nine category buttons are 0 to 8; the stored text is read up to its leading number, with
    // "0" when nothing is stored.
    int category = int(leadingNumber(
        app.settings.GetSetting(kMain, QStringLiteral("DefaultCategory"), QStringLiteral("0"))));
    // Only a hand-edited store holds another value; it falls back to the first category.
    if (category < 0 || category > 8)
        category = 0;
    w.optCategory[category]->setChecked(true);
    // The category selection ends by running the source selection for its
    // first row, so the first source is read once, not once more here.
    optCategory_Click(app, category);
}

void frmMain_Activate(App& app) {
    // Drops the splash that Main showed, on the first activation and harmlessly on later ones.
    app.intro.reset();
    // The window system knows the frame only once the window is shown; the
    // stored values are outer edges and sizes, so place the window once more.
    if (app.ws.StartingUp)
        applyStoredGeometry(app);
    app.ws.StartingUp = false;
    // A dialog just closed, such as the search dialog, skips this layout pass.
    if (!app.ws.DialogJustClosed)
        LayoutMain(app);
    if (app.main->URLList->isVisible())
        app.main->URLList->setFocus();
}

bool frmMain_Unload(App& app) {
    // A successful save skips the question. If the save fails and the user answers No, returning
    // false keeps the window open.
    if (!SavePendingEdits(app) &&
        !app.prompts.YesNo(QStringLiteral("Your changes to the text in the editor could not be saved.\r"
                                          "Quit anyway and lose them?"),
                           app.ws.AppTitle, PromptIcon::Exclamation))
        return false;

    app.ws.CurrentSiteKey = QStringLiteral("Categories");
    CategoryNames names;
    for (int i = 0; i < 9; ++i)
        names[i] = app.main->optCategory[i]->text();
    // If the category names cannot be saved, the window still closes, but the placement below is
    // not stored.
    if (!app.db.SaveCategoryNames(names))
        return true;

    // A minimized window stores nothing, so the last stored placement stays.
    if (!app.main->isMinimized()) {
        const TwipsGeometry g = windowTwips(*app.main);
        app.settings.SaveSetting(kMain, QStringLiteral("ScreenLeft"), formatHashes(g.left));
        app.settings.SaveSetting(kMain, QStringLiteral("ScreenTop"), formatHashes(g.top));
        app.settings.SaveSetting(kMain, QStringLiteral("ScreenWidth"), formatHashes(g.width));
        app.settings.SaveSetting(kMain, QStringLiteral("ScreenHeight"), formatHashes(g.height));
        app.settings.sync();
    }
    return true;
}

void LayoutMain(App& app) {
    setEditorRightMargin(app);
}

void ShowStatus(App& app, const QString& text) {
    QLineEdit* line = app.main->lblActualURL;
    QFont font = line->font();
    QPalette palette = line->palette();
    // A non-empty status shows bold red; an empty one returns the line to regular black.
    font.setBold(!text.isEmpty());
    palette.setColor(QPalette::Text, text.isEmpty() ? QColor(Qt::black) : QColor(Qt::red));
    line->setFont(font);
    line->setPalette(palette);
    line->setText(text);
    // Repaints now, because callers may keep working before the event loop runs.
    line->repaint();
}

std::unique_ptr<frmMain> startMainWindow(App& app, const std::function<void(frmMain&)>& beforeLoad) {
    auto window = std::make_unique<frmMain>(app);
    // Set before beforeLoad and frmMain_Load, both of which reach the window through app.main.
    app.main = window.get();
    if (beforeLoad)
        beforeLoad(*window);
    frmMain_Load(app);
    if (!app.endProgram)
        window->show();
    return window;
}

int Main(App& app) {
    app.intro = showIntro();
    const std::unique_ptr<frmMain> window = startMainWindow(app);
    // A start-up that ended the program returns 0 without entering the event loop.
    const int status = app.endProgram ? 0 : QApplication::exec();
    // Cleared before the window is destroyed when Main returns, so app never points at a deleted
    // window.
    app.main = nullptr;
    return status;
}

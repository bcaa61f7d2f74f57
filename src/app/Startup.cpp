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
#include <QScopeGuard>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {
const QString kMain = QStringLiteral("Main");

QRect screenRect(const QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// The window's outer edges and size in twips, as stored in the settings.
struct TwipsGeometry {
    double left, top, width, height;
};

TwipsGeometry windowTwips(const QWidget& window) {
    const QRect outer = window.frameGeometry();
    return {double(pixelsToTwipsX(outer.x())), double(pixelsToTwipsY(outer.y())),
            double(pixelsToTwipsX(outer.width())), double(pixelsToTwipsY(outer.height()))};
}

void setOuterLeft(QWidget& w, int px) {
    w.move(px, w.frameGeometry().y());
}
void setOuterTop(QWidget& w, int px) {
    w.move(w.frameGeometry().x(), px);
}
void setOuterWidth(QWidget& w, int px) {
    const int frame = w.frameGeometry().width() - w.width();
    w.resize(std::max(1, px - frame), w.height());
}
void setOuterHeight(QWidget& w, int px) {
    const int frame = w.frameGeometry().height() - w.height();
    w.resize(w.width(), std::max(1, px - frame));
}

// A stored edge or size in twips. Only a hand-edited store holds a value no
// screen has; such values are held to a range that every conversion survives.
int storedTwips(const QString& text) {
    constexpr double kLimit = 10'000'000; // about seven metres
    const double value = leadingNumber(text);
    return std::isfinite(value) ? int(std::clamp(value, -kLimit, kLimit)) : 0;
}

// A stored geometry from another screen arrangement, or edited by hand, must
// still give a usable window: at least its size at creation, no larger than
// the screens' available area, and not wholly off every screen.
void keepOnScreen(frmMain& w) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return;
    const QRect desktop = primary->availableVirtualGeometry();
    const QSize frame = w.frameGeometry().size() - w.size();
    const QSize least(twipsToPixelsX(frmMain::kClientWidth), twipsToPixelsY(frmMain::kClientHeight));
    const QSize most = desktop.size() - frame;
    w.resize(std::clamp(w.width(), std::min(least.width(), most.width()), std::max(most.width(), 1)),
             std::clamp(w.height(), std::min(least.height(), most.height()), std::max(most.height(), 1)));
    const QRect outer = w.frameGeometry();
    bool visible = false;
    for (const QScreen* screen : QGuiApplication::screens())
        visible = visible || screen->availableGeometry().intersects(outer);
    if (!visible)
        w.move(desktop.topLeft());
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
    if (left != zero)
        setOuterLeft(w, twipsToPixelsX(storedTwips(left)));
    if (top != zero)
        setOuterTop(w, twipsToPixelsY(storedTwips(top)));
    if (width != zero)
        setOuterWidth(w, twipsToPixelsX(storedTwips(width)));
    if (height != zero)
        setOuterHeight(w, twipsToPixelsY(storedTwips(height)));
    keepOnScreen(w);
    if (left == zero) {
        const QRect screen = screenRect(w);
        const QRect outer = w.frameGeometry();
        w.move(screen.x() + (screen.width() - outer.width()) / 2,
               screen.y() + (screen.height() - outer.height()) / 2);
    }
}

} // namespace

void frmMain_Load(App& app) {
    frmMain& w = *app.main;
    WorkingState& ws = app.ws;

    ws.StartingUp = true;
    ws.AppTitle = kAppTitle;
    w.setWindowTitle(ws.AppTitle);
    ws.Quote = QStringLiteral("\"");
    ws.NewLine = QStringLiteral("\r\n");
    ws.BlankLine = ws.NewLine + ws.NewLine;

    CaptureLayoutBase(app);
    for (Command command : kNoteCommands)
        w.setImageEnabled(command, false);

    applyStoredGeometry(app);
    SetEditorRightMargin(app);

    ws.DatabaseFileName = kDatabaseFileName;
    const ResearchDatabase::OpenOutcome opened = app.db.OpenResearchDatabase(ws.DatabaseFileName);
    if (opened == ResearchDatabase::OpenOutcome::Missing) {
        app.endProgram = true;
        return;
    }
    // Said after the first source is shown, whose URL would replace it.
    const auto sayReadOnly = qScopeGuard([&app, opened] {
        if (opened == ResearchDatabase::OpenOutcome::OpenedReadOnly)
            ShowStatus(app, QStringLiteral("The research database is read-only: changes cannot be saved."));
    });

    ws.CurrentSiteKey = QStringLiteral("Categories");
    CategoryNames names;
    if (!app.db.LoadCategoryNames(names))
        return;
    for (int i = 0; i < 9; ++i)
        w.optCategory[i]->setText(names[i]);

    const double stored =
        leadingNumber(app.settings.GetSetting(kMain, QStringLiteral("DefaultCategory"), QStringLiteral("0")));
    // Only a hand-edited store holds another value; it falls back to the first category.
    const int category = stored >= 0 && stored < 9 ? int(stored) : 0;
    w.optCategory[category]->setChecked(true);
    // The category selection ends by running the source selection for its
    // first row, so the first source is read once, not once more here.
    optCategory_Click(app, category);
}

void frmMain_Activate(App& app) {
    // The splash only leaves the screen here: Qt is still handing activations
    // round the top-level windows, and may be again for events already queued,
    // so it is destroyed after the event loop has ended.
    if (app.intro)
        app.intro->hide();
    // The window system knows the frame only once the window is shown; the
    // stored values are outer edges and sizes, so place the window once more.
    if (app.ws.StartingUp)
        applyStoredGeometry(app);
    app.ws.StartingUp = false;
    if (!app.ws.DialogJustClosed)
        LayoutMain(app);
    if (app.main->URLList->isVisible())
        app.main->URLList->setFocus();
}

bool frmMain_Unload(App& app) {
    if (!SavePendingEdits(app) &&
        !app.prompts.YesNo(QStringLiteral("Your changes to the text in the editor could not be saved.\r"
                                          "Quit anyway and lose them?"),
                           app.ws.AppTitle, PromptIcon::Exclamation))
        return false;

    app.ws.CurrentSiteKey = QStringLiteral("Categories");
    CategoryNames names;
    for (int i = 0; i < 9; ++i)
        names[i] = app.main->optCategory[i]->text();
    if (!app.db.SaveCategoryNames(names))
        return true;

    if (!app.main->isMinimized())
        StoreWindowGeometry(app);
    return true;
}

void StoreWindowGeometry(App& app) {
    const TwipsGeometry g = windowTwips(*app.main);
    app.settings.SaveSetting(kMain, QStringLiteral("ScreenLeft"), formatHashes(g.left));
    app.settings.SaveSetting(kMain, QStringLiteral("ScreenTop"), formatHashes(g.top));
    app.settings.SaveSetting(kMain, QStringLiteral("ScreenWidth"), formatHashes(g.width));
    app.settings.SaveSetting(kMain, QStringLiteral("ScreenHeight"), formatHashes(g.height));
    app.settings.sync();
}

void ShowStatus(App& app, const QString& text) {
    QLineEdit* line = app.main->lblActualURL;
    QFont font = line->font();
    QPalette palette = line->palette();
    font.setBold(!text.isEmpty());
    palette.setColor(QPalette::Text, text.isEmpty() ? QColor(Qt::black) : QColor(Qt::red));
    line->setFont(font);
    line->setPalette(palette);
    line->setText(text);
    line->repaint();
}

std::unique_ptr<frmMain> startMainWindow(App& app, const std::function<void(frmMain&)>& beforeLoad) {
    auto window = std::make_unique<frmMain>(app);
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
    const int status = app.endProgram ? 0 : QApplication::exec();
    app.intro.reset();
    app.main = nullptr;
    return status;
}

/*
 * Shows the marks of link checks on the rows of the source list: an icon, a tip giving the mark,
 * the day of the check and its message, and the mark itself kept in a hidden role of the row.
 * ReadSourceMarks fetches a category's marks, with a database error read as no marks.
 * LoadSourceList and MarkSourceList size the icons with FitSourceMarks first, then call
 * ShowSourceMark for each row, which rewrites a row only when its mark or tip changed.
 */
#include "catalog/SourceMarks.h"

#include "catalog/Catalog.h"
#include "window/App.h"
#include "window/CommandIcons.h"
#include "window/frmMain.h"

#include <QListWidgetItem>

#include <array>

namespace {
using linkchecks::Mark;

// The mark a row shows, as an int: -1 for none.
constexpr int kMarkRole = Qt::UserRole + 1;

// Built once, on the first call; the array is indexed by the mark's value, so its order must
// follow the enum.
const QIcon& iconOf(Mark mark) {
    static const std::array<QIcon, 4> icons{linkCheckMarkIcon(Mark::Dead), linkCheckMarkIcon(Mark::Moved),
                                            linkCheckMarkIcon(Mark::Uncertain),
                                            linkCheckMarkIcon(Mark::BadRedirect)};
    return icons.at(std::size_t(mark));
}

QString wordOf(Mark mark) {
    switch (mark) {
    case Mark::Dead:
        return QStringLiteral("Dead");
    case Mark::Moved:
        return QStringLiteral("Moved");
    case Mark::Uncertain:
        return QStringLiteral("Uncertain");
    case Mark::BadRedirect:
        return QStringLiteral("Bad redirect");
    }
    return {};
}

// The message is the check's own, else its error, else "HTTP 404" for a status of 404, else
// nothing; for example "Dead when checked on" followed by the local ISO date, then ": HTTP 404".
QString tipOf(const linkchecks::SourceMark& mark) {
    QString message = mark.message;
    if (message.isEmpty())
        message = !mark.error.isEmpty() ? mark.error
                  : mark.status         ? QStringLiteral("HTTP %1").arg(mark.status)
                                        : QString();
    QString tip = QStringLiteral("%1 when checked on %2")
                      .arg(wordOf(mark.mark), mark.checkedAt.toLocalTime().date().toString(Qt::ISODate));
    if (!message.isEmpty())
        tip += QStringLiteral(": ") + message;
    return tip;
}
} // namespace

// A failed read yields an empty map, so the list is filled without marks rather than not at all.
SourceMarks ReadSourceMarks(App& app, const QString& category) {
    try {
        return app.db.LinkCheckMarks(category);
    } catch (const DbError&) {
        return {};
    }
}

// Clearing touches only rows that held a mark, and a row already showing the same mark and tip is
// left as it is.
void ShowSourceMark(QListWidgetItem& row, const linkchecks::SourceMark* mark) {
    if (!mark) {
        if (row.data(kMarkRole).isValid()) {
            row.setData(Qt::DecorationRole, QVariant());
            row.setData(Qt::ToolTipRole, QVariant());
            row.setData(kMarkRole, QVariant());
        }
        return;
    }
    const QString tip = tipOf(*mark);
    if (row.data(kMarkRole) == int(mark->mark) && row.data(Qt::ToolTipRole) == tip)
        return;
    row.setData(Qt::DecorationRole, iconOf(mark->mark));
    row.setData(Qt::ToolTipRole, tip);
    row.setData(kMarkRole, int(mark->mark));
}

// Square icons one text line high, set only when the size differs.
void FitSourceMarks(App& app) {
    ListBox& list = *app.main->URLList;
    const int side = list.fontMetrics().height();
    if (list.iconSize() != QSize(side, side))
        list.setIconSize(QSize(side, side));
}

// Nothing to mark when no window or category is shown; rows whose key has no mark lose any mark
// they had.
void MarkSourceList(App& app) {
    if (!app.main || app.ws.CurrentCategory.isEmpty())
        return;
    frmMain& w = *app.main;
    const SourceMarks marks = ReadSourceMarks(app, app.ws.CurrentCategory);
    FitSourceMarks(app);
    for (int row = 0; row < w.URLList->count(); ++row) {
        const auto found = marks.constFind(w.Sources.keyOf(row));
        ShowSourceMark(*w.URLList->item(row), found == marks.constEnd() ? nullptr : &*found);
    }
}

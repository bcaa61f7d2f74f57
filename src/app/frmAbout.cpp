/*
 * Builds the about dialog, a fixed-size modal window whose labels are placed by rectangles given
 * in twips and turned into pixels by twipsRect, so they keep their places on the client area whose
 * size the header gives in twips. The caption comes from aboutCaption, which cuts the title short,
 * while the product label shows the whole title. The version comes from the build, and the library
 * versions are asked of Qt, the store's maintenance module and Enchant when the dialog is built.
 */
#include "frmAbout.h"

#include "store/Maintenance.h"
#include "window/App.h"
#include "window/Twips.h"
#include "window/frmMain.h"

#include <QLabel>

#include <enchant.h>

#ifndef QUELLMARK_VERSION
// A build that does not define the version shows this one.
#define QUELLMARK_VERSION "1.0"
#endif

namespace {
// The rectangle is x, y, width and height in twips, all converted by twipsRect; the new label
// belongs to the parent, which deletes it.
QLabel* label(QWidget* parent, const char* name, const QString& text, const QRect& twips) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(twipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
    return l;
}

QFont timesNewRoman(double points, bool bold, bool italic) {
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}
} // namespace

QString aboutCaption(const QString& appTitle) {
    // Only a lower-case "v" cuts; for example "Notes v2" gives "About Notes " with its trailing
    // space, and a title without "v" is kept whole.
    const qsizetype v = appTitle.indexOf(QLatin1Char('v'), 0, Qt::CaseSensitive);
    return QStringLiteral("About ") + (v < 0 ? appTitle : appTitle.left(v));
}

frmAbout::frmAbout(App& app, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    setObjectName(QStringLiteral("About"));
    setModal(true);
    // Without a parent the icon is empty, so picIcon shows no picture.
    const QIcon icon = parent ? parent->windowIcon() : QIcon();
    setWindowIcon(icon);
    setWindowTitle(aboutCaption(app.ws.AppTitle));
    setFixedSize(twipsToPixelsX(kClientWidth), twipsToPixelsY(kClientHeight));

    // The pixmap takes the pixel size of the same twip square the label covers, so it fills the
    // label.
    const QRect iconRect = twipsRect(240, 240, 705, 705);
    picIcon = label(this, "picIcon", QString(), {240, 240, 705, 705});
    picIcon->setPixmap(icon.pixmap(iconRect.size()));

    lblProduct = label(this, "lblProduct", app.ws.AppTitle, {1200, 240, 5655, 495});
    lblProduct->setFont(timesNewRoman(15.75, true, true));
    lblProduct->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblProduct->setStyleSheet(QStringLiteral("color: #000080;"));

    lblDescription = label(this, "lblDescription", QStringLiteral("Your Internet Research Assistant"),
                           {1200, 840, 5655, 375});
    lblDescription->setFont(timesNewRoman(12, true, false));
    lblDescription->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    lblPlatform = label(this, "lblPlatform", QStringLiteral("For Linux"), {1200, 1260, 5655, 285});
    lblPlatform->setFont(timesNewRoman(9, false, true));
    lblPlatform->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    lblVersion = label(this, "lblVersion", QStringLiteral("Version %1").arg(QLatin1String(QUELLMARK_VERSION)),
                       {240, 2400, 6615, 285});
    lblLibraries = label(this, "lblLibraries",
                         QStringLiteral("Built on Qt %1, SQLite %2 and Enchant %3")
                             .arg(QString::fromLatin1(qVersion()), maintenance::engineVersion(),
                                  QString::fromUtf8(enchant_get_version())),
                         {240, 2760, 6615, 570});
    lblLibraries->setWordWrap(true);
}

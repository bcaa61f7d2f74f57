/*
 * Builds the splash frame, a bordered window without caption, with fixed light colours, the
 * program icon at 128 pixels on the left and the name above the purpose in a centred column on the
 * right. The constructor fixes the frame at its layout's size hint and centres it on the primary
 * screen. showIntro shows it, undoes a minimized state and runs pending events once, so the frame
 * paints before it is returned to the caller who owns it.
 */
#include "Intro.h"

#include "window/CommandIcons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

Intro::Intro(QWidget* parent) : QFrame(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(u"Intro"_s);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(2);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 250));
    pal.setColor(QPalette::WindowText, QColor(20, 40, 110));
    setPalette(pal);

    auto* picture = new QLabel(this);
    picture->setObjectName(u"imgPicture"_s);
    picture->setPixmap(programIcon().pixmap(QSize(128, 128), devicePixelRatioF()));

    auto* product = new QLabel(u"Quellmark"_s, this);
    product->setObjectName(u"lblProduct"_s);
    QFont productFont(u"Times New Roman"_s);
    productFont.setStyleHint(QFont::Serif);
    productFont.setPointSize(36);
    productFont.setBold(true);
    productFont.setItalic(true);
    product->setFont(productFont);

    auto* purpose = new QLabel(u"Your Internet Research Assistant"_s, this);
    purpose->setObjectName(u"lblPurpose"_s);
    QFont purposeFont(u"Times New Roman"_s);
    purposeFont.setStyleHint(QFont::Serif);
    purposeFont.setPointSize(14);
    purpose->setFont(purposeFont);

    auto* texts = new QVBoxLayout;
    texts->addStretch();
    texts->addWidget(product);
    texts->addWidget(purpose);
    texts->addStretch();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(28, 24, 36, 24);
    row->setSpacing(24);
    row->addWidget(picture);
    row->addLayout(texts);

    // The layout must be complete before this line, since the size hint comes from it; the
    // centring below relies on the fixed size.
    setFixedSize(sizeHint());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Centres within the screen's geometry. For example, a 1920×1080 screen at origin 0,0 and
        // a 400×200 frame give 760,440.
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}

std::unique_ptr<Intro> showIntro() {
    auto intro = std::make_unique<Intro>();
    intro->show();
    if (intro->isMinimized())
        intro->setWindowState(intro->windowState() & ~Qt::WindowMinimized);
    QCoreApplication::processEvents();
    return intro;
}

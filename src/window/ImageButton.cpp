/*
 * Draws one toolbar image and handles its clicks itself. The button has a fixed size taken from
 * the image size in twips, and its icon sits centred in it. Any mouse press makes the button down,
 * and painting then adds a one-pixel border. A release clears the down state and repaints at once,
 * and it emits click() only when a left press and a left release over the button came before.
 */
#include "ImageButton.h"

#include "Twips.h"
#include "window/Commands.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

ImageButton::ImageButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    const QSize size = sizeHint();
    setFixedSize(size);
    // Square icon, 4 pixels smaller than the shorter side, so the border never covers it.
    const int side = std::min(size.width(), size.height()) - 4;
    setIconSize(QSize(side, side));
}

QSize ImageButton::sizeHint() const {
    return {twipsToPixelsX(kImageWidthTwips), twipsToPixelsY(kImageHeightTwips)};
}

void ImageButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect iconRect = QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, iconSize(), rect());
    icon().paint(&p, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    if (isDown()) {
        p.setPen(QPen(palette().color(QPalette::WindowText), 0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void ImageButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_leftPressed = true;
    setDown(true);
    event->accept();
}

void ImageButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // This is decided before m_leftPressed is cleared, so both the press and the release must be
    // left-button.
    const bool runs =
        event->button() == Qt::LeftButton && m_leftPressed && hitButton(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_leftPressed = false;
    // When a second button is released after the first, the button is no longer down, so nothing
    // more happens.
    if (!isDown())
        return;
    setDown(false);
    // The border goes before the command starts, however long the command takes.
    repaint();
    if (runs)
        click();
}

void ImageButton::mouseMoveEvent(QMouseEvent* event) {
    // The press look stays while a button is held, wherever the pointer goes.
    event->accept();
}

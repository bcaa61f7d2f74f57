#pragma once

#include <QAbstractButton>

// One toolbar image: a small picture without a frame of its own. Pressing any
// mouse button over it draws a single-line border (the press look); releasing
// removes the border and repaints it at once; a release of the left button over
// the image then emits clicked(). A disabled image shows the greyed picture and
// takes no presses at all.
class ImageButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ImageButton(QWidget* parent = nullptr);

    // True while the press look is showing.
    bool pressLookShown() const { return isDown(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool m_leftPressed = false;
};

#pragma once

#include <QFrame>

#include <memory>

// The splash window shown while the main window is built: the program's
// picture, its name and what it is for. A fixed border, no caption bar and no
// task bar button; it places itself in the centre of the screen.
class Intro : public QFrame {
    Q_OBJECT
public:
    explicit Intro(QWidget* parent = nullptr);
};

// Shows the splash window (not modal), brings it back from minimized, and lets
// pending window events run so that it paints before the main window is built.
// The main window's first activation closes it by destroying it.
std::unique_ptr<Intro> showIntro();

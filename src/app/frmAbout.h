#pragma once

#include <QDialog>

class App;
class QLabel;

// The about box: the program's icon, its title, what it is for, the platform,
// its version and the libraries it is built on. A fixed dialog without buttons
// of its own; it closes through the window's close control (or Escape).
class frmAbout : public QDialog {
    Q_OBJECT
public:
    frmAbout(App& app, QWidget* parent);

    // Client area, in twips.
    static constexpr int kClientWidth = 7095;
    static constexpr int kClientHeight = 3780;

    QLabel* picIcon = nullptr;
    QLabel* lblProduct = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* lblPlatform = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblLibraries = nullptr;
};

// "About " and the part of the title before its first lower-case "v".
QString aboutCaption(const QString& appTitle);

#pragma once

#include "window/Commands.h"

#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class QPoint;

// The menu bar: File, Sources, Notes, Editor, Tools and Help, with their access keys,
// separators and shortcuts. An entry either sends a command (the same one its
// toolbar image sends) or stands for a handler of its own, reported by the
// entry's objectName. All entries start enabled and visible, except "&Return
// From Search Results", which starts hidden.
//
// Menus: mFile, mWebSites, mNotes, mEditor, mTools, mHelp. Entries: see the table in
// MainMenu.cpp (mFileSearch, mWebSitesNew, mNotesDelete, mEditorFontDown ...).
class MainMenu : public QObject {
    Q_OBJECT
public:
    // Builds the menus onto the bar, which owns them.
    explicit MainMenu(QMenuBar* bar, QObject* parent = nullptr);

    // The entry or menu of that objectName, or nullptr.
    QAction* action(const QString& objectName) const;
    QMenu* menu(const QString& objectName) const;

signals:
    // An entry that sends a command was chosen.
    void sendCommand(Command command);
    // An entry with a handler of its own was chosen.
    void entryTriggered(const QString& objectName);

private:
    QPointer<QMenuBar> m_bar;
};

// Pops a menu of the bar up at a point on the screen (the mouse pointer), its
// left edge at the point (the program lays out left to right). It is the menu
// bar's own menu, so it shows the same entries in the same state. Does not wait:
// the chosen entry reports through the MainMenu signals as from the menu bar.
void popUpMenu(QMenu* menu, const QPoint& globalPos);

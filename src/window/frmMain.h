#pragma once

#include "window/Commands.h"
#include "window/ListBox.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <span>

class App;
class CommandBar;
class MainMenu;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class RichTextBox;

// The main window: builds the controls at their designed places; the
// application connects every event to the procedure of its subsystem
// (app/Events.cpp). It holds no behaviour of its own.
class frmMain : public QMainWindow {
    Q_OBJECT
public:
    // The toolbar images are made from the command table's rows.
    frmMain(App& app, std::span<const CommandRow> commandRows);
    ~frmMain() override;

    // Client area at creation, in twips.
    static constexpr int kClientWidth = 9645;
    static constexpr int kClientHeight = 6150;

    QFrame* fmCategories = nullptr;
    std::array<QRadioButton*, 9> optCategory{};
    std::array<QWidget*, 3> ToolBar{};
    QLabel* lblTitleBar = nullptr;
    QFrame* fmSiteList = nullptr;
    QPushButton* cmdFullEditor = nullptr;
    ListBox* URLList = nullptr;
    ListBox* lstNotes = nullptr;
    QFrame* Line1 = nullptr;
    QLabel* Label1 = nullptr;
    RichTextBox* txtSiteDesc = nullptr;
    QLabel* lblSiteURL = nullptr;
    QLineEdit* lblActualURL = nullptr;
    QPushButton* cmdVisit = nullptr;

    // The list pairs: visible sorted titles and hidden keys.
    ListPair Sources;
    ListPair Notes;

    CommandBar* commands = nullptr;
    MainMenu* menus = nullptr;

    // Set by the application: the window's activation (the first one, and
    // each return from one of the program's own forms), and its closing,
    // which the answer false refuses.
    std::function<void()> onActivate;
    std::function<bool()> onUnload;

    // The selected category button, or -1.
    int selectedCategory() const;
    // Makes "Visit Site" the default button (or not): Enter presses it.
    void setVisitDefault(bool isDefault);
    void setImageEnabled(Command command, bool enabled);
    QAction* menuEntry(const QString& entry) const;
    // Search-results mode is on exactly while the "Text Search" entry is hidden.
    bool searchResultsMode() const;
    void setMenuEntryEnabled(const QString& entry, bool enabled);
    // Puts a URL into the URL line, showing its beginning.
    void showURL(const QString& url);
    // Sets or clears the tab stop of every control that has one.
    void setTabStops(bool on);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildControls(std::span<const CommandRow> commandRows);
    void connectEvents();
    void onFocusWindowChanged(QWindow* window);

    // How long start-up waits for the window system to activate the new window.
    static constexpr int kActivationGraceMs = 1000;

    App& m_app;
    bool m_activatedOnce = false;
    bool m_ownWindowWasActive = false;
    bool m_unloaded = false;
    QList<QWidget*> m_tabStopWidgets;
};

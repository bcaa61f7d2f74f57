#pragma once

#include "editor/ScratchText.h"
#include "search/Search.h"

#include <QDialog>

#include <functional>

class App;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks for a search text and the two options, searches every source and note, and closes by
// itself once a search has hits, after handing them to the main window.
class frmSearch : public QDialog {
    Q_OBJECT
public:
    // Switches the main window into search-results mode for the hits just written.
    using EnterResultsMode = std::function<void(const SearchHits&)>;

    frmSearch(App& app, QWidget* owner, EnterResultsMode enterResultsMode = {});
    ~frmSearch() override;

    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* cmdFind = nullptr;
    QLabel* lblStatus = nullptr;
    QCheckBox* chkCase = nullptr;
    QCheckBox* chkwhole = nullptr;
    QPushButton* Command3 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void cmdFind_Click();
    void Command3_Click();
    void showStatus(const QString& text);

    App& m_app;
    EnterResultsMode m_enterResultsMode;
};

#pragma once

#include "import/Import.h"

#include <QDialog>

#include <vector>

class App;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

// What a bookmark file holds, as the browser's folders with check boxes; the target
// category (one for all, or one per top folder); Import, which stores the chosen bookmarks
// in one transaction with a progress bar, and Cancel, which during the import stops it with
// nothing stored. The outcome is in result() once the dialog is closed.
class frmImport : public QDialog {
    Q_OBJECT
public:
    frmImport(App& app, const BookmarkTree& tree, int category, QWidget* owner,
              BeforeImportWrite beforeWrite = {});
    ~frmImport() override;

    const ImportResult& result() const { return m_result; }
    // Whether the import ran (and was either stored or stopped).
    bool ran() const { return m_ran; }
    // The choice the controls make now.
    ImportChoice choice() const;
    int chosenCount() const;

    QLabel* lblFound = nullptr;
    QTreeWidget* treeBookmarks = nullptr;
    QRadioButton* optOneCategory = nullptr;
    QComboBox* cboCategory = nullptr;
    QRadioButton* optPerFolder = nullptr;
    QCheckBox* chkDuplicates = nullptr;
    QLabel* lblCount = nullptr;
    QProgressBar* progressBar = nullptr;
    QPushButton* cmdImport = nullptr;
    QPushButton* cmdCancel = nullptr;

public slots:
    void reject() override;

private:
    void buildTree(int category);
    QComboBox* categoryBox(int category);
    void countLater();
    void updateCount();
    void cmdImport_Click();

    App& m_app;
    const BookmarkTree& m_tree;
    BeforeImportWrite m_beforeWrite;
    std::vector<QTreeWidgetItem*> m_bookmarkItems; // by bookmark index
    std::vector<QComboBox*> m_folderBoxes;         // by top folder of the tree, null for others
    bool m_countPending = false;
    bool m_importing = false;
    bool m_cancelRequested = false;
    bool m_ran = false;
    ImportResult m_result;
};

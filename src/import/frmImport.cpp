/*
 * Shows a parsed bookmark tree as checkable folders and bookmarks, lets the user pick one category
 * for all of them or one per top folder, and stores the chosen ones through ImportBookmarks. The
 * constructor builds the widgets, then buildTree fills the tree and the per-folder combo boxes,
 * and updateCount sets the count label and enables Import. Check-box changes are gathered by
 * countLater into one recount per event-loop turn. cmdImport_Click reads choice(), runs the
 * optional beforeWrite hook, disables the controls and imports with a progress callback that pumps
 * events so that reject() can set the cancel flag. The dialog closes as Accepted only when
 * something was stored.
 */
#include "frmImport.h"

#include "common/Prompts.h"
#include "window/App.h"
#include "window/Window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Each tree item keeps its bookmark index under this role; folder items keep -1.
constexpr int kBookmarkRole = Qt::UserRole;
} // namespace

frmImport::frmImport(App& app, const BookmarkTree& tree, int category, QWidget* owner,
                     BeforeImportWrite beforeWrite)
    : QDialog(owner), m_app(app), m_tree(tree), m_beforeWrite(std::move(beforeWrite)) {
    setObjectName(QStringLiteral("frmImport"));
    setWindowTitle(QStringLiteral("Import Bookmarks"));
    setModal(true);
    if (owner)
        setWindowIcon(owner->windowIcon());

    auto* layout = new QVBoxLayout(this);
    lblFound = new QLabel(this);
    lblFound->setObjectName(QStringLiteral("lblFound"));
    // Folder index 0 is the root that holds bookmarks outside any folder and gets no item of its
    // own, so it is left out of the folder count.
    lblFound->setText(QStringLiteral("%1 bookmarks in %2 folders. Choose the ones to catalog as sources:")
                          .arg(tree.bookmarks.size())
                          .arg(tree.folders.size() - 1));
    layout->addWidget(lblFound);

    treeBookmarks = new QTreeWidget(this);
    treeBookmarks->setObjectName(QStringLiteral("treeBookmarks"));
    treeBookmarks->setColumnCount(2);
    treeBookmarks->setHeaderLabels({QStringLiteral("Folder / Bookmark"), QStringLiteral("Category")});
    treeBookmarks->setUniformRowHeights(true);
    layout->addWidget(treeBookmarks, 1);

    auto* options = new QGridLayout;
    optOneCategory = new QRadioButton(QStringLiteral("&One category for all:"), this);
    optOneCategory->setObjectName(QStringLiteral("optOneCategory"));
    // One category for all is the starting mode, which is why buildTree creates the per-folder
    // boxes disabled.
    optOneCategory->setChecked(true);
    cboCategory = categoryBox(category);
    cboCategory->setObjectName(QStringLiteral("cboCategory"));
    optPerFolder = new QRadioButton(
        QStringLiteral(
            "One category per &top folder (chosen in the list; bookmarks outside folders go to the "
            "category above)"),
        this);
    optPerFolder->setObjectName(QStringLiteral("optPerFolder"));
    chkDuplicates = new QCheckBox(QStringLiteral("Also import &addresses the catalog already holds"), this);
    chkDuplicates->setObjectName(QStringLiteral("chkDuplicates"));
    options->addWidget(optOneCategory, 0, 0);
    options->addWidget(cboCategory, 0, 1);
    options->addWidget(optPerFolder, 1, 0, 1, 2);
    options->addWidget(chkDuplicates, 2, 0, 1, 2);
    layout->addLayout(options);

    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    layout->addWidget(lblCount);
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->hide();
    layout->addWidget(progressBar);

    auto* buttons = new QDialogButtonBox(this);
    cmdImport = buttons->addButton(QStringLiteral("&Import"), QDialogButtonBox::AcceptRole);
    cmdImport->setObjectName(QStringLiteral("cmdImport"));
    cmdCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    layout->addWidget(buttons);

    // The tree must exist before updateCount, which counts m_bookmarkItems. The signals are
    // connected only afterwards, so building the tree queues no recounts.
    buildTree(category);
    updateCount();
    resize(640, 480);

    connect(treeBookmarks, &QTreeWidget::itemChanged, this, [this] { countLater(); });
    // toggled fires on both check and uncheck, so the per-folder boxes follow the radio button
    // either way. Entries for the root and for nested folders are null and are skipped.
    connect(optPerFolder, &QRadioButton::toggled, this, [this](bool on) {
        for (QComboBox* box : m_folderBoxes) {
            if (box)
                box->setEnabled(on);
        }
    });
    connect(cmdImport, &QPushButton::clicked, this, &frmImport::cmdImport_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmImport::reject);
}

frmImport::~frmImport() = default;

// Nine entries, captioned for the categories "0" to "8", so an entry's index is its category
// number; choice() relies on this. A category outside 0..8, for example 12, selects entry 0.
QComboBox* frmImport::categoryBox(int category) {
    auto* box = new QComboBox(this);
    for (int i = 0; i < 9; ++i)
        box->addItem(CategoryCaption(m_app, QString::number(i)));
    box->setCurrentIndex(category >= 0 && category < 9 ? category : 0);
    return box;
}

void frmImport::buildTree(int category) {
    // Folders first, each under its parent (a parent always comes before its folders), then
    // the bookmarks of each folder handed over at once.
    std::vector<QTreeWidgetItem*> folderItems(m_tree.folders.size(), nullptr);
    m_folderBoxes.assign(m_tree.folders.size(), nullptr);
    std::vector<QList<QTreeWidgetItem*>> contents(m_tree.folders.size());
    // Starts at 1 because the root gets no item; whatever the root contains becomes top-level
    // items. Folder items are auto-tristate, so a folder with only some children checked shows as
    // partially checked.
    for (std::size_t f = 1; f < m_tree.folders.size(); ++f) {
        auto* item = new QTreeWidgetItem(QStringList{m_tree.folders[f].title});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        item->setCheckState(0, Qt::Checked);
        item->setData(0, kBookmarkRole, -1);
        folderItems[f] = item;
        // Items are only collected here, per parent, and attached later with one addChildren call
        // per folder.
        contents[std::size_t(m_tree.folders[f].parent)].append(item);
    }
    m_bookmarkItems.reserve(m_tree.bookmarks.size());
    for (std::size_t b = 0; b < m_tree.bookmarks.size(); ++b) {
        const BookmarkTree::Bookmark& bookmark = m_tree.bookmarks[b];
        auto* item =
            new QTreeWidgetItem(QStringList{bookmark.title.isEmpty() ? bookmark.url : bookmark.title});
        item->setToolTip(0, bookmark.url);
        // Bookmark items are plain two-state leaves, so chosenCount and choice only ever see
        // Checked or Unchecked on them.
        item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsAutoTristate);
        item->setCheckState(0, Qt::Checked);
        item->setData(0, kBookmarkRole, int(b));
        m_bookmarkItems.push_back(item);
        contents[std::size_t(bookmark.folder)].append(item);
    }
    // A nested folder's item sits in its parent's list, so adding the top-level items at the end
    // brings in every subtree.
    for (std::size_t f = 1; f < m_tree.folders.size(); ++f)
        folderItems[f]->addChildren(contents[f]);
    treeBookmarks->addTopLevelItems(contents[0]);
    // Only folders directly under the root get a category box in column 1. The boxes start
    // disabled until per-folder mode is switched on.
    for (std::size_t f = 1; f < m_tree.folders.size(); ++f) {
        if (m_tree.folders[f].parent != 0)
            continue;
        QComboBox* box = categoryBox(category);
        box->setObjectName(QStringLiteral("cboFolderCategory%1").arg(f));
        box->setEnabled(false);
        m_folderBoxes[f] = box;
        treeBookmarks->setItemWidget(folderItems[f], 1, box);
        folderItems[f]->setExpanded(true);
    }
    treeBookmarks->header()->setSectionResizeMode(0, QHeaderView::Stretch);
}

// category is sized to every bookmark; unchecked bookmarks keep a default-constructed entry. In
// per-folder mode, a bookmark whose top folder is 2 takes the text of box 2's index, for example
// "3". Bookmarks at the root (top folder 0), and every bookmark in one-for-all mode, take the main
// box's index.
ImportChoice frmImport::choice() const {
    ImportChoice made;
    made.duplicates = chkDuplicates->isChecked();
    made.category.resize(m_tree.bookmarks.size());
    const QString all = QString::number(cboCategory->currentIndex());
    const bool perFolder = optPerFolder->isChecked();
    for (std::size_t b = 0; b < m_bookmarkItems.size(); ++b) {
        if (m_bookmarkItems[b]->checkState(0) != Qt::Checked)
            continue;
        const int top = m_tree.topFolder(m_tree.bookmarks[b].folder);
        const QComboBox* box = perFolder && top > 0 ? m_folderBoxes[std::size_t(top)] : nullptr;
        made.category[b] = box ? QString::number(box->currentIndex()) : all;
    }
    return made;
}

// Only bookmark items are counted, and only when fully Checked; folder items are never counted.
int frmImport::chosenCount() const {
    int chosen = 0;
    for (const QTreeWidgetItem* item : m_bookmarkItems)
        chosen += item->checkState(0) == Qt::Checked ? 1 : 0;
    return chosen;
}

// The zero-delay timer runs after the whole burst of itemChanged signals. m_countPending keeps it
// to one queued recount.
void frmImport::countLater() {
    // A folder's check box changes every bookmark below it, one signal each: count once after.
    if (m_countPending)
        return;
    m_countPending = true;
    QTimer::singleShot(0, this, [this] {
        m_countPending = false;
        updateCount();
    });
}

void frmImport::updateCount() {
    const int chosen = chosenCount();
    QString text = QStringLiteral("%1 of %2 bookmarks chosen.").arg(chosen).arg(m_tree.bookmarks.size());
    if (m_tree.unusable > 0)
        text += QStringLiteral(" %1 entries skipped (bookmarklets, queries, separators, empty addresses).")
                    .arg(m_tree.unusable);
    lblCount->setText(text);
    // Import is possible only with at least one bookmark chosen.
    cmdImport->setEnabled(chosen > 0);
}

void frmImport::cmdImport_Click() {
    // processEvents inside the progress callback can deliver events during the import, so a second
    // start is refused here.
    if (m_importing)
        return;
    const ImportChoice chosen = choice();
    // The safety copy is made here, where the import really starts; when it could not be made and
    // the user would rather not go on, the dialog stays as it was.
    if (m_beforeWrite && !m_beforeWrite())
        return;
    m_importing = true;
    m_cancelRequested = false;
    // The choice is already taken, so the controls that could change it are frozen. Cancel stays
    // enabled so that it reaches reject().
    for (QWidget* control : std::initializer_list<QWidget*>{treeBookmarks, optOneCategory, cboCategory,
                                                            optPerFolder, chkDuplicates, cmdImport})
        control->setEnabled(false);
    // This is only a starting range: the callback replaces the maximum with the total the import
    // reports.
    progressBar->setRange(0, int(m_tree.bookmarks.size()));
    progressBar->setValue(0);
    progressBar->show();
    m_result = ImportBookmarks(m_app.db, m_tree, chosen, [this](qint64 done, qint64 total) {
        progressBar->setMaximum(int(total));
        progressBar->setValue(int(done));
        // Keeps the dialog painting and lets Cancel through.
        QCoreApplication::processEvents();
        // Returning false asks the import to stop.
        return !m_cancelRequested;
    });
    m_importing = false;
    // m_ran is set whether the import stored everything, stopped or failed.
    m_ran = true;
    if (!m_result.error.isEmpty())
        m_app.prompts.Information(QStringLiteral("Nothing was imported: ") + m_result.error,
                                  m_app.ws.AppTitle);
    // A cancelled or failed import ends as Rejected; callers tell it apart from a plain cancel
    // through ran() and result().
    done(m_result.stored ? QDialog::Accepted : QDialog::Rejected);
}

void frmImport::reject() {
    // During the import, Cancel (Esc, the close box) stops it; the import then closes the dialog.
    if (m_importing) {
        // The flag is read by the progress callback in cmdImport_Click, which calls done() once
        // ImportBookmarks returns.
        m_cancelRequested = true;
        return;
    }
    QDialog::reject();
}

#pragma once

#include <QCollator>
#include <QListWidget>

#include <functional>

// A list of titles kept in alphabetical order for the user's language, letter
// case ignored, equal titles in the order they were added; each row carries a
// whole number (its item data). The program selects rows through
// setListIndex(), which runs the selection handler as a click does.
class ListBox : public QListWidget {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent = nullptr);

    // Adds a title at the place it sorts to and returns that row.
    int AddItem(const QString& title);
    // Replaces every row with titles, sorted; the row of titles[i] carries i. `decorate`, when
    // given, dresses the row of titles[i] (an icon, a tool tip) before the list shows it.
    void setSortedItems(const QStringList& titles,
                        const std::function<void(QListWidgetItem& row, int index)>& decorate = {});
    void RemoveItem(int row);
    void Clear();
    int ListCount() const { return count(); }
    QString List(int row) const;
    int ItemData(int row) const;
    void setItemData(int row, int data);

    // The selected row, or -1.
    int ListIndex() const;
    // Selecting another row by program runs the selection handler once.
    void setListIndex(int row);

signals:
    // The user or the program moved the selection to another row.
    void Click();
    // A mouse press, before the list reacts to it (a right press does not move the selection).
    void mouseDown(Qt::MouseButton button, const QPoint& globalPos);
    void keyDown(int key);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void onCurrentRowChanged(int row);
    void keepSelectionOnCurrentRow();
    // The collator of the user's locale as it is now (tests and users may change it).
    const QCollator& collator();

    QCollator m_collator;
    bool m_settingByProgram = false;
    // Whether the row under the last left press was already the selected one.
    bool m_pressOnSelectedRow = false;
};

// One row of a list pair as it comes from the table.
struct ListEntry {
    QString title;
    QString key;
};

// The visible list of a list pair and the hidden, unsorted list of keys that
// its rows point into. Removing a visible row leaves the keys alone, so the
// item data of every other row stays valid.
struct ListPair {
    ListBox* visible = nullptr;
    QStringList keys;

    void clear();
    int add(const QString& title, const QString& key);
    // Replaces both lists with entries (in table order): the same list as
    // adding them one by one, made with one sort and one insertion. `decorate`
    // dresses each row, by its key, before the list shows it.
    void fill(const QList<ListEntry>& entries,
              const std::function<void(QListWidgetItem& row, const QString& key)>& decorate = {});
    // The key of a visible row, or the empty text when the row has none.
    QString keyOf(int row) const;
    // The visible row of a key, or -1 (also for the empty key).
    int rowOf(const QString& key) const;
};

// Puts a list's selection back on the row of a key (none for the empty key)
// without running the selection handler: a click whose save failed is undone.
void restoreSelection(const ListPair& pair, const QString& key);

#pragma once

#include <QListWidget>

#include <functional>

class Recordset;

// A list of titles kept sorted with letter case ignored, each row carrying a
// whole number (its item data). The program selects rows through
// setListIndex(), which runs the selection handler as a click does.
class ListBox : public QListWidget {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent = nullptr);

    // Adds a title at the place it sorts to and returns that row.
    int AddItem(const QString& title);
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
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void onCurrentRowChanged(int row);
    bool m_settingByProgram = false;
    // Whether the row under the last left press was already the selected one.
    bool m_pressOnSelectedRow = false;
};

// The visible list of a list pair and the hidden, unsorted list of keys that
// its rows point into. Removing a visible row leaves the keys alone, so the
// item data of every other row stays valid.
struct ListPair {
    ListBox* visible = nullptr;
    QStringList keys;

    void clear();
    int add(const QString& title, const QString& key);
    // The key of a visible row, or the empty text when the row has none.
    QString keyOf(int row) const;
    // Walks a result set from its first row to its last and lists each row
    // whose key `listed` accepts.
    void fillFrom(Recordset& rows, const QString& titleField, const QString& keyField,
                  const std::function<bool(const QString& key)>& listed);
};

#include "ListBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

namespace {
// Without a language of its own (the C locale) the list still sorts as people
// read: English adds nothing to the language-neutral order, so it stands in.
QLocale sortingLocale() {
    const QLocale user;
    return user.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : user;
}
} // namespace

ListBox::ListBox(QWidget* parent) : QListWidget(parent), m_collator(sortingLocale()) {
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Every row is one line in the list's font, so the view measures one row
    // for all instead of each of many thousand.
    setUniformItemSizes(true);
    // Titles longer than the list are cut at its edge, as in a list box.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideNone);
    connect(this, &QListWidget::currentRowChanged, this, &ListBox::onCurrentRowChanged);
}

const QCollator& ListBox::collator() {
    const QLocale locale = sortingLocale();
    if (m_collator.locale() != locale)
        m_collator.setLocale(locale);
    return m_collator;
}

int ListBox::AddItem(const QString& title) {
    const QCollator& order = collator();
    // Equal titles keep the order in which they were added: the new row goes
    // after every row that sorts equal to it.
    int low = 0;
    int high = count();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (order.compare(title, item(middle)->text()) < 0)
            high = middle;
        else
            low = middle + 1;
    }
    const QSignalBlocker blocker(this);
    insertItem(low, title);
    return low;
}

void ListBox::setSortedItems(const QStringList& titles,
                             const std::function<void(QListWidgetItem& row, int index)>& decorate) {
    const QCollator& order = collator();
    // Sort keys compare as the collator does, at the cost of a byte comparison.
    std::vector<QCollatorSortKey> sortKeys;
    sortKeys.reserve(std::size_t(titles.size()));
    for (const QString& title : titles)
        sortKeys.push_back(order.sortKey(title));
    std::vector<int> rows(std::size_t(titles.size()));
    std::iota(rows.begin(), rows.end(), 0);
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        return sortKeys[std::size_t(a)].compare(sortKeys[std::size_t(b)]) < 0;
    });

    const QSignalBlocker blocker(this);
    clear();
    setCurrentRow(-1);
    for (const int index : rows) {
        auto row = std::make_unique<QListWidgetItem>(titles.at(index));
        row->setData(Qt::UserRole, index);
        if (decorate)
            decorate(*row, index);
        addItem(row.release()); // the list owns the row from here
    }
}

void ListBox::RemoveItem(int row) {
    if (row < 0 || row >= count())
        return;
    const QSignalBlocker blocker(this);
    delete takeItem(row);
    // Removing the selected row leaves no row selected.
    setCurrentRow(-1);
    clearSelection();
}

void ListBox::Clear() {
    const QSignalBlocker blocker(this);
    clear();
    setCurrentRow(-1);
}

QString ListBox::List(int row) const {
    const QListWidgetItem* it = item(row);
    return it ? it->text() : QString();
}

int ListBox::ItemData(int row) const {
    const QListWidgetItem* it = item(row);
    return it ? it->data(Qt::UserRole).toInt() : -1;
}

void ListBox::setItemData(int row, int data) {
    if (QListWidgetItem* it = item(row))
        it->setData(Qt::UserRole, data);
}

int ListBox::ListIndex() const {
    return currentRow();
}

void ListBox::setListIndex(int row) {
    if (row == ListIndex())
        return;
    m_settingByProgram = true;
    {
        const QSignalBlocker blocker(this);
        setCurrentRow(row);
        if (row < 0)
            clearSelection();
    }
    m_settingByProgram = false;
    if (row >= 0)
        emit Click();
}

void ListBox::onCurrentRowChanged(int row) {
    if (!m_settingByProgram && row >= 0)
        emit Click();
}

void ListBox::mousePressEvent(QMouseEvent* event) {
    emit mouseDown(event->button(), event->globalPosition().toPoint());
    const QListWidgetItem* hit = itemAt(event->position().toPoint());
    // A right press leaves the selection alone (the pop-up menu acts on it), and
    // so does a press on the empty space below the last row.
    if (event->button() == Qt::RightButton || !hit) {
        event->accept();
        return;
    }
    m_pressOnSelectedRow = event->button() == Qt::LeftButton && row(hit) == currentRow();
    QListWidget::mousePressEvent(event);
    keepSelectionOnCurrentRow();
}

void ListBox::mouseMoveEvent(QMouseEvent* event) {
    QListWidget::mouseMoveEvent(event);
    keepSelectionOnCurrentRow();
}

void ListBox::keepSelectionOnCurrentRow() {
    // The selection handler may refuse a click (a pending edit that cannot be saved) and put the
    // current row back; the view then still selects the row under the pointer. The highlight shows
    // the current row, and only it.
    const QList<QListWidgetItem*> selected = selectedItems();
    QListWidgetItem* current = currentItem();
    if (current ? selected == QList<QListWidgetItem*>{current} : selected.isEmpty())
        return;
    const QSignalBlocker blocker(this);
    clearSelection();
    if (current)
        current->setSelected(true);
}

void ListBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QListWidget::mouseReleaseEvent(event);
    keepSelectionOnCurrentRow();
    // A click on the selected row selects it again, as a click on any row does.
    if (event->button() == Qt::LeftButton && m_pressOnSelectedRow) {
        m_pressOnSelectedRow = false;
        const QListWidgetItem* hit = itemAt(event->position().toPoint());
        if (hit && row(hit) == currentRow())
            emit Click();
    }
}

void ListBox::focusInEvent(QFocusEvent* event) {
    // Taking the focus selects nothing: a list without a selected row keeps none.
    const int before = currentRow();
    m_settingByProgram = true;
    QListWidget::focusInEvent(event);
    if (before < 0 && currentRow() >= 0) {
        const QSignalBlocker blocker(this);
        setCurrentRow(-1);
        clearSelection();
    }
    m_settingByProgram = false;
}

void ListBox::keyPressEvent(QKeyEvent* event) {
    emit keyDown(event->key());
    QListWidget::keyPressEvent(event);
}

void ListPair::clear() {
    visible->Clear();
    keys.clear();
}

int ListPair::add(const QString& title, const QString& key) {
    const int row = visible->AddItem(title);
    keys.append(key);
    visible->setItemData(row, int(keys.size()) - 1);
    return row;
}

QString ListPair::keyOf(int row) const {
    const int index = visible->ItemData(row);
    if (index < 0 || index >= keys.size())
        return QString();
    return keys.at(index);
}

int ListPair::rowOf(const QString& key) const {
    for (int row = 0; !key.isEmpty() && row < visible->ListCount(); ++row) {
        if (keyOf(row) == key)
            return row;
    }
    return -1;
}

void ListPair::fill(const QList<ListEntry>& entries,
                    const std::function<void(QListWidgetItem& row, const QString& key)>& decorate) {
    QStringList titles;
    titles.reserve(entries.size());
    keys.clear();
    keys.reserve(entries.size());
    for (const ListEntry& entry : entries) {
        titles.append(entry.title);
        keys.append(entry.key);
    }
    if (!decorate) {
        visible->setSortedItems(titles);
        return;
    }
    visible->setSortedItems(
        titles, [this, &decorate](QListWidgetItem& row, int index) { decorate(row, keys.at(index)); });
}

void restoreSelection(const ListPair& pair, const QString& key) {
    const QSignalBlocker quiet(pair.visible);
    pair.visible->setListIndex(pair.rowOf(key));
}

#include "ListBox.h"

#include "store/Recordset.h"

#include <QKeyEvent>
#include <QMouseEvent>

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Titles longer than the list are cut at its edge, as in a list box.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideNone);
    connect(this, &QListWidget::currentRowChanged, this, &ListBox::onCurrentRowChanged);
}

int ListBox::AddItem(const QString& title) {
    // Equal titles keep the order in which they were added.
    int row = count();
    for (int i = 0; i < count(); ++i) {
        if (QString::compare(title, item(i)->text(), Qt::CaseInsensitive) < 0) {
            row = i;
            break;
        }
    }
    const QSignalBlocker blocker(this);
    insertItem(row, title);
    return row;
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

int ListBox::ListIndex() const { return currentRow(); }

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
}

void ListBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QListWidget::mouseReleaseEvent(event);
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

void ListPair::fillFrom(Recordset& rows, const QString& titleField, const QString& keyField,
                        const std::function<bool(const QString& key)>& listed) {
    for (rows.MoveFirst(); !rows.Eof(); rows.MoveNext()) {
        const QString key = rows.Fields(keyField);
        if (listed(key))
            add(rows.Fields(titleField), key);
    }
}

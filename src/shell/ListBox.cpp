#include "ListBox.h"

#include "store/Recordset.h"

#include <QKeyEvent>
#include <QMouseEvent>

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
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
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QListWidget::mousePressEvent(event);
}

void ListBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QListWidget::mouseReleaseEvent(event);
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

/*
 * Both helpers queue a timer that fires inside whichever event loop runs next, including a
 * dialog's own exec loop. They re-queue themselves until the wanted dialog is the active modal
 * widget. fill, click and setChecked look controls up by object name and record a test failure
 * when one is missing.
 */
#include "DialogDriver.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QtTest>

void whenModal(std::function<void(QWidget*)> action, int attempts) {
    QTimer::singleShot(0, [action = std::move(action), attempts]() mutable {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) {
            if (attempts > 0)
                whenModal(std::move(action), attempts - 1);
            else
                qWarning("whenModal: no modal dialog appeared");
            return;
        }
        action(dialog);
    });
}

// Polls every 10 ms and takes 10 from the budget each time, so the default 20000 allows about 2000
// checks; a modal of another name only causes another retry.
void whenDialog(const char* objectName, std::function<void(QWidget*)> action, int timeoutMs) {
    QTimer::singleShot(
        10, [name = QString::fromLatin1(objectName), action = std::move(action), timeoutMs]() mutable {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog || dialog->objectName() != name) {
                if (timeoutMs > 0)
                    whenDialog(name.toLatin1().constData(), std::move(action), timeoutMs - 10);
                else
                    qWarning("whenDialog: no dialog %s appeared", qPrintable(name));
                return;
            }
            action(dialog);
        });
}

void fill(QWidget* dialog, const char* lineEditName, const QString& text) {
    auto* edit = child<QLineEdit>(dialog, lineEditName);
    QVERIFY2(edit, lineEditName);
    edit->setText(text);
}

void click(QWidget* dialog, const char* buttonName) {
    auto* button = child<QAbstractButton>(dialog, buttonName);
    QVERIFY2(button, buttonName);
    button->click();
}

void setChecked(QWidget* dialog, const char* checkBoxName, bool checked) {
    auto* box = child<QAbstractButton>(dialog, checkBoxName);
    QVERIFY2(box, checkBoxName);
    box->setChecked(checked);
}

#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs a callback inside the next modal dialog's event loop: the test queues
// what to fill in and click, then calls the code that shows the dialog.
//   whenModal([](QWidget* dlg) { fill(dlg, "txtDescription", "News"); click(dlg, "cmdOK"); });
void whenModal(std::function<void(QWidget*)> action, int attempts = 200);
// The same for the modal dialog of that object name, however long work before it takes (up to
// `timeoutMs`): other dialogs and progress windows that come first are left alone.
void whenDialog(const char* objectName, std::function<void(QWidget*)> action, int timeoutMs = 20000);

// Named controls of a dialog.
template <typename T> T* child(QWidget* dialog, const char* name) {
    return dialog ? dialog->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}
void fill(QWidget* dialog, const char* lineEditName, const QString& text);
void click(QWidget* dialog, const char* buttonName);
void setChecked(QWidget* dialog, const char* checkBoxName, bool checked);

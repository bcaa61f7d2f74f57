/*
 * Builds the fixed-size modal dialog that asks for a note title, placing each widget from twips
 * converted to pixels. Its outcome goes back through the app's working state, not a return value:
 * OK stores a non-empty title in NoteDialogTitle and accepts, while Cancel sets NoteDialogCanceled
 * and rejects. Esc is swallowed, so only the buttons or the close box end it. Callers clear or
 * preset those fields before exec and read them afterwards.
 */
#include "frmNoteTitle.h"

#include "common/Prompts.h"
#include "window/App.h"
#include "window/Twips.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

frmNoteTitle::frmNoteTitle(App& app, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_app(app) {
    setObjectName(QStringLiteral("frmNoteTitle"));
    setModal(true);
    if (owner)
        setWindowIcon(owner->windowIcon());
    setWindowTitle(QStringLiteral("Note Title"));
    setFixedSize(twipsToPixelsX(4035), twipsToPixelsY(1785));

    auto place = [](QWidget* w, const char* name, int l, int t, int wd, int h) {
        w->setObjectName(QString::fromLatin1(name));
        w->setGeometry(twipsRect(l, t, wd, h));
    };
    Label1 = new QLabel(QStringLiteral("Note Title ..."), this);
    place(Label1, "Label1", 150, 120, 3735, 255);
    txtNoteTitle = new QLineEdit(this);
    // The limit matches the "(30 Character Maximum)" hint below; the line edit itself refuses
    // longer input.
    txtNoteTitle->setMaxLength(30);
    place(txtNoteTitle, "txtNoteTitle", 150, 390, 3735, 315);
    Label2 = new QLabel(QStringLiteral("(30 Character Maximum)"), this);
    place(Label2, "Label2", 150, 750, 1935, 285);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    place(cmdCancel, "cmdCancel", 1830, 1290, 915, 285);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    place(cmdOK, "cmdOK", 2970, 1290, 915, 285);
    // Enter presses OK; Cancel is not auto-default, so focusing it does not move Enter to it.
    cmdOK->setDefault(true);
    cmdCancel->setAutoDefault(false);

    // The designed width suits a small dialog font; with the desktop's font
    // the hint may need more room.
    for (QLabel* label : {Label1, Label2})
        label->resize(std::max(label->width(), label->sizeHint().width()), label->height());

    setTabOrder(txtNoteTitle, cmdOK);
    setTabOrder(cmdOK, cmdCancel);

    connect(cmdOK, &QPushButton::clicked, this, &frmNoteTitle::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        m_app.ws.NoteDialogCanceled = true;
        reject();
    });
}

frmNoteTitle::~frmNoteTitle() = default;

void frmNoteTitle::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the owner's frame after the base show, so the dialog's own size is final.
    if (parentWidget())
        move(parentWidget()->frameGeometry().center() - rect().center());
    txtNoteTitle->setFocus();
    // end(false) puts the caret after the text without selecting it, so a preset title for
    // renaming is extended rather than replaced by typing.
    txtNoteTitle->end(false);
}

bool frmNoteTitle::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    // On activation the caret goes to the end of the title.
    if (event->type() == QEvent::WindowActivate && focusWidget() == txtNoteTitle)
        txtNoteTitle->end(false);
    return handled;
}

void frmNoteTitle::keyPressEvent(QKeyEvent* event) {
    // No button answers Esc: the dialog ends by its buttons or its close box.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmNoteTitle::cmdOK_Click() {
    // An empty title keeps the dialog open and leaves NoteDialogTitle as the caller set it.
    if (txtNoteTitle->text().isEmpty()) {
        m_app.prompts.Information(QStringLiteral("Title must be supplied."), m_app.ws.AppTitle);
        txtNoteTitle->setFocus();
        return;
    }
    m_app.ws.NoteDialogTitle = txtNoteTitle->text();
    accept();
}

void frmNoteTitle::done(int result) {
    // Every close, whether by OK, Cancel or the close box, passes through here.
    m_app.ws.DialogJustClosed = true;
    QDialog::done(result);
}

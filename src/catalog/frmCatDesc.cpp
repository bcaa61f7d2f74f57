/*
 * Edits a category's description in a fixed-size modal dialog laid out in twips. The description
 * stays "Canceled" unless OK is pressed; OK then stores the typed text, and if the box is ticked
 * it also saves the current category as the one selected at start-up. Every way of closing the
 * dialog sets DialogJustClosed.
 */
#include "frmCatDesc.h"

#include "window/App.h"
#include "window/Settings.h"
#include "window/Twips.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

frmCatDesc::frmCatDesc(App& app, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_app(app) {
    setObjectName(QStringLiteral("frmCatDesc"));
    setModal(true);
    if (owner)
        setWindowIcon(owner->windowIcon());
    setWindowTitle(QStringLiteral("Edit Category Description"));
    // Cancel, Esc and the close box never touch result, so each of them reports "Canceled".
    result = QStringLiteral("Canceled");
    setFixedSize(twipsToPixelsX(3300), twipsToPixelsY(2250));

    auto place = [](QWidget* w, const char* name, int l, int t, int wd, int h) {
        w->setObjectName(QString::fromLatin1(name));
        w->setGeometry(twipsRect(l, t, wd, h));
    };
    Label1 = new QLabel(QStringLiteral("Category Description ..."), this);
    place(Label1, "Label1", 150, 120, 2955, 255);
    txtDescription = new QLineEdit(this);
    txtDescription->setMaxLength(30);
    place(txtDescription, "txtDescription", 150, 390, 2955, 315);
    Label3 = new QLabel(QStringLiteral("(30 Character Maximum)"), this);
    place(Label3, "Label3", 150, 750, 1935, 285);
    chkDefault = new QCheckBox(QStringLiteral("Select This Category On Startup"), this);
    place(chkDefault, "chkDefault", 150, 1200, 2985, 255);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    place(cmdCancel, "cmdCancel", 180, 1770, 915, 285);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    place(cmdOK, "cmdOK", 2220, 1770, 915, 285);
    cmdOK->setDefault(true);
    cmdCancel->setAutoDefault(false);

    setTabOrder(txtDescription, cmdCancel);
    setTabOrder(cmdCancel, cmdOK);
    setTabOrder(cmdOK, chkDefault);

    connect(cmdOK, &QPushButton::clicked, this, &frmCatDesc::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

frmCatDesc::~frmCatDesc() = default;

void frmCatDesc::done(int r) {
    // Every close path (OK's accept, Cancel's reject, Esc, the close box) ends up here, so the
    // flag is set however the dialog ends.
    m_app.ws.DialogJustClosed = true;
    QDialog::done(r);
}

void frmCatDesc::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centres the dialog on its owner's frame. For example, a frame centred at (500,400) and a
    // rect centred at (110,75) give a top-left corner of (390,325).
    if (parentWidget())
        move(parentWidget()->frameGeometry().center() - rect().center());
    txtDescription->setFocus();
    // Puts the caret at the end of the text without selecting it.
    txtDescription->end(false);
}

void frmCatDesc::cmdOK_Click() {
    result = txtDescription->text();
    if (chkDefault->isChecked())
        m_app.settings.SaveSetting(QStringLiteral("Main"), QStringLiteral("DefaultCategory"),
                                   m_app.ws.CurrentCategory);
    accept();
}

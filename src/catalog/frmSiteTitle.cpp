#include "frmSiteTitle.h"

#include "common/Prompts.h"
#include "window/App.h"
#include "window/Twips.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <limits>

namespace {
const QString kProposedURL = QStringLiteral("http://www.");

// The URL box puts its caret at the end whenever it takes the focus, however
// it got there (a Tab would otherwise select the whole address).
class EndOnFocusLineEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        end(false);
    }
};

// Only an address the browser put there is proposed: the text as a whole when
// it begins with the web schemes exactly as browsers write them.
bool isBrowserAddress(const QString& text) {
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

void setTextColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}
} // namespace

frmSiteTitle::frmSiteTitle(App& app, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_app(app) {
    setObjectName(QStringLiteral("frmSiteTitle"));
    setModal(true);
    setFixedSize(twipsToPixelsX(7335), twipsToPixelsY(2670));

    auto place = [](QWidget* w, const char* name, int l, int t, int wd, int h) {
        w->setObjectName(QString::fromLatin1(name));
        w->setGeometry(twipsRect(l, t, wd, h));
    };
    const QColor navy(0, 0, 128);
    Label1 = new QLabel(this);
    place(Label1, "Label1", 90, 240, 6225, 225);
    setTextColor(Label1, navy);
    txtSiteTitle = new QLineEdit(this);
    txtSiteTitle->setMaxLength(35);
    place(txtSiteTitle, "txtSiteTitle", 90, 480, 3735, 315);
    Label3 = new QLabel(QStringLiteral("(35 Character Maximum)"), this);
    place(Label3, "Label3", 3870, 510, 1935, 285);
    Label2 = new QLabel(QStringLiteral("Web Site URL ... Pulled From the Clipboard**"), this);
    place(Label2, "Label2", 90, 1080, 4485, 225);
    setTextColor(Label2, navy);
    cmdhttp = new QPushButton(QStringLiteral("http prefix"), this);
    place(cmdhttp, "cmdhttp", 5220, 990, 915, 285);
    cmdClear = new QPushButton(QStringLiteral("Clear"), this);
    place(cmdClear, "cmdClear", 6300, 990, 915, 285);
    txtSiteURL = new EndOnFocusLineEdit(this);
    // No length limit: OK must keep a stored URL whole, however long.
    txtSiteURL->setMaxLength(std::numeric_limits<int>::max());
    place(txtSiteURL, "txtSiteURL", 90, 1320, 7125, 315);
    Label4 = new QLabel(
        QStringLiteral(
            "**NOTE: This will be automatically pulled from the Clipboard if the Clipboard contents "
            "starts with http:// or https:// ... so place the URL (made available by your Web "
            "Browser) on the Clipboard before invoking this facility."),
        this);
    Label4->setWordWrap(true);
    Label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(Label4, "Label4", 90, 1680, 4335, 795);
    setTextColor(Label4, QColor(0, 0, 255));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    place(cmdCancel, "cmdCancel", 5250, 2280, 915, 285);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    place(cmdOK, "cmdOK", 6330, 2280, 915, 285);
    cmdOK->setDefault(true);
    for (QPushButton* button : {cmdCancel, cmdhttp, cmdClear})
        button->setAutoDefault(false);

    fitTexts();

    setTabOrder(txtSiteTitle, txtSiteURL);
    setTabOrder(txtSiteURL, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    setTabOrder(cmdCancel, cmdhttp);
    setTabOrder(cmdhttp, cmdClear);

    connect(txtSiteURL, &QLineEdit::textChanged, this, &frmSiteTitle::txtSiteURL_Change);
    connect(cmdOK, &QPushButton::clicked, this, &frmSiteTitle::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdhttp, &QPushButton::clicked, this, [this] {
        txtSiteURL->setText(kProposedURL);
        txtSiteURL->setFocus();
    });
    connect(cmdClear, &QPushButton::clicked, this, [this] {
        txtSiteURL->clear();
        txtSiteURL->setFocus();
    });

    // Load: the owner's icon; the clipboard hint and the proposed address only
    // for a new source.
    if (owner)
        setWindowIcon(owner->windowIcon());
    Label4->hide();
    if (!app.ws.SiteDialogEditing) {
        // Blanks and line breaks around a copied address (a trailing newline
        // is common) are never part of it.
        const QString copied = app.ws.ClipboardURL.trimmed();
        txtSiteURL->setText(isBrowserAddress(copied) ? copied : kProposedURL);
        Label4->show();
    }
}

frmSiteTitle::~frmSiteTitle() = default;

void frmSiteTitle::fitTexts() {
    // The designed sizes suit a small dialog font; with the desktop's font a
    // text may need more room. Labels and buttons widen to their text, and the
    // clipboard note grows downwards, taking the dialog's height with it.
    for (QWidget* widget :
         {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label3),
          static_cast<QWidget*>(cmdhttp), static_cast<QWidget*>(cmdClear), static_cast<QWidget*>(cmdCancel),
          static_cast<QWidget*>(cmdOK)}) {
        const int needed = widget->sizeHint().width();
        if (needed > widget->width())
            widget->resize(needed, widget->height());
    }
    // Buttons in a row stay apart when they widen.
    if (cmdClear->x() < cmdhttp->geometry().right() + 6)
        cmdClear->move(cmdhttp->geometry().right() + 6, cmdClear->y());
    if (cmdOK->x() < cmdCancel->geometry().right() + 6)
        cmdOK->move(cmdCancel->geometry().right() + 6, cmdOK->y());
    const int noteHeight = Label4->heightForWidth(Label4->width());
    const int extra = std::max(0, noteHeight - Label4->height());
    Label4->resize(Label4->width(), Label4->height() + extra);
    int right = width();
    for (const QWidget* widget : findChildren<QWidget*>())
        right = std::max(right, widget->geometry().right() + twipsToPixelsX(90));
    setFixedSize(right, height() + extra);
}

void frmSiteTitle::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (parentWidget())
        move(parentWidget()->frameGeometry().center() - rect().center());
    const bool editing = m_app.ws.SiteDialogEditing;
    Label1->setText(editing ? QStringLiteral("Current Web Site Title (Your Description)")
                            : QStringLiteral("Web Site Title (Your Description)"));
    setWindowTitle(editing ? QStringLiteral("Edit Web Site Title / URL")
                           : QStringLiteral("New Web Site Title / URL"));
    txtSiteTitle->setFocus();
    txtSiteTitle->end(false);
}

bool frmSiteTitle::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    // On activation the caret goes to the end of whichever box has the focus.
    if (event->type() == QEvent::WindowActivate) {
        if (auto* box = qobject_cast<QLineEdit*>(focusWidget()))
            box->end(false);
    }
    return handled;
}

void frmSiteTitle::txtSiteURL_Change() {
    cmdhttp->setVisible(txtSiteURL->text().isEmpty());
    cmdClear->hide();
}

void frmSiteTitle::cmdOK_Click() {
    if (txtSiteTitle->text().isEmpty()) {
        m_app.prompts.Information(QStringLiteral("Title must be supplied."), m_app.ws.AppTitle);
        txtSiteTitle->setFocus();
        return;
    }
    m_app.ws.DialogSiteTitle = txtSiteTitle->text();
    m_app.ws.DialogSiteURL = txtSiteURL->text();
    accept();
}

void frmSiteTitle::done(int result) {
    // Anything but OK (Cancel, Esc, the close box) counts as canceled.
    m_app.ws.SiteDialogCanceled = result != QDialog::Accepted;
    m_app.ws.DialogJustClosed = true;
    QDialog::done(result);
}

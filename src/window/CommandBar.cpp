/*
 * Builds one ImageButton per command row on the toolbar strip the row names, and forwards each
 * click as commandClicked with the row's command. Images are kept by the command's image index, so
 * the setters find them by command. Every setter does nothing once the strip has destroyed the
 * image.
 */
#include "CommandBar.h"

#include "CommandIcons.h"
#include "ImageButton.h"
#include "Twips.h"

CommandBar::CommandBar(const std::array<QWidget*, kToolBarCount>& strips, std::span<const CommandRow> rows,
                       QObject* parent)
    : QObject(parent) {
    for (const CommandRow& row : rows) {
        // row.toolbar indexes strips directly; a missing strip is caught only by the assertion,
        // which release builds leave out.
        QWidget* strip = strips[size_t(row.toolbar)];
        Q_ASSERT(strip);
        auto* image = new ImageButton(strip);
        image->setObjectName(QStringLiteral("Image1_%1").arg(imageIndex(row.command)));
        // left is in twips and the top is always 0, so every image sits on the strip's top edge.
        image->move(twipsRect(row.left, 0, kImageWidthTwips, kImageHeightTwips).topLeft());
        image->setIcon(commandIcon(row));
        image->setToolTip(row.toolTip);
        image->setAccessibleName(row.toolTip);
        // Explicitly shown or hidden, so that images made after the strip is on
        // screen appear too, and image 36 stays hidden when the strip is shown.
        image->setVisible(!row.hidden);
        connect(image, &ImageButton::clicked, this,
                [this, command = row.command] { emit commandClicked(command); });
        // A later row with the same image index replaces the earlier one here, and the earlier
        // image stays on its strip out of reach of the setters.
        m_images[size_t(imageIndex(row.command))] = image;
    }
}

ImageButton* CommandBar::image(Command command) const {
    // QPointer turns null when the strip deletes its image, so callers and the setters below check
    // for null.
    return m_images[size_t(imageIndex(command))].data();
}

void CommandBar::setImageEnabled(Command command, bool enabled) {
    if (ImageButton* i = image(command))
        i->setEnabled(enabled);
}

void CommandBar::setImageVisible(Command command, bool visible) {
    if (ImageButton* i = image(command))
        i->setVisible(visible);
}

void CommandBar::setImageToolTip(Command command, const QString& text) {
    if (ImageButton* i = image(command)) {
        i->setToolTip(text);
        i->setAccessibleName(text);
    }
}

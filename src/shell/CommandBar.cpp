/*
 * Creates one ImageButton per command-table row, inside the strip that row names, placed at the
 * row's twip left edge and top 0. Each click is forwarded as commandClicked with the row's index.
 * m_images is indexed by command index, so slots with no row stay null. Because each slot is a
 * QPointer, it also reads null once a strip deletes its image, and the setters then do nothing.
 */
#include "CommandBar.h"

#include "CommandIcons.h"
#include "ImageButton.h"
#include "Twips.h"

CommandBar::CommandBar(const std::array<QWidget*, kToolBarCount>& strips, QObject* parent) : QObject(parent) {
    for (const CommandRow& row : commandTable()) {
        // row.toolbar is 0, 1 or 2 and selects the strip; the assert only fires in debug builds.
        QWidget* strip = strips[size_t(row.toolbar)];
        Q_ASSERT(strip);
        auto* image = new ImageButton(strip);
        image->setObjectName(QStringLiteral("Image1_%1").arg(row.index));
        image->move(twipsRect(row.left, 0, kImageWidthTwips, kImageHeightTwips).topLeft());
        image->setIcon(commandIcon(row));
        image->setToolTip(row.toolTip);
        image->setAccessibleName(row.toolTip);
        // Explicitly shown or hidden, so that images made after the strip is on
        // screen appear too, and image 36 stays hidden when the strip is shown.
        image->setVisible(!row.hidden);
        connect(image, &ImageButton::clicked, this,
                [this, index = row.index] { emit commandClicked(index); });
        m_images[size_t(row.index)] = image;
    }
}

ImageButton* CommandBar::image(int index) const {
    // Negative or too-large indexes give nullptr before the array is touched.
    return index >= 0 && index < kCommandIndexEnd ? m_images[size_t(index)].data() : nullptr;
}

void CommandBar::setImageEnabled(int index, bool enabled) {
    if (ImageButton* i = image(index))
        i->setEnabled(enabled);
}

void CommandBar::setImageVisible(int index, bool visible) {
    if (ImageButton* i = image(index))
        i->setVisible(visible);
}

void CommandBar::setImageToolTip(int index, const QString& text) {
    if (ImageButton* i = image(index)) {
        i->setToolTip(text);
        i->setAccessibleName(text);
    }
}

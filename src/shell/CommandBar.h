#pragma once

#include "CommandTable.h"

#include <QObject>
#include <QPointer>

#include <array>

class ImageButton;
class QWidget;

// Creates the Image1 array inside the three toolbar strips, at the places,
// with the pictures and tool tips of the command table, and reports clicks by
// command index. The strips own the images.
class CommandBar : public QObject {
    Q_OBJECT
public:
    // strips[i] is ToolBar(i).
    explicit CommandBar(const std::array<QWidget*, kToolBarCount>& strips, QObject* parent = nullptr);

    // The image of a command index, or nullptr where the index has no image.
    ImageButton* image(int index) const;

    // Each does nothing for an index without an image.
    void setImageEnabled(int index, bool enabled);
    void setImageVisible(int index, bool visible);
    void setImageToolTip(int index, const QString& text);

signals:
    // A left-button click on an enabled image.
    void commandClicked(int index);

private:
    std::array<QPointer<ImageButton>, kCommandIndexEnd> m_images;
};

#pragma once

#include "window/Commands.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <span>

class ImageButton;
class QWidget;

// Creates the Image1 array inside the three toolbar strips, at the places,
// with the pictures and tool tips of the command table's rows, and reports
// clicks by command. The strips own the images.
class CommandBar : public QObject {
    Q_OBJECT
public:
    // strips[i] is ToolBar(i).
    CommandBar(const std::array<QWidget*, kToolBarCount>& strips, std::span<const CommandRow> rows,
               QObject* parent = nullptr);

    // The image of a command.
    ImageButton* image(Command command) const;

    void setImageEnabled(Command command, bool enabled);
    void setImageVisible(Command command, bool visible);
    void setImageToolTip(Command command, const QString& text);

signals:
    // A left-button click on an enabled image.
    void commandClicked(Command command);

private:
    std::array<QPointer<ImageButton>, kCommandIndexEnd> m_images;
};

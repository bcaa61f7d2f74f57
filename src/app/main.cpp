#include "shell/App.h"
#include "shell/MessageBoxPrompts.h"
#include "shell/Settings.h"
#include "shell/Shell.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quellmark"));
    QApplication::setOrganizationName(QStringLiteral("Quellmark"));
    Settings settings;
    MessageBoxPrompts prompts;
    App app(prompts, settings);
    return Main(app);
}

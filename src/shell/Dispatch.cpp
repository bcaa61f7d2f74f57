// The command dispatcher behind the toolbar images and the menu entries.

#include "editor/RichTextBox.h"
#include "shell/App.h"
#include "shell/Procedures.h"
#include "shell/frmMain.h"
#include "common/Prompts.h"

void DispatchCommand(App& app, int index) {
    WorkingState& ws = app.ws;
    if (ws.SiteChanged && index != 5 && index != 40)
        SaveRecord(app);
    if (ws.NoteChanged && index != 27 && index != 40)
        SaveNoteRecord(app);

    frmMain& w = *app.main;
    switch (index) {
    case 0:
        EditCategory(app);
        break;
    case 1:
        w.close();
        break;
    case 6:
        EditorCopy(app);
        break;
    case 7:
        EditorPaste(app);
        break;
    case 8:
        EditorCut(app);
        break;
    case 14:
    case 15:
    case 16:
        w.txtSiteDesc->setSelAlignment(index - 14);
        break;
    case 29:
        if (ws.EditingSite)
            SaveRecord(app);
        else
            SaveNoteRecord(app);
        break;
    case 36:
        SelectAllText(app);
        break;
    case 40:
        CancelChanges(app);
        break;
    default:
        // The remaining commands arrive with their own subsystems.
        break;
    }
}

void RunMenuEntry(App& app, const QString& entry) {
    if (entry == QLatin1String("mFileExit"))
        app.main->close();
    // The other direct entries arrive with their own subsystems.
}

void runGuarded(App& app, const std::function<void()>& work) {
    try {
        work();
    } catch (const DbError& error) {
        app.prompts.Information(error.description(), app.ws.AppTitle);
    }
}

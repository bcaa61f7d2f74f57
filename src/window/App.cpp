#include "App.h"

#include "common/Prompts.h"
#include "search/Search.h"
#include "shell/Settings.h"
#include "shell/Shell.h"

App::App(Prompts& prompts_, Settings& settings_)
    : prompts(prompts_), settings(settings_), db(prompts_), programFolder(ProgramDataFolder()) {
    db.SetSearchDeriver(DeriveSearchText);
}

App::~App() = default;

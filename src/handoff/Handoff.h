#pragma once

// Hand-offs to programs outside this one.

#include <QString>

class App;

// Opens a URL in the user's web browser.
void VisitURL(App& app, const QString& url);

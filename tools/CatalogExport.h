#pragma once

#include <QStringList>

// quellmark-db export [--format text|html] [FILE]: writes the whole catalog of
// the research database FILE (default WebSites.mdb) to standard output.
// Returns the process exit status (0 done, 1 failed, 2 bad arguments); store
// failures pass up as DbError.
int exportCatalog(const QStringList& args);

// One stored rich text as each format writes it: the text format's lines before they are
// indented, and the HTML format's block (a <div> of the text's own HTML). Both read the text
// as the editor does.
QString ExportedText(const QString& stored);
QString ExportedHtml(const QString& stored);

#pragma once

#include <QString>

// Fixed texts of the program.
inline const QString kAppTitle = QStringLiteral("Quellmark v1.0");
inline const QString kSettingsApplication = QStringLiteral("Quellmark");
inline const QString kDatabaseFileName = QStringLiteral("WebSites.mdb");

#pragma once

#include <QString>

#include <memory>

class QSettings;

// The per-user settings store: text values by section and key under the
// application name. A missing key yields the default the reader passes.
class Settings {
public:
    // The user's own store: ~/.config/Quellmark/Quellmark.ini (QSettings names INI files .ini).
    Settings();
    // A store in the given file, for tests.
    explicit Settings(const QString& fileName);
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    QString GetSetting(const QString& section, const QString& key, const QString& defaultValue) const;
    void SaveSetting(const QString& section, const QString& key, const QString& value);
    void sync();

private:
    std::unique_ptr<QSettings> m_settings;
};

// The "######" number format: rounded to a whole number, no leading zeros,
// a minus sign where negative, and the empty text for zero.
QString formatHashes(double value);
// A stored number as the program reads it: the leading number of the text,
// 0 when the text does not begin with one.
double leadingNumber(const QString& text);
